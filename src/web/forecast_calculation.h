// The engine's part of a forecast request as the service runs it.
#pragma once

#include <string>

#include "web/main_page.h"

namespace web {

// Natal record, natal and start charts, and the report run over the scan settings and texts
// of DataFolder.
TCalculation ForecastCalculation(std::string DataFolder);

}  // namespace web
