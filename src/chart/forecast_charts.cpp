#include "chart/forecast_charts.h"

#include <cmath>

#include "chart/chart_builder.h"
#include "core/constants.h"
#include "core/time_axis.h"

namespace chart {

void CalcNatalAndStartCharts(core::Engine& E, int IntervalIndex) {
  core::TChartRecord& natal = E.ChartSlots[core::NatalSlot];
  E.Setup.HouseSystem = 0;  // TOPOCENTR
  E.Setup.TopocentricMode = 0;
  // Compared as stored: 67.00 keeps the topocentric houses, 67.01 does not. Between 66 and 67
  // the topocentric system meets the polar rule of the house systems.
  if (std::fabs(natal.Birth.Latitude) > TopocentricLatitudeLimit) E.Setup.HouseSystem = 5;

  CalcChart(E, natal, TimeFromBirth);

  core::TChartRecord& start = E.ChartSlots[core::StartSlot];
  start = natal;
  if (IntervalIndex >= 0 && IntervalIndex < static_cast<int>(IntervalStartYears.size())) {
    const double T0 = core::BirthRecToCenturies(natal.Birth);
    core::CenturiesToBirthRec(start.Birth, T0 + IntervalStartYears[IntervalIndex] *
                                                    core::TropicalYearDays * core::DayInCenturies);
  }
}

}  // namespace chart
