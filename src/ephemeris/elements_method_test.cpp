/*
 * Tests the Kepler solver at its fixed points, by putting results back into the equation, and
 * where it cannot converge, then scans the range of the geocentric longitude.
 */
#include "ephemeris/elements_method.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ephemeris/spherical_astronomy.h"

namespace ephemeris {
namespace {

TEST(SolveKeplerDeg, FixedPointsAndKeplersEquation) {
  EXPECT_EQ(SolveKeplerDeg(123.4, 0), 123.4);
  EXPECT_EQ(SolveKeplerDeg(0, 0.3), 0);
  EXPECT_NEAR(SolveKeplerDeg(180, 0.3), 180, 1e-12);
  // These anomalies have no closed answer, so the result is put back into E - e sin E, which must
  // return M.
  for (double M : {10.0, 95.0, 250.0}) {
    const double E = SolveKeplerDeg(M, 0.2);
    EXPECT_NEAR(E - 57.29577951308232 * 0.2 * SinDeg(E), M, 2e-5) << M;
  }
}

TEST(SolveKeplerDeg, StopsWhereDoublesCannotSettle) {
  // Near 1e17 neighbouring doubles are 16 degrees apart: the iteration cannot reach the
  // tolerance and must still return.
  const double E = SolveKeplerDeg(1e17, 0.9);
  EXPECT_TRUE(std::isfinite(E));
  EXPECT_NEAR(E, 1e17, 100);
}

TEST(CalcElementsGeocentric, LongitudeWithinTwoTurnsAndBeyondOneAtTimes) {
  bool beyond360 = false;
  for (double T = -12.0; T < -3.0; T += 0.0137) {
    // The added 7200000 degrees, a whole 20000 turns, outweighs the roughly -432000 reached at T =
    // -12 and keeps fmod from returning a negative longitude.
    const double sunLon = std::fmod(280.0 + 36000.77 * T + 7200000, 360.0);
    for (TElementsPlanet p : {TElementsPlanet::Uranus, TElementsPlanet::Neptune}) {
      const double x = CalcElementsGeocentric(p, T, sunLon, 0.9833);
      ASSERT_TRUE(x >= 0 && x < 720) << T;
      beyond360 = beyond360 || x >= 360;
    }
  }
  EXPECT_TRUE(beyond360);
}

}  // namespace
}  // namespace ephemeris
