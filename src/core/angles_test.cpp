/*
 * Checks the circle functions with GoogleTest on worked values, with an eye to the seams: 0 and
 * 360, exactly 180, the ends of arcs, zero intervals, overflow and undefined cusps. Small tables
 * of cases run through one assertion each time. ChartWithCusps builds the charts for the house
 * tests, and every test makes its own settings and chart, so none depends on another having run.
 */
#include "core/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/catalogues.h"

namespace core {
namespace {

constexpr double pi = std::numbers::pi;

TEST(ModPos, ReducesIntoHalfOpenRange) {
  struct Case {
    unsigned N;
    double X, Expected;
  } cases[] = {
      {360, -360, 0},
      {360, 720, 0},
      {360, -1, 359},
      {360, -0.5, 359.5},
      {24, 25.5, 1.5},
      {24, -0.25, 23.75},
      {360, 359.75, 359.75},
      {360, 1e12 + 0.25, 280.25},
      {360, -1e12 - 0.25, 79.75},
      {360, -7200.5, 359.5},
      {24, 48.0, 0},
  };
  // -1e12 - 0.25 splits into the floor -1000000000001 and the fraction 0.75; the remainder -281
  // becomes 79, which gives 79.75.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ModPos(c.N, c.X), c.Expected) << c.X;
  // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign bit needs a check of its own.
  EXPECT_FALSE(std::signbit(ModPos(360, -360)));
}

TEST(ModPos, KeepsTheFractionOfLargeArguments) {
  // 10^7 turns and a fraction: the fraction survives to the precision of the argument.
  const double x = 3.6e9 + 123.456;
  // Near 3.6e9 neighbouring doubles lie about 5e-7 apart, so x itself holds the fraction no better
  // than that; hence the tolerance of 1e-6.
  EXPECT_NEAR(ModPos(360, x), 123.456, 1e-6);
  EXPECT_NEAR(ModPos(360, -x), 360 - 123.456, 1e-6);
  // Values a hair below a multiple stay inside the range.
  for (double x : {-1e-20, -1e-300, 360.0 - 1e-14, -360.0 - 1e-13}) {
    // -1e-20 + 360 rounds to 360, and 360 - 1e-14 is already 360 when stored; both must come out
    // as 0.
    const double r = ModPos(360, x);
    EXPECT_GE(r, 0.0) << x;
    EXPECT_LT(r, 360.0) << x;
  }
}

TEST(FloorIntAndFracPos, SplitEveryNumber) {
  EXPECT_EQ(FloorInt(-3), -4);
  EXPECT_EQ(FracPos(-3), 1);
  EXPECT_EQ(FloorInt(-2.5), -3);
  EXPECT_DOUBLE_EQ(FracPos(-2.5), 0.5);
  EXPECT_EQ(FloorInt(2.5), 2);
  EXPECT_EQ(FloorInt(0), 0);
  EXPECT_EQ(FracPos(0), 0);
  // Beyond the 32-bit range (an undefined value, say) the result is held at its ends.
  EXPECT_EQ(FloorInt(UndefinedValue), std::numeric_limits<int>::max());
  EXPECT_EQ(FloorInt(-UndefinedValue), std::numeric_limits<int>::min());
  // FloorInt and FracPos must change together to keep this sum: -1.0 splits into -2 and 1.
  for (double x : {-7.75, -1.0, -0.1, 0.0, 0.3, 4.0, 123.456})
    EXPECT_DOUBLE_EQ(FloorInt(x) + FracPos(x), x) << x;
}

TEST(SignOfLongitude, ThirtyDegreesPerSign) {
  EXPECT_EQ(SignOfLongitude(0), 1);
  EXPECT_EQ(SignOfLongitude(29.999), 1);
  EXPECT_EQ(SignOfLongitude(30), 2);
  EXPECT_EQ(SignOfLongitude(359.99), 12);
  EXPECT_EQ(SignOfLongitude(360), 1);
  // From 360 up to just below 390 the quotient leads to 13, which wraps to 1; the function does no
  // other reduction.
  EXPECT_EQ(SignOfLongitude(389.9), 1);
}

TEST(AngleOf, QuadrantsWithSinePartFirst) {
  // The origin has a definite angle too: (0, 0) takes e = pi/2 without dividing, and pi - pi/2
  // leaves pi/2.
  struct Case {
    double Y, X, Expected;
  } cases[] = {
      {0, 0, pi / 2},       {0, -1, pi},
      {-1, 0, 3 * pi / 2},  {-1, 1, 7 * pi / 4},
      {1, 1, pi / 4},       {1, -1, 3 * pi / 4},
      {-1, -1, 5 * pi / 4}, {0, 1, 0},
      {2, 0, pi / 2},       {std::sqrt(3.0), 1, pi / 3},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(AngleOf(c.Y, c.X), c.Expected, 1e-15) << c.Y << "," << c.X;
}

TEST(Arcs, SignedDifferenceDistanceAndAhead) {
  struct Case {
    double From, To, Signed;
  } cases[] = {
      {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {180, 0, 180},
      {0, 0, 0},     {-10, 20, 30},  {720, 0, 0},   {90, 269.5, 179.5},
  };
  for (const auto& c : cases) {
    // Opposite points give +180 in both directions, so exchanging From and To does not flip the
    // sign there.
    EXPECT_DOUBLE_EQ(SignedArcDiff(c.From, c.To), c.Signed) << c.From << "->" << c.To;
    EXPECT_DOUBLE_EQ(ArcDistance(c.To - c.From), std::fabs(c.Signed));
  }
  EXPECT_TRUE(IsAheadWithin180(10, 350));
  EXPECT_TRUE(IsAheadWithin180(180, 0));
  EXPECT_FALSE(IsAheadWithin180(180.5, 0));
  EXPECT_DOUBLE_EQ(ArcDistance(-190), 170);
}

TEST(IsBetweenArc, TakesTheShorterArcEndsIncluded) {
  // Exchanging A and C changes nothing unless they are exactly 180 apart; then the arc runs
  // forward from A, so 90 lies in 0..180 and 270 does not. Equal ends leave an arc of one point,
  // which 370 meets as 10.
  struct Case {
    double A, B, C;
    bool Between;
  } cases[] = {
      {350, 5, 20, true},   {20, 5, 350, true},  {0, 200, 180, false}, {0, 180, 180, true},
      {350, 350, 20, true}, {350, 20, 20, true}, {350, 21, 20, false}, {10, 10, 10, true},
      {10, 370, 10, true},  {10, 11, 10, false}, {0, 90, 180, true},   {0, 270, 180, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsBetweenArc(c.A, c.B, c.C), c.Between) << c.A << " " << c.B << " " << c.C;
}

TEST(SmallTests, CyclicStepOrderAndOverlap) {
  EXPECT_EQ(CyclicStep(12, 12, 1), 1);
  EXPECT_EQ(CyclicStep(1, 12, -1), 12);
  EXPECT_EQ(CyclicStep(5, 12, 1), 6);
  EXPECT_EQ(CyclicStep(5, 12, -1), 4);
  EXPECT_EQ(CyclicStep(5, 12, 2), 5);
  EXPECT_EQ(CyclicStep(5, 12, 0), 5);

  EXPECT_TRUE(IsOrdered3(1, 2, 3));
  EXPECT_TRUE(IsOrdered3(3, 2, 1));
  EXPECT_TRUE(IsOrdered3(1, 1, 3));
  EXPECT_FALSE(IsOrdered3(1, 4, 3));

  EXPECT_TRUE(RangesOverlap(1, 3, 3, 5));  // a shared end counts
  EXPECT_TRUE(RangesOverlap(5, 1, 2, 2));  // reversed ends, a point inside
  EXPECT_TRUE(RangesOverlap(2, 2, 5, 1));
  // The ends of the outer range lie outside the inner one, so the overlap shows only when the
  // inner range's ends are tested as well.
  EXPECT_TRUE(RangesOverlap(0, 10, 3, 4));  // one inside the other
  EXPECT_TRUE(RangesOverlap(3, 4, 10, 0));
  EXPECT_FALSE(RangesOverlap(1, 2, 2.5, 5));
  EXPECT_FALSE(RangesOverlap(5, 2.5, 2, 1));
}

TEST(Interpolation, LinearAndCircular) {
  EXPECT_EQ(InterpolateLinear(7, 9, 2, 2, 5), 7);
  EXPECT_DOUBLE_EQ(InterpolateLinear(7, 9, 2, 4, 3), 8);
  EXPECT_DOUBLE_EQ(InterpolateLinear(7, 9, 2, 4, 6), 11);       // extrapolates
  EXPECT_EQ(InterpolateLinear(7, 9, -1e308, 1e308, 1e308), 7);  // overflow gives Y0
  EXPECT_EQ(InterpolateLinear(7, 1e308, 0, 1e-300, 1), 7);

  // Across 0 on both axes: the result is reduced.
  EXPECT_DOUBLE_EQ(InterpolateArc(350, 20, 0, 30, 15), 5);
  // 345 is 15 of the 30 degrees from 330 to 0, so the result is half of the 45 from 330 to 15: 330
  // + 22.5.
  EXPECT_DOUBLE_EQ(InterpolateArc(330, 15, 330, 0, 345), 352.5);
  EXPECT_EQ(InterpolateArc(100, 120, 40, 40, 50), 100);  // a zero interval gives Y0

  EXPECT_DOUBLE_EQ(InterpolateArcLin(100, 200, 350, 10, 0), 150);
  EXPECT_DOUBLE_EQ(InterpolateArcLin(100, 200, 350, 10, 30), 300);  // not reduced
  EXPECT_EQ(InterpolateArcLin(100, 200, 10, 370, 20), 100);
}

// Cusps counts from 0, so cusp k is Cusps[k - 1]. All other values of the chart stay undefined.
TChartRecord ChartWithCusps(const double (&Cusps)[12]) {
  TChartRecord c;
  c.Values.fill(UndefinedValue);
  for (int k = 1; k <= 12; ++k) c.Values[Lon + CuspObjects[k]] = Cusps[k - 1];
  return c;
}

TEST(HouseOfLongitude, EveryCuspBoundaryAndMidpoint) {
  Settings s;
  // Unequal houses, the twelfth crossing 0.
  const double cusps[12] = {10, 40, 75, 100, 130, 170, 190, 220, 255, 280, 310, 350};
  const TChartRecord chart = ChartWithCusps(cusps);
  for (int k = 1; k <= 12; ++k) {
    // A point exactly on cusp k belongs to the house before it, except the Ascendant.
    EXPECT_EQ(HouseOfLongitude(s, chart, cusps[k - 1]), k == 1 ? 1 : k - 1) << "cusp " << k;
    // k % 12 is the zero-based index of the cusp after k and wraps from cusp 12 to cusp 1.
    const double next = cusps[k % 12];
    // Half the signed arc is added because a plain mean fails across 0: for 350 and 10 it would be
    // 180, while 350 + 10 reduces to 0.
    const double mid = ModPos(360, cusps[k - 1] + SignedArcDiff(cusps[k - 1], next) / 2);
    EXPECT_EQ(HouseOfLongitude(s, chart, mid), k) << "middle of house " << k;
    EXPECT_EQ(HouseOfLongitude(s, chart, cusps[k - 1] + 1e-9), k) << "just after cusp " << k;
  }
  EXPECT_EQ(HouseOfLongitude(s, chart, 0.0), 12);
  EXPECT_EQ(HouseOfLongitude(s, chart, 360.0 + 20.0), 1);  // reduced first
  EXPECT_EQ(HouseOfLongitude(s, chart, -5.0), 12);
  EXPECT_EQ(HouseOfLongitudeInArray(s, chart.Values.data(), 200.0), 7);
}

TEST(HouseOfLongitude, HouseWiderThanHalfCircleIsTestedOnItsComplement) {
  Settings s;
  // House 1 spans 200 degrees, so IsBetweenArc takes the other 160, from 200 to 0. The point 330
  // also lies between cusps 12 and 1, but house 1 is tested first.
  const double cusps[12] = {0, 200, 210, 220, 230, 240, 250, 260, 270, 280, 290, 300};
  const TChartRecord chart = ChartWithCusps(cusps);
  EXPECT_EQ(HouseOfLongitude(s, chart, 100), 0);  // inside house 1, but nothing matches
  EXPECT_EQ(HouseOfLongitude(s, chart, 330), 1);  // on the complement of house 1
}

TEST(HouseOfLongitude, ModesAndUndefinedCusps) {
  Settings s;
  // Cusps 7 and 8 both in Libra, none in Scorpio.
  const double cusps[12] = {10, 40, 75, 100, 130, 170, 190, 200, 255, 280, 310, 350};
  TChartRecord chart = ChartWithCusps(cusps);
  s.HouseOfPointMode = 1;  // first cusp in the same sign
  EXPECT_EQ(HouseOfLongitude(s, chart, 5), 1);
  EXPECT_EQ(HouseOfLongitude(s, chart, 110), 4);
  EXPECT_EQ(HouseOfLongitude(s, chart, 205), 7);
  EXPECT_EQ(HouseOfLongitude(s, chart, 225), 0);
  s.HouseOfPointMode = 2;
  EXPECT_EQ(HouseOfLongitude(s, chart, 50), 0);

  s.HouseOfPointMode = 0;
  chart.Values[Lon + 24] = UndefinedValue;  // cusp 7
  // One missing cusp makes every answer 0, even at 15 and 50, where the cusps on both sides are
  // defined.
  for (double l : {0.0, 15.0, 50.0, 180.0, 200.0, 359.0})
    EXPECT_EQ(HouseOfLongitude(s, chart, l), 0);
  EXPECT_FALSE(AllCuspsDefined(chart));
}

TEST(ZodiacToHouseLongitude, CarriesThePlaceInTheSignOntoTheHouse) {
  const double cusps[12] = {15, 50, 75, 100, 130, 170, 195, 230, 255, 280, 310, 330};
  TChartRecord chart = ChartWithCusps(cusps);
  EXPECT_DOUBLE_EQ(ZodiacToHouseLongitude(chart, 15), 32.5);    // middle of Aries
  EXPECT_DOUBLE_EQ(ZodiacToHouseLongitude(chart, 0), 15);       // start of Aries: the Ascendant
  // Halfway through the sign means half of the 45 degrees from 330 to 15, added to 330.
  EXPECT_DOUBLE_EQ(ZodiacToHouseLongitude(chart, 345), 352.5);  // Pisces onto house 12 over 0
  EXPECT_DOUBLE_EQ(ZodiacToHouseLongitude(chart, 360 + 15), 32.5);
  chart.Values[Lon + 18] = UndefinedValue;
  EXPECT_EQ(ZodiacToHouseLongitude(chart, 15), UndefinedValue);
}

TEST(Aspects, ExactPointAndOrb) {
  EXPECT_DOUBLE_EQ(AspectPoint(3, 100, 10), 100);
  EXPECT_DOUBLE_EQ(AspectPoint(3, 10, 10), 280);  // equally far from both: Base - angle
  EXPECT_DOUBLE_EQ(AspectPoint(3, 290, 10), 280);
  EXPECT_DOUBLE_EQ(AspectPoint(1, 0, 370), 370);  // the conjunction is not reduced
  EXPECT_DOUBLE_EQ(AspectPoint(5, 0, 200), 20);
  EXPECT_DOUBLE_EQ(AspectPoint(19, 0, 30), 150);  // antiscion
  EXPECT_DOUBLE_EQ(AspectPoint(20, 0, 30), 330);  // contra-antiscion
  EXPECT_DOUBLE_EQ(AspectPoint(14, 60, 0), 51.428571);
  // 240 + 120 reduces to 0, 5 degrees from 355; 240 - 120 = 120 is much farther.
  EXPECT_DOUBLE_EQ(AspectPoint(4, 355, 240), 0);

  struct Case {
    std::uint8_t Aspect;
    double A, B, Orb;
  } cases[] = {
      {1, 12, 10, 2},    {1, 8, 10, -2}, {22, 5, 3, 2},   {23, 5, 3, 8},  {3, 95, 10, -5},
      {4, 355, 240, -5}, {4, 5, 240, 5}, {1, 359, 1, -2}, {5, 185, 0, 5}, {19, 152, 30, 2},
  };
  // The sign tells on which side of the exact point A stands: for aspect 3, 95 against 10 has its
  // point at 100 and gives -5. Aspects 22 and 23 return the plain difference and sum, 2 and 8 for
  // 5 and 3.
  for (const auto& c : cases)
    EXPECT_NEAR(AspectOrb(c.Aspect, c.A, c.B), c.Orb, 1e-12) << int(c.Aspect) << " " << c.A;
}

}  // namespace
}  // namespace core
