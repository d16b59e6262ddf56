// The computation contexts of the service: one engine per calculation that may run at once,
// each belonging to a thread of the engines' pool. A calculation is a job on its queue, in the
// turn of the address it is done for; the next free engine's thread takes it, so a visitor
// waiting for an engine holds no thread of the server, and one address's calculations queued
// delay another's by about one calculation each, not by all of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "web/work_pool.h"

namespace web {

class TEnginePool {
 public:
  using TJob = std::function<void(core::Engine&)>;

  explicit TEnginePool(int Count);
  TEnginePool(const TEnginePool&) = delete;
  TEnginePool& operator=(const TEnginePool&) = delete;

  int Size() const { return Work.Size(); }
  // Queues Job in Turn's turn; it runs on one of the pool's threads with that thread's engine.
  void Post(const std::string& Turn, TJob Job);
  // Ends the threads (as the destructor does): the running jobs finish, the queued ones are
  // dropped without running; later jobs are dropped.
  void Shutdown() { Work.Shutdown(); }

 private:
  // Before Work: its threads use them until they are joined.
  std::vector<std::unique_ptr<core::Engine>> Engines;
  TWorkPool Work;
};

}  // namespace web
