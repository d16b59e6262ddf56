// The session table without its pages: filling it, a request holding and letting go of a
// session, and a newcomer on a full table (the victim chosen and the place taken), alone and
// with a crowd of creators at once, for tables of 1000 and 100000 places spread over 1, 12
// or 1000 addresses. Items per second are sessions made (or requests served).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "web/session.h"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<web::TSessionList> NewList(std::size_t Places) {
  // No page: what is measured is the table's own work.
  return std::make_unique<web::TSessionList>(
      10min, [] { return std::unique_ptr<web::TformMain>(); }, nullptr, Places);
}

std::vector<std::string> Addresses(int N) {
  std::vector<std::string> r;
  for (int i = 0; i < N; ++i) r.push_back("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
  return r;
}

// Args: places, addresses.
void BM_FillTable(benchmark::State& State) {
  const auto places = static_cast<std::size_t>(State.range(0));
  const auto from = Addresses(static_cast<int>(State.range(1)));
  for (auto _ : State) {
    auto list = NewList(places);
    for (std::size_t i = 0; i < places; ++i) list->Create(from[i % from.size()]);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<long>(places));
}
BENCHMARK(BM_FillTable)->Args({1000, 12})->Args({100000, 1000})->Unit(benchmark::kMillisecond);

void BM_Request(benchmark::State& State) {
  const auto places = static_cast<std::size_t>(State.range(0));
  const auto from = Addresses(12);
  auto list = NewList(places);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < places; ++i) ids.push_back(list->Create(from[i % from.size()]));
  std::size_t next = 0;
  for (auto _ : State) {
    auto use = list->Begin(ids[next]);
    benchmark::DoNotOptimize(use.get());
    next = (next + 7919) % ids.size();
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Request)->Arg(1000)->Arg(100000);

// The table stays full; each newcomer replaces a session. Shared by the threads of a run.
std::unique_ptr<web::TSessionList> Full;

void BM_NewcomerOnAFullTable(benchmark::State& State) {
  const auto places = static_cast<std::size_t>(State.range(0));
  const auto from = Addresses(static_cast<int>(State.range(1)));
  if (State.thread_index() == 0) {
    Full = NewList(places);
    for (std::size_t i = 0; i < places; ++i) Full->Create(from[i % from.size()]);
  }
  std::size_t next = static_cast<std::size_t>(State.thread_index());
  for (auto _ : State) {
    Full->Create(from[next % from.size()]);
    next += 13;
  }
  State.SetItemsProcessed(State.iterations());
  if (State.thread_index() == 0) {
    if (Full->Count() != places) State.SkipWithError("the table is not full");
  }
}
BENCHMARK(BM_NewcomerOnAFullTable)
    ->Args({1000, 1})
    ->Args({1000, 12})
    ->Args({1000, 1000})
    ->Args({100000, 1000})
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
