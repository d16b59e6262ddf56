// The whole road of one forecast for the longest interval (from half a year after birth for
// 1000 mean months, 4005 samples) with the shipped data: natal chart, start chart, scan list,
// texts, search and lines. Prints wall time, CPU time and peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/engine.h"
#include "report/report_run.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  const std::string data = std::string(FORECAST_SOURCE_DIR) + "/data/";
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

  double best = 1e9, total = 0, cpuTotal = 0;
  std::size_t lines = 0;
  for (int i = 0; i < runs; ++i) {
    core::Engine engine;
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    lines = report::ComputeForecastReport(engine, request, data).size();
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    best = std::min(best, wall);
    total += wall;
    cpuTotal += cpu;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("longest report (4005 samples, %zu lines): wall best %.3f s, mean %.3f s; "
              "CPU mean %.3f s; peak memory %.1f MiB over %d runs\n",
              lines, best, total / runs, cpuTotal / runs, usage.ru_maxrss / 1024.0, runs);
  return 0;
}
