/*
 * Combines a planet's heliocentric position with the Sun's geocentric one into a geocentric
 * ecliptic vector, and turns such vectors between axes and into angles. CalcGeocentric takes daily
 * rates from PlanetRates and has PositionAndVelocity make rectangular positions and velocities of
 * them. RotateEclipticToEquator and ApplyNutationEquatorial change a vector in place, and the
 * rotation must come first because the nutation step works on equatorial axes. Times are Julian
 * centuries from J2000, not the 1900-based T of the core time axis.
 */
#include "ephemeris/coordinates.h"

#include <cmath>

#include "ephemeris/spherical_astronomy.h"

namespace ephemeris {

namespace {

constexpr double TwoPi = 6.283185307;
constexpr double ArcsecPerRad = 206264.8062;

// Rates per day in units of 0.0001: radians for dL and dB, AU for dR. CalcGeocentric applies the
// factor.
struct TRates {
  double dL = 0.0, dR = 0.0, dB = 0.0;
};

// Heliocentric rates of the planets: a truncated Fourier series in the planet's mean
// anomaly, good enough for the light-time correction.
TRates PlanetRates(double T, TGeoBody Body) {
  // a is in revolutions and b in revolutions per century: Mercury's 415.2 turns in 36525 days make
  // a period of about 88 days.
  const auto anomaly = [T](double a, double b) { return TwoPi * SeriesFrac(a + b * T); };
  TRates r;
  switch (Body) {
    // The zero rates stay, so the light-time step then uses the Sun's apparent motion alone.
    case TGeoBody::Sun:
      break;
    case TGeoBody::Mercury: {
      const double M = anomaly(0.4855407, 415.2014314);
      const double c1 = std::cos(M), c2 = std::cos(2 * M), c3 = std::cos(3 * M), c4 = std::cos(4 * M);
      const double s1 = std::sin(M), s2 = std::sin(2 * M), s3 = std::sin(3 * M), s4 = std::sin(4 * M);
      // The constant term is the mean motion: 415.2 turns a century is about 0.0714 radians a day,
      // or 714 units.
      r.dL = 714.00 + 292.66 * c1 + 71.96 * c2 + 18.16 * c3 + 4.61 * c4 + 3.81 * s2 + 2.43 * s3 +
             1.08 * s4;
      r.dR = 55.94 * s1 + 11.36 * s2 + 2.60 * s3;
      r.dB = 73.40 * c1 + 29.82 * c2 + 10.22 * c3 + 3.28 * c4 - 40.44 * s1 - 16.55 * s2 -
             5.56 * s3 - 1.72 * s4;
      break;
    }
    case TGeoBody::Venus: {
      const double M = anomaly(0.1400197, 162.5494552);
      r.dL = 280.00 + 3.79 * std::cos(M);
      r.dR = 1.37 * std::sin(M);
      r.dB = 9.54 * std::cos(M) - 13.57 * std::sin(M);
      break;
    }
    case TGeoBody::Mars: {
      const double M = anomaly(0.0538553, 53.1662736);
      r.dL = 91.50 + 17.07 * std::cos(M) + 2.03 * std::cos(2 * M);
      r.dR = 12.98 * std::sin(M) + 1.21 * std::cos(2 * M);
      r.dB = 0.83 * std::cos(M) + 2.80 * std::sin(M);
      break;
    }
    case TGeoBody::Jupiter: {
      const double M = anomaly(0.0565314, 8.4302963);
      r.dL = 14.50 + 1.41 * std::cos(M);
      r.dR = 3.66 * std::sin(M);
      r.dB = 0.33 * std::sin(M);
      break;
    }
    case TGeoBody::Saturn: {
      const double M = anomaly(0.8829867, 3.3947688);
      r.dL = 5.84 + 0.65 * std::cos(M);
      r.dR = 3.09 * std::sin(M);
      r.dB = 0.24 * std::cos(M);
      break;
    }
    case TGeoBody::Uranus: {
      const double M = anomaly(0.3967117, 1.1902849);
      r.dL = 2.05 + 0.19 * std::cos(M);
      r.dR = 1.86 * std::sin(M);
      r.dB = -0.03 * std::sin(M);
      break;
    }
    case TGeoBody::Neptune: {
      const double M = anomaly(0.7214906, 0.6068526);
      r.dL = 1.04 + 0.02 * std::cos(M);
      r.dR = 0.27 * std::sin(M);
      r.dB = 0.03 * std::sin(M);
      break;
    }
    case TGeoBody::Pluto: {
      const double M = anomaly(0.0385795, 0.4026667);
      r.dL = 0.69 + 0.34 * std::cos(M) + 0.12 * std::cos(2 * M) + 0.05 * std::cos(3 * M);
      r.dR = 6.66 * std::sin(M) + 1.64 * std::sin(2 * M);
      r.dB = -0.08 * std::cos(M) - 0.17 * std::sin(M) - 0.09 * std::sin(2 * M);
      break;
    }
  }
  return r;
}

}  // namespace

double ArcTan2Deg(double Y, double X) {
  constexpr double RadPerDeg = 0.0174532925199433;
  // The origin has no direction; without this test the second branch below would divide 0 by 0.
  if (X == 0 && Y == 0) return 0;
  const double ax = std::fabs(X), ay = std::fabs(Y);
  // Dividing the smaller size by the larger keeps the quotient within 1 and the divisor above
  // zero. The first-quadrant angle is then mirrored by the signs: X = -1, Y = -1 gives 45, then
  // 135, then -135.
  double a = ax > ay ? std::atan(ay / ax) / RadPerDeg : 90 - std::atan(ax / ay) / RadPerDeg;
  if (X < 0) a = 180 - a;
  if (Y < 0) a = -a;
  return a;
}

TVector3 PolarToCartesian(double R, double Lat, double Lon) {
  const double rcb = R * CosDeg(Lat);
  return {rcb * CosDeg(Lon), rcb * SinDeg(Lon), R * SinDeg(Lat)};
}

TPolar CartesianToPolar(double X, double Y, double Z) {
  const double rho2 = X * X + Y * Y;
  TPolar p;
  p.R = std::sqrt(rho2 + Z * Z);
  p.Lon = ArcTan2Deg(Y, X);
  if (p.Lon < 0) p.Lon += 360;
  // The root is not negative, so the latitude stays within -90..90.
  p.Lat = ArcTan2Deg(Z, std::sqrt(rho2));
  return p;
}

void RotateEclipticToEquator(double TJ, TVector3& V) {
  // Mean obliquity in degrees; the polynomial is in arcseconds, hence the 3600. At TJ = 1 it takes
  // off 46.8138 arcseconds, leaving about 23.42629.
  const double eps = 23.43929111 - (46.815 + (0.00059 - 0.001813 * TJ) * TJ) * TJ / 3600;
  const double c = CosDeg(eps), s = SinDeg(eps);
  // Both results are worked out before either is stored, since each needs the old Y and Z.
  const double y = c * V.Y - s * V.Z;
  const double z = s * V.Y + c * V.Z;
  V.Y = y;
  V.Z = z;
}

void ApplyNutationEquatorial(double TJ, TVector3& V) {
  const double LS = TwoPi * SeriesFrac(0.993133 + 99.997306 * TJ);
  const double D = TwoPi * SeriesFrac(0.827362 + 1236.853087 * TJ);
  const double F = TwoPi * SeriesFrac(0.259089 + 1342.227826 * TJ);
  // The largest nutation terms follow this angle, which runs backwards 5.37 turns a century, one
  // turn in about 18.6 years.
  const double N = TwoPi * SeriesFrac(0.347346 - 5.372447 * TJ);
  // In radians, unlike the obliquity in RotateEclipticToEquator, because std::cos and std::sin
  // take it below.
  const double EPS = 0.4090928 - 0.00022696 * TJ;
  const double DPSI = (-17.200 * std::sin(N) - 1.319 * std::sin(2 * (F - D + N)) -
                       0.227 * std::sin(2 * (F + N)) + 0.206 * std::sin(2 * N) +
                       0.143 * std::sin(LS)) /
                      ArcsecPerRad;
  const double DEPS = (9.203 * std::cos(N) + 0.574 * std::cos(2 * (F - D + N)) +
                       0.098 * std::cos(2 * (F + N)) - 0.090 * std::cos(2 * N)) /
                      ArcsecPerRad;
  const double C = DPSI * std::cos(EPS);
  const double S = DPSI * std::sin(EPS);
  // A rotation by small angles, with sines taken as the angles and cosines as 1. The angles are
  // near 0.00008 radians, so the dropped squares are below 1e-8. The copy keeps each line on the
  // unrotated components.
  const TVector3 v = V;
  V.X = v.X - (C * v.Y + S * v.Z);
  V.Y = v.Y + (C * v.X - DEPS * v.Z);
  V.Z = v.Z + (S * v.X + DEPS * v.Y);
}

TPositionVelocity PositionAndVelocity(double L, double B, double R, double dL, double dB,
                                      double dR) {
  const double cL = CosDeg(L), sL = SinDeg(L), cB = CosDeg(B), sB = SinDeg(B);
  TPositionVelocity p;
  p.Pos = {R * cL * cB, R * sL * cB, R * sB};
  // The velocity is the product rule applied to the position above. L and B are in degrees but dL
  // and dB in radian units, so no degree factor appears, and the result keeps the 0.0001 unit of
  // the rates.
  p.Vel.X = dR * cL * cB - dL * R * sL * cB - dB * R * cL * sB;
  p.Vel.Y = dR * sL * cB + dL * R * cL * cB - dB * R * sL * sB;
  p.Vel.Z = dR * sB + dB * R * cB;
  return p;
}

TVector3 CalcGeocentric(double TJ, double LP, double BP, double RP, double LS, double BS,
                        double RS, TGeoBody Body, bool Apparent) {
  const double M = TwoPi * SeriesFrac(0.9931266 + 99.9973604 * TJ);
  const double dLS = 172.00 + 5.75 * std::sin(M);
  const double dRS = 2.87 * std::cos(M);
  const double dBS = 0.0;
  const TRates rp = PlanetRates(TJ, Body);
  const TPositionVelocity s = PositionAndVelocity(LS, BS, RS, dLS, dBS, dRS);
  // The rates go in as dL, dB, dR, while TRates declares dL, dR, dB; passing them by position in
  // the struct's order would swap latitude and distance.
  const TPositionVelocity p = PositionAndVelocity(LP, BP, RP, rp.dL, rp.dB, rp.dR);
  // Sun to planet plus Earth to Sun gives Earth to planet, so LS, BS and RS must be the Sun as
  // seen from the Earth.
  TVector3 g{p.Pos.X + s.Pos.X, p.Pos.Y + s.Pos.Y, p.Pos.Z + s.Pos.Z};
  if (Apparent) {
    const double delta = std::sqrt(g.X * g.X + g.Y * g.Y + g.Z * g.Z);
    // Light time in days per AU times the distance, times the unit of the velocities.
    const double fac = 0.00578 * delta * 0.0001;
    // The planet's velocity accounts for its motion while the light travels, the Sun's for the
    // aberration from the Earth's motion. At 1 AU the Sun's mean 172 units a day over 0.00578 day
    // shift it by about 20.5 arcseconds.
    g.X -= fac * (p.Vel.X + s.Vel.X);
    g.Y -= fac * (p.Vel.Y + s.Vel.Y);
    g.Z -= fac * (p.Vel.Z + s.Vel.Z);
  }
  return g;
}

}  // namespace ephemeris
