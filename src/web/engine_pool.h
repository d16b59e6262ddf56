// The computation contexts of the service: one engine per calculation that may run at once.
// A calculation leases an engine for its whole run and waits while every engine is leased.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/engine.h"

namespace web {

class TEnginePool {
 public:
  class TLease {
   public:
    TLease(TLease&& Other) noexcept : Pool(Other.Pool), E(Other.E) { Other.Pool = nullptr; }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;
    TLease& operator=(TLease&&) = delete;
    ~TLease() {
      if (Pool != nullptr) Pool->Release(E);
    }
    core::Engine& operator*() const { return *E; }
    core::Engine* operator->() const { return E; }

   private:
    friend class TEnginePool;
    TLease(TEnginePool* P, core::Engine* En) : Pool(P), E(En) {}
    TEnginePool* Pool;
    core::Engine* E;
  };

  explicit TEnginePool(int Count);
  int Size() const { return static_cast<int>(Engines.size()); }
  TLease Acquire();

 private:
  void Release(core::Engine* E);

  std::vector<std::unique_ptr<core::Engine>> Engines;
  std::mutex Mutex;
  std::condition_variable Freed;
  std::vector<core::Engine*> Idle;
};

}  // namespace web
