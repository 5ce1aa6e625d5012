/*
 * Sets up and applies the deep-space part of the propagation. InitDeepSpace clears the terms and
 * the integrator step. It then has ComputeLunarSolarTerms fill the Sun's and Moon's periodic
 * coefficients at the epoch and pass its sums to InitResonance, which sets the secular rates,
 * picks the resonance case and seeds the integrator. At each time, ApplyDeepSpaceSecular adds the
 * secular drift to the mean elements and, for a resonant orbit, integrates the resonant angle and
 * the mean motion. ApplyLunarSolarPeriodics then adds the periodic terms. After set-up,
 * DeepSpaceTerms is only read, and only ResonanceStep changes from call to call.
 */
#include "Sgp4DeepSpace.h"

#include <cmath>

namespace orbit {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// the Sun's and the Moon's mean motions (rad/min) and eccentricities
constexpr double zns = 1.19459e-5;
constexpr double zes = 0.01675;
constexpr double znl = 1.5835218e-4;
constexpr double zel = 0.05490;
// Earth's rotation, rad/min
constexpr double rptim = 4.37526908801129966e-3;

// What dscom leaves for dsinit beside the stored periodics.
struct LunarSolarCommon {
    // Sine and cosine of the epoch inclination and the squared eccentricity, handed on so
    // InitResonance need not recompute them.
    double sinim, cosim, emsq;
    // Names with an s or z prefix alone hold the loop's second pass, the Moon's; names with ss or
    // sz hold the copies saved from the first pass, the Sun's.
    double s1, s2, s3, s4, s5, ss1, ss2, ss3, ss4, ss5;
    double sz1, sz3, sz11, sz13, sz21, sz23, sz31, sz33;
    double z1, z3, z11, z13, z21, z23, z31, z33;
};

// dscom: the lunar and solar terms at the epoch.
void ComputeLunarSolarTerms(double epoch, double ep, double argpp, double inclp, double nodep, double np,
                            DeepSpaceTerms* d, LunarSolarCommon* c)
{
    constexpr double c1ss = 2.9864797e-6;
    constexpr double c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416;
    constexpr double zcosis = 0.91744867;
    constexpr double zcosgs = 0.1945905;
    constexpr double zsings = -0.98088458;

    const double nm = np;
    const double em = ep;
    const double snodm = std::sin(nodep);
    const double cnodm = std::cos(nodep);
    const double sinomm = std::sin(argpp);
    const double cosomm = std::cos(argpp);
    const double sinim = std::sin(inclp);
    const double cosim = std::cos(inclp);
    const double emsq = em * em;
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);

    // Every angle below is linear in day and reduced with fmod, so one epoch fixes the Sun's and
    // Moon's geometry for the whole propagation.
    const double day = epoch + 18261.5; // tc is 0 at the set-up
    // The sine and cosine of xnodce feed zcosil, zsinil, zsinhl and zcoshl, the inclination and
    // node factors that the second pass loads.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
    const double stem = std::sin(xnodce);
    const double ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    // zcosil stays between 0.87807068 and 0.94943260, so the root's argument is positive and
    // zsinil is above zero, as the divisions by zsinil just below need.
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    // atan2 turns the ratio into an angle with its quadrant, and gam and xnodce then shift it to
    // the angle whose cosine and sine the second pass uses.
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    const double zcosgl = std::cos(zx);
    const double zsingl = std::sin(zx);

    // the first pass is the Sun's, the second the Moon's
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis, zcosh = cnodm, zsinh = snodm;
    // cc starts with the Sun's coefficient and is switched to the Moon's at the end of the first
    // pass.
    double cc = c1ss;
    // The mean motion is divided into here, so a zero np would make every s term infinite.
    const double xnoi = 1.0 / nm;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    double z1 = 0, z2 = 0, z3 = 0, z11 = 0, z12 = 0, z13 = 0, z21 = 0, z22 = 0, z23 = 0, z31 = 0, z32 = 0, z33 = 0;
    double ss1 = 0, ss2 = 0, ss3 = 0, ss4 = 0, ss5 = 0, ss6 = 0, ss7 = 0;
    double sz1 = 0, sz2 = 0, sz3 = 0, sz11 = 0, sz12 = 0, sz13 = 0, sz21 = 0, sz22 = 0, sz23 = 0;
    double sz31 = 0, sz32 = 0, sz33 = 0;
    // Each pass projects one body's orbit orientation onto the satellite's plane (a1 to a10),
    // rotates by the argument of perigee (x1 to x8), and forms the z and s sums from them.
    for (int lsflg = 1; lsflg <= 2; ++lsflg) {
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = cosim * a7 + sinim * a8;
        const double a4 = cosim * a9 + sinim * a10;
        const double a5 = -sinim * a7 + cosim * a8;
        const double a6 = -sinim * a9 + cosim * a10;

        const double x1 = a1 * cosomm + a2 * sinomm;
        const double x2 = a3 * cosomm + a4 * sinomm;
        const double x3 = -a1 * sinomm + a2 * cosomm;
        const double x4 = -a3 * sinomm + a4 * cosomm;
        const double x5 = a5 * sinomm;
        const double x6 = a6 * sinomm;
        const double x7 = a5 * cosomm;
        const double x8 = a6 * cosomm;

        z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        z1 = 3.0 * (a1 * a1 + a2 * a2) + z31 * emsq;
        z2 = 6.0 * (a1 * a3 + a2 * a4) + z32 * emsq;
        z3 = 3.0 * (a3 * a3 + a4 * a4) + z33 * emsq;
        z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        z12 = -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        z22 = 6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        // z1 becomes 2·(3(a1²+a2²) + z31·e²) + (1 − e²)·z31, so this doubling must follow the
        // first assignment of z1 and not be reordered with it.
        z1 = z1 + z1 + betasq * z31;
        z2 = z2 + z2 + betasq * z32;
        z3 = z3 + z3 + betasq * z33;
        // s2 divides by √(1 − e²), so ep must stay below 1.
        s3 = cc * xnoi;
        s2 = -0.5 * s3 / rtemsq;
        s4 = s3 * rtemsq;
        s1 = -15.0 * em * s4;
        s5 = x1 * x3 + x2 * x4;
        s6 = x2 * x3 + x1 * x4;
        s7 = x2 * x4 - x1 * x3;

        // Only after the Sun's pass are its sums saved and the Moon's factors loaded. zcosh and
        // zsinh become cos and sin of the satellite's node minus the angle whose cosine and sine
        // are zcoshl and zsinhl.
        if (lsflg == 1) {
            ss1 = s1;
            ss2 = s2;
            ss3 = s3;
            ss4 = s4;
            ss5 = s5;
            ss6 = s6;
            ss7 = s7;
            sz1 = z1;
            sz2 = z2;
            sz3 = z3;
            sz11 = z11;
            sz12 = z12;
            sz13 = z13;
            sz21 = z21;
            sz22 = z22;
            sz23 = z23;
            sz31 = z31;
            sz32 = z32;
            sz33 = z33;
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            zcosh = zcoshl * cnodm + zsinhl * snodm;
            zsinh = snodm * zcoshl - cnodm * zsinhl;
            cc = c1l;
        }
    }

    // These are the Moon's and Sun's mean anomalies at the epoch; ApplyLunarSolarPeriodics
    // advances them by znl·t and zns·t.
    d->zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
    d->zmos = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);

    // solar terms
    d->se2 = 2.0 * ss1 * ss6;
    d->se3 = 2.0 * ss1 * ss7;
    d->si2 = 2.0 * ss2 * sz12;
    d->si3 = 2.0 * ss2 * (sz13 - sz11);
    d->sl2 = -2.0 * ss3 * sz2;
    d->sl3 = -2.0 * ss3 * (sz3 - sz1);
    // The sin zf terms take the body's own eccentricity: zes here, zel for the Moon's xl4 and
    // xgh4.
    d->sl4 = -2.0 * ss3 * (-21.0 - 9.0 * emsq) * zes;
    d->sgh2 = 2.0 * ss4 * sz32;
    d->sgh3 = 2.0 * ss4 * (sz33 - sz31);
    d->sgh4 = -18.0 * ss4 * zes;
    d->sh2 = -2.0 * ss2 * sz22;
    d->sh3 = -2.0 * ss2 * (sz23 - sz21);

    // lunar terms
    d->ee2 = 2.0 * s1 * s6;
    d->e3 = 2.0 * s1 * s7;
    d->xi2 = 2.0 * s2 * z12;
    d->xi3 = 2.0 * s2 * (z13 - z11);
    d->xl2 = -2.0 * s3 * z2;
    d->xl3 = -2.0 * s3 * (z3 - z1);
    d->xl4 = -2.0 * s3 * (-21.0 - 9.0 * emsq) * zel;
    d->xgh2 = 2.0 * s4 * z32;
    d->xgh3 = 2.0 * s4 * (z33 - z31);
    d->xgh4 = -18.0 * s4 * zel;
    d->xh2 = -2.0 * s2 * z22;
    d->xh3 = -2.0 * s2 * (z23 - z21);

    *c = LunarSolarCommon{sinim, cosim, emsq, s1,   s2,   s3,   s4, s5, ss1, ss2, ss3, ss4, ss5, sz1, sz3,
                          sz11,  sz13,  sz21, sz23, sz31, sz33, z1, z3, z11, z13, z21, z23, z31, z33};
}

// dsinit at the epoch: the secular lunar-solar rates and the resonance coefficients.
void InitResonance(const DeepSpaceSetup& s, const LunarSolarCommon& c, DeepSpaceTerms* d, ResonanceStep* step)
{
    constexpr double q22 = 1.7891679e-6;
    constexpr double q31 = 2.1460748e-6;
    constexpr double q33 = 2.2123015e-7;
    constexpr double root22 = 1.7891679e-6;
    constexpr double root44 = 7.3636953e-9;
    constexpr double root54 = 2.1765803e-9;
    constexpr double root32 = 3.7393792e-7;
    constexpr double root52 = 1.1428639e-7;
    constexpr double x2o3 = 2.0 / 3.0;

    const double nm = s.noUnkozai;
    const double em = s.ecco;
    const double inclm = s.inclo;
    const double sinim = c.sinim;
    const double cosim = c.cosim;
    const double emsq = c.emsq;

    // For example, a mean motion of 0.0043751 rad/min lies inside the first band, so irez is 1. A
    // value in the second band counts only with eccentricity at least 0.5; otherwise irez stays 0.
    d->irez = 0;
    if (nm < 0.0052359877 && nm > 0.0034906585) d->irez = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) d->irez = 2;

    // solar terms
    const double ses = c.ss1 * zns * c.ss5;
    const double sis = c.ss2 * zns * (c.sz11 + c.sz13);
    const double sls = -zns * c.ss3 * (c.sz1 + c.sz3 - 14.0 - 6.0 * emsq);
    const double sghs = c.ss4 * zns * (c.sz31 + c.sz33 - 6.0);
    double shs = -zns * c.ss2 * (c.sz21 + c.sz23);
    // the node is undefined near 0 and 180 degrees of inclination
    if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shs = 0.0;
    // The node rate is divided by sin i; at exactly zero inclination the division is skipped, and
    // shs is already 0 from the band test above.
    if (sinim != 0.0) shs = shs / sinim;
    // sghs bundles perigee and node. Taking out cosim times the node rate leaves the perigee rate,
    // as ApplyLunarSolarPeriodics does with pgh.
    const double sgs = sghs - cosim * shs;

    // lunar terms
    d->dedt = ses + c.s1 * znl * c.s5;
    d->didt = sis + c.s2 * znl * (c.z11 + c.z13);
    d->dmdt = sls - znl * c.s3 * (c.z1 + c.z3 - 14.0 - 6.0 * emsq);
    const double sghl = c.s4 * znl * (c.z31 + c.z33 - 6.0);
    double shll = -znl * c.s2 * (c.z21 + c.z23);
    // The same inclination band zeroes the lunar node rate.
    if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shll = 0.0;
    d->domdt = sgs + sghl;
    d->dnodt = shs;
    if (sinim != 0.0) {
        d->domdt = d->domdt - cosim / sinim * shll;
        d->dnodt = d->dnodt + shll / sinim;
    }

    // theta is reduced before the early return but is used only by the resonance branches.
    const double theta = std::fmod(s.gsto, kTwoPi);
    // For a non-resonant orbit the resonance coefficients, xlamo, xfact and the step all stay at
    // the zeros InitDeepSpace set.
    if (d->irez == 0) return;

    // aonv is the reciprocal of (xke/n)^(2/3); one more power of it scales each higher degree
    // below.
    const double aonv = std::pow(nm / s.xke, x2o3);
    if (d->irez == 2) {
        // geopotential resonance of 12-hour orbits
        const double cosisq = cosim * cosim;
        const double e = s.ecco;
        const double esq = e * e;
        const double eoc = e * esq;
        // The g polynomials switch by eccentricity band. For e = 0.7, g211 to g422 take the upper
        // set, g520 the quadratic (0.7 ≤ 0.715), and g533, g521 and g532 their e ≥ 0.7 set.
        const double g201 = -0.306 - (e - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g521, g532, g533;
        if (e <= 0.65) {
            g211 = 3.616 - 13.2470 * e + 16.2900 * esq;
            g310 = -19.302 + 117.3900 * e - 228.4190 * esq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e - 214.6334 * esq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e - 471.0940 * esq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e - 1629.014 * esq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e - 5740.032 * esq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e - 508.738 * esq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e - 2415.925 * esq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e - 2366.899 * esq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e - 7193.992 * esq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e - 24462.770 * esq + 12422.520 * eoc;
            if (e > 0.715) g520 = -5149.66 + 29936.92 * e - 54087.36 * esq + 31324.56 * eoc;
            else g520 = 1464.74 - 4664.75 * e + 3763.64 * esq;
        }
        if (e < 0.7) {
            g533 = -919.22770 + 4988.6100 * e - 9064.7700 * esq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e - 8491.4146 * esq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e - 8624.7700 * esq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e - 229838.20 * esq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e - 309468.16 * esq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e - 242699.48 * esq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 =
            9.84375 * sinim *
            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        // temp1 starts at 3n²·aonv² and gains one aonv per degree. The root constants scale
        // degrees 2 to 5, and the degree-4 and root54 terms are doubled.
        double temp1 = 3.0 * xno2 * ainv2;
        double temp = temp1 * root22;
        d->d2201 = temp * f220 * g201;
        d->d2211 = temp * f221 * g211;
        temp1 = temp1 * aonv;
        temp = temp1 * root32;
        d->d3210 = temp * f321 * g310;
        d->d3222 = temp * f322 * g322;
        temp1 = temp1 * aonv;
        temp = 2.0 * temp1 * root44;
        d->d4410 = temp * f441 * g410;
        d->d4422 = temp * f442 * g422;
        temp1 = temp1 * aonv;
        temp = temp1 * root52;
        d->d5220 = temp * f522 * g520;
        d->d5232 = temp * f523 * g532;
        temp = 2.0 * temp1 * root54;
        d->d5421 = temp * f542 * g521;
        d->d5433 = temp * f543 * g533;
        // The resonant angle is M + 2Ω − 2θ; ApplyDeepSpaceSecular inverts this form when irez is
        // 2.
        d->xlamo = std::fmod(s.mo + s.nodeo + s.nodeo - theta - theta, kTwoPi);
        // xfact is the angle's rate apart from the integrated mean motion, since the integrator
        // takes xldot = xni + xfact.
        d->xfact = s.mdot + d->dmdt + 2.0 * (s.nodedot + d->dnodt - rptim) - s.noUnkozai;
    } else {
        // synchronous resonance
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        const double del1 = 3.0 * nm * nm * aonv * aonv;
        d->del2 = 2.0 * del1 * f220 * g200 * q22;
        d->del3 = 3.0 * del1 * f330 * g300 * q33 * aonv;
        // d->del1 differs from the local del1: it multiplies in f311, g310, q31 and one more aonv,
        // while the local stays the common factor of del2 and del3.
        d->del1 = del1 * f311 * g310 * q31 * aonv;
        // The angle is M + Ω + ω − θ, inverted for irez 1 when the mean anomaly is rebuilt.
        d->xlamo = std::fmod(s.mo + s.nodeo + s.argpo - theta, kTwoPi);
        const double xpidot = s.argpdot + s.nodedot;
        d->xfact = s.mdot + xpidot - rptim + d->dmdt + d->domdt + d->dnodt - s.noUnkozai;
    }
    // Seeding with atime 0 makes the first ApplyDeepSpaceSecular start at the epoch.
    step->xli = d->xlamo;
    step->xni = s.noUnkozai;
    step->atime = 0.0;
}

} // namespace

// Both structs are reset first because InitResonance returns early for non-resonant orbits and
// then sets none of the resonance fields. Without the reset, values from an earlier set-up would
// survive.
void InitDeepSpace(const DeepSpaceSetup& setup, DeepSpaceTerms* terms, ResonanceStep* step)
{
    *terms = DeepSpaceTerms();
    *step = ResonanceStep();
    // gsto is copied into the terms so that ApplyDeepSpaceSecular can form the Greenwich angle at
    // any t.
    terms->gsto = setup.gsto;
    LunarSolarCommon common{};
    ComputeLunarSolarTerms(setup.epochDays1950, setup.ecco, setup.argpo, setup.inclo, setup.nodeo, setup.noUnkozai,
                           terms, &common);
    // The periodics are not taken out at the epoch: the reference keeps their epoch
    // values (peo, pinco ...) at zero, and so does this.
    InitResonance(setup, common, terms, step);
}

// Adds to the values already in m, so the caller must fill m first. For resonant orbits it then
// replaces mm and nm and updates step.
void ApplyDeepSpaceSecular(const DeepSpaceTerms& d, double t, double argpo, double argpdot, double noUnkozai,
                           ResonanceStep* step, MeanElements* m)
{
    constexpr double fasx2 = 0.13130908;
    constexpr double fasx4 = 2.8843198;
    constexpr double fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396;
    constexpr double g32 = 0.95240898;
    constexpr double g44 = 1.8014998;
    constexpr double g52 = 1.0508330;
    constexpr double g54 = 4.4108898;
    constexpr double stepp = 720.0;
    constexpr double stepn = -720.0;
    // step2 is 720²/2 = 259200, the half-step-squared factor of the second-order step.
    constexpr double step2 = 259200.0;

    // The Greenwich angle at t advances from gsto at rptim per minute.
    const double theta = std::fmod(d.gsto + t * rptim, kTwoPi);
    m->em += d.dedt * t;
    m->inclm += d.didt * t;
    m->argpm += d.domdt * t;
    m->nodem += d.dnodt * t;
    m->mm += d.dmdt * t;
    if (d.irez == 0) return;

    // Euler-Maclaurin integration of the resonance in steps of 720 minutes from the
    // epoch, or from the last step when t lies beyond it on the same side
    double atime = step->atime, xli = step->xli, xni = step->xni;
    // The integration restarts at the epoch when there is no step yet, when t is zero or on the
    // other side of the epoch, or when t is nearer the epoch than the last step. For example,
    // after a stop at 2160, t = 3000 takes one step to 2880 and ends with ft = 120. A later t =
    // 1000 restarts from 0.
    if (atime == 0.0 || t * atime <= 0.0 || std::fabs(t) < std::fabs(atime)) {
        atime = 0.0;
        xni = noUnkozai;
        xli = d.xlamo;
    }
    // t = 0 picks the negative step, but the loop leaves before taking any step.
    const double delt = t > 0.0 ? stepp : stepn;
    double ft = 0.0, xndt = 0.0, xldot = 0.0, xnddt = 0.0;
    // Each pass evaluates the rates at (xli, xni, atime). It stops once t is within one step,
    // reusing those rates for the final partial step; otherwise it takes a full step.
    for (;;) {
        if (d.irez != 2) {
            // near-synchronous resonance
            xndt = d.del1 * std::sin(xli - fasx2) + d.del2 * std::sin(2.0 * (xli - fasx4)) +
                   d.del3 * std::sin(3.0 * (xli - fasx6));
            xldot = xni + d.xfact;
            xnddt = d.del1 * std::cos(xli - fasx2) + 2.0 * d.del2 * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * d.del3 * std::cos(3.0 * (xli - fasx6));
            xnddt = xnddt * xldot;
        } else {
            // near half-day resonance
            const double xomi = argpo + argpdot * atime;
            const double x2omi = xomi + xomi;
            const double x2li = xli + xli;
            xndt = d.d2201 * std::sin(x2omi + xli - g22) + d.d2211 * std::sin(xli - g22) +
                   d.d3210 * std::sin(xomi + xli - g32) + d.d3222 * std::sin(-xomi + xli - g32) +
                   d.d4410 * std::sin(x2omi + x2li - g44) + d.d4422 * std::sin(x2li - g44) +
                   d.d5220 * std::sin(xomi + xli - g52) + d.d5232 * std::sin(-xomi + xli - g52) +
                   d.d5421 * std::sin(xomi + x2li - g54) + d.d5433 * std::sin(-xomi + x2li - g54);
            xldot = xni + d.xfact;
            xnddt = d.d2201 * std::cos(x2omi + xli - g22) + d.d2211 * std::cos(xli - g22) +
                    d.d3210 * std::cos(xomi + xli - g32) + d.d3222 * std::cos(-xomi + xli - g32) +
                    d.d5220 * std::cos(xomi + xli - g52) + d.d5232 * std::cos(-xomi + xli - g52) +
                    2.0 * (d.d4410 * std::cos(x2omi + x2li - g44) + d.d4422 * std::cos(x2li - g44) +
                           d.d5421 * std::cos(xomi + x2li - g54) + d.d5433 * std::cos(-xomi + x2li - g54));
            xnddt = xnddt * xldot;
        }
        // On exit |ft| < 720.
        if (std::fabs(t - atime) < stepp) {
            ft = t - atime;
            break;
        }
        // xndt is the rate of xni and so of xldot, which is why it carries step2 in the xli update
        // as xnddt does in the xni update.
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime = atime + delt;
    }
    // Stored before the partial step, so atime is always a whole number of 720-minute steps.
    step->atime = atime;
    step->xli = xli;
    step->xni = xni;

    // nm and xl come from a second-order Taylor step over ft from the stored point.
    const double nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    // The resonant angle is turned back into a mean anomaly with the current node, perigee and
    // theta, inverting the form that InitResonance gave xlamo.
    if (d.irez != 1) m->mm = xl - 2.0 * m->nodem + 2.0 * theta;
    else m->mm = xl - m->nodem - m->argpm + theta;
    const double dndt = nm - noUnkozai;
    m->nm = noUnkozai + dndt;
}

// Each body's terms come from its mean anomaly at t and are summed. Inclination and eccentricity
// are changed first, because the branch test and sinip need the perturbed inclination.
void ApplyLunarSolarPeriodics(const DeepSpaceTerms& d, double t, bool afspcMode, double* ep, double* inclp,
                              double* nodep, double* argpp, double* mp)
{
    // the Sun's
    double zm = d.zmos + zns * t;
    // zf approximates the true anomaly as M + 2e·sin M.
    double zf = zm + 2.0 * zes * std::sin(zm);
    double sinzf = std::sin(zf);
    // For example, zf = π/2 gives f2 = 0.25 and f3 = 0.
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = d.se2 * f2 + d.se3 * f3;
    const double sis = d.si2 * f2 + d.si3 * f3;
    const double sls = d.sl2 * f2 + d.sl3 * f3 + d.sl4 * sinzf;
    const double sghs = d.sgh2 * f2 + d.sgh3 * f3 + d.sgh4 * sinzf;
    const double shs = d.sh2 * f2 + d.sh3 * f3;
    // the Moon's
    zm = d.zmol + znl * t;
    zf = zm + 2.0 * zel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = d.ee2 * f2 + d.e3 * f3;
    const double sil = d.xi2 * f2 + d.xi3 * f3;
    const double sll = d.xl2 * f2 + d.xl3 * f3 + d.xl4 * sinzf;
    const double sghl = d.xgh2 * f2 + d.xgh3 * f3 + d.xgh4 * sinzf;
    const double shll = d.xh2 * f2 + d.xh3 * f3;

    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;

    *inclp += pinc;
    *ep += pe;
    const double sinip = std::sin(*inclp);
    const double cosip = std::cos(*inclp);
    // Lyddane's form below 0.2 rad (11.46 degrees) of perturbed inclination, where
    // dividing by its sine would blow up
    if (*inclp >= 0.2) {
        // The node and perigee terms are divided by sin i here, which the test above keeps at or
        // above sin 0.2.
        ph /= sinip;
        pgh -= cosip * ph;
        *argpp += pgh;
        *nodep += ph;
        *mp += pl;
    } else {
        const double sinop = std::sin(*nodep);
        const double cosop = std::cos(*nodep);
        // alfdp and betdp are sin i times the sine and cosine of the node, each with its
        // perturbation, so the new node comes from atan2 without dividing by sin i.
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        *nodep = std::fmod(*nodep, kTwoPi);
        if (*nodep < 0.0 && afspcMode) *nodep += kTwoPi;
        // xls is formed from the node before atan2 replaces it.
        const double xls = *mp + *argpp + pl + pgh + (cosip - pinc * sinip) * *nodep;
        const double xnoh = *nodep;
        *nodep = std::atan2(alfdp, betdp);
        if (*nodep < 0.0 && afspcMode) *nodep += kTwoPi;
        // Keeps the new node within π of the old one. For example, old 6.2 and new 0.1 differ by
        // 6.1, so the new node becomes 0.1 + 2π ≈ 6.3832.
        if (std::fabs(xnoh - *nodep) > kPi) {
            if (*nodep < xnoh) *nodep += kTwoPi;
            else *nodep -= kTwoPi;
        }
        *mp += pl;
        *argpp = xls - *mp - cosip * *nodep;
    }
}

} // namespace orbit
