#include "chart/aspects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/angles.h"

namespace chart {
namespace {

using core::UndefinedValue;

TEST(AspectMatches, CodesAndOrbs) {
  core::Settings S;
  struct Case {
    double Lon1, Lon2, Orb, Code;
    bool Match;
  } cases[] = {
      {10, 358, 12, 0, false},  // e = 12 is not below the orb
      {10, 358, 12.01, 0, true},
      {100, 10, 1, 90, true},
      {10, 100, 1, 90, true},
      {10, 190, 1, 180, true},
      {10, 131.5, 1, 120, false},
      {10, 250.5, 1, 120, true},   // the other side of the circle
      {30, 150.5, 0, 1000, true},  // antiscion: mirror of 30 is 150, the caller's orb is not used
      {30, 151.5, 99, 1000, false},
      {30, 329.2, 0, 2000, true},  // contra-antiscion: mirror of 30 is 330
      {30, 328.9, 99, 2000, false},
      {20.1, 20.2, 0, 3000, true},  // parallel within 1/6
      {20.1, 20.3, 99, 3000, false},
      {20.1, -20.0, 0, 4000, true},
      {20.1, 20.0, 99, 4000, false},
      {370, 10, 0.5, 0, true},  // angles are reduced, declinations are not
      {370, 10, 99, 3000, false},
      {10, 10, 99, 3500, false},
      {10, 10, 99, 5000, false},
      {UndefinedValue, 10, 99, 0, false},
      {10, UndefinedValue, 99, 3000, false},
      {std::numeric_limits<double>::infinity(), 10, 99, 0, false},
      {std::numeric_limits<double>::quiet_NaN(), 10, 99, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AspectMatches(S, c.Lon1, c.Lon2, c.Orb, c.Code), c.Match)
        << c.Lon1 << " " << c.Lon2 << " code " << c.Code;
    EXPECT_EQ(AspectMatches(S, c.Lon2, c.Lon1, c.Orb, c.Code), c.Match) << "swapped";
  }
  S.ParallelOrb = 0.5;
  EXPECT_TRUE(AspectMatches(S, 20.1, 20.5, 0, 3000));
}

TEST(AspectSetMatches, OnlyUsedSlotsOfTheSet) {
  core::Settings S;
  EXPECT_TRUE(AspectSetMatches(S, {3}, 1, 100, 10));
  EXPECT_FALSE(AspectSetMatches(S, {1, 2, 4, 5}, 1, 100, 10));
  EXPECT_TRUE(AspectSetMatches(S, {1, 3, 5}, 1, 100, 10));
  EXPECT_FALSE(AspectSetMatches(S, {}, 99, 100, 10));
  EXPECT_FALSE(AspectSetMatches(S, {25, 30, 84}, 999, 100, 10));  // beyond AspectCount
  EXPECT_FALSE(AspectSetMatches(S, {1, 2, 3, 4, 5}, 5, UndefinedValue, 10));
  EXPECT_TRUE(AspectSetMatches(S, {22}, 0, 15.0, 15.1));   // "Parallel"
  EXPECT_TRUE(AspectSetMatches(S, {19}, 0, 30.0, 150.5));  // "Antis"
  EXPECT_TRUE(AspectSetMatches(S, {24}, 0.1, 0.0, 22.5));  // "22.5°"
}

core::TChartRecord ChartWithEqualCusps(double Asc) {
  core::TChartRecord c;
  c.Values.fill(UndefinedValue);
  for (int k = 0; k < 12; ++k) c.Values[core::Lon + 18 + k] = core::ModPos(360, Asc + 30 * k);
  return c;
}

TEST(IsDayChart, SunAboveTheHorizon) {
  core::Settings S;
  core::TChartRecord c = ChartWithEqualCusps(100);
  c.Values[core::Lon + 0] = 85;  // house 12
  EXPECT_TRUE(IsDayChart(S, c));
  c.Values[core::Lon + 0] = 290;  // house 7
  EXPECT_TRUE(IsDayChart(S, c));
  c.Values[core::Lon + 0] = 115;  // house 1
  EXPECT_FALSE(IsDayChart(S, c));
  c.Values[core::Lon + 0] = 275;  // house 6
  EXPECT_FALSE(IsDayChart(S, c));
  c.Values[core::Lon + 18 + 5] = UndefinedValue;
  c.Values[core::Lon + 0] = 85;
  EXPECT_FALSE(IsDayChart(S, c));
}

TEST(CalcPhaseAngle, SynodicCycles) {
  // The Moon: elongation from the Sun.
  TPhaseAngle p = CalcPhaseAngle(1, 10, 0, 0, 0, 350, 0, 0);
  EXPECT_DOUBLE_EQ(p.Angle, 20);
  EXPECT_EQ(p.Octant, 1);
  p = CalcPhaseAngle(1, 170, 0, 0, 0, 350, 0, 0);
  EXPECT_DOUBLE_EQ(p.Angle, 180);
  EXPECT_EQ(p.Octant, 5);
  p = CalcPhaseAngle(1, 349.99, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p.Octant, 8);

  // An outer planet at opposition and at conjunction.
  p = CalcPhaseAngle(6, 0, 120, 1.5, 9.5, 0, 120, 1.0);
  EXPECT_NEAR(p.Angle, 0, 1e-9);
  EXPECT_EQ(p.Octant, 1);
  p = CalcPhaseAngle(6, 0, 300, 0, 9.5, 0, 120, 1.0);
  EXPECT_NEAR(p.Angle, 180, 1e-9);
  EXPECT_EQ(p.Octant, 5);
  // Mars in quadrature with the Earth ahead: the Sun-Earth-Mars angle grows past 90.
  p = CalcPhaseAngle(4, 0, 0, 0, 1.5, 0, 90, 1.0);
  EXPECT_NEAR(p.Angle, 90 + std::atan(1.0 / 1.5) * 180 / M_PI, 1e-9);
  EXPECT_EQ(p.Octant, 3);

  // Venus: inferior conjunction 0, superior 180, greatest elongation in between.
  p = CalcPhaseAngle(3, 0, 40, 0, 0.72, 0, 40, 1.0);
  EXPECT_NEAR(p.Angle, 0, 1e-9);
  p = CalcPhaseAngle(3, 0, 220, 0, 0.72, 0, 40, 1.0);
  EXPECT_NEAR(p.Angle, 180, 1e-9);
  // A right angle at the planet (a = 60, r1 = 2, r2 = 1): the sine quotient is 1 and may
  // round past it; the angle stays defined.
  p = CalcPhaseAngle(2, 0, 60, 0, 2.0, 0, 0, 1.0);
  EXPECT_NEAR(p.Angle, 150, 1e-6);
  for (int body : {0, 10, -1}) EXPECT_EQ(CalcPhaseAngle(body, 1, 1, 0, 1, 1, 1, 1).Octant, -1);
  p = CalcPhaseAngle(1, UndefinedValue, 0, 0, 0, 10, 0, 0);
  EXPECT_EQ(p.Octant, -1);
  EXPECT_EQ(p.Angle, UndefinedValue);
  EXPECT_EQ(CalcPhaseAngle(5, 0, 10, 0, UndefinedValue, 0, 10, 1).Octant, -1);
  EXPECT_EQ(CalcPhaseAngle(5, 0, 10, 0, 5, 0, UndefinedValue, 1).Octant, -1);
}

TEST(CalcChartPhases, FillsThePhaseBlock) {
  core::TChartRecord c;
  c.Values.fill(UndefinedValue);
  auto& V = c.Values;
  V[core::Lon + 0] = 100;
  V[core::HelioLon + 0] = 280;
  V[core::HelioDist + 0] = 1.0;
  V[core::Lon + 1] = 40;
  V[core::HelioLon + 5] = 280;  // Jupiter at opposition
  V[core::HelioLat + 5] = 0;
  V[core::HelioDist + 5] = 5.2;
  CalcChartPhases(c);
  EXPECT_EQ(V[core::Phase + 0], 0);
  EXPECT_DOUBLE_EQ(V[core::Phase + 1], 300);
  EXPECT_NEAR(V[core::Phase + 5], 0, 1e-9);
  for (int i : {2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(V[core::Phase + i], UndefinedValue) << i;
}

}  // namespace
}  // namespace chart
