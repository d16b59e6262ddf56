// The whole road of one forecast for the longest interval (from half a year after birth for
// 1000 mean months, 4005 samples) with the shipped data: natal chart, start chart, scan list,
// texts, search and lines. Prints wall time, CPU time, bytes and peak memory, then time and
// bytes of the same birth moved to the first and the last year the service computes, then the
// same for the report's floor (below) measured in the same run, and the ratio of the two best
// times.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "chart/forecast_charts.h"
#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/engine.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "report/events.h"
#include "report/forecast_search.h"
#include "report/report_run.h"
#include "report/text_store.h"
#include "web/intake.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

report::TForecastRequest BenchRequest() {
  report::TForecastRequest request;
  // New York, 1967 March 14, 9:30 local (zone -5).
  request.Birth.Year = 1967;
  request.Birth.Month = 3;
  request.Birth.Day = 14;
  request.Birth.LocalTime = 9.30;
  request.Birth.Zone = -5.0;
  request.Birth.Latitude = 40.43;
  request.Birth.Longitude = -74.00;
  request.PersonName = "Bench Visitor";
  request.IntervalIndex = 0;
  return request;
}

// The floor of the longest report: the least that any way of computing it has to do, by our
// cheapest routines and without the chart builder or the scanner. The natal and start charts
// as the report casts them; then at each of the 4005 samples t the progressed moment
// tp = natal T + (t - natal T) / 365.24219879 days, and there the Sun, the Moon and Mercury to
// Pluto straight from the ephemeris drivers, the mean node (and the south node opposite) and
// the twelve cusps around the natal MC moved by the arc of the progressed Sun (one
// CalcHousesFromMC); at t itself the Sun and Saturn alone for the transits. The prenatal new
// moon is left out. On that table the report's own search of the 1054 candidates
// (SearchForecastEvents, which keeps one byte per sample for the candidate under test and
// walks only the stretch where it qualifies), the text file loaded and WriteReportLines.
// Returns the number of lines.
std::size_t FloorReport(const report::TForecastRequest& Request, const std::string& Data) {
  core::Engine E;
  report::SetNatalRecord(E, Request);
  chart::CalcNatalAndStartCharts(E, Request.IntervalIndex);
  const core::TChartRecord& natal = E.ChartSlots[core::NatalSlot];
  const core::TChartRecord& start = E.ChartSlots[core::StartSlot];
  report::TReport texts;
  texts.LoadFromFile(Data + report::TextsFileName);

  report::TSampleTable table;
  table.Layout(core::BirthRecToCenturies(start.Birth), E.IntervalMonths, report::ReportMargin);
  const double natalSun = natal.Values[core::Lon + 0];
  const double natalMC = natal.Values[core::Lon + 27];
  const double lat = core::BirthRecLatitudeDeg(natal.Birth);
  const double lon = core::BirthRecLongitudeDeg(natal.Birth);
  for (std::size_t i = 0; i < table.Times.size(); ++i) {
    const double t = table.Times[i];
    const double tp = natal.T + (t - natal.T) / core::TropicalYearDays;
    auto& p = table.Positions[i];
    p.fill(core::UndefinedValue);
    p[0] = core::ModPos(360, ephemeris::CalcSunPosition(E, tp).Lon);
    p[1] = core::ModPos(360, ephemeris::CalcMoonPosition(E.Setup, tp).Lon);
    for (std::uint8_t b = 2; b <= 9; ++b)
      p[b] = core::ModPos(360, ephemeris::CalcPlanetPosition(E, b, tp).Lon);
    const double node = 125.044555 - 1934.1361849 * (tp - 1.0000000127);
    p[30] = core::ModPos(360, node);
    p[31] = core::ModPos(360, node + 180.0);
    chart::TCusps cusps{};
    chart::CalcHousesFromMC(E.Setup, cusps,
                            core::ModPos(360, natalMC + core::SignedArcDiff(natalSun, p[0])),
                            natalSun, natal.T, lon, lat);
    for (int h = 1; h <= 12; ++h) p[static_cast<std::size_t>(17 + h)] = cusps[h];
    ephemeris::CalcSunPosition(E, t);
    table.Saturn[i] = core::ModPos(360, ephemeris::CalcPlanetPosition(E, 6, t).Lon);
  }
  report::TOneInterpList events;
  report::SearchForecastEvents(E.Setup, natal, table, report::ReportOrb, texts, events);
  std::vector<std::string> lines;
  report::WriteReportLines(E.Setup, lines, report::ReportTitle, natal.PersonName, start.Birth,
                           table.T0, table.Times.back(), events);
  return lines.size();
}

// The bytes of a report file of Lines, each ended by CR LF.
std::size_t FileBytes(const std::vector<std::string>& Lines) {
  std::size_t n = 0;
  for (const auto& l : Lines) n += l.size() + 2;
  return n;
}

struct TTimes {
  double Best = 1e9, WallTotal = 0, CpuTotal = 0;
  std::size_t Lines = 0;
};

TTimes Time(int Runs, const std::function<std::size_t()>& Run) {
  TTimes r;
  for (int i = 0; i < Runs; ++i) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    r.Lines = Run();
    r.CpuTotal += CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    r.Best = std::min(r.Best, wall);
    r.WallTotal += wall;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  const std::string data = std::string(FORECAST_SOURCE_DIR) + "/data/";
  const report::TForecastRequest request = BenchRequest();

  std::size_t bytes = 0;
  const TTimes report = Time(runs, [&] {
    core::Engine engine;
    const std::vector<std::string> lines = report::ComputeForecastReport(engine, request, data);
    bytes = FileBytes(lines);
    return lines.size();
  });
  // Read before the floor runs, so that the peak is the report's own.
  const double peak = PeakMiB();
  std::printf(
      "longest report (4005 samples, %zu lines, %zu bytes): wall best %.3f s, mean %.3f s; "
      "CPU mean %.3f s; peak memory %.1f MiB over %d runs\n",
      report.Lines, bytes, report.Best, report.WallTotal / runs, report.CpuTotal / runs, peak,
      runs);
  // A birth at either end of the report years costs what an ordinary one does.
  for (const int year : {web::FirstReportYear, web::LastReportYear}) {
    report::TForecastRequest moved = request;
    moved.Birth.Year = year;
    std::size_t movedBytes = 0;
    const TTimes end = Time(runs, [&] {
      core::Engine engine;
      const std::vector<std::string> lines = report::ComputeForecastReport(engine, moved, data);
      movedBytes = FileBytes(lines);
      return lines.size();
    });
    std::printf("  the same birth in %d (%zu lines, %zu bytes): wall best %.3f s, mean %.3f s\n",
                year, end.Lines, movedBytes, end.Best, end.WallTotal / runs);
  }
  if (argc > 2 && std::string(argv[2]) == "report") return 0;

  const TTimes floor = Time(runs, [&] { return FloorReport(request, data); });
  std::printf(
      "floor (same positions by the drivers, lean search, %zu lines): wall best %.3f s, "
      "mean %.3f s; CPU mean %.3f s\n",
      floor.Lines, floor.Best, floor.WallTotal / runs, floor.CpuTotal / runs);
  std::printf("report / floor: %.2f\n", report.Best / floor.Best);
  return 0;
}
