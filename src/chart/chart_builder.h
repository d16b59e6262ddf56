// The chart builder: turns the moment and place of a chart record into every result block
// of the record. Callers choose what to compute through ObjectFlags; the builder adds, for
// the time of one build, the objects the chosen ones depend on and puts the caller's choice
// back before the steps that follow the choice alone. Values that are not computed stay
// UndefinedValue.
//
// One engine's builds are serialised by its ChartBusy lock, held for the whole of each build,
// so that the planets of a build are seen from the Sun of the same build.
#pragma once

#include <array>

#include "core/chart_record.h"
#include "core/engine.h"

namespace chart {

// The time argument of the entry operations.
enum TTimeMode : int {
  TimeFromBirth = 0,  // T is set from the birth date, local time and zone
  BirthFromTime = 1,  // the birth date and local time are set from T in the record's zone
};

// Earth, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto, in solar masses.
inline constexpr std::array<double, 9> BarycentreMasses = {
    1.0 / 329390.0, 1.0 / 6023650.0, 1.0 / 408523.0, 1.0 / 3098710.0, 1.0 / 1047.346,
    1.0 / 3498.5,   1.0 / 22869.0,   1.0 / 19314.0,  1.0 / 3000000.0,
};

// The derived blocks of a build, each computed only when its caller asks for it; a block
// left out stays UndefinedValue. The longitudes of the marked objects and what the drivers
// give with them (latitude, right ascension, declination, distance, heliocentric place) are
// always computed. The scanner's single-object builds and its work charts read a block or
// two of them, at thousands of samples a report.
enum TChartPart : unsigned {
  cpUnmarkedMoon = 1u << 0,  // the Moon, its apogee and the White Moon when none is marked
  cpHousePositions = 1u << 1,
  cpAltitudes = 1u << 2,
  cpPhases = 1u << 3,
  cpSidereal = 1u << 4,  // the ayanamsa and the sidereal longitudes
  cpNodeRelative = 1u << 5,
  cpDeclinationLongitudes = 1u << 6,
  cpNoParts = 0u,
  cpAllParts = (1u << 7) - 1,
};
using TChartParts = unsigned;

// The part a single value of ChartValue's Kind needs besides the longitudes; every part for a
// kind it does not know.
TChartParts ChartPartsForValue(int Kind);

// One build at the chart's T and birthplace. Throws what the house systems throw (KOCH
// beyond about 66.5 degrees of latitude: core::EMathError); the lock is released and the
// caller's ObjectFlags are put back also then.
void BuildChart(core::Engine& E, core::TChartRecord& Chart, TChartParts Parts = cpAllParts);

// The chart at its moment plus the Next blocks a SpeedStep later and the daily motions of
// the marked bodies (two builds).
void CalcChart(core::Engine& E, core::TChartRecord& Chart, int TimeMode);

// The chart at its moment; the Next blocks of longitudes (objects 0..39) and declinations
// (0..9) become undefined, the other Next blocks keep what the record held.
void CalcChartAt(core::Engine& E, core::TChartRecord& Chart, int TimeMode,
                 TChartParts Parts = cpAllParts);

// The ecliptic longitude with a body's declination (degrees), on the side of the solstitial
// colure where its right ascension lies; a declination beyond the obliquity is mirrored at
// it. 0 when the arithmetic fails.
double DeclinationLongitude(double Decl, double RA, double T);

}  // namespace chart
