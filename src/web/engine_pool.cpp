/*
 * Runs queued jobs on a fixed set of threads, each tied to its own engine, so an engine is used by
 * one job at a time. Mutex guards Jobs and Stopping.
 */
#include "web/engine_pool.h"

namespace web {

TEnginePool::TEnginePool(int Count) {
  if (Count < 1) Count = 1;
  // All engines are made before the first thread starts: the threads keep references into the
  // vector, which further growth would invalidate.
  for (int i = 0; i < Count; ++i) Engines.push_back(std::make_unique<core::Engine>());
  for (auto& e : Engines) Threads.emplace_back([this, &e] { Serve(*e); });
}

TEnginePool::~TEnginePool() { Shutdown(); }

void TEnginePool::Post(TJob Job) {
  {
    std::lock_guard lock(Mutex);
    if (Stopping) return;
    Jobs.push_back(std::move(Job));
  }
  Queued.notify_one();
}

void TEnginePool::Shutdown() {
  std::deque<TJob> dropped;
  {
    std::lock_guard lock(Mutex);
    Stopping = true;
    dropped.swap(Jobs);
  }
  Queued.notify_all();
  // Must not be called from a job, since a thread cannot join itself.
  for (auto& t : Threads)
    if (t.joinable()) t.join();
  // What the dropped jobs hold (connections, sessions) goes here, after the last job ran.
  dropped.clear();
}

void TEnginePool::Serve(core::Engine& E) {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(Mutex);
      Queued.wait(lock, [this] { return Stopping || !Jobs.empty(); });
      if (Stopping) return;
      job = std::move(Jobs.front());
      Jobs.pop_front();
    }
    // Runs without the lock, so other threads can queue and take jobs meanwhile.
    job(E);
  }
}

}  // namespace web
