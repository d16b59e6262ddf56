/*
 * Takes a birth request to finished report lines through state held in the engine. The request
 * goes into the natal slot and sets the interval length, the natal and start charts are computed
 * next, and the search then reads both slots together with the definitions and texts of the data
 * folder. A caller that enters at the last step must have done the earlier ones itself.
 */
#include "report/report_run.h"

#include <filesystem>
#include <memory>

#include "chart/forecast_charts.h"
#include "core/text_utils.h"
#include "report/events.h"
#include "report/forecast_search.h"
#include "report/text_store.h"
#include "scan/scan_definitions.h"

namespace report {
namespace {

std::string InFolder(const std::string& Folder, const char* Name) {
  return (std::filesystem::path(Folder) / Name).string();
}

// The scan list belongs to the engine only while one run uses it.
struct TScanListLease {
  explicit TScanListLease(core::Engine& E) : E(E) { E.ScanList = std::make_shared<scan::TScanList>(); }
  // Runs during stack unwinding too, so a throw while loading or searching still leaves the engine
  // without a list.
  ~TScanListLease() { E.ScanList.reset(); }
  core::Engine& E;
};

}  // namespace

void SetNatalRecord(core::Engine& E, const TForecastRequest& R) {
  core::TChartRecord& natal = E.ChartSlots[core::NatalSlot];
  natal.ObjectFlags.fill(0);
  // Objects 10 to 17 and those above 30 keep the zero filled in above.
  for (int o = 0; o <= 9; ++o) natal.ObjectFlags[static_cast<std::size_t>(o)] = 1;
  for (int o = 18; o <= 30; ++o) natal.ObjectFlags[static_cast<std::size_t>(o)] = 1;
  natal.Birth = R.Birth;
  // The size test matters because resize alone would lengthen a shorter place.
  if (natal.Birth.Place.size() > 78) natal.Birth.Place.resize(78);
  natal.Birth.Reserved = 0.0;
  natal.PersonName = core::Cut255(R.PersonName);
  if (R.IntervalIndex >= 0 && R.IntervalIndex < static_cast<int>(IntervalMonthsByIndex.size()))
    E.IntervalMonths = IntervalMonthsByIndex[static_cast<std::size_t>(R.IntervalIndex)];
}

std::vector<std::string> RunForecastReport(core::Engine& E, const std::string& DataFolder) {
  TReport report;
  TScanListLease lease(E);
  E.ScanList->LoadFromFile(InFolder(DataFolder, ScanSettingsFileName));
  report.LoadFromFile(InFolder(DataFolder, TextsFileName));
  std::vector<std::string> lines;
  TOneInterpList events;
  BuildForecastReport(E, report, ReportTitle, E.ChartSlots[core::NatalSlot],
                      E.ChartSlots[core::StartSlot], lines, ReportMargin, ReportOrb,
                      E.IntervalMonths, events, E.ScanList->Items(ReportScanIndex));
  return lines;
}

std::vector<std::string> ComputeForecastReport(core::Engine& E, const TForecastRequest& Request,
                                               const std::string& DataFolder) {
  SetNatalRecord(E, Request);
  chart::CalcNatalAndStartCharts(E, Request.IntervalIndex);
  return RunForecastReport(E, DataFolder);
}

}  // namespace report
