// Cost of the chart builder on the request's natal chart and on the scanner's single-object
// builds, and of the parts that weigh most in a build: the eclipse search, the prenatal new
// moon, the topocentric house positions and the cusps.
#include <benchmark/benchmark.h>

#include "chart/chart_builder.h"
#include "chart/eclipses.h"
#include "chart/house_positions.h"
#include "chart/house_systems.h"
#include "core/engine.h"
#include "core/time_axis.h"

namespace {

core::TChartRecord NatalRecord() {
  core::TChartRecord c;
  c.Birth.Year = 1975;
  c.Birth.Month = 11;
  c.Birth.Day = 3;
  c.Birth.LocalTime = 7.45;
  c.Birth.Zone = -5.0;
  c.Birth.Latitude = 40.43;
  c.Birth.Longitude = -73.59;
  c.ObjectFlags.fill(0);
  return c;
}

// The marks of the forecast request: Sun to Pluto, the twelve cusps and the North Node.
void BM_CalcChartNatal(benchmark::State& state) {
  core::Engine E;
  E.Setup.HouseSystem = 0;
  core::TChartRecord c = NatalRecord();
  for (int i = 0; i <= 9; ++i) c.ObjectFlags[i] = 1;
  for (int i = 18; i <= 30; ++i) c.ObjectFlags[i] = 1;
  for (auto _ : state) {
    chart::CalcChart(E, c, chart::TimeFromBirth);
    benchmark::DoNotOptimize(c.Values.data());
  }
}
BENCHMARK(BM_CalcChartNatal);

// One marked object per build, as the scanner's single-object values ask; the moment moves
// by a quarter of a mean month per call as the forecast search samples.
void BM_CalcChartAtSingleObject(benchmark::State& state) {
  core::Engine E;
  E.Setup.HouseSystem = 0;  // as the request sets it
  core::TChartRecord c = NatalRecord();
  c.ObjectFlags[state.range(0)] = 1;
  const double start = core::BirthRecToCenturies(c.Birth);
  const double step = core::TropicalYearDays / 48.0 * core::DayInCenturies;
  int n = 0;
  for (auto _ : state) {
    c.T = start + step * (n++ % 4000);
    chart::CalcChartAt(E, c, chart::BirthFromTime);
    benchmark::DoNotOptimize(c.Values.data());
  }
}
BENCHMARK(BM_CalcChartAtSingleObject)->Arg(0)->Arg(1)->Arg(6)->Arg(18)->ArgName("object");

// The eclipse objects marked: the natal chart plus both eclipse searches.
void BM_CalcChartAtWithEclipses(benchmark::State& state) {
  core::Engine E;
  core::TChartRecord c = NatalRecord();
  c.ObjectFlags[15] = c.ObjectFlags[16] = 1;
  for (auto _ : state) {
    chart::CalcChartAt(E, c, chart::TimeFromBirth);
    benchmark::DoNotOptimize(c.Values.data());
  }
}
BENCHMARK(BM_CalcChartAtWithEclipses);

void BM_FindSolarEclipses(benchmark::State& state) {
  core::Engine E;
  E.Setup.EclipseVisibilityMode = static_cast<std::uint8_t>(state.range(0));
  const double T = core::BirthRecToCenturies(NatalRecord().Birth);
  for (auto _ : state) benchmark::DoNotOptimize(chart::FindSolarEclipses(E, T, 40.72, -73.98));
}
BENCHMARK(BM_FindSolarEclipses)->Arg(1)->Arg(0)->ArgName("mode")->Unit(benchmark::kMillisecond);

void BM_CalcPrenatalNewMoon(benchmark::State& state) {
  core::Engine E;
  const double T = core::BirthRecToCenturies(NatalRecord().Birth);
  double t = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(chart::CalcPrenatalNewMoon(E, T, t));
}
BENCHMARK(BM_CalcPrenatalNewMoon);

// Ten defined bodies as in the natal chart; three (Sun, Moon, one planet) as in a
// single-object build.
void BM_CalcTopoHousePositions(benchmark::State& state) {
  core::Engine E;
  core::TChartRecord c = NatalRecord();
  for (int i = 0; i <= 9; ++i) c.ObjectFlags[i] = 1;
  chart::CalcChartAt(E, c, chart::TimeFromBirth);
  for (int i = static_cast<int>(state.range(0)); i <= 9; ++i)
    c.Values[core::RA + i] = core::UndefinedValue;
  double pos[10];
  for (auto _ : state) {
    chart::CalcTopoHousePositions(c.Birth, c.Values.data() + core::RA, c.Values.data() + core::Decl,
                                  pos);
    benchmark::DoNotOptimize(pos);
  }
}
BENCHMARK(BM_CalcTopoHousePositions)->Arg(10)->Arg(3)->ArgName("bodies");

void BM_CalcHouses(benchmark::State& state) {
  core::Engine E;
  E.Setup.HouseSystem = static_cast<core::THouseSystem>(state.range(0));
  core::TChartRecord c = NatalRecord();
  c.T = core::BirthRecToCenturies(c.Birth);
  chart::TCusps cusps{};
  for (auto _ : state) {
    chart::CalcHouses(E, c, cusps, c.T, core::BirthRecLongitudeDeg(c.Birth),
                      core::BirthRecLatitudeDeg(c.Birth));
    benchmark::DoNotOptimize(cusps.data());
  }
}
BENCHMARK(BM_CalcHouses)->Arg(0)->Arg(1)->ArgName("system");

}  // namespace

BENCHMARK_MAIN();
