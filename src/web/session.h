// Visitor sessions: each holds its session data and its main page, is found by a long random
// id carried in the page address, and ends (its page's destroy handler runs) once it has seen
// no request for the time-out, or earlier when a full table gives its place to a newcomer. A
// session serving a request never ends under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "web/main_page.h"

namespace web {

// No room for another session.
class TSessionLimit : public std::runtime_error {
 public:
  TSessionLimit()
      : std::runtime_error(
            "Too many visitors at the moment. Please try again in a few minutes.") {}
};

// The per-session data object of the framework; the service keeps nothing in it.
struct TUserSession {};

struct TSession {
  std::string Id;
  std::unique_ptr<TUserSession> Data;
  std::unique_ptr<TformMain> Page;
};

// The table of live sessions. While it has room any address may open any number of them; once
// it is full a new visitor takes the place of the least recently used idle session of the
// address that holds the most (the newcomer's own counted), so that an office behind one
// address shares the table with everyone else instead of being locked out, and a crowd behind
// one address gives up its own oldest sessions before anyone else's. A session serving a
// request (a calculation holds one until its page is sent) is never taken; only when every
// session is busy is the newcomer refused.
class TSessionList {
 public:
  using TClock = std::chrono::steady_clock;
  // Makes the page of a new session (may throw); then NewSession attaches the session data.
  using TPageMaker = std::function<std::unique_ptr<TformMain>()>;
  using TNewSession = std::function<void(TSession&)>;

  // MaxPerClient: an optional hard cap on the sessions of one peer address, 0 for none.
  TSessionList(TClock::duration Timeout, TPageMaker MakePage, TNewSession NewSession,
               std::size_t MaxSessions = SIZE_MAX, std::size_t MaxPerClient = 0);
  ~TSessionList();  // ends every session
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // Holds a session for the length of one request: while any is held the session neither
  // expires nor gives its place to a newcomer.
  class TUse {
   public:
    TUse(TSessionList& L, std::shared_ptr<TSession> S) : List(&L), Held(std::move(S)) {}
    TUse(TUse&& O) noexcept : List(O.List), Held(std::move(O.Held)) {}
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;
    TUse& operator=(TUse&&) = delete;
    ~TUse() {
      if (Held) List->EndRequest(*Held);
    }
    TSession& operator*() const { return *Held; }
    TSession* operator->() const { return Held.get(); }

   private:
    TSessionList* List;
    std::shared_ptr<TSession> Held;
  };

  // A new session and its page for the peer address Client; the id of the new session. On a
  // full table an idle session gives up its place (and its page is destroyed) first. Throws
  // what the page throws, and TSessionLimit when every session is held or Client has its
  // MaxPerClient. The place is taken at once, so visitors arriving together cannot pass
  // either limit while their pages are made.
  std::string Create(std::string_view Client);
  // The session of Id for one request; empty when there is none (it has ended or given its
  // place to another).
  std::unique_ptr<TUse> Begin(const std::string& Id);
  // Ends the sessions idle for longer than the time-out; runs by itself every so often.
  void ExpireIdle();
  std::size_t Count();

  static constexpr std::size_t IdBytes = 32;

 private:
  struct TClient;
  struct TEntry;
  using TIdleList = std::list<TEntry*>;
  struct TEntry {
    std::shared_ptr<TSession> Session;
    TClient* Owner = nullptr;
    TClock::time_point LastRequest;
    int Requests = 0;
    // While Requests is 0: the entry's place in the idle order of the whole table and of its
    // client, and its rank in both (a counter, so that equal clock readings still order).
    TIdleList::iterator Idle, ClientIdle;
    std::uint64_t IdleSince = 0;
  };
  // A client that can give up a session, as the newcomer's victim is looked for: the most
  // sessions first, of equals the one whose oldest idle session is the oldest.
  struct TDonor {
    std::size_t Sessions;
    std::uint64_t OldestIdle;
    TClient* Client;
    bool operator<(const TDonor& O) const {
      if (Sessions != O.Sessions) return Sessions > O.Sessions;
      return OldestIdle < O.OldestIdle;
    }
  };
  struct TClient {
    std::string Address;
    std::size_t Sessions = 0;  // live and pending
    TIdleList Idle;            // least recently used first
    std::set<TDonor>::iterator Donor;  // or Donors.end(): none idle
  };

  void EndRequest(TSession& S);
  std::string NewId();
  // All called with Mutex held. Ending sessions are moved to Ending, to be destroyed after
  // the lock is let go.
  void MarkIdle(TEntry& E);
  void MarkBusy(TEntry& E);
  void LeaveIdle(TEntry& E);  // out of both idle orders
  void Reindex(TClient& C);
  void ReleaseClient(TClient& C);
  void Remove(TEntry& E, std::vector<std::shared_ptr<TSession>>& Ending);
  void ExpireLocked(std::vector<std::shared_ptr<TSession>>& Ending);
  void Reap();

  const TClock::duration Timeout;
  const std::size_t MaxSessions;
  const std::size_t MaxPerClient;
  TPageMaker MakePage;
  TNewSession NewSession;
  std::mutex Mutex;
  std::map<std::string, TEntry, std::less<>> Sessions;
  // Sessions whose pages are being made: they count against the limits already.
  std::size_t Pending = 0;
  std::map<std::string, TClient, std::less<>> Clients;  // those with live or pending sessions
  TIdleList Idle;                                        // least recently used first
  std::set<TDonor> Donors;                               // clients with an idle session
  std::uint64_t IdleCounter = 0;
  std::random_device IdSource;
  bool Stopping = false;
  std::condition_variable Wake;
  std::thread Reaper;
};

}  // namespace web
