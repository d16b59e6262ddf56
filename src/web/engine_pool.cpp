#include "web/engine_pool.h"

namespace web {

TEnginePool::TEnginePool(int Count) {
  if (Count < 1) Count = 1;
  for (int i = 0; i < Count; ++i) {
    Engines.push_back(std::make_unique<core::Engine>());
    Idle.push_back(Engines.back().get());
  }
}

TEnginePool::TLease TEnginePool::Acquire() {
  std::unique_lock lock(Mutex);
  Freed.wait(lock, [this] { return !Idle.empty(); });
  core::Engine* e = Idle.back();
  Idle.pop_back();
  return TLease(this, e);
}

void TEnginePool::Release(core::Engine* E) {
  {
    std::lock_guard lock(Mutex);
    Idle.push_back(E);
  }
  Freed.notify_one();
}

}  // namespace web
