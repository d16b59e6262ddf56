/*
 * Does the arithmetic of the circle in degrees, apart from AngleOf, which works in radians.
 * ArcDistance and IsAheadWithin180 reduce through ModPos, SignedArcDiff joins the two, and the
 * circular interpolations and the aspect orb build on these. No state is kept; charts and settings
 * are only read. HouseOfLongitudeInArray does not test for undefined cusps; HouseOfLongitude does
 * so before calling it.
 */
#include "core/angles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/catalogues.h"
#include "core/pascal_math.h"

namespace core {

int FloorInt(double X) {
  // Clamped to the 32-bit range: converting a larger double (an UndefinedValue, say) to int
  // is undefined behaviour.
  constexpr double lo = std::numeric_limits<int>::min() + 1.0;
  constexpr double hi = std::numeric_limits<int>::max();
  // lo is one above the smallest int so that the i - 1 below cannot overflow.
  const double t = std::clamp(Trunc(X), lo, hi);
  const int i = static_cast<int>(t);
  // A negative whole number steps down too: -3 gives -4, and FracPos gives 1 for it, so the two
  // still add up to X.
  return X >= 0 ? i : i - 1;
}

double FracPos(double X) { return X >= 0 ? X - Trunc(X) : X - Trunc(X) + 1; }

double detail::ModPosBeyondOneTurn(unsigned N, double X) {
  // Whole and fractional part reduced separately so that large arguments keep the precision
  // of their fraction.
  const double whole = std::floor(X);
  const double frac = X - whole;
  double w = std::fmod(whole, static_cast<double>(N));
  if (w < 0) w += N;
  // Rounding can lift the sum to N itself, say 359 plus a fraction just below 1, hence the last
  // test.
  const double r = w + frac;
  return r >= N ? r - N : r;
}

std::uint8_t SignOfLongitude(double L) {
  // L is not reduced here; 360 itself comes to 13 and wraps to sign 1.
  const int s = static_cast<int>(Trunc(L / 30.0)) + 1;
  return static_cast<std::uint8_t>(s == 13 ? 1 : s);
}

double AngleOf(double Y, double X) {
  constexpr double pi = std::numbers::pi;
  const double e = X == 0 ? pi / 2 : std::fabs(std::atan(Y / X));
  // 2 means the first quadrant and 0 the third; 1 is the second or the fourth, told apart by X. Y
  // = -1, X = 1 gives e = pi/4 and the angle 2 pi - pi/4.
  const int q = (X > 0 ? 1 : 0) + (Y >= 0 ? 1 : 0);
  if (q == 2) return e;
  if (q == 1) return X > 0 ? 2 * pi - e : pi - e;
  return pi + e;
}

double ArcDistance(double D) {
  const double d = ModPos(360, D);
  return d <= 180 ? d : 360 - d;
}

bool IsAheadWithin180(double A, double B) { return ModPos(360, A - B) <= 180; }

// The range is (-180, 180]: exactly opposite points give +180 both ways.
double SignedArcDiff(double From, double To) {
  const double d = ArcDistance(To - From);
  return IsAheadWithin180(To, From) ? d : -d;
}

bool IsBetweenArc(double A, double B, double C) {
  // The swap makes A to C the shorter arc, run forward: 20 and 350 become 350 and 20, and B = 5 is
  // then 15 into an arc of 30.
  if (!IsAheadWithin180(C, A)) std::swap(A, C);
  return ModPos(360, B - A) <= ModPos(360, C - A);
}

std::uint8_t CyclicStep(std::uint8_t V, std::uint8_t Max, int Direction) {
  if (Direction == -1) return V == 1 ? Max : static_cast<std::uint8_t>(V - 1);
  if (Direction == 1) return V == Max ? 1 : static_cast<std::uint8_t>(V + 1);
  return V;
}

bool IsOrdered3(double A, double B, double C) { return (A - B) * (B - C) >= 0; }

bool RangesOverlap(double A1, double A2, double B1, double B2) {
  return IsOrdered3(A1, B1, A2) || IsOrdered3(A1, B2, A2) || IsOrdered3(B1, A1, B2) ||
         IsOrdered3(B1, A2, B2);
}

double InterpolateLinear(double Y0, double Y1, double X0, double X1, double X) {
  if (X1 == X0) return Y0;
  const double r = Y0 + (Y1 - Y0) * (X - X0) / (X1 - X0);
  return std::isfinite(r) ? r : Y0;
}

double InterpolateArc(double Y0, double Y1, double X0, double X1, double X) {
  // Like the other interpolations, a zero interval or an overflow gives the first value rather
  // than a NaN.
  const double span = SignedArcDiff(X0, X1);
  if (span == 0) return Y0;
  const double r = Y0 + SignedArcDiff(X0, X) * SignedArcDiff(Y0, Y1) / span;
  return std::isfinite(r) ? ModPos(360, r) : Y0;
}

// Only X is circular here; Y is a plain number and is not reduced.
double InterpolateArcLin(double Y0, double Y1, double X0, double X1, double X) {
  const double span = SignedArcDiff(X0, X1);
  if (span == 0) return Y0;
  const double r = Y0 + SignedArcDiff(X0, X) * (Y1 - Y0) / span;
  return std::isfinite(r) ? r : Y0;
}

bool AllCuspsDefined(const TChartRecord& Chart) {
  for (int k = 1; k <= 12; ++k)
    if (Chart.Values[Lon + CuspObjects[k]] == UndefinedValue) return false;
  return true;
}

int HouseOfLongitudeInArray(const Settings& S, const double* Lons, double L) {
  if (S.HouseOfPointMode == 0) {
    const double x = ModPos(360, L);
    for (std::uint8_t k = 1; k <= 12; ++k) {
      const double from = Lons[CuspObjects[k]];
      const double to = Lons[CuspObjects[CyclicStep(k, 12, 1)]];
      // Both ends count, so a point on a cusp shared by two houses goes to the one tested first.
      if (IsBetweenArc(from, x, to)) return k;
    }
  } else if (S.HouseOfPointMode == 1) {
    for (int k = 1; k <= 12; ++k)
      if (SignOfLongitude(Lons[CuspObjects[k]]) == SignOfLongitude(L)) return k;
  }
  return 0;
}

std::uint8_t HouseOfLongitude(const Settings& S, const TChartRecord& Chart, double L) {
  if (!AllCuspsDefined(Chart)) return 0;
  return static_cast<std::uint8_t>(HouseOfLongitudeInArray(S, Chart.Values.data() + Lon, L));
}

double ZodiacToHouseLongitude(const TChartRecord& Chart, double L) {
  const double x = ModPos(360, L);
  const int s = SignOfLongitude(x);
  // After sign 12 the interval runs from 330 to 0, which InterpolateArc takes as 30 degrees
  // forward.
  const int n = s == 12 ? 1 : s + 1;
  if (Chart.Values[Lon + 18] == UndefinedValue) return UndefinedValue;
  return InterpolateArc(Chart.Values[Lon + 17 + s], Chart.Values[Lon + 17 + n], 30.0 * (s - 1),
                        30.0 * (n - 1), x);
}

double AspectPoint(std::uint8_t Aspect, double Other, double Base) {
  switch (Aspect) {
    case 1: return Base;
    case 5: return ModPos(360, Base + 180);
    case 19: return ModPos(360, 180 - Base);
    case 20: return ModPos(360, -Base);
    default: break;
  }
  const double a = Aspect <= 84 ? AspectTable[Aspect].Angle : 0.0;
  const double p = ModPos(360, Base + a);
  const double m = ModPos(360, Base - a);
  // The candidate nearer to Other wins; a tie gives Base - a.
  return ArcDistance(m - Other) > ArcDistance(p - Other) ? p : m;
}

double AspectOrb(std::uint8_t Aspect, double A, double B) {
  if (Aspect == 22) return A - B;
  if (Aspect == 23) return A + B;
  const double P = AspectPoint(Aspect, A, B);
  const double d = ArcDistance(A - P);
  // Positive when A is past the exact point: aspect 4 with A = 355 and B = 240 has P = 0 and the
  // orb -5.
  return IsAheadWithin180(A, P) ? d : -d;
}

}  // namespace core
