// The Sun, Moon and planet series against the values their published rows reproduce.
#include <gtest/gtest.h>

#include <cmath>

#include "ephemeris/planet_series.h"
#include "ephemeris/sun_moon_series.h"

namespace ephemeris {
namespace {

TEST(SunSeries, ReferenceValues) {
  const TSeriesPosition a = CalcSunEcliptic(0);
  EXPECT_NEAR(a.L, 280.37746, 5e-6);
  EXPECT_NEAR(a.B, 0.00021, 5e-6);
  EXPECT_NEAR(a.R, 0.98333, 5e-6);
  const TSeriesPosition b = CalcSunEcliptic(-0.5);
  EXPECT_NEAR(b.L, 280.01104, 5e-6);
  EXPECT_NEAR(b.R, 0.98324, 5e-6);
}

TEST(MoonSeries, ReferenceValues) {
  const TMoonEcliptic a = CalcMoonEcliptic(0);
  EXPECT_NEAR(a.Lon, 223.31891, 5e-6);
  EXPECT_NEAR(a.Lat, 5.17092, 5e-6);
  EXPECT_NEAR(a.Dist, 63.09648, 5e-6);
  const TMoonEcliptic b = CalcMoonEcliptic(-0.5);
  EXPECT_NEAR(b.Lon, 61.41219, 5e-6);
  EXPECT_NEAR(b.Lat, 3.78159, 5e-6);
  EXPECT_NEAR(b.Dist, 62.64954, 5e-6);

  // The equatorial form is the same point rotated (the nutation only to first order): its
  // distance is unchanged and its
  // declination stays within the ecliptic latitude plus the obliquity.
  const TMoonEquatorial q = CalcMoonEquatorial(0);
  EXPECT_NEAR(q.Dist, a.Dist, 1e-6);
  EXPECT_LE(std::fabs(q.Decl), 23.5 + 5.2);
}

struct TPlanetCase {
  const char* Name;
  TSeriesPosition (*Series)(double);
  double L, B, R;
};

const TPlanetCase PlanetCases[] = {
    {"Mercury", MercurySeries, 253.7830, -3.0225, 0.466472},
    {"Venus", VenusSeries, 182.6030, 3.2646, 0.720212},
    {"Mars", MarsSeries, 359.4475, -1.4196, 1.391204},
    {"Jupiter", JupiterSeries, 36.2948, -1.1747, 4.965397},
    {"Saturn", SaturnSeries, 45.7215, -2.3032, 9.183834},
    {"Uranus", UranusSeries, 316.4170, -0.6848, 19.924066},
    {"Neptune", NeptuneSeries, 303.9330, 0.2417, 30.120278},
    {"Pluto", PlutoSeries, 250.5455, 11.1614, 30.223514},
};

TEST(PlanetSeries, ReferenceValuesAtJ2000) {
  for (const TPlanetCase& c : PlanetCases) {
    const TSeriesPosition p = c.Series(0);
    EXPECT_NEAR(p.L, c.L, 5e-5) << c.Name;
    EXPECT_NEAR(p.B, c.B, 5e-5) << c.Name;
    EXPECT_NEAR(p.R, c.R, 5e-7) << c.Name;
  }
}

TEST(AllSeries, LongitudesStayInOneTurn) {
  for (double T = -20.0; T <= 20.0; T += 0.0173) {
    for (const TPlanetCase& c : PlanetCases) {
      const double L = c.Series(T).L;
      ASSERT_TRUE(L >= 0 && L < 360) << c.Name << " T=" << T << " L=" << L;
    }
    const double s = CalcSunEcliptic(T).L, m = CalcMoonEcliptic(T).Lon;
    ASSERT_TRUE(s >= 0 && s < 360) << T;
    ASSERT_TRUE(m >= 0 && m < 360) << T;
  }
}

TEST(PrecessFrom1950, IdentityAt1950AndGeneralPrecessionAtJ2000) {
  for (double L : {0.0, 90.0, 181.0, 250.5, 359.0}) {
    for (double B : {-15.0, 0.0, 11.0}) {
      const TEclipticPoint p = PrecessFrom1950(L, B, -0.5);
      EXPECT_NEAR(std::remainder(p.Lon - L, 360.0), 0, 1e-7) << L << " " << B;
      EXPECT_NEAR(p.Lat, B, 1e-7) << L << " " << B;
    }
  }
  // Fifty years of general precession, about 0.70 degree; continuous where the quadrant
  // test of the arctangent switches.
  const TEclipticPoint j = PrecessFrom1950(250.5, 11.0, 0);
  EXPECT_NEAR(j.Lon - 250.5, 0.70, 0.01);
  for (double L = 0; L < 360; L += 0.25) {
    const double d = std::remainder(PrecessFrom1950(L, 5.0, 0).Lon - L, 360.0);
    ASSERT_NEAR(d, 0.70, 0.02) << L;
  }
}

}  // namespace
}  // namespace ephemeris
