// The computation contexts of the service: one engine per calculation that may run at once,
// each served by a thread of its own. A calculation is a job on the queue; the next free
// engine's thread takes it, so a visitor waiting for an engine holds no thread of the server.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/engine.h"

namespace web {

class TEnginePool {
 public:
  using TJob = std::function<void(core::Engine&)>;

  explicit TEnginePool(int Count);
  // Lets the running jobs finish; the queued ones are dropped without running.
  ~TEnginePool();
  TEnginePool(const TEnginePool&) = delete;
  TEnginePool& operator=(const TEnginePool&) = delete;

  int Size() const { return static_cast<int>(Engines.size()); }
  // Queues Job; it runs on one of the pool's threads with that thread's engine.
  void Post(TJob Job);
  // Ends the threads (as the destructor does); later jobs are dropped.
  void Shutdown();

 private:
  void Serve(core::Engine& E);

  std::vector<std::unique_ptr<core::Engine>> Engines;
  std::mutex Mutex;
  std::condition_variable Queued;
  std::deque<TJob> Jobs;
  bool Stopping = false;
  std::vector<std::thread> Threads;
};

}  // namespace web
