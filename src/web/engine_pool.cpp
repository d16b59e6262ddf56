/*
 * Pairs each pool thread with the engine at its own index, so a job uses its engine without a
 * lock.
 */
#include "web/engine_pool.h"

#include <algorithm>

namespace web {

namespace {

std::vector<std::unique_ptr<core::Engine>> MakeEngines(int Count) {
  std::vector<std::unique_ptr<core::Engine>> engines;
  // A Count of zero or below still gives one engine, and with it one thread.
  for (int i = 0; i < std::max(Count, 1); ++i) engines.push_back(std::make_unique<core::Engine>());
  return engines;
}

}  // namespace

TEnginePool::TEnginePool(int Count)
    : Engines(MakeEngines(Count)), Work("engines", static_cast<int>(Engines.size())) {}

void TEnginePool::Post(const std::string& Turn, TJob Job) {
  Work.PostWithThread(Turn, [this, Job = std::move(Job)](int Thread) {
    Job(*Engines[static_cast<std::size_t>(Thread)]);
  });
}

}  // namespace web
