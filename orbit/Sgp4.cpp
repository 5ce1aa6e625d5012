/*
 * Propagates two-line elements with SGP4 in WGS-72 units of Earth radii and minutes. Init checks
 * the elements, un-Kozais the mean motion, precomputes the secular, drag and periodic coefficients
 * into members, picks the simplified or deep-space branch, and ends by propagating to the epoch as
 * a check. Propagate takes minutes since epoch through secular gravity and drag, optional
 * deep-space secular and lunar-solar terms, long-period terms, a Kepler solve and short-period
 * corrections. It returns the TEME position in km and velocity in km/s, and hands resonance_ to
 * the deep-space secular step by pointer.
 */
#include "Sgp4.h"

#include "Topocentric.h"

#include <cmath>

namespace orbit {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kX2o3 = 2.0 / 3.0;
// the divisor that stands in for 1 + cos(inclination) at 180 degrees
constexpr double kTemp4 = 1.5e-12;

// WGS-72 in the reference's units: Earth radii and minutes
const double kRadiusEarthKm = wgs72::kEarthRadiusKm;
// sqrt(mu / R cubed) is the rate in radians per second for a circular orbit of one Earth radius;
// times 60 it becomes per minute.
const double kXke =
    60.0 / std::sqrt(wgs72::kEarthRadiusKm * wgs72::kEarthRadiusKm * wgs72::kEarthRadiusKm / wgs72::kMuKm3PerS2);
const double kJ2 = wgs72::kJ2;
const double kJ4 = wgs72::kJ4;
const double kJ3oj2 = wgs72::kJ3 / wgs72::kJ2;
const double kVkmPerSec = kRadiusEarthKm * kXke / 60.0;

// Days from 1950 January 0.0 (1949-12-31 0 h), the reference's epoch, to the TLE's.
double EpochDays1950(const Tle& tle)
{
    const UtcTime yearStart = UtcFromCalendar(tle.epochYear, 1, 1);
    const UtcTime jan0Of1950 = UtcFromCalendar(1949, 12, 31);
    // Example: day of year 1.5 in 1950 gives one day between the two dates, minus 1, plus 1.5,
    // which is 1.5 days.
    return SecondsBetween(jan0Of1950, yearStart) / 86400.0 - 1.0 + tle.epochDayOfYear;
}

// Greenwich sidereal time at the epoch by the AFSPC formula, from days since 1950.
double AfspcGreenwichSiderealTime(double epoch)
{
    const double ts70 = epoch - 7305.0;
    const double ds70 = std::floor(ts70 + 1.0e-8);
    const double tfrac = ts70 - ds70;
    constexpr double c1 = 1.72027916940703639e-2;
    constexpr double thgr70 = 1.7321343856509374;
    constexpr double fk5r = 5.07551419432269442e-15;
    const double c1p2p = c1 + kTwoPi;
    double gsto = std::fmod(thgr70 + c1 * ds70 + c1p2p * tfrac + ts70 * ts70 * fk5r, kTwoPi);
    if (gsto < 0.0) gsto += kTwoPi;
    return gsto;
}

// fmod(x, 2 pi) for the angles of a propagation, without fmod's exact long division:
// the same to a few units in the last place, which no position shows.
double WrapTwoPi(double x) { return x - kTwoPi * std::trunc(x / kTwoPi); }

} // namespace

const char* Sgp4ErrorText(Sgp4Error error)
{
    switch (error) {
    case Sgp4Error::kNone:
        return "no error";
    case Sgp4Error::kMeanEccentricity:
        return "the mean eccentricity is outside 0 to 1";
    case Sgp4Error::kMeanMotion:
        return "the mean motion is not above zero";
    case Sgp4Error::kPerturbedEccentricity:
        return "the perturbed eccentricity is outside 0 to 1";
    case Sgp4Error::kSemiLatusRectum:
        return "the semi-latus rectum is below zero";
    case Sgp4Error::kDecayed:
        return "the satellite has decayed";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown error";
}

// The period is 0 when the un-Kozai mean motion is not above zero.
double Sgp4Propagator::PeriodMinutes() const { return noUnkozai_ > 0.0 ? kTwoPi / noUnkozai_ : 0.0; }

Sgp4Error Sgp4Propagator::Init(const Tle& tle, Sgp4Mode mode)
{
    *this = Sgp4Propagator();
    mode_ = mode;
    epoch_ = tle.epoch;
    // The negated test also rejects NaN.
    if (!(tle.eccentricity >= 0.0 && tle.eccentricity < 1.0)) return initError_ = Sgp4Error::kMeanEccentricity;
    if (!(tle.meanMotionRevPerDay > 0.0)) return initError_ = Sgp4Error::kMeanMotion;

    const double xpdotp = 1440.0 / kTwoPi; // rev/day to rad/min
    const double epoch = EpochDays1950(tle);
    bstar_ = tle.bstarPerEarthRadius;
    ecco_ = tle.eccentricity;
    argpo_ = tle.argumentOfPerigeeDeg * kDegToRad;
    inclo_ = tle.inclinationDeg * kDegToRad;
    mo_ = tle.meanAnomalyDeg * kDegToRad;
    nodeo_ = tle.raanDeg * kDegToRad;
    const double noKozai = tle.meanMotionRevPerDay / xpdotp;

    const double ss = 78.0 / kRadiusEarthKm + 1.0;
    const double qzms2ttemp = (120.0 - 78.0) / kRadiusEarthKm;
    const double qzms2t = qzms2ttemp * qzms2ttemp * qzms2ttemp * qzms2ttemp;

    // initl: un-Kozai the mean motion, auxiliary epoch quantities
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    const double ak = std::pow(kXke / noKozai, kX2o3);
    const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    // Two passes of the correction: del from the Kozai semi-major axis, then again from adel.
    noUnkozai_ = noKozai / (1.0 + del);
    const double ao = std::pow(kXke / noUnkozai_, kX2o3);
    ao_ = ao;
    const double sinio = std::sin(inclo_);
    sinio_ = sinio;
    cosio_ = cosio;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecco_);
    const double gsto =
        mode == Sgp4Mode::kAfspc ? AfspcGreenwichSiderealTime(epoch) : GreenwichSiderealTimeRad(epoch - 18263.5);

    // the perigee decides the drag terms
    simplified_ = rp < 220.0 / kRadiusEarthKm + 1.0;
    double sfour = ss;
    double qzms24 = qzms2t;
    const double perige = (rp - 1.0) * kRadiusEarthKm;
    // Example: a perigee of 130 km gives sfour 52 km and qzms24 from 120 minus 52, which is 68 km;
    // below 98 km sfour is fixed at 20 km.
    if (perige < 156.0) {
        sfour = perige - 78.0;
        if (perige < 98.0) sfour = 20.0;
        const double qzms24temp = (120.0 - sfour) / kRadiusEarthKm;
        qzms24 = qzms24temp * qzms24temp * qzms24temp * qzms24temp;
        sfour = sfour / kRadiusEarthKm + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    eta_ = ao * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * noUnkozai_ *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    cc1_ = bstar_ * cc2;
    double cc3 = 0.0;
    // The term is kept at zero for nearly circular orbits, where dividing by ecco_ would blow up;
    // xmcof_ is guarded the same way, as it divides by eeta.
    if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3oj2 * noUnkozai_ * sinio / ecco_;
    x1mth2_ = 1.0 - cosio2;
    cc4_ = 2.0 * noUnkozai_ * coef1 * ao * omeosq *
           (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
            kJ2 * tsi / (ao * psisq) *
                (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
    cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * kJ2 * pinvsq * noUnkozai_;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * noUnkozai_;
    mdot_ =
        noUnkozai_ + 0.5 * temp1 * rteosq * con41_ + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0.0;
    if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    // At 180 degrees of inclination 1 + cos is near zero, so kTemp4 takes its place as the
    // divisor.
    if (std::fabs(cosio + 1.0) > 1.5e-12) xlcof_ = -0.25 * kJ3oj2 * sinio * (3.0 + 5.0 * cosio) / (1.0 + cosio);
    else xlcof_ = -0.25 * kJ3oj2 * sinio * (3.0 + 5.0 * cosio) / kTemp4;
    aycof_ = -0.5 * kJ3oj2 * sinio;
    const double delmotemp = 1.0 + eta_ * std::cos(mo_);
    delmo_ = delmotemp * delmotemp * delmotemp;
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7.0 * cosio2 - 1.0;

    // A period of 225 minutes or more switches to the deep-space terms, which also drop the
    // higher-order drag.
    if (kTwoPi / noUnkozai_ >= 225.0) {
        deepSpace_ = true;
        simplified_ = true;
        const DeepSpaceSetup setup{epoch,      ecco_, argpo_,   inclo_,   nodeo_, mo_,
                                   noUnkozai_, mdot_, nodedot_, argpdot_, kXke,   gsto};
        InitDeepSpace(setup, &deep_, &resonance_);
    }

    // d2 to d4 and the t3 to t5 coefficients are read by Propagate only when simplified_ is false.
    if (!simplified_) {
        const double cc1sq = cc1_ * cc1_;
        d2_ = 4.0 * ao * tsi * cc1sq;
        const double temp = d2_ * tsi * cc1_ / 3.0;
        d3_ = (17.0 * ao + sfour) * temp;
        d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
        t3cof_ = d2_ + 2.0 * cc1sq;
        t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
        t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
    }

    ready_ = true;
    TemeState atEpoch;
    // The epoch check's result is returned and kept; ready_ stays true even when it reports an
    // error.
    return initError_ = Propagate(0.0, &atEpoch);
}

Sgp4Error Sgp4Propagator::Propagate(double t, TemeState* state)
{
    // Before Init reaches its end this is the error Init stored.
    if (!ready_) return initError_;

    // secular gravity and atmospheric drag
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + nodecf_ * t2;
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;
    // Full drag model: mean anomaly and argument of perigee shift by the same amount in opposite
    // directions, and semi-major axis, eccentricity and mean longitude gain cubic and quartic
    // terms in t.
    if (!simplified_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    MeanElements mean{ecco_, argpm, inclo_, mm, nodem, noUnkozai_};
    if (deepSpace_) ApplyDeepSpaceSecular(deep_, t, argpo_, argpdot_, noUnkozai_, &resonance_, &mean);
    double nm = mean.nm;
    double em = mean.em;
    const double inclm = mean.inclm;
    argpm = mean.argpm;
    mm = mean.mm;
    nodem = mean.nodem;

    if (nm <= 0.0) return Sgp4Error::kMeanMotion;
    // the mean motion changes only with a resonance
    const double am = (nm == noUnkozai_ ? ao_ : std::pow(kXke / nm, kX2o3)) * tempa * tempa;
    nm = kXke / (am * std::sqrt(am));
    em = em - tempe;
    // Eccentricity pushed slightly below zero by drag is still accepted and then raised to 1e-6.
    if (em >= 1.0 || em < -0.001) return Sgp4Error::kMeanEccentricity;
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + noUnkozai_ * templ;
    // The mean longitude is summed before wrapping, so mm is rebuilt from the wrapped angles and
    // stays consistent with them.
    double xlm = mm + argpm + nodem;
    nodem = WrapTwoPi(nodem);
    argpm = WrapTwoPi(argpm);
    xlm = WrapTwoPi(xlm);
    mm = WrapTwoPi(xlm - argpm - nodem);

    // lunar-solar periodics
    const double sinim = deepSpace_ ? std::sin(inclm) : sinio_;
    const double cosim = deepSpace_ ? std::cos(inclm) : cosio_;
    double ep = em;
    double xincp = inclm;
    double argpp = argpm;
    double nodep = nodem;
    double mp = mm;
    double sinip = sinim;
    double cosip = cosim;
    double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (deepSpace_) {
        ApplyLunarSolarPeriodics(deep_, t, mode_ == Sgp4Mode::kAfspc, &ep, &xincp, &nodep, &argpp, &mp);
        // A negative perturbed inclination is folded back by turning the node and perigee through
        // half a turn.
        if (xincp < 0.0) {
            xincp = -xincp;
            nodep = nodep + kPi;
            argpp = argpp - kPi;
        }
        if (ep < 0.0 || ep > 1.0) return Sgp4Error::kPerturbedEccentricity;
        // long-period terms with the perturbed inclination
        sinip = std::sin(xincp);
        cosip = std::cos(xincp);
        aycof = -0.5 * kJ3oj2 * sinip;
        if (std::fabs(cosip + 1.0) > 1.5e-12) xlcof = -0.25 * kJ3oj2 * sinip * (3.0 + 5.0 * cosip) / (1.0 + cosip);
        else xlcof = -0.25 * kJ3oj2 * sinip * (3.0 + 5.0 * cosip) / kTemp4;
    }

    // long-period periodics
    const double axnl = ep * std::cos(argpp);
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation, each correction held below 0.95 rad
    const double u = WrapTwoPi(xl - nodep);
    double eo1 = u;
    double tem5 = 9999.9;
    double sineo1 = 0.0, coseo1 = 0.0;
    // Newton iteration on the eccentric anomaly, at most 10 steps, until a correction falls below
    // 1e-12.
    for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
    }

    // short-period preliminary quantities
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // A negative semi-latus rectum would make the square roots below undefined.
    if (pl < 0.0) return Sgp4Error::kSemiLatusRectum;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;

    // short-period periodics
    if (deepSpace_) {
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    // mvt and rvdot are the radial and transverse rates in the scaled units; kVkmPerSec turns them
    // into km/s below.
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

    // orientation vectors
    const double sinsu = std::sin(su);
    const double cossu = std::cos(su);
    const double snod = std::sin(xnode);
    const double cnod = std::cos(xnode);
    const double sini = std::sin(xinc);
    const double cosi = std::cos(xinc);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;

    const double mr = mrt * kRadiusEarthKm;
    state->positionKm = {mr * ux, mr * uy, mr * uz};
    state->velocityKmPerS = {(mvt * ux + rvdot * vx) * kVkmPerSec, (mvt * uy + rvdot * vy) * kVkmPerSec,
                             (mvt * uz + rvdot * vz) * kVkmPerSec};
    // A radius below one Earth radius still fills the state but reports decay.
    return mrt < 1.0 ? Sgp4Error::kDecayed : Sgp4Error::kNone;
}

} // namespace orbit
