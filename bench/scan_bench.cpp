// The scanner's costs: one CalcPositionsAt per Kind and per support-chart family, and the
// single-object value the report asks for the transiting Saturn. Each call is one sample of
// a report; the report makes 4005 of each for its longest interval.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "chart/chart_builder.h"
#include "core/time_axis.h"
#include "scan/scan_astronomy.h"
#include "scan/scan_definitions.h"

namespace {

constexpr double SampleStep = core::TropicalYearDays / 48.0 * core::DayInCenturies;

struct TFixture {
  core::Engine E;
  core::TChartRecord Natal;
  core::TBirthRecord Start;
  scan::TScanList List;

  TFixture() {
    Natal.Birth.Year = 1975;
    Natal.Birth.Month = 3;
    Natal.Birth.Day = 10;
    Natal.Birth.LocalTime = 8.45;
    Natal.Birth.Zone = 1.0;
    Natal.Birth.Latitude = 50.05;
    Natal.Birth.Longitude = 14.25;
    for (int i = 0; i <= 9; ++i) Natal.ObjectFlags[i] = 1;
    for (int i = 18; i <= 30; ++i) Natal.ObjectFlags[i] = 1;
    E.Setup.HouseSystem = 0;
    chart::CalcChart(E, Natal, chart::TimeFromBirth);
    Start = Natal.Birth;
    List.LoadFromFile(std::string(FORECAST_SOURCE_DIR) + "/data/Voskaret.scn");
  }
  scan::TScan& Section(const std::string& Name) {
    for (int i = 0; i < List.Count(); ++i)
      if (List.Items(i).SectionName == Name) return List.Items(i);
    throw std::runtime_error("no section " + Name);
  }
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// Samples from age 20 on, a quarter of a mean month apart, as the report takes them.
void Positions(benchmark::State& State, const std::string& SectionName) {
  TFixture& F = Fixture();
  scan::TScan& Scan = F.Section(SectionName);
  double T = F.Natal.T + 20 * core::TropicalYearDays * core::DayInCenturies;
  for (auto _ : State) {
    Scan.CalcPositionsAt(F.E, F.Natal, F.Start, T);
    benchmark::DoNotOptimize(Scan.Positions.Lon[0]);
    T += SampleStep;
  }
}

void BM_SaturnValue(benchmark::State& State) {
  TFixture& F = Fixture();
  double T = F.Natal.T;
  for (auto _ : State) {
    benchmark::DoNotOptimize(scan::PlanetValueAt(F.E, 6, core::cvLon, T, 0.0, 0.0));
    T += SampleStep;
  }
}
BENCHMARK(BM_SaturnValue);

// The report's whole grid for its longest interval: 4005 samples from half a year of age, each
// the shipped report definition's positions and the transiting Saturn.
void BM_ReportGrid(benchmark::State& State) {
  TFixture& F = Fixture();
  scan::TScan& Scan = F.List.Items(2);
  const double T0 = F.Natal.T + 0.5 * core::TropicalYearDays * core::DayInCenturies;
  for (auto _ : State) {
    for (int i = 0; i < 4005; ++i) {
      const double T = T0 + i * SampleStep;
      Scan.CalcPositionsAt(F.E, F.Natal, F.Start, T);
      benchmark::DoNotOptimize(Scan.Positions.Lon[0]);
      benchmark::DoNotOptimize(scan::PlanetValueAt(F.E, 6, core::cvLon, T, 0.0, 0.0));
    }
  }
}
BENCHMARK(BM_ReportGrid)->Unit(benchmark::kMillisecond);

// Kinds, without a support chart.
BENCHMARK_CAPTURE(Positions, Kind0_ReportProgression, "SecondaryProgression");
BENCHMARK_CAPTURE(Positions, Kind0_Transits, "Transits");
BENCHMARK_CAPTURE(Positions, Kind0_MCDegreePerYear, "SymbolicMC");
BENCHMARK_CAPTURE(Positions, Kind0_KeyMCArc, "PrimaryMC");
BENCHMARK_CAPTURE(Positions, Kind0_KeySiderealAngleRefined, "SiderealAngleDirection");
BENCHMARK_CAPTURE(Positions, Kind0_KeySunMundaneRefined, "SunMundaneDirection");
BENCHMARK_CAPTURE(Positions, Kind1_OneDegree, "OneDegree");
BENCHMARK_CAPTURE(Positions, Kind1_NaibodEquator, "Naibod");
BENCHMARK_CAPTURE(Positions, Kind2_SolarArc, "SolarArc");
BENCHMARK_CAPTURE(Positions, Kind3_ZodiacPoint, "ZodiacMovingPoint");
BENCHMARK_CAPTURE(Positions, Kind3_HousePoint, "HouseMovingPoint");

// Support-chart families: the yearly search, the short searches, the house positions and
// the whole days.
BENCHMARK_CAPTURE(Positions, Support1_SolarReturn_Yearly, "SolarReturn");
BENCHMARK_CAPTURE(Positions, Support2_SiderealReturn_Yearly, "SiderealSolarReturn");
BENCHMARK_CAPTURE(Positions, Support3_LunarReturn_Short, "LunarReturn");
BENCHMARK_CAPTURE(Positions, Support5_NewMoon_Short, "NewMoon");
BENCHMARK_CAPTURE(Positions, Support8_VenusReturn_Short, "VenusReturn");
BENCHMARK_CAPTURE(Positions, Support12_Sunrise_House, "Sunrise");
BENCHMARK_CAPTURE(Positions, Support14_Moonrise_House, "Moonrise");
BENCHMARK_CAPTURE(Positions, Support16_DailyChart, "DailyChart");
BENCHMARK_CAPTURE(Positions, Support1_ReturnProgression_Kind0, "SolarReturnProgression");

}  // namespace

BENCHMARK_MAIN();
