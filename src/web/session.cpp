/*
 * Keeps the live sessions in one map under one mutex and ends them from a background thread.
 * Create reserves room, makes the page unlocked, then enters the session. Begin and EndRequest
 * bracket a request by raising and lowering its entry's count, and ExpireIdle passes over entries
 * whose count is not zero. Expiry and shutdown move sessions into a local container first, so
 * pages are destroyed without the lock.
 */
#include "web/session.h"

#include <malloc.h>

#include <vector>

namespace web {

TSessionList::TSessionList(TClock::duration T, TPageMaker M, TNewSession N, std::size_t Max,
                           std::size_t PerClient)
    : Timeout(T),
      MaxSessions(Max),
      MaxPerClient(PerClient),
      MakePage(std::move(M)),
      NewSession(std::move(N)) {
  // Started in the body, once every member is built, because Reap uses Mutex and Wake at once.
  Reaper = std::thread([this] { Reap(); });
}

TSessionList::~TSessionList() {
  {
    // Under Mutex the change cannot fall between Reap's test of Stopping and its wait, which would
    // miss the wake-up.
    std::lock_guard lock(Mutex);
    Stopping = true;
  }
  Wake.notify_all();
  Reaper.join();
  std::map<std::string, TEntry, std::less<>> ending;
  {
    std::lock_guard lock(Mutex);
    ending.swap(Sessions);
    ClientSessions.clear();
  }
}

std::string TSessionList::NewId() {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string id;
  id.reserve(2 * IdBytes);
  for (std::size_t i = 0; i < IdBytes; i += 4) {
    // Each draw gives four bytes, lowest first, and each byte two digits: 8 draws make 64
    // characters.
    const std::uint32_t v = IdSource();
    for (int b = 0; b < 4; ++b) {
      const unsigned byte = (v >> (8 * b)) & 0xFF;
      id += Hex[byte >> 4];
      id += Hex[byte & 15];
    }
  }
  return id;
}

bool TSessionList::HasRoom(std::string_view Client) const {
  if (Sessions.size() + Pending >= MaxSessions) return false;
  if (MaxPerClient == 0) return true;
  const auto it = ClientSessions.find(Client);
  return it == ClientSessions.end() || it->second < MaxPerClient;
}

void TSessionList::ReleaseClient(const std::string& Client) {
  if (MaxPerClient == 0) return;
  const auto it = ClientSessions.find(Client);
  // Dropping a count at zero keeps the map from growing with every address seen.
  if (it != ClientSessions.end() && --it->second == 0) ClientSessions.erase(it);
}

std::string TSessionList::Create(std::string_view Client) {
  const std::string client(Client);
  {
    std::unique_lock lock(Mutex);
    if (!HasRoom(Client)) {
      // ExpireIdle locks Mutex itself, so it must be free here; others may take the room
      // meanwhile, hence the second test.
      lock.unlock();
      ExpireIdle();
      lock.lock();
      if (!HasRoom(Client)) throw TSessionLimit();
    }
    ++Pending;
    if (MaxPerClient != 0) ++ClientSessions[client];
  }
  // The page is made outside the lock (it opens the atlas); its room is held meanwhile.
  auto session = std::make_shared<TSession>();
  try {
    session->Page = MakePage();
    if (NewSession) NewSession(*session);
  } catch (...) {
    std::lock_guard lock(Mutex);
    --Pending;
    ReleaseClient(client);
    throw;
  }
  std::lock_guard lock(Mutex);
  // Pending falls and the entry goes in under one lock, so HasRoom never finds the session missing
  // from both.
  --Pending;
  do session->Id = NewId();
  while (Sessions.contains(session->Id));
  Sessions[session->Id] = TEntry{session, client, TClock::now(), 0};
  return session->Id;
}

std::unique_ptr<TSessionList::TUse> TSessionList::Begin(const std::string& Id) {
  std::lock_guard lock(Mutex);
  const auto it = Sessions.find(Id);
  if (it == Sessions.end()) return nullptr;
  ++it->second.Requests;
  it->second.LastRequest = TClock::now();
  return std::make_unique<TUse>(*this, it->second.Session);
}

void TSessionList::EndRequest(TSession& S) {
  std::lock_guard lock(Mutex);
  const auto it = Sessions.find(S.Id);
  if (it == Sessions.end()) return;
  --it->second.Requests;
  it->second.LastRequest = TClock::now();
}

void TSessionList::ExpireIdle() {
  std::vector<std::shared_ptr<TSession>> ending;
  {
    std::lock_guard lock(Mutex);
    const auto now = TClock::now();
    for (auto it = Sessions.begin(); it != Sessions.end();) {
      if (it->second.Requests == 0 && now - it->second.LastRequest > Timeout) {
        ending.push_back(std::move(it->second.Session));
        // Reads the entry's Client, so it comes before the erase.
        ReleaseClient(it->second.Client);
        it = Sessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The destroy handlers run here, outside the list's lock; what the ended pages held goes
  // back to the system rather than staying with the allocator.
  if (ending.empty()) return;
  ending.clear();
  malloc_trim(0);
}

std::size_t TSessionList::Count() {
  std::lock_guard lock(Mutex);
  return Sessions.size();
}

void TSessionList::Reap() {
  // A time-out of 150 ms gives about 38 ms, one of 10 minutes the full second. The added
  // millisecond keeps a tiny time-out from making the loop spin.
  const auto interval = std::min<TClock::duration>(std::chrono::seconds(1), Timeout / 4 + std::chrono::milliseconds(1));
  std::unique_lock lock(Mutex);
  while (!Stopping) {
    Wake.wait_for(lock, interval, [this] { return Stopping; });
    if (Stopping) break;
    lock.unlock();
    ExpireIdle();
    lock.lock();
  }
}

}  // namespace web
