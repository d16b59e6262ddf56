#include "web/session.h"

#include <malloc.h>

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
    std::lock_guard lock(Mutex);
    Stopping = true;
  }
  Wake.notify_all();
  Reaper.join();
  std::map<std::string, TEntry, std::less<>> ending;
  {
    std::lock_guard lock(Mutex);
    Idle.clear();
    Donors.clear();
    Clients.clear();
    ending.swap(Sessions);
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

void TSessionList::Reindex(TClient& C) {
  if (C.Donor != Donors.end()) Donors.erase(C.Donor);
  C.Donor = C.Idle.empty() ? Donors.end()
                           : Donors.insert({C.Sessions, C.Idle.front()->IdleSince, &C}).first;
}

void TSessionList::MarkIdle(TEntry& E) {
  E.IdleSince = ++IdleCounter;
  E.Idle = Idle.insert(Idle.end(), &E);
  E.ClientIdle = E.Owner->Idle.insert(E.Owner->Idle.end(), &E);
  Reindex(*E.Owner);
}

void TSessionList::LeaveIdle(TEntry& E) {
  Idle.erase(E.Idle);
  E.Owner->Idle.erase(E.ClientIdle);
}

void TSessionList::MarkBusy(TEntry& E) {
  LeaveIdle(E);
  Reindex(*E.Owner);
}

void TSessionList::ReleaseClient(TClient& C) {
  if (--C.Sessions != 0) return Reindex(C);
  if (C.Donor != Donors.end()) Donors.erase(C.Donor);
  Clients.erase(Clients.find(C.Address));
}

void TSessionList::Remove(TEntry& E, std::vector<std::shared_ptr<TSession>>& Ending) {
  LeaveIdle(E);
  TClient& owner = *E.Owner;
  const std::string id = E.Session->Id;
  Ending.push_back(std::move(E.Session));
  Sessions.erase(id);
  ReleaseClient(owner);
}

void TSessionList::ExpireLocked(std::vector<std::shared_ptr<TSession>>& Ending) {
  // The idle order is also the order of the last requests, so the expired ones lead it.
  const auto now = TClock::now();
  while (!Idle.empty() && now - Idle.front()->LastRequest > Timeout) Remove(*Idle.front(), Ending);
}

std::string TSessionList::Create(std::string_view Client) {
  // Declared first, so that the pages of the sessions ending here are destroyed after the
  // lock is let go, also when the newcomer is refused.
  std::vector<std::shared_ptr<TSession>> ending;
  TClient* client = nullptr;
  {
    std::lock_guard lock(Mutex);
    ExpireLocked(ending);
    auto it = Clients.find(Client);
    if (it != Clients.end() && MaxPerClient != 0 && it->second.Sessions >= MaxPerClient)
      throw TSessionLimit();
    if (it == Clients.end()) {
      it = Clients.emplace(std::string(Client), TClient{}).first;
      it->second.Address = it->first;
      it->second.Donor = Donors.end();
    }
    client = &it->second;
    // The newcomer counts for its address before the victim is chosen: an address as heavy as
    // the heaviest gives up one of its own rather than grow past the others.
    ++client->Sessions;
    Reindex(*client);
    if (Sessions.size() + Pending >= MaxSessions) {
      if (Donors.empty()) {
        ReleaseClient(*client);
        throw TSessionLimit();
      }
      TClient& donor = *Donors.begin()->Client;
      Remove(*donor.Idle.front(), ending);
    }
    ++Pending;
  }
  // The replaced page goes before the new one is made, so that a place never holds two.
  ending.clear();
  // The page is made outside the lock, which every request of every session takes; its place
  // is held meanwhile, and its client, which counts it, stays in the table.
  auto session = std::make_shared<TSession>();
  try {
    session->Page = MakePage();
    if (NewSession) NewSession(*session);
  } catch (...) {
    std::lock_guard lock(Mutex);
    --Pending;
    ReleaseClient(*client);
    throw;
  }
  std::lock_guard lock(Mutex);
  --Pending;
  do session->Id = NewId();
  while (Sessions.contains(session->Id));
  TEntry& e = Sessions[session->Id];
  e.Session = session;
  e.Owner = client;
  e.LastRequest = TClock::now();
  MarkIdle(e);
  return session->Id;
}

std::unique_ptr<TSessionList::TUse> TSessionList::Begin(const std::string& Id) {
  std::lock_guard lock(Mutex);
  const auto it = Sessions.find(Id);
  if (it == Sessions.end()) return nullptr;
  TEntry& e = it->second;
  if (e.Requests++ == 0) MarkBusy(e);
  e.LastRequest = TClock::now();
  return std::make_unique<TUse>(*this, e.Session);
}

void TSessionList::EndRequest(TSession& S) {
  std::lock_guard lock(Mutex);
  const auto it = Sessions.find(S.Id);
  if (it == Sessions.end()) return;
  TEntry& e = it->second;
  e.LastRequest = TClock::now();
  if (--e.Requests == 0) MarkIdle(e);
}

void TSessionList::ExpireIdle() {
  std::vector<std::shared_ptr<TSession>> ending;
  {
    std::lock_guard lock(Mutex);
    ExpireLocked(ending);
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
