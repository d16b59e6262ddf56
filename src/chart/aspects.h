// The day or night test of a chart, aspect matching between two positions and the synodic
// phase angles of the Moon and the planets.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/catalogues.h"
#include "core/chart_record.h"
#include "core/settings.h"

namespace chart {

// The Sun in houses 7..12 of the chart's cusps. Undefined cusps make a night chart.
bool IsDayChart(const core::Settings& S, const core::TChartRecord& Chart);

// One aspect code of AspectTable between two values in degrees: an angle below 500, the
// antiscion (1000) or contra-antiscion (2000) within 1 degree, the parallel (3000) or
// contra-parallel (4000) within Setup.ParallelOrb. Undefined values never match.
bool AspectMatches(const core::Settings& S, double Lon1, double Lon2, double Orb, double Code);

// The two steps of an angle aspect (a code below 500) of AspectMatches, for callers that test
// several angles between the same two defined, finite values: the separation is found once.
inline double AspectSeparation(double Lon1, double Lon2) {
  return core::ModPos(360, Lon1 - Lon2);
}
inline bool SeparationMatches(double Separation, double Orb, double Angle) {
  const double e = std::min(std::fabs(Separation - Angle), std::fabs(Separation - 360.0 + Angle));
  return e < Orb;
}

// Any used slot (1..AspectCount) of the set matches.
bool AspectSetMatches(const core::Settings& S, const core::TNumberSet& Set, double Orb, double Lon1,
                      double Lon2);

struct TPhaseAngle {
  int Octant = -1;                      // 1..8, -1 when a needed value is undefined
  double Angle = core::UndefinedValue;  // degrees 0..360
};

// The synodic phase of body 1..9: for the Moon 0 is new and 180 full; for Mercury and Venus 0
// the inferior and 180 the superior conjunction; for Mars to Pluto 0 the opposition and 180
// the conjunction with the Sun.
TPhaseAngle CalcPhaseAngle(int Body, double Lon, double HelioLon, double HelioLat, double HelioDist,
                           double SunLon, double EarthHelioLon, double EarthHelioDist);

// Fills the Phase block of the chart (bodies 0..9).
void CalcChartPhases(core::TChartRecord& Chart);

}  // namespace chart
