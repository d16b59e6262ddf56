// Visitor sessions: each holds its session data and its main page, is found by a long random
// id carried in the page address, and ends (its page's destroy handler runs) once it has seen
// no request for the time-out. A session serving a request never ends under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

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

class TSessionList {
 public:
  using TClock = std::chrono::steady_clock;
  // Makes the page of a new session (may throw); then NewSession attaches the session data.
  using TPageMaker = std::function<std::unique_ptr<TformMain>()>;
  using TNewSession = std::function<void(TSession&)>;

  // MaxPerClient 0: no limit per client (behind a reverse proxy every visitor has one address).
  TSessionList(TClock::duration Timeout, TPageMaker MakePage, TNewSession NewSession,
               std::size_t MaxSessions = SIZE_MAX, std::size_t MaxPerClient = 0);
  ~TSessionList();  // ends every session
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // Holds a session for the length of one request.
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

  // A new session and its page for the peer address Client; the id of the new session. Throws
  // what the page throws, and TSessionLimit when MaxSessions sessions are live or MaxPerClient
  // of them belong to Client. The room is taken at once, so visitors arriving together cannot
  // pass either limit while their pages are made.
  std::string Create(std::string_view Client);
  // The session of Id for one request; empty when there is none (or it has ended).
  std::unique_ptr<TUse> Begin(const std::string& Id);
  // Ends the sessions idle for longer than the time-out; runs by itself every so often.
  void ExpireIdle();
  std::size_t Count();

  static constexpr std::size_t IdBytes = 32;

 private:
  struct TEntry {
    std::shared_ptr<TSession> Session;
    std::string Client;
    TClock::time_point LastRequest;
    int Requests = 0;
  };
  void EndRequest(TSession& S);
  std::string NewId();
  // Both called with Mutex held.
  bool HasRoom(std::string_view Client) const;
  void ReleaseClient(const std::string& Client);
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
  // Live and pending sessions of each client; kept only while the limit per client is on.
  std::map<std::string, std::size_t, std::less<>> ClientSessions;
  std::random_device IdSource;
  bool Stopping = false;
  std::condition_variable Wake;
  std::thread Reaper;
};

}  // namespace web
