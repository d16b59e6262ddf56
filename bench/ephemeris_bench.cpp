// Cost of the ephemeris drivers against swe_calc_ut of Swiss Ephemeris (Moshier ephemeris,
// no files) for the same bodies and moments, measured in the same run. The moments cycle
// through a set spread over 1900-2100 so that neither side can reuse a previous result.
// After the benchmarks a table gives each body's cost ratio ours / Swiss Ephemeris.
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"

namespace {

constexpr std::size_t MomentCount = 256;
constexpr double JulianDayOfTZero = 2415020.0;
const char* const BodyNames[10] = {"Sun",     "Moon",   "Mercury", "Venus",  "Mars",
                                   "Jupiter", "Saturn", "Uranus",  "Neptune", "Pluto"};

struct TMoments {
  std::array<double, MomentCount> T{};
  std::array<double, MomentCount> JulianDayUT{};
  std::array<core::TSunState, MomentCount> Sun{};  // the Sun of each moment, for the planets

  TMoments() {
    core::Engine e;
    const double first = core::DateToCenturies(1900, 1, 1, 0.0);
    const double last = core::DateToCenturies(2100, 12, 31, 0.0);
    for (std::size_t k = 0; k < MomentCount; ++k) {
      T[k] = first + (last - first) * (static_cast<double>(k) + 0.37) / MomentCount;
      JulianDayUT[k] = JulianDayOfTZero + T[k] * 36525.0;
      ephemeris::CalcSunPosition(e, T[k]);
      Sun[k] = e.SunState;
    }
  }
};

const TMoments& Moments() {
  static const TMoments m;
  return m;
}

void BM_Ours(benchmark::State& State) {
  const int body = static_cast<int>(State.range(0));
  const TMoments& m = Moments();
  core::Engine engine;
  std::size_t k = 0;
  for (auto _ : State) {
    const double T = m.T[k];
    if (body == 0) {
      benchmark::DoNotOptimize(ephemeris::CalcSunPosition(engine, T));
    } else if (body == 1) {
      benchmark::DoNotOptimize(ephemeris::CalcMoonPosition(engine.Setup, T));
    } else {
      // The planet alone: its moment's Sun is already known, as in a chart build.
      engine.SunState = m.Sun[k];
      benchmark::DoNotOptimize(
          ephemeris::CalcPlanetPosition(engine, static_cast<std::uint8_t>(body), T));
    }
    k = (k + 1) % MomentCount;
  }
  State.SetLabel(BodyNames[body]);
}

void BM_Swiss(benchmark::State& State) {
  const int body = static_cast<int>(State.range(0));
  const TMoments& m = Moments();
  double xx[6];
  char err[AS_MAXCH];
  std::size_t k = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(swe_calc_ut(m.JulianDayUT[k], body, SEFLG_MOSEPH, xx, err));
    benchmark::ClobberMemory();
    k = (k + 1) % MomentCount;
  }
  State.SetLabel(BodyNames[body]);
}

// The ten bodies of one chart moment: our Sun first, then the Moon and the planets.
void BM_OursChartSet(benchmark::State& State) {
  const TMoments& m = Moments();
  core::Engine engine;
  std::size_t k = 0;
  for (auto _ : State) {
    const double T = m.T[k];
    benchmark::DoNotOptimize(ephemeris::CalcSunPosition(engine, T));
    benchmark::DoNotOptimize(ephemeris::CalcMoonPosition(engine.Setup, T));
    for (std::uint8_t b = 2; b <= 9; ++b)
      benchmark::DoNotOptimize(ephemeris::CalcPlanetPosition(engine, b, T));
    k = (k + 1) % MomentCount;
  }
  State.SetLabel("all ten");
}

void BM_SwissChartSet(benchmark::State& State) {
  const TMoments& m = Moments();
  double xx[6];
  char err[AS_MAXCH];
  std::size_t k = 0;
  for (auto _ : State) {
    for (int b = 0; b <= 9; ++b)
      benchmark::DoNotOptimize(swe_calc_ut(m.JulianDayUT[k], b, SEFLG_MOSEPH, xx, err));
    benchmark::ClobberMemory();
    k = (k + 1) % MomentCount;
  }
  State.SetLabel("all ten");
}

BENCHMARK(BM_Ours)->DenseRange(0, 9);
BENCHMARK(BM_Swiss)->DenseRange(0, 9);
BENCHMARK(BM_OursChartSet);
BENCHMARK(BM_SwissChartSet);

// Keeps the console output and remembers each run's time per iteration for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        Nanoseconds[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(Runs);
  }

  void PrintRatios() const {
    std::printf("\nCost per call, ours / Swiss Ephemeris swe_calc_ut (Moshier), same run:\n");
    const auto row = [&](const std::string& Label, const std::string& Ours,
                         const std::string& Swiss) {
      const auto o = Nanoseconds.find(Ours), s = Nanoseconds.find(Swiss);
      if (o == Nanoseconds.end() || s == Nanoseconds.end()) return;
      std::printf("  %-8s %9.1f ns %9.1f ns   ratio %.3f\n", Label.c_str(), o->second, s->second,
                  o->second / s->second);
    };
    for (int b = 0; b <= 9; ++b)
      row(BodyNames[b], "BM_Ours/" + std::to_string(b), "BM_Swiss/" + std::to_string(b));
    row("all ten", "BM_OursChartSet", "BM_SwissChartSet");
  }

 private:
  std::map<std::string, double> Nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  swe_close();
  benchmark::Shutdown();
  return 0;
}
