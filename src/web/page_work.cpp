#include "web/page_work.h"

#include <algorithm>

namespace web {

int PageThreadCount() {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n / 4, 2, 4);
}

TPageWork::TPageWork(int Count) {
  for (int i = 0; i < std::max(Count, 1); ++i) Threads.emplace_back([this] { Serve(); });
}

TPageWork::~TPageWork() { Shutdown(); }

void TPageWork::Queue(const std::string* Key, TJob Job) {
  Jobs.push_back({std::move(Job), Key ? *Key : std::string(), Key != nullptr});
  Wake.notify_one();
}

void TPageWork::Post(TJob Job) {
  std::lock_guard lock(Mutex);
  if (!Stopping) Queue(nullptr, std::move(Job));
}

void TPageWork::Post(const std::string& Key, TJob Job) {
  std::lock_guard lock(Mutex);
  if (Stopping) return;
  const auto [waiting, first] = Waiting.try_emplace(Key);
  if (first) Queue(&Key, std::move(Job));
  else waiting->second.push_back(std::move(Job));
}

void TPageWork::Finished(const std::string& Key) {
  const auto it = Waiting.find(Key);
  if (it == Waiting.end()) return;
  if (it->second.empty()) {
    Waiting.erase(it);
    return;
  }
  TJob next = std::move(it->second.front());
  it->second.pop_front();
  Queue(&Key, std::move(next));
}

void TPageWork::Shutdown() {
  std::deque<TQueued> dropped;
  std::map<std::string, std::deque<TJob>, std::less<>> waiting;
  {
    std::lock_guard lock(Mutex);
    Stopping = true;
    dropped.swap(Jobs);
    waiting.swap(Waiting);
  }
  Wake.notify_all();
  for (auto& t : Threads)
    if (t.joinable()) t.join();
  // What the dropped jobs hold (connections, sessions) goes here, after the last job ran.
}

void TPageWork::Serve() {
  std::unique_lock lock(Mutex);
  for (;;) {
    Wake.wait(lock, [this] { return Stopping || !Jobs.empty(); });
    if (Stopping) return;
    TQueued job = std::move(Jobs.front());
    Jobs.pop_front();
    lock.unlock();
    // The jobs answer their own errors; whatever still escapes must not end the thread or
    // stall the jobs of its key behind it.
    try {
      job.Job();
    } catch (...) {
    }
    job.Job = nullptr;
    lock.lock();
    if (job.Keyed && !Stopping) Finished(job.Key);
  }
}

}  // namespace web
