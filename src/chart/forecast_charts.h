// The natal and start charts of a forecast request. The request has written the birth data,
// the person's name and the object marks into chart slot 0; this step chooses the house
// system from the birth latitude, computes the natal chart with its speeds and places the
// start of the analysed interval in chart slot 2.
#pragma once

#include <array>

#include "core/engine.h"

namespace chart {

// Start of the analysed interval in tropical years after birth, by the interval's index.
inline constexpr std::array<double, 7> IntervalStartYears = {0.5, 20, 30, 40, 50, 60, 70};

// Beyond this stored latitude (packed D.MMSS, either hemisphere) the request draws equal
// houses from the Ascendant instead of the topocentric ones.
inline constexpr double TopocentricLatitudeLimit = 67.0;

// Sets Setup.HouseSystem and Setup.TopocentricMode, computes slot 0 (throws what the chart
// builder throws) and makes slot 2 a copy whose birth date and local time are moved to the
// interval's start; T and the values of slot 2 stay the natal ones. An index outside 0..6
// leaves the natal birth moment in slot 2.
void CalcNatalAndStartCharts(core::Engine& E, int IntervalIndex);

}  // namespace chart
