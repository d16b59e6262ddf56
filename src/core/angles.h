// The small numeric vocabulary of the circle: reduction, polar angles, arcs, interpolation,
// the sign and house of a longitude and the exact point of an aspect.
#pragma once

#include <cstdint>

#include "core/chart_record.h"
#include "core/settings.h"

namespace core {

int FloorInt(double X);
double FracPos(double X);
namespace detail {
double ModPosBeyondOneTurn(unsigned N, double X);
}
// X reduced into [0, N). Inline for the arguments within one turn either side, which are nearly
// all of them: every aspect, arc and house test of the search reduces one.
inline double ModPos(unsigned N, double X) {
  // Within one turn either side the reduction comes to X or X + N exactly (one rounding of the
  // same exact sum); the shortcut keeps that result without the division.
  const double n = N;
  if (X >= 0 && X < n) return X;
  if (X < 0 && X >= -n) {
    const double r = X + n;
    return r >= n ? 0.0 : r;
  }
  return detail::ModPosBeyondOneTurn(N, X);
}
std::uint8_t SignOfLongitude(double L);
double AngleOf(double Y, double X);  // radians in [0, 2 pi), sine part first
double ArcDistance(double D);
bool IsAheadWithin180(double A, double B);
double SignedArcDiff(double From, double To);
bool IsBetweenArc(double A, double B, double C);
std::uint8_t CyclicStep(std::uint8_t Value, std::uint8_t Max, int Direction);
bool IsOrdered3(double A, double B, double C);
bool RangesOverlap(double A1, double A2, double B1, double B2);

double InterpolateLinear(double Y0, double Y1, double X0, double X1, double X);
double InterpolateArc(double Y0, double Y1, double X0, double X1, double X);
double InterpolateArcLin(double Y0, double Y1, double X0, double X1, double X);

bool AllCuspsDefined(const TChartRecord& Chart);
std::uint8_t HouseOfLongitude(const Settings& S, const TChartRecord& Chart, double L);
int HouseOfLongitudeInArray(const Settings& S, const double* Lons, double L);
double ZodiacToHouseLongitude(const TChartRecord& Chart, double L);
double AspectPoint(std::uint8_t Aspect, double Other, double Base);
double AspectOrb(std::uint8_t Aspect, double A, double B);

}  // namespace core
