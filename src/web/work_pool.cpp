#include "web/work_pool.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace web {

namespace {

// A round whose keys come and go without end (every job from an address of its own) would
// remember them all: past this many it is closed, and the keys new to the queue join the next.
constexpr std::size_t MaxEmptied = 1024;

// A thread's name is at most 15 bytes: the pool's name is cut to leave room for the number.
std::string ThreadName(const std::string& Pool, int Thread) {
  const std::string number = " " + std::to_string(Thread + 1);
  return Pool.substr(0, 15 - std::min<std::size_t>(number.size(), 15)) + number;
}

}  // namespace

int HelperThreadCount() {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n / 4, 2, 4);
}

TWorkPool::TWorkPool(std::string Name, int Count) : PoolName(std::move(Name)) {
  try {
    for (int i = 0; i < std::max(Count, 1); ++i)
      Threads.emplace_back([this, i, name = ThreadName(PoolName, i)] {
        pthread_setname_np(pthread_self(), name.c_str());
        Serve(i);
      });
  } catch (...) {
    Shutdown();
    throw;
  }
}

TWorkPool::~TWorkPool() { Shutdown(); }

// A dropped job goes when its parameter does, after the lock is let go: what it holds may post
// again on its way out.
void TWorkPool::Post(const std::string& Turn, TJob Job) {
  std::lock_guard lock(Mutex);
  if (!Stopping) Queue(Turn, {std::move(Job), nullptr});
}

void TWorkPool::PostWithThread(const std::string& Turn, TThreadJob Job) {
  std::lock_guard lock(Mutex);
  if (!Stopping) Queue(Turn, {nullptr, std::move(Job)});
}

void TWorkPool::PostSerial(const std::string& Key, TJob Job) {
  std::lock_guard lock(Mutex);
  if (Stopping) return;
  const auto [waiting, first] = Waiting.try_emplace(Key);
  if (first) Queue(Key, {std::move(Job), nullptr, true});
  else waiting->second.push_back(std::move(Job));
}

void TWorkPool::Queue(const std::string& Turn, TQueued Job) {
  const auto turn = Turns.try_emplace(Turn).first;
  TTurn& t = turn->second;
  Job.Round = std::max(Round, t.NextRound);
  Job.Order = Posted++;
  t.NextRound = Job.Round + 1;
  if (t.Jobs.empty()) Heads.emplace(std::pair(Job.Round, Job.Order), turn);
  t.Jobs.push_back(std::move(Job));
  Wake.notify_one();
}

TWorkPool::TQueued TWorkPool::Take(std::string& Turn) {
  const auto head = Heads.begin();
  const auto turn = head->second;
  const std::uint64_t round = head->first.first;
  Heads.erase(head);
  if (round > Round || Emptied.size() >= MaxEmptied) {
    // A new round: the keys emptied in the last are now like keys never seen.
    Round = std::max(round, Round + (round > Round ? 0 : 1));
    for (const auto e : Emptied) {
      e->second.Emptied = false;
      if (e->second.Jobs.empty() && e->second.NextRound <= Round) Turns.erase(e);
    }
    Emptied.clear();
  }
  TTurn& t = turn->second;
  TQueued job = std::move(t.Jobs.front());
  t.Jobs.pop_front();
  if (job.Serial) Turn = turn->first;
  if (!t.Jobs.empty()) {
    Heads.emplace(std::pair(t.Jobs.front().Round, t.Jobs.front().Order), turn);
  } else if (!t.Emptied) {
    // Listed once: a round closed early may see a key run empty twice.
    t.Emptied = true;
    Emptied.push_back(turn);
  }
  return job;
}

void TWorkPool::Finished(const std::string& Key) {
  const auto it = Waiting.find(Key);
  if (it == Waiting.end()) return;
  if (it->second.empty()) {
    Waiting.erase(it);
    return;
  }
  TJob next = std::move(it->second.front());
  it->second.pop_front();
  Queue(Key, {std::move(next), nullptr, true});
}

void TWorkPool::Shutdown() {
  TTurns dropped;
  std::map<std::string, std::deque<TJob>, std::less<>> waiting;
  {
    std::lock_guard lock(Mutex);
    Stopping = true;
    Heads.clear();
    Emptied.clear();
    dropped.swap(Turns);
    waiting.swap(Waiting);
  }
  Wake.notify_all();
  for (auto& t : Threads)
    if (t.joinable()) t.join();
  // What the dropped jobs hold (connections, sessions) goes here, after the last job ran.
}

void TWorkPool::Serve(int Thread) {
  std::unique_lock lock(Mutex);
  for (;;) {
    Wake.wait(lock, [this] { return Stopping || !Heads.empty(); });
    if (Stopping) return;
    std::string key;
    TQueued job = Take(key);
    lock.unlock();
    // The jobs answer their own errors; whatever still escapes must not end the thread or
    // stall the jobs of its key behind it.
    try {
      if (job.ThreadJob) job.ThreadJob(Thread);
      else job.Job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "forecast-server: %s: a job failed: %s\n", PoolName.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "forecast-server: %s: a job failed\n", PoolName.c_str());
    }
    job.Job = nullptr;
    job.ThreadJob = nullptr;
    lock.lock();
    if (job.Serial && !Stopping) Finished(key);
  }
}

}  // namespace web
