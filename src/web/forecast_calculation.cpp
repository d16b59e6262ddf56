/*
 * Binds the data folder into a callable that computes a report on whichever engine it is handed.
 */
#include "web/forecast_calculation.h"

namespace web {

TCalculation ForecastCalculation(std::string DataFolder) {
  return [folder = std::move(DataFolder)](core::Engine& E, const report::TForecastRequest& R) {
    return report::ComputeForecastReport(E, R, folder);
  };
}

}  // namespace web
