/*
 * Tells day charts from night charts, tests aspects between two positions and computes phase
 * angles. AspectSetMatches looks up the code of each chosen slot and hands it to AspectMatches,
 * which picks the geometry by code. CalcChartPhases feeds CalcPhaseAngle from the chart's
 * longitude and heliocentric blocks, which must be filled before it runs.
 */
#include "chart/aspects.h"

#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/constants.h"
#include "core/pascal_math.h"

namespace chart {
namespace {

using core::ModPos;
using core::UndefinedValue;

// The order of the two values does not matter: 10 and 275 are 95 apart, or 265 the other way, and
// both are 5 from an angle of 90. A distance equal to the orb does not match.
bool AngleMatches(double Lon1, double Lon2, double Orb, double Angle) {
  return SeparationMatches(AspectSeparation(Lon1, Lon2), Orb, Angle);
}

}  // namespace

bool IsDayChart(const core::Settings& S, const core::TChartRecord& Chart) {
  const int h = core::HouseOfLongitude(S, Chart, Chart.Values[core::Lon + 0]);
  return h >= 7 && h <= 12;
}

bool AspectMatches(const core::Settings& S, double Lon1, double Lon2, double Orb, double Code) {
  if (Lon1 == UndefinedValue || Lon2 == UndefinedValue) return false;
  // Values that no arithmetic could reduce match nothing.
  if (!std::isfinite(Lon1) || !std::isfinite(Lon2) || std::isnan(Orb)) return false;
  // Below 500 the code is itself the angle, and only here does Orb decide.
  if (Code < 500) return AngleMatches(Lon1, Lon2, Orb, Code);
  // The first longitude is mirrored and then tested as a conjunction: 10 becomes 170 here and 350
  // for the contra-antiscion.
  if (Code == core::AntiscionCode) return AngleMatches(ModPos(360, 180.0 - Lon1), Lon2, 1.0, 0.0);
  if (Code == core::ContraAntiscionCode) return AngleMatches(ModPos(360, -Lon1), Lon2, 1.0, 0.0);
  // The parallels compare signed values without reducing them to a circle: 20 and -20 sum to 0, a
  // contra-parallel.
  if (Code == core::ParallelCode) return std::fabs(Lon1 - Lon2) < S.ParallelOrb;
  if (Code == core::ContraParallelCode) return std::fabs(Lon1 + Lon2) < S.ParallelOrb;
  return false;
}

bool AspectSetMatches(const core::Settings& S, const core::TNumberSet& Set, double Orb, double Lon1,
                      double Lon2) {
  for (int i = 1; i <= core::AspectCount; ++i)
    if (Set.Contains(i) && AspectMatches(S, Lon1, Lon2, Orb, core::AspectTable[i].Angle))
      return true;
  return false;
}

TPhaseAngle CalcPhaseAngle(int Body, double Lon, double HelioLon, double HelioLat, double HelioDist,
                           double SunLon, double EarthHelioLon, double EarthHelioDist) {
  TPhaseAngle R;
  double angle;
  if (Body == 1) {
    if (Lon == UndefinedValue || SunLon == UndefinedValue) return R;
    angle = ModPos(360, Lon - SunLon);
  } else if (Body >= 2 && Body <= 9) {
    if (HelioLon == UndefinedValue || HelioDist == UndefinedValue ||
        EarthHelioLon == UndefinedValue || EarthHelioDist == UndefinedValue)
      return R;
    // Projects the distance onto the ecliptic plane, where the triangle of Sun, Earth and planet
    // is solved.
    const double r = HelioDist * std::cos(HelioLat * core::DegToRad);
    const double Rearth = EarthHelioDist;
    double L1, r1, L2, r2;
    // Index 1 is the body nearer the Sun: Mercury or Venus, otherwise the Earth. The angle b found
    // below then lies at the outer body and stays under 90 degrees, which is all asin can return.
    if (Body <= 3) {
      L1 = HelioLon, r1 = r, L2 = EarthHelioLon, r2 = Rearth;
    } else {
      L1 = EarthHelioLon, r1 = Rearth, L2 = HelioLon, r2 = r;
    }
    const double a = ModPos(360, L1 - L2);
    const double ar = a * core::DegToRad;
    const double delta = std::sqrt(r1 * r1 + r2 * r2 - 2.0 * r1 * r2 * std::cos(ar));
    // By the law of sines the quotient is at most 1; rounding can push it just beyond.
    const double q = std::clamp(r1 * std::sin(ar) / delta, -1.0, 1.0);
    const double b = std::asin(q) * core::RadToDeg;
    // With r1 = 1, r2 = 2 and a = 60, delta is 1.732, q is 0.5 and b is 30, so the phase is 90, in
    // octant 3.
    angle = ModPos(360, a + b);
  } else {
    return R;
  }
  // Returning the default here also keeps a value that is not finite away from the integer cast
  // below.
  if (!std::isfinite(angle)) return R;
  R.Angle = angle;
  // The cap holds the octant at 8 should rounding bring the angle to 360.
  R.Octant = std::min(8, static_cast<int>(core::Trunc(angle / 45.0)) + 1);
  return R;
}

void CalcChartPhases(core::TChartRecord& Chart) {
  auto& V = Chart.Values;
  V[core::Phase + 0] = 0.0;
  for (int i = 1; i <= 9; ++i) {
    // Written before the skip below, so no phase from an earlier calculation survives.
    V[core::Phase + i] = UndefinedValue;
    if (i >= 2 && V[core::HelioLon + i] == UndefinedValue) continue;
    const double helioLat = i >= 2 ? V[core::HelioLat + i] : UndefinedValue;
    const double helioDist = i >= 2 ? V[core::HelioDist + i] : UndefinedValue;
    // Slot 0 is the Sun in the Lon block but serves as the Earth in the heliocentric blocks.
    const TPhaseAngle p =
        CalcPhaseAngle(i, V[core::Lon + i], V[core::HelioLon + i], helioLat, helioDist,
                       V[core::Lon + 0], V[core::HelioLon + 0], V[core::HelioDist + 0]);
    V[core::Phase + i] = p.Octant == -1 ? UndefinedValue : p.Angle;
  }
}

}  // namespace chart
