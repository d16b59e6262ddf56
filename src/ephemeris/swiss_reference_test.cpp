// Our series and coordinate chain against the Moshier ephemeris of Swiss Ephemeris. Both are
// evaluated at the same dynamical time, so the differences measure the series and the chain,
// not delta T.
#include <gtest/gtest.h>
#include <swephexp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/angles.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"

namespace ephemeris {
namespace {

constexpr double JulianDayOfTZero = 2415020.0;

struct TReference {
  double Lon, Lat, Dist;
};

TReference SwissApparent(int Body, double JulianDayTT) {
  double xx[6];
  char err[AS_MAXCH];
  const int flag = swe_calc(JulianDayTT, Body, SEFLG_MOSEPH, xx, err);
  if (flag < 0 || (flag & SEFLG_MOSEPH) == 0) ADD_FAILURE() << "swe_calc: " << err;
  return {xx[0], xx[1], xx[2]};
}

double ArcSeconds(double DegreesDiff) { return std::fabs(DegreesDiff) * 3600.0; }

struct TBodyCase {
  const char* Name;
  int Object;         // our object number
  int SwissBody;      // SE_SUN ...
  double Tolerance;   // arcseconds
  double Worst = 0.0;
  double WorstYear = 0.0;
  double WorstDist = 0.0;  // relative
};

class SwissReferenceTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { swe_close(); }
};

TEST_F(SwissReferenceTest, ApparentPositionsAgreeOver1900To2100) {
  std::array<TBodyCase, 10> bodies = {{
      {"Sun", 0, SE_SUN, 5},
      {"Moon", 1, SE_MOON, 8},
      {"Mercury", 2, SE_MERCURY, 15},
      {"Venus", 3, SE_VENUS, 15},
      {"Mars", 4, SE_MARS, 15},
      {"Jupiter", 5, SE_JUPITER, 15},
      {"Saturn", 6, SE_SATURN, 15},
      {"Uranus", 7, SE_URANUS, 15},
      {"Neptune", 8, SE_NEPTUNE, 30},
      {"Pluto", 9, SE_PLUTO, 25},
  }};

  core::Engine engine;
  constexpr int Moments = 400;
  const double first = core::DateToCenturies(1900, 1, 1, 0.0);
  const double last = core::DateToCenturies(2100, 12, 31, 0.0);
  for (int k = 0; k < Moments; ++k) {
    // An irrational fraction of a day in each step spreads the moments over the day and
    // over every phase of the Moon.
    const double T =
        first + (last - first) * (k + 0.5) / Moments + std::fmod(0.3819660 * k, 1.0) / 36525.0;
    const double TE = core::ApplyDeltaT(engine.Setup, T);
    const double jdTT = JulianDayOfTZero + TE * 36525.0;
    const double year = 1900.0 + 100.0 * T;

    const auto record = [&](TBodyCase& b, double Lon, double Lat, double Dist) {
      const TReference ref = SwissApparent(b.SwissBody, jdTT);
      const double dLon = ArcSeconds(core::SignedArcDiff(ref.Lon, Lon));
      const double dLat = ArcSeconds(Lat - ref.Lat);
      EXPECT_LE(dLon, b.Tolerance) << b.Name << " longitude, year " << year;
      EXPECT_LE(dLat, b.Tolerance) << b.Name << " latitude, year " << year;
      // Distances in AU: the Moon's series gives Earth radii, which the driver converts.
      const double dDist = std::fabs(Dist / ref.Dist - 1);
      EXPECT_LE(dDist, 3e-4) << b.Name << " distance, year " << year;
      b.WorstDist = std::max(b.WorstDist, dDist);
      const double worst = std::max(dLon, dLat);
      if (worst > b.Worst) {
        b.Worst = worst;
        b.WorstYear = year;
      }
    };

    const TSunPosition sun = CalcSunPosition(engine, T);
    record(bodies[0], sun.Lon, sun.Lat, sun.Dist);
    const TMoonPosition moon = CalcMoonPosition(engine.Setup, T);
    record(bodies[1], moon.Lon, moon.Lat, moon.Dist);
    for (int body = 2; body <= 9; ++body) {
      const TPlanetPosition p = CalcPlanetPosition(engine, static_cast<std::uint8_t>(body), T);
      record(bodies[static_cast<std::size_t>(body)], p.Lon, p.Lat, p.Dist);
    }
  }

  std::printf("Largest difference from Swiss Ephemeris (Moshier), 1900-2100, %d moments:\n",
              Moments);
  for (const TBodyCase& b : bodies)
    std::printf("  %-8s %6.2f\" (year %.1f, tolerance %.0f\"), distance %.1e\n", b.Name, b.Worst,
                b.WorstYear, b.Tolerance, b.WorstDist);
}

TEST_F(SwissReferenceTest, ElementsMethodLongitudesBefore1600) {
  // Before 1600 Uranus and Neptune take their longitude from their mean elements; Meeus's
  // elements hold a few hundredths of a degree over the centuries before.
  core::Engine engine;
  double worst[2] = {0, 0};
  for (int k = 0; k < 120; ++k) {
    const double T = core::DateToCenturies(1000, 1, 1, 0.0) + k * 0.04917;  // to about 1590
    const double TE = core::ApplyDeltaT(engine.Setup, T);
    ASSERT_LT(TE, -3.0);
    const double jdTT = JulianDayOfTZero + TE * 36525.0;
    CalcSunPosition(engine, T);
    for (int i = 0; i < 2; ++i) {
      const int body = 7 + i;
      const TPlanetPosition p = CalcPlanetPosition(engine, static_cast<std::uint8_t>(body), T);
      ASSERT_TRUE(p.Lon >= 0 && p.Lon < 720);
      const double d = std::fabs(core::SignedArcDiff(SwissApparent(body, jdTT).Lon, p.Lon));
      EXPECT_LE(d, 0.1) << "body " << body << " T " << T;
      worst[i] = std::max(worst[i], d);
    }
  }
  std::printf("Elements method against Swiss Ephemeris, 1000-1590: Uranus %.3f deg, Neptune %.3f deg\n",
              worst[0], worst[1]);
}

}  // namespace
}  // namespace ephemeris
