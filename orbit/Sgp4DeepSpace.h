#pragma once

// SDP4's deep-space part: the Sun's and Moon's long-period terms and the
// geopotential resonances of 12-hour and 24-hour orbits. Used by Sgp4Propagator;
// the names are those of the revised report's dscom, dsinit, dspace and dpper.
namespace orbit {

struct DeepSpaceTerms {
    // lunar-solar periodics
    double e3 = 0, ee2 = 0, se2 = 0, se3 = 0, sgh2 = 0, sgh3 = 0, sgh4 = 0, sh2 = 0, sh3 = 0, si2 = 0, si3 = 0;
    double sl2 = 0, sl3 = 0, sl4 = 0, xgh2 = 0, xgh3 = 0, xgh4 = 0, xh2 = 0, xh3 = 0, xi2 = 0, xi3 = 0, xl2 = 0;
    double xl3 = 0, xl4 = 0, zmol = 0, zmos = 0;
    // secular rates
    double dedt = 0, didt = 0, dmdt = 0, dnodt = 0, domdt = 0;
    // resonance
    int irez = 0; // 0 none, 1 one day, 2 half day
    double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0, d4422 = 0, d5220 = 0, d5232 = 0, d5421 = 0;
    double d5433 = 0, del1 = 0, del2 = 0, del3 = 0, xfact = 0, xlamo = 0, gsto = 0;
};

// The resonance integrator's last step, kept between calls to save steps; the
// result does not depend on it.
struct ResonanceStep {
    double atime = 0, xli = 0, xni = 0;
};

// What the deep-space set-up needs of the near-Earth one.
struct DeepSpaceSetup {
    double epochDays1950; // days since 1950 January 0.0
    double ecco, argpo, inclo, nodeo, mo, noUnkozai;
    double mdot, nodedot, argpdot, xke, gsto;
};

// Mean elements on their way through a propagation.
struct MeanElements {
    double em, argpm, inclm, mm, nodem, nm;
};

void InitDeepSpace(const DeepSpaceSetup& setup, DeepSpaceTerms* terms, ResonanceStep* step);

// The secular lunar-solar and resonance effects at t minutes (dspace).
void ApplyDeepSpaceSecular(const DeepSpaceTerms& terms, double t, double argpo, double argpdot, double noUnkozai,
                           ResonanceStep* step, MeanElements* mean);

// The lunar-solar periodics at t minutes (dpper), applied to the elements; afspcMode
// keeps the node positive in the Lyddane branch.
void ApplyLunarSolarPeriodics(const DeepSpaceTerms& terms, double t, bool afspcMode, double* ep, double* inclp,
                              double* nodep, double* argpp, double* mp);

} // namespace orbit
