// The service's threads beside the I/O threads: the engines, the page threads and the
// deflating threads are each a pool of threads named for their work, taking jobs from one
// queue. A job is posted with a turn key (the peer address it is done for, or a session), and
// the queue takes the keys in turn: one address with a pile of work queued delays another's
// job by about one job, not by the whole pile, and an address alone still gets every thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace web {

class TWorkPool {
 public:
  using TJob = std::function<void()>;
  // A job that uses what belongs to its thread (an engine): Thread is 0 to Size() - 1, and a
  // thread runs one job at a time.
  using TThreadJob = std::function<void(int Thread)>;

  // Name says what the threads do; they carry it (and their number) as their name.
  TWorkPool(std::string Name, int Threads);
  // Lets the running jobs finish; the queued ones are dropped without running.
  ~TWorkPool();
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  int Size() const { return static_cast<int>(Threads.size()); }

  // Runs Job on a thread of the pool in Turn's turn. The jobs of one turn start in the order
  // they were posted, and as many of them run at once as there are threads free.
  void Post(const std::string& Turn, TJob Job);
  void PostWithThread(const std::string& Turn, TThreadJob Job);
  // As Post, and the jobs of Key run one at a time: the next is queued only when the last has
  // finished, so a key whose job runs waits for its turn without holding a thread.
  void PostSerial(const std::string& Key, TJob Job);

  // Ends the threads (as the destructor does); later jobs are dropped. What the dropped jobs
  // hold is let go after the threads are joined, when no job runs any more.
  void Shutdown();

 private:
  struct TQueued {
    TJob Job;
    TThreadJob ThreadJob;
    bool Serial = false;
    std::uint64_t Round = 0;
    std::uint64_t Order = 0;
  };
  struct TTurn {
    std::deque<TQueued> Jobs;
    // The round of the key's next job: one past that of its last one.
    std::uint64_t NextRound = 0;
    bool Emptied = false;  // listed in Emptied
  };
  using TTurns = std::map<std::string, TTurn, std::less<>>;

  void Serve(int Thread);
  // Called with Mutex held.
  void Queue(const std::string& Turn, TQueued Job);
  TQueued Take(std::string& Turn);
  void Finished(const std::string& Key);

  const std::string PoolName;
  std::mutex Mutex;
  std::condition_variable Wake;
  // Every queued job has a round: a key's jobs take one round each, and a key new to the
  // queue joins the round being taken, so the jobs are taken a round at a time, one of each
  // key, and in a round in the order they were posted.
  TTurns Turns;
  // The key of the first queued job of each key, by its round and order.
  std::map<std::pair<std::uint64_t, std::uint64_t>, TTurns::iterator> Heads;
  // The keys whose queue ran empty in the round being taken: kept until it ends, so that a
  // key posting again at once waits for the next round like any other.
  std::vector<TTurns::iterator> Emptied;
  std::uint64_t Round = 0;  // the round of the last job taken
  std::uint64_t Posted = 0;
  // The serial jobs of each key that has one queued or running, waiting for it to finish.
  std::map<std::string, std::deque<TJob>, std::less<>> Waiting;
  bool Stopping = false;
  std::vector<std::thread> Threads;
};

// The threads of the I/O, of the page work and of the deflating, each: a quarter of the
// processors, 2 to 4. Their work is short, and the engines take the processors.
int HelperThreadCount();

}  // namespace web
