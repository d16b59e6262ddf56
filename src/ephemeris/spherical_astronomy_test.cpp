#include "ephemeris/spherical_astronomy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"

namespace ephemeris {
namespace {

constexpr double Pi = std::numbers::pi;

TEST(InverseTrigonometry, ExactSpecialCasesAndFaultBeyondOne) {
  EXPECT_EQ(ArcSin(1.0), Pi / 2);
  EXPECT_EQ(ArcSin(-1.0), -Pi / 2);
  EXPECT_EQ(ArcCos(0.0), Pi / 2);
  EXPECT_DOUBLE_EQ(ArcCos(1.0), 0.0);
  EXPECT_DOUBLE_EQ(ArcCos(-1.0), Pi);
  EXPECT_NEAR(ArcSin(0.5), Pi / 6, 1e-15);
  EXPECT_NEAR(ArcCos(0.5), Pi / 3, 1e-15);
  EXPECT_NEAR(ArcCos(-0.5), 2 * Pi / 3, 1e-15);

  // Not clamped: a value just outside -1..1 is the arithmetic fault callers guard against.
  for (double x : {1.0 + 1e-15, -1.0 - 1e-15, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(ArcSin(x), core::EMathError) << x;
    EXPECT_THROW(ArcCos(x), core::EMathError) << x;
  }
}

TEST(AngleOfDeg, QuadrantsSinePartFirst) {
  EXPECT_EQ(AngleOfDeg(0, 1), 0);
  EXPECT_DOUBLE_EQ(AngleOfDeg(1, 0), 90);
  EXPECT_DOUBLE_EQ(AngleOfDeg(0, -1), 180);
  EXPECT_DOUBLE_EQ(AngleOfDeg(-1, 0), 270);
  EXPECT_NEAR(AngleOfDeg(-1, 1), 315, 1e-12);
  EXPECT_NEAR(AngleOfDeg(1, -1), 135, 1e-12);
}

TEST(SiderealTimeAndObliquity, ReferenceValues) {
  EXPECT_NEAR(LocalSiderealTime(0, 0), 18.6460659, 1e-9);
  // 15 degrees of east longitude is one hour later, reduced into 0..24.
  EXPECT_NEAR(LocalSiderealTime(0, 90), 18.6460659 + 6 - 24, 1e-9);
  // Noon of 2000 January 1 (UT): Greenwich mean sidereal time 18h 41m 50.55s; the classic
  // polynomial is within a few tenths of a second of it.
  EXPECT_NEAR(LocalSiderealTime(core::DateToCenturies(2000, 1, 1, 12.0), 0), 18.6973746, 5e-5);
  EXPECT_NEAR(TrueObliquity(0), 23.4518139, 5e-8);
  EXPECT_NEAR(TrueObliquity(1), 23.4378112, 5e-8);
}

TEST(EclipticToEquatorial, SolsticePointAndRoundTrip) {
  const double T = 0.37;
  const TEquatorial s = EclipticToEquatorial(90, 0, T);
  EXPECT_NEAR(s.RA, 90, 1e-12);
  EXPECT_NEAR(s.Decl, TrueObliquity(T), 1e-12);

  for (double lon : {0.0, 33.3, 123.4, 200.0, 271.0, 359.9}) {
    for (double lat : {-60.0, -5.0, 0.0, 5.3, 80.0}) {
      const TEquatorial q = EclipticToEquatorial(lon, lat, T);
      const TEclipticPoint back = EquatorialToEcliptic(T, q.RA, q.Decl);
      EXPECT_NEAR(std::remainder(back.Lon - lon, 360.0), 0, 1e-10) << lon << " " << lat;
      EXPECT_NEAR(back.Lat, lat, 1e-10) << lon << " " << lat;
    }
  }
}

TEST(RAOfEclipticPoint, CardinalPointsForAnyObliquity) {
  for (double eps : {0.0, 23.44, 45.0}) {
    EXPECT_EQ(RAOfEclipticPoint(0, eps), 0);
    EXPECT_NEAR(RAOfEclipticPoint(90, eps), 90, 1e-12);
    EXPECT_NEAR(RAOfEclipticPoint(180, eps), 180, 1e-12);
    EXPECT_NEAR(RAOfEclipticPoint(270, eps), 270, 1e-12);
  }
  EXPECT_NEAR(RAOfEclipticPoint(45, 23.44), EclipticToEquatorial(45, 0, 0.5).RA, 2e-3);
}

TEST(TopocentricCorrection, FarBodyUnchangedAndZenithBodyUnmoved) {
  const double T = 0.8712;
  const TEclipticPoint far = TopocentricCorrection(370.5, -4.25, 51.5, -0.1, T, 1e12);
  EXPECT_NEAR(far.Lon, 10.5, 1e-9);
  EXPECT_NEAR(far.Lat, -4.25, 1e-9);

  // A body in the observer's zenith has no parallax, however near; elsewhere the shift
  // reaches the horizontal parallax (about 57' for the Moon) at the horizon.
  const double geoLat = 40.0, geoLon = 20.0;
  const double zenithRA = 15 * LocalSiderealTime(T, geoLon);
  const TEclipticPoint z = EquatorialToEcliptic(T, zenithRA, geoLat);
  const TEclipticPoint seen = TopocentricCorrection(z.Lon, z.Lat, geoLat, geoLon, T, 0.00257);
  EXPECT_NEAR(seen.Lon, z.Lon, 1e-9);
  EXPECT_NEAR(seen.Lat, z.Lat, 1e-9);

  const TEclipticPoint h = EquatorialToEcliptic(T, zenithRA + 90, 0);  // on the horizon
  const TEclipticPoint low = TopocentricCorrection(h.Lon, h.Lat, geoLat, geoLon, T, 0.00257);
  const double shift =
      std::hypot(std::remainder(low.Lon - h.Lon, 360.0) * std::cos(h.Lat * Pi / 180),
                 low.Lat - h.Lat);
  EXPECT_NEAR(shift, 0.00244277 / 0.00257, 0.01);
}

TEST(ProserpineLongitude, ReferenceDatesAndMonthlyMotion) {
  for (double hours : {0.0, 13.5, 23.9}) {
    EXPECT_NEAR(ProserpineLongitude(core::DateToCenturies(2000, 1, 1, hours)), 217.7837, 5e-5);
    EXPECT_NEAR(ProserpineLongitude(core::DateToCenturies(1900, 1, 1, hours)), 171.5466, 5e-5);
  }
  // The periodic term returns after about a year, leaving twelve months of 0.0384 degree.
  const double a = ProserpineLongitude(core::DateToCenturies(1980, 3, 1, 0));
  const double b = ProserpineLongitude(core::DateToCenturies(1981, 3, 1, 0));
  EXPECT_NEAR(b - a, 12 * 0.0384, 0.01);
  // Not reduced modulo 360 far from the present.
  EXPECT_GT(ProserpineLongitude(core::DateToCenturies(2400, 1, 1, 0)), 360);
}

}  // namespace
}  // namespace ephemeris
