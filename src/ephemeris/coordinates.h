// The coordinate chain under every ephemeris computation, after the routines FRAC, ATN2,
// CART, POLAR, ECLEQU, NUTEQU, POSVEL and GEOCEN of Montenbruck and Pfleger (Astronomy on
// the Personal Computer). TJ is ephemeris time in Julian centuries from J2000.0. Frames are
// those of the date; vectors are in AU. Pure functions.
#pragma once

#include <cmath>
#include <cstdint>

namespace ephemeris {

struct TVector3 {
  double X = 0.0, Y = 0.0, Z = 0.0;
};

struct TPolar {
  double R = 0.0;    // AU (or the unit of the vector)
  double Lat = 0.0;  // degrees -90..90
  double Lon = 0.0;  // degrees 0..360
};

// x - trunc(x), plus 1 when negative: 0 <= f < 1. Every series anomaly goes through it.
inline double SeriesFrac(double X) {
  const double f = X - std::trunc(X);
  return f < 0 ? f + 1 : f;
}

// Angle of the point (X, Y) in degrees, -180 < a <= 180; 0 at the origin.
double ArcTan2Deg(double Y, double X);

TVector3 PolarToCartesian(double R, double Lat, double Lon);
TPolar CartesianToPolar(double X, double Y, double Z);
inline TPolar CartesianToPolar(const TVector3& V) { return CartesianToPolar(V.X, V.Y, V.Z); }

// Ecliptic of date to equator of date with the mean obliquity of TJ.
void RotateEclipticToEquator(double TJ, TVector3& V);
// Mean to true equator and equinox of date (main terms of the nutation).
void ApplyNutationEquatorial(double TJ, TVector3& V);

struct TPositionVelocity {
  TVector3 Pos;  // AU
  TVector3 Vel;  // 0.0001 AU per day
};
// L, B in degrees, R in AU; dL, dB in 0.0001 radian per day, dR in 0.0001 AU per day.
TPositionVelocity PositionAndVelocity(double L, double B, double R, double dL, double dB,
                                      double dR);

// Body numbers of the geocentric conversion (the Earth, 3, is never passed).
enum class TGeoBody : std::uint8_t {
  Sun = 0,
  Mercury = 1,
  Venus = 2,
  Mars = 4,
  Jupiter = 5,
  Saturn = 6,
  Uranus = 7,
  Neptune = 8,
  Pluto = 9,
};

// Geocentric ecliptic vector of a heliocentric planet (LP, BP, RP) seen from the Earth of
// the geocentric Sun (LS, BS, RS); degrees and AU. For the Sun itself pass LP = BP = RP = 0
// and TGeoBody::Sun. Apparent adds light time and aberration in one step.
TVector3 CalcGeocentric(double TJ, double LP, double BP, double RP, double LS, double BS,
                        double RS, TGeoBody Body, bool Apparent);

}  // namespace ephemeris
