// One road from birth data to report lines, shared by the web request, the benchmark and the
// tests: the natal record, the natal and start charts, then the report run over the scan
// settings and texts of a data folder.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/chart_record.h"
#include "core/engine.h"

namespace report {

// Length of the analysed interval in mean months, by the interval's index 0..6.
inline constexpr std::array<int, 7> IntervalMonthsByIndex = {1000, 750, 625, 500, 375, 250, 125};

inline constexpr const char* ScanSettingsFileName = "Voskaret.scn";
inline constexpr const char* TextsFileName = "QuorelProgress.txt";
inline constexpr const char* ReportTitle = "80";
inline constexpr double ReportOrb = 5.0;
inline constexpr int ReportMargin = 0;
// The report is driven by the third accepted scan definition of the settings file.
inline constexpr int ReportScanIndex = 2;

struct TForecastRequest {
  core::TBirthRecord Birth;
  std::string PersonName;
  int IntervalIndex = 1;
};

// Writes the request into chart slot 0 (the objects to compute: Sun to Pluto, the cusps and
// the North Node) and sets the engine's interval length; an index outside 0..6 keeps it.
void SetNatalRecord(core::Engine& E, const TForecastRequest& Request);

// The report run on the natal chart (slot 0) and the start chart (slot 2) already computed:
// loads the scan definitions and texts from DataFolder, searches with the third definition and
// returns the report lines. Throws core::EListError when the file has fewer than three
// accepted definitions; the engine's scan list is empty again afterwards, also on failure.
std::vector<std::string> RunForecastReport(core::Engine& E, const std::string& DataFolder);

// SetNatalRecord, the natal and start charts, then RunForecastReport.
std::vector<std::string> ComputeForecastReport(core::Engine& E, const TForecastRequest& Request,
                                               const std::string& DataFolder);

}  // namespace report
