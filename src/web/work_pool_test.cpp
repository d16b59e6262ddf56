#include "web/work_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace web {
namespace {

using namespace std::chrono_literals;

// Far beyond what a busy machine needs for a job to be taken.
constexpr auto Patience = 60s;

// A count that jobs raise and the test waits for, and a gate that holds jobs until opened.
class TSignal {
 public:
  void Raise() {
    std::lock_guard lock(Mutex);
    ++Count;
    Changed.notify_all();
  }
  bool WaitFor(int N) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, Patience, [&] { return Count >= N; });
  }
  void Open() {
    std::lock_guard lock(Mutex);
    Opened = true;
    Changed.notify_all();
  }
  bool WaitOpen() {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, Patience, [&] { return Opened; });
  }

 private:
  std::mutex Mutex;
  std::condition_variable Changed;
  int Count = 0;
  bool Opened = false;
};

// The jobs' names in the order they ran.
class TLog {
 public:
  void Add(const std::string& S) {
    std::lock_guard lock(Mutex);
    Text += S;
  }
  std::string Get() {
    std::lock_guard lock(Mutex);
    return Text;
  }

 private:
  std::mutex Mutex;
  std::string Text;
};

enum class TMode { Post, Serial };

void PostIn(TWorkPool& Pool, TMode Mode, const std::string& Key, TWorkPool::TJob Job) {
  if (Mode == TMode::Serial) Pool.PostSerial(Key, std::move(Job));
  else Pool.Post(Key, std::move(Job));
}

// With the one thread held by a job of A, three more of A, three of B and one of C are queued:
// the keys take turns, B and C (which had no turn yet) before A's second, and each key's jobs
// in their order.
TEST(WorkPool, QueuedJobsAreTakenByKeyInTurnAndEachKeyInItsOrder) {
  for (const TMode mode : {TMode::Post, TMode::Serial}) {
    TWorkPool pool("test", 1);
    TSignal started, gate, done;
    TLog log;
    PostIn(pool, mode, "A", [&] {
      started.Raise();
      gate.WaitOpen();
    });
    ASSERT_TRUE(started.WaitFor(1));
    const auto job = [&](std::string Name) {
      return [&, Name] {
        log.Add(Name);
        done.Raise();
      };
    };
    for (const char* name : {"a1", "a2", "a3"}) PostIn(pool, mode, "A", job(name));
    for (const char* name : {"b1", "b2", "b3"}) PostIn(pool, mode, "B", job(name));
    PostIn(pool, mode, "C", job("c1"));
    gate.Open();
    ASSERT_TRUE(done.WaitFor(7));
    EXPECT_EQ(log.Get(), "b1c1a1b2a2b3a3") << (mode == TMode::Serial ? "serial" : "post");
  }
}

// Jobs of one key run on every thread at once, each on a thread of its own number and name.
TEST(WorkPool, OneKeyAloneGetsEveryThread) {
  constexpr int Threads = 4;
  for (const bool withThread : {false, true}) {
    TWorkPool pool("every", Threads);
    TSignal running, gate, done;
    std::mutex mutex;
    std::vector<int> numbers;
    std::vector<std::string> names;
    for (int i = 0; i < Threads; ++i) {
      const auto body = [&](int Thread) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
          std::lock_guard lock(mutex);
          numbers.push_back(Thread);
          names.emplace_back(name);
        }
        running.Raise();
        gate.WaitOpen();
        done.Raise();
      };
      if (withThread) pool.PostWithThread("one", body);
      else pool.Post("one", [body] { body(-1); });
    }
    EXPECT_TRUE(running.WaitFor(Threads)) << withThread;
    gate.Open();
    ASSERT_TRUE(done.WaitFor(Threads));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"every 1", "every 2", "every 3", "every 4"}));
    if (withThread) {
      std::sort(numbers.begin(), numbers.end());
      EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3}));
    }
  }
}

// A serial key's jobs run one at a time in their order, and those waiting for their turn hold
// no thread: another key's job runs meanwhile.
TEST(WorkPool, ASerialKeysJobsRunOneAtATimeInOrderHoldingNoThreadWhileTheyWait) {
  TWorkPool pool("serial", 2);
  TSignal started, gate, done, other;
  TLog log;
  std::atomic<int> running{0}, most{0};
  pool.PostSerial("S", [&] {
    started.Raise();
    gate.WaitOpen();
    log.Add("0");
  });
  ASSERT_TRUE(started.WaitFor(1));
  for (int i = 1; i <= 20; ++i)
    pool.PostSerial("S", [&, i] {
      const int now = ++running;
      most = std::max(most.load(), now);
      log.Add(std::to_string(i % 10));
      --running;
      done.Raise();
    });
  pool.Post("X", [&] { other.Raise(); });
  EXPECT_TRUE(other.WaitFor(1));
  EXPECT_EQ(log.Get(), "");
  gate.Open();
  ASSERT_TRUE(done.WaitFor(20));
  EXPECT_EQ(log.Get(), "012345678901234567890");
  EXPECT_EQ(most, 1);
}

// Whatever a job throws ends neither its thread nor the turn of its key.
TEST(WorkPool, AJobThatThrowsHarmsNoneOfTheJobsAfterIt) {
  for (const TMode mode : {TMode::Post, TMode::Serial}) {
    TWorkPool pool("throwing", 1);
    TSignal done;
    TLog log;
    PostIn(pool, mode, "K", [] { throw std::runtime_error("job failed on purpose"); });
    PostIn(pool, mode, "K", [] { throw 1; });
    PostIn(pool, mode, "K", [&] {
      log.Add("after");
      done.Raise();
    });
    ASSERT_TRUE(done.WaitFor(1)) << (mode == TMode::Serial ? "serial" : "post");
    EXPECT_EQ(log.Get(), "after");
  }
  TWorkPool pool("throwing", 1);
  TSignal done;
  pool.PostWithThread("K", [](int) { throw std::runtime_error("job failed on purpose"); });
  pool.PostWithThread("K", [&](int) { done.Raise(); });
  EXPECT_TRUE(done.WaitFor(1));
}

// Many more keys than a round remembers, posted from two threads while the pool's threads are
// held, then taken by all of them: every job runs once, and every serial key's in its order.
TEST(WorkPool, ManyKeysComingAndGoingEachRunOnceAndSerialKeysInOrder) {
  constexpr int Threads = 4, Keys = 3000, SerialJobs = 3;
  TWorkPool pool("many", Threads);
  TSignal held, gate, done;
  for (int i = 0; i < Threads; ++i)
    pool.Post("held", [&] {
      held.Raise();
      gate.WaitOpen();
    });
  ASSERT_TRUE(held.WaitFor(Threads));
  std::vector<std::atomic<int>> plain(Keys), serial(Keys);
  std::atomic<int> outOfOrder{0};
  const auto post = [&](int From) {
    for (int k = From; k < Keys; k += 2) {
      pool.Post("key " + std::to_string(k), [&, k] {
        ++plain[k];
        done.Raise();
      });
      if (k % 3 != 0) continue;
      for (int j = 0; j < SerialJobs; ++j)
        pool.PostSerial("serial " + std::to_string(k), [&, k, j] {
          if (serial[k]++ != j) ++outOfOrder;
          done.Raise();
        });
    }
  };
  std::thread other(post, 1);
  post(0);
  other.join();
  gate.Open();
  ASSERT_TRUE(done.WaitFor(Keys + Keys / 3 * SerialJobs));
  EXPECT_EQ(outOfOrder, 0);
  for (int k = 0; k < Keys; ++k) {
    EXPECT_EQ(plain[k], 1) << k;
    EXPECT_EQ(serial[k], k % 3 == 0 ? SerialJobs : 0) << k;
  }
}

// Shutdown lets the running job finish and drops the queued ones without running them; what
// they hold is let go only after the threads are joined.
TEST(WorkPool, ShutdownFinishesTheRunningJobAndDropsTheQueuedOnes) {
  TWorkPool pool("stopping", 1);
  TSignal started, gate;
  std::atomic<bool> finished{false};
  std::atomic<int> ran{0}, released{0}, releasedEarly{0};
  pool.Post("A", [&] {
    started.Raise();
    gate.WaitOpen();
    finished = true;
  });
  ASSERT_TRUE(started.WaitFor(1));
  // Lets go of its job's holdings, noting whether the running job had finished by then.
  struct THolding {
    std::atomic<bool>& Finished;
    std::atomic<int>& Released;
    std::atomic<int>& Early;
    ~THolding() {
      ++Released;
      if (!Finished) ++Early;
    }
  };
  const auto holding = [&] {
    return std::shared_ptr<THolding>(new THolding{finished, released, releasedEarly});
  };
  int queued = 0;
  for (const char* key : {"A", "B"}) {
    pool.Post(key, [&, h = holding()] { ++ran; });
    pool.PostSerial(key, [&, h = holding()] { ++ran; });
    pool.PostSerial(key, [&, h = holding()] { ++ran; });
    pool.PostWithThread(key, [&, h = holding()](int) { ++ran; });
    queued += 4;
  }
  std::thread stopping([&] { pool.Shutdown(); });
  // Once the pool is stopping, a job posted is dropped at once; those posted before that are
  // queued behind the running job like the others.
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  for (bool dropped = false; !dropped;) {
    auto probe = std::make_shared<int>();
    const std::weak_ptr<int> seen = probe;
    pool.Post("C", [&ran, probe = std::move(probe)] { ++ran; });
    dropped = seen.expired();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
  gate.Open();
  stopping.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(released, queued);
  EXPECT_EQ(releasedEarly, 0);
}

}  // namespace
}  // namespace web
