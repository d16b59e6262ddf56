/*
 * Checks angle reduction, the polar and Cartesian conversions, the two frame rotations and the
 * geocentric sum, mostly against values that can be worked out by hand. The last test chains them:
 * a Sun from the series goes through PolarToCartesian and must agree with CalcGeocentric, first as
 * a plain vector sum and then with the apparent correction switched on.
 */
#include "ephemeris/coordinates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ephemeris/spherical_astronomy.h"
#include "ephemeris/sun_moon_series.h"

namespace ephemeris {
namespace {

TEST(SeriesFrac, FractionAlwaysInUnitInterval) {
  EXPECT_EQ(SeriesFrac(2.25), 0.25);
  EXPECT_EQ(SeriesFrac(-2.25), 0.75);
  EXPECT_EQ(SeriesFrac(-3), 0);
  EXPECT_EQ(SeriesFrac(0), 0);
}

TEST(ArcTan2Deg, AxesDiagonalAndOrigin) {
  struct Case {
    double Y, X, Angle;
  };
  // The last two cases sit on the edges of the range. A negative zero Y on the negative X axis
  // must give 180, where std::atan2 gives -180, and an X just below zero must not disturb the 90
  // of the Y axis.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 90}, Case{0, -1, 180}, Case{-1, 0, -90},
                        Case{1, 1, 45}, Case{-1, -1, -135}, Case{-0.0, -1, 180},
                        Case{1, -1e-300, 90}}) {
    EXPECT_NEAR(ArcTan2Deg(c.Y, c.X), c.Angle, 1e-12) << c.Y << ", " << c.X;
  }
}

TEST(PolarCartesian, ConversionsAndRoundTrip) {
  const TPolar p = CartesianToPolar(0, -1, 0);
  EXPECT_EQ(p.R, 1);
  EXPECT_EQ(p.Lat, 0);
  EXPECT_EQ(p.Lon, 270);
  const TPolar o = CartesianToPolar(0, 0, 0);
  EXPECT_EQ(o.R, 0);
  EXPECT_EQ(o.Lat, 0);
  EXPECT_EQ(o.Lon, 0);

  for (double lon : {-30.0, 0.0, 95.0, 181.0, 359.0, 725.0}) {
    // Latitudes stop at 89.9 because longitude loses its meaning at a pole and could not be
    // compared there.
    for (double lat : {-89.9, -10.0, 0.0, 45.0, 89.9}) {
      const TVector3 v = PolarToCartesian(2.5, lat, lon);
      const TPolar q = CartesianToPolar(v);
      EXPECT_NEAR(q.R, 2.5, 1e-14);
      EXPECT_NEAR(q.Lat, lat, 1e-10);
      // Two added turns keep the argument of fmod positive: -30 becomes 690 and then 330, while
      // 725 becomes 1445 and then 5.
      EXPECT_NEAR(q.Lon, std::fmod(lon + 720, 360.0), 1e-10);
    }
  }
}

TEST(RotateEclipticToEquator, MeanObliquityAtJ2000) {
  TVector3 v{0, 1, 0};
  RotateEclipticToEquator(0, v);
  EXPECT_EQ(v.X, 0);
  EXPECT_DOUBLE_EQ(v.Y, CosDeg(23.43929111));
  EXPECT_DOUBLE_EQ(v.Z, SinDeg(23.43929111));
}

TEST(ApplyNutationEquatorial, SmallRotationOfTheEquinox) {
  TVector3 v{1, 0, 0};
  ApplyNutationEquatorial(0, v);
  // The nutation in longitude at J2000 is about -14"; the mean equinox moves along the
  // equator by dpsi cos(eps).
  const double dpsi = v.Y / std::cos(0.4090928) * 206264.8062;
  EXPECT_NEAR(dpsi, -14, 1.5);
  EXPECT_NEAR(std::hypot(v.X, v.Y, v.Z), 1, 1e-8);
}

TEST(CalcGeocentric, GeometricSumAndSunAberration) {
  const double T = -0.13;
  const TSeriesPosition sun = CalcSunEcliptic(T);
  const TVector3 s = PolarToCartesian(sun.R, sun.B, sun.L);
  const TVector3 p = PolarToCartesian(5.2, 1.1, 40.0);

  const TVector3 g = CalcGeocentric(T, 40.0, 1.1, 5.2, sun.L, sun.B, sun.R, TGeoBody::Jupiter,
                                    false);
  EXPECT_NEAR(g.X, p.X + s.X, 1e-14);
  EXPECT_NEAR(g.Y, p.Y + s.Y, 1e-14);
  EXPECT_NEAR(g.Z, p.Z + s.Z, 1e-14);

  const TVector3 g0 = CalcGeocentric(T, 0, 0, 0, sun.L, sun.B, sun.R, TGeoBody::Sun, false);
  EXPECT_NEAR(g0.X, s.X, 1e-15);
  EXPECT_NEAR(g0.Y, s.Y, 1e-15);
  EXPECT_NEAR(g0.Z, s.Z, 1e-15);

  const TVector3 a = CalcGeocentric(T, 0, 0, 0, sun.L, sun.B, sun.R, TGeoBody::Sun, true);
  // Aberration sets the Sun back in longitude, so geometric minus apparent is positive, here in
  // arcseconds. The plain difference needs no wrapping because the Sun stands near 280 degrees at
  // this T, far from the 0/360 seam.
  const double back = (CartesianToPolar(g0).Lon - CartesianToPolar(a).Lon) * 3600;
  EXPECT_NEAR(back, 20.5, 0.5);
}

}  // namespace
}  // namespace ephemeris
