// The atlas as a visitor's page uses it: opening it when the page is created, choosing a
// country (the largest one, whose town list is the longest to build), and choosing a town.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "atlas/towns.h"
#include "core/time_axis.h"

namespace {

const std::string DataFolder = std::string(FORECAST_SOURCE_DIR) + "/data/";

// Region and country index of the country with the most towns.
std::pair<int, int> LargestCountry() {
  atlas::T_Towns towns(DataFolder);
  std::pair<int, int> best{0, 0};
  std::size_t most = 0;
  for (int r = 0; r < static_cast<int>(towns.RegionNames().size()); ++r) {
    towns.SelectRegion(r);
    for (int c = 0; c < static_cast<int>(towns.Countries().size()); ++c) {
      towns.SelectCountry(c);
      if (towns.Towns().size() > most) {
        most = towns.Towns().size();
        best = {r, c};
      }
    }
  }
  return best;
}

void BM_OpenAtlas(benchmark::State& State) {
  for (auto _ : State) {
    atlas::T_Towns towns(DataFolder);
    benchmark::DoNotOptimize(towns.RegionNames().data());
  }
}
BENCHMARK(BM_OpenAtlas)->Unit(benchmark::kMillisecond);

void BM_SelectLargestCountry(benchmark::State& State) {
  const auto [region, country] = LargestCountry();
  atlas::T_Towns towns(DataFolder);
  towns.SelectRegion(region);
  for (auto _ : State) {
    towns.SelectCountry(country);
    benchmark::DoNotOptimize(towns.Towns().data());
  }
  State.SetLabel(towns.Countries()[static_cast<std::size_t>(country)].Name + ", " +
                 std::to_string(towns.Towns().size()) + " towns");
}
BENCHMARK(BM_SelectLargestCountry)->Unit(benchmark::kMillisecond);

// The town of the largest country with the longest zone rule, on a date.
void BM_GetTownData(benchmark::State& State) {
  const auto [region, country] = LargestCountry();
  atlas::T_Towns towns(DataFolder);
  towns.SelectRegion(region);
  towns.SelectCountry(country);
  std::string line;
  std::size_t longest = 0;
  for (const std::string& town : towns.Towns()) {
    const std::size_t at = town.find('@');
    const std::size_t rule =
        at == std::string::npos ? 0 : towns.ResolveRule(town.substr(at + 1)).size();
    if (rule > longest) {
      longest = rule;
      line = town;
    }
  }
  const double t = core::DateToCenturies(1967, 6, 15, 12.0);
  for (auto _ : State) {
    atlas::TTownData data;
    benchmark::DoNotOptimize(towns.GetTownData(line, t, data));
    benchmark::DoNotOptimize(data.Zone);
  }
  State.SetLabel(line.substr(0, line.find('@')) + ", rule of " + std::to_string(longest) +
                 " characters");
}
BENCHMARK(BM_GetTownData)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
