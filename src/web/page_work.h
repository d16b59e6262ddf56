// The page threads: a few threads beside the engines that make new pages, apply posted forms
// and render pages, so that the I/O threads only read, route and write. Work given a key (a
// session's id) runs one job at a time in the order it was posted, without holding a thread
// while it waits: the next job of a key is queued only when the last one has finished, so one
// busy session takes at most one page thread and every other key keeps its turn.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace web {

class TPageWork {
 public:
  using TJob = std::function<void()>;

  explicit TPageWork(int Threads);
  // Lets the running jobs finish; the queued ones are dropped without running.
  ~TPageWork();
  TPageWork(const TPageWork&) = delete;
  TPageWork& operator=(const TPageWork&) = delete;

  int Size() const { return static_cast<int>(Threads.size()); }
  // Runs Job on a page thread.
  void Post(TJob Job);
  // Runs Job on a page thread after every job posted with Key before it has finished.
  void Post(const std::string& Key, TJob Job);
  // Ends the threads (as the destructor does); later jobs are dropped.
  void Shutdown();

 private:
  void Serve();
  // Called with Mutex held.
  void Queue(const std::string* Key, TJob Job);
  void Finished(const std::string& Key);

  struct TQueued {
    TJob Job;
    std::string Key;  // empty: a job of no key
    bool Keyed = false;
  };

  std::mutex Mutex;
  std::condition_variable Wake;
  std::deque<TQueued> Jobs;
  // The jobs of each key that has one queued or running, waiting for it to finish.
  std::map<std::string, std::deque<TJob>, std::less<>> Waiting;
  bool Stopping = false;
  std::vector<std::thread> Threads;
};

// The number of page threads: page work is a few milliseconds at most, and the engines take
// the processors for the calculations.
int PageThreadCount();

}  // namespace web
