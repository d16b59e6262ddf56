/*
 * Converts ecliptic positions to equatorial or topocentric ones and supplies the angles this
 * needs. Both conversions derive the obliquity from the time T, and the topocentric one also the
 * sidereal time, so callers pass no intermediate angle. Full-circle angles are found from a sine
 * part and a cosine part, then reduced to one turn.
 */
#include "ephemeris/spherical_astronomy.h"

#include <cmath>
#include <numbers>

#include "core/angles.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/time_axis.h"

namespace ephemeris {

namespace {

// sqrt(1 - X^2) with the fault the inverse functions have always raised beyond -1..1.
double CoSqrt(double X) {
  const double s = 1.0 - X * X;
  // Written as a negated test so that NaN, for which s >= 0 is false, throws as well.
  if (!(s >= 0.0)) throw core::EMathError("Invalid floating point operation");
  return std::sqrt(s);
}

}  // namespace

double SinDeg(double X) { return std::sin(X * core::DegToRad); }
double CosDeg(double X) { return std::cos(X * core::DegToRad); }

double ArcSin(double X) {
  // At exactly 1 or -1 CoSqrt gives 0, which the quotient below would divide by.
  if (X == 1.0) return std::numbers::pi / 2;
  if (X == -1.0) return -std::numbers::pi / 2;
  return std::atan(X / CoSqrt(X));
}

double ArcCos(double X) {
  if (X == 0.0) return std::numbers::pi / 2;
  return core::AngleOf(CoSqrt(X), X);
}

double AngleOfDeg(double Y, double X) { return core::AngleOf(Y, X) * core::RadToDeg; }

double LocalSiderealTime(double T, double Lon) {
  // The constant belongs to 0h, so the clock hours are added: T = 0 is noon, giving 6.646 + 12 =
  // 18.646 at longitude 0.
  const double h = core::CenturiesToDate(T).Hours;
  return core::ModPos(24, 6.6460659 + 2400.051262 * T + 0.00002581 * T * T + Lon / 15.0 + h);
}

double TrueObliquity(double T) {
  return 23.452294 - 0.0130125 * T - 0.00000164 * T * T + 0.000000503 * T * T * T +
         (9.21 + 0.00091 * T) / 3600.0 * CosDeg(259.1833 - 1934.142 * T + 0.002078 * T * T);
}

TEquatorial EclipticToEquatorial(double Lon, double Lat, double T) {
  const double eps = TrueObliquity(T);
  const double sl = SinDeg(Lon), cl = CosDeg(Lon);
  const double sb = SinDeg(Lat), cb = CosDeg(Lat);
  const double se = SinDeg(eps), ce = CosDeg(eps);
  TEquatorial R;
  R.Decl = ArcSin(cb * sl * se + sb * ce) * core::RadToDeg;
  R.RA = core::ModPos(360, AngleOfDeg(cb * sl * ce - sb * se, cb * cl));
  return R;
}

double RAOfEclipticPoint(double Lon, double Eps) {
  return core::ModPos(360, AngleOfDeg(SinDeg(Lon) * CosDeg(Eps), CosDeg(Lon)));
}

TEclipticPoint TopocentricCorrection(double Lon, double Lat, double GeoLat, double GeoLon,
                                     double T, double Dist) {
  if (Dist == 0.0) throw core::EMathError("Floating point division by zero");
  const double p = 0.00244277 / Dist;  // horizontal parallax, degrees (8.794" at 1 AU)
  const double th = 15.0 * LocalSiderealTime(T, GeoLon);
  const double eps = TrueObliquity(T);
  const double sp = SinDeg(p);
  const double sf = SinDeg(GeoLat), cf = CosDeg(GeoLat);
  const double sth = SinDeg(th), cth = CosDeg(th);
  const double se = SinDeg(eps), ce = CosDeg(eps);
  const double sb = SinDeg(Lat), cb = CosDeg(Lat);
  // Subtracts the observer's vector, turned into the ecliptic frame and scaled by sin p, from the
  // body's unit vector.
  const double x = cb * CosDeg(Lon) - sp * cf * cth;
  const double y = cb * SinDeg(Lon) - sp * (cf * sth * ce + sf * se);
  const double z = sb - sp * (sf * ce - cf * se * sth);
  if (x == 0.0) throw core::EMathError("Floating point division by zero");
  TEclipticPoint R;
  R.Lon = core::ModPos(360, AngleOfDeg(y, x));
  // x is the length of (x, y) times cos Lon, so this is z over that length, with the right sign in
  // every quadrant.
  R.Lat = std::atan(CosDeg(R.Lon) * z / x) * core::RadToDeg;
  return R;
}

double ProserpineLongitude(double T) {
  const core::TCalendarDate c = core::CenturiesToDate(T);
  // The hour of the day has no effect: 2000 January 1 gives A = 3.401, B = 1200.033 and 217.784
  // degrees.
  const double d = c.Day / 30.5;
  const double A = d + (c.Month - 1) + 3.23 - (c.Year - 2009) / 65.0;
  const double B = d + 12.0 * (c.Year - 1900) + (c.Month - 1);
  return 0.35 * std::sin(0.523 * A) + 0.0384 * B - 8.64 + 180.0;
}

}  // namespace ephemeris
