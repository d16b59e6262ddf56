// The HTTP layer against crowds and careless or hostile clients, seen from outside: one address
// that floods a session with pipelined posts, a crowd of new sessions, compressed downloads
// beside other visitors, a report over a slow link and to readers that stop or never read,
// the last answer of a closing connection, gzip, 100-continue, message framing
// (Transfer-Encoding, Host, chunk extensions) and the connection limits. Every case speaks
// raw bytes from loopback addresses of its own, so that what it sees is what a browser or an
// attacker would.

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>

#include <deque>

#include "load_cases.h"

namespace load {

namespace {

using namespace std::chrono_literals;
using web::testing::Gunzip;
using web::testing::ServerEndOf;
using web::testing::TcpEstablished;
using web::testing::TServerEnd;

std::string Fixed(double V, int Decimals) {
  char t[32];
  std::snprintf(t, sizeof t, "%.*f", Decimals, V);
  return t;
}

std::string Ms(double Seconds) {
  return Fixed(Seconds * 1000, Seconds < 0.01 ? 2 : 0) + " ms";
}

std::string KiB(long long Bytes) {
  return Fixed(static_cast<double>(Bytes) / 1024, 1) + " KiB";
}

std::string Lower(std::string S) {
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

// ---------------------------------------------------------------------------------------
// Answers read from raw bytes: status, header fields as sent, the body with its chunked
// framing taken off (still content-coded).

struct TAnswer {
  int Status = 0;
  std::vector<std::pair<std::string, std::string>> Fields;  // names in lower case
  std::string Body;
  long long BodyBytes = 0;  // counted also when the body is not kept

  std::string Field(const std::string& Name) const {
    std::string r;
    for (const auto& [n, v] : Fields)
      if (n == Name) r += (r.empty() ? "" : ", ") + v;
    return r;
  }
  bool Has(const std::string& Name) const {
    return std::any_of(Fields.begin(), Fields.end(),
                       [&](const auto& F) { return F.first == Name; });
  }
  std::string StatusText() const { return std::to_string(Status); }
};

// Takes the bytes of a connection as they arrive and cuts them into answers.
class TAnswerReader {
 public:
  explicit TAnswerReader(bool KeepBodies = true) : Keep(KeepBodies) {}

  void Feed(std::string_view In) {
    while (!In.empty() && !Broken) {
      if (State == TState::Length || State == TState::ChunkData || State == TState::ToEnd) {
        const std::size_t take =
            State == TState::ToEnd ? In.size()
                                   : static_cast<std::size_t>(std::min<long long>(Left, In.size()));
        if (Keep) Current.Body.append(In.substr(0, take));
        Current.BodyBytes += static_cast<long long>(take);
        In.remove_prefix(take);
        if (State == TState::ToEnd) continue;
        Left -= static_cast<long long>(take);
        if (Left == 0) State == TState::Length ? Complete() : void(State = TState::ChunkEnd);
        continue;
      }
      const std::size_t nl = In.find('\n');
      const std::size_t take = nl == std::string_view::npos ? In.size() : nl + 1;
      Line.append(In.substr(0, take));
      In.remove_prefix(take);
      if (Line.size() > (1u << 20)) Broken = true;
      if (nl == std::string_view::npos) return;
      std::string line = std::move(Line);
      Line.clear();
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      OnLine(line);
    }
  }
  // The connection ended: an answer that runs to the end of the connection is whole now.
  void End() {
    if (State == TState::ToEnd) Complete();
  }

  bool ExpectHead = false;  // the next final answer is one to HEAD: it has no body
  std::deque<TAnswer> Answers;
  bool Broken = false;

 private:
  enum class TState { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, ToEnd };

  void OnLine(const std::string& L) {
    switch (State) {
      case TState::Head:
        if (!L.empty()) {
          Head.push_back(L);
          return;
        }
        if (!Head.empty()) ParseHead();
        return;
      case TState::ChunkSize: {
        const long long size = std::strtoll(L.c_str(), nullptr, 16);
        if (size < 0)
          Broken = true;
        else if (size == 0)
          State = TState::Trailer;
        else
          Left = size, State = TState::ChunkData;
        return;
      }
      case TState::ChunkEnd:
        State = TState::ChunkSize;
        if (!L.empty()) Broken = true;
        return;
      case TState::Trailer:
        if (L.empty()) Complete();
        return;
      default:
        return;
    }
  }

  void ParseHead() {
    const std::string& status = Head[0];
    if (!status.starts_with("HTTP/1.") || status.size() < 12) {
      Broken = true;
      return;
    }
    Current.Status = std::atoi(status.c_str() + 9);
    for (std::size_t i = 1; i < Head.size(); ++i) {
      const std::size_t colon = Head[i].find(':');
      if (colon == std::string::npos) continue;
      std::string value = Head[i].substr(colon + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      Current.Fields.emplace_back(Lower(Head[i].substr(0, colon)), value);
    }
    Head.clear();
    const int s = Current.Status;
    if ((s >= 100 && s < 200) || s == 204 || s == 304 || ExpectHead) return Complete();
    if (Lower(Current.Field("transfer-encoding")).find("chunked") != std::string::npos) {
      State = TState::ChunkSize;
    } else if (Current.Has("content-length")) {
      Left = std::atoll(Current.Field("content-length").c_str());
      State = TState::Length;
      if (Left == 0) Complete();
    } else {
      State = TState::ToEnd;
    }
  }

  void Complete() {
    if (Current.Status >= 200) ExpectHead = false;
    Answers.push_back(std::move(Current));
    Current = {};
    State = TState::Head;
  }

  bool Keep;
  TState State = TState::Head;
  std::vector<std::string> Head;
  std::string Line;
  TAnswer Current;
  long long Left = 0;
};

// How a connection looks to the server. Both sizes are set before the connect, so that the
// server sees them from the first byte: a small receive buffer keeps its window small, and a
// segment size of a real path keeps the server's send buffer to what such a path gets (on
// loopback, with 64 KB segments, the kernel would take a whole report at once).
struct TLink {
  int ReceiveBuffer = 0;
  int MaxSegment = 0;
  bool KeepBodies = true;
};

// A blocking connection from a loopback address of its own.
class TRaw {
 public:
  TRaw(int Port, const std::string& Source, const TLink& Link = {})
      : Reader(Link.KeepBodies), Port(Port) {
    S = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (S < 0) return;
    if (Link.ReceiveBuffer > 0)
      ::setsockopt(S, SOL_SOCKET, SO_RCVBUF, &Link.ReceiveBuffer, sizeof Link.ReceiveBuffer);
    if (Link.MaxSegment > 0)
      ::setsockopt(S, IPPROTO_TCP, TCP_MAXSEG, &Link.MaxSegment, sizeof Link.MaxSegment);
    const timeval limit{5, 0};
    ::setsockopt(S, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(Port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::inet_pton(AF_INET, Source.c_str(), &from.sin_addr);
    if (::bind(S, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(S, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(S);
      S = -1;
    }
  }
  ~TRaw() {
    if (S >= 0) ::close(S);
  }
  TRaw(const TRaw&) = delete;
  TRaw& operator=(const TRaw&) = delete;

  bool Ok() const { return S >= 0; }
  std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(Port) + "\r\n"; }

  bool Send(std::string_view Bytes) {
    while (!Bytes.empty()) {
      const ssize_t n = ::send(S, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads at most Max bytes of what arrives within Ms; false once the connection has ended.
  bool Receive(int Ms, std::size_t Max = 65536) {
    if (Ended) return false;
    pollfd p{S, POLLIN, 0};
    if (::poll(&p, 1, Ms) <= 0) return true;
    char buffer[65536];
    const ssize_t n = ::recv(S, buffer, std::min(Max, sizeof buffer), MSG_DONTWAIT);
    if (n > 0) {
      Received += n;
      Reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    Ended = true;
    Reset = n < 0 && errno == ECONNRESET;
    Reader.End();
    return false;
  }

  // The next answer, within Ms.
  std::optional<TAnswer> Next(int Ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(Ms);
    while (Reader.Answers.empty() && !Ended && !Reader.Broken && Clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      Receive(static_cast<int>(std::max<long long>(1, left.count())));
    }
    if (Reader.Answers.empty()) return std::nullopt;
    TAnswer a = std::move(Reader.Answers.front());
    Reader.Answers.pop_front();
    return a;
  }

  std::optional<TAnswer> Ask(const std::string& Request, int Ms, bool Head = false) {
    Reader.ExpectHead = Head;
    if (!Send(Request)) return std::nullopt;
    return Next(Ms);
  }

  // True when the server ends the connection within Ms and sends nothing more before that.
  bool ClosedWithin(int Ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(Ms);
    const long long before = Received;
    while (!Ended && Clock::now() < deadline) Receive(50);
    return Ended && Received == before && Reader.Answers.empty();
  }

  int S = -1;
  TAnswerReader Reader;
  bool Ended = false;
  bool Reset = false;  // ended by a reset rather than by the server's end of the stream
  long long Received = 0;

 private:
  int Port;
};

// One request on a connection of its own, closed after the answer.
std::optional<TAnswer> Fetch(int Port, const std::string& Source, const std::string& Request,
                             bool Head = false, int Ms = 30000) {
  TRaw c(Port, Source);
  if (!c.Ok()) return std::nullopt;
  return c.Ask(Request, Ms, Head);
}

// Bytes sent on S that the other end has not acknowledged yet.
long long Unacknowledged(int S) {
  int n = 0;
  return ::ioctl(S, SIOCOUTQ, &n) == 0 ? n : 0;
}

// ---------------------------------------------------------------------------------------
// Timing other visitors

// A new visitor every Every, each on a connection of its own from an address of its own
// (Prefix + 1..200, so that no per-address share is what it measures), timed from its
// connect to the last byte of its answer.
class TProbe {
 public:
  TProbe(int Port, std::string Path, int Expected, std::chrono::milliseconds Every,
         std::string Prefix, int MaxSamples = 20000, std::chrono::seconds Limit = 90s) {
    Thread = std::thread([=, this] {
      const std::string request = "GET " + Path +
                                  " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) +
                                  "\r\nConnection: close\r\n\r\n";
      const auto end = Clock::now() + Limit;
      for (int i = 0; i < MaxSamples && !Done && Clock::now() < end; ++i) {
        const auto t0 = Clock::now();
        const auto a = Fetch(Port, Prefix + std::to_string(1 + i % 200), request, false, 20000);
        const double s = SecondsSince(t0);
        {
          std::lock_guard lock(Mutex);
          Seconds.push_back(s);
          if (!a || a->Status != Expected) {
            if (Failures++ == 0)
              FirstFailure = a ? "status " + std::to_string(a->Status) : std::string("no answer");
          }
        }
        std::this_thread::sleep_until(t0 + Every);
      }
    });
  }
  ~TProbe() { Stop(); }
  // Waits for the samples asked for; Stop ends them now.
  void Wait() {
    if (Thread.joinable()) Thread.join();
  }
  void Stop() {
    Done = true;
    Wait();
  }

  std::size_t Count() const { return Seconds.size(); }
  double Percentile(double P) const {
    if (Seconds.empty()) return 0;
    std::vector<double> s = Seconds;
    std::sort(s.begin(), s.end());
    const std::size_t at =
        static_cast<std::size_t>(std::ceil(P * static_cast<double>(s.size()))) - 1;
    return s[std::min(at, s.size() - 1)];
  }
  double Max() const {
    return Seconds.empty() ? 0 : *std::max_element(Seconds.begin(), Seconds.end());
  }
  std::string Text() const {
    std::string r = std::to_string(Count()) + " answers, median " + Ms(Percentile(0.5)) +
                    ", 95th percentile " + Ms(Percentile(0.95)) + ", slowest " + Ms(Max());
    if (Failures > 0) r += ", " + std::to_string(Failures) + " wrong (" + FirstFailure + ")";
    return r;
  }

  int Failures = 0;
  std::string FirstFailure;

 private:
  std::atomic<bool> Done{false};
  std::thread Thread;
  std::mutex Mutex;
  std::vector<double> Seconds;
};

// ---------------------------------------------------------------------------------------
// Setting up: a session, a choice in the atlas, a report.

std::string FormBody(const std::map<std::string, std::string>& Values) {
  std::string body;
  for (const auto& [k, v] : Values)
    body += (body.empty() ? "" : "&") + FormEncode(k) + "=" + FormEncode(v);
  return body;
}

std::string Post(const std::string& Path, const std::string& Body, const std::string& Host) {
  return "POST " + Path + " HTTP/1.1\r\n" + Host +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

// The value of the option of Select whose text is Text, or empty.
std::string OptionValue(const std::string& Page, const std::string& Select,
                        const std::string& Text) {
  for (const std::string& e : Elements(Page, "<select", "</select>")) {
    if (Attribute(e, "name") != Select) continue;
    for (std::size_t from = 0; from != std::string::npos;) {
      const std::string value = Between(e, "<option value=\"", "\"", from);
      if (from == std::string::npos) break;
      const std::size_t close = e.find('>', from);
      const std::size_t end = e.find("</option>", close);
      if (close != std::string::npos && end != std::string::npos &&
          HtmlUnescape(e.substr(close + 1, end - close - 1)) == Text)
        return value;
    }
  }
  return "";
}

// The form that chooses the United States on B's page (its region chosen first), or empty.
std::map<std::string, std::string> ChooseUnitedStates(TVisitor& B, std::string& Why) {
  for (int region = 0; region < 12; ++region) {
    const std::string r = std::to_string(region);
    if (!B.Submit({{"IWComboBox2", r}, {"IW_Action", "IWComboBox2"}}, Why)) return {};
    if (OptionCount(B.Page, "IWComboBox3") <= 0) break;
    const std::string country = OptionValue(B.Page, "IWComboBox3", "United States");
    if (country.empty()) continue;
    auto form = B.Current;
    form["IWComboBox2"] = r;
    form["IWComboBox3"] = country;
    form["IW_Action"] = "IWComboBox3";
    return form;
  }
  Why = "no region lists the United States";
  return {};
}

// The name of a report of B's session for the interval at that index, or empty.
std::string MakeReport(TVisitor& B, int Interval, std::string& Why) {
  auto press = StandardPress();
  press["IWComboBox6"] = std::to_string(Interval);
  if (!B.Submit(press, Why)) return "";
  const std::string name = ReportNameOf(B.Page);
  if (name.empty()) Why = "no link: " + AlertOf(B.Page);
  return name;
}

constexpr int LongestInterval = 0;  // from the birth on: the longest report

struct TSetup {
  std::unique_ptr<TServer> Server;
  std::unique_ptr<TVisitor> Visitor;
};

// A server of its own on a copy of the data and a visitor with its page; false (and a failed
// Case) when there is none.
bool Start(TSetup& S, const std::string& Binary, const fs::path& Root, const fs::path& Shipped,
           const std::string& Name, const std::string& Case, std::vector<std::string> Flags = {}) {
  S.Server = std::make_unique<TServer>(Binary, MakeDataFolder(Root, Name, Shipped),
                                       TServerSetup{600, RLIM_INFINITY, std::move(Flags)});
  if (!S.Server->Started()) {
    Record(Case, false, "did not start: " + S.Server->Ending());
    return false;
  }
  S.Visitor = std::make_unique<TVisitor>(S.Server->Port);
  std::string why;
  if (!S.Visitor->Open(why)) {
    Record(Case, false, "no session: " + why);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Fairness: one address that floods a session, a crowd of new sessions, compressed downloads.

// Connections of one address that each keep Depth posts pipelined ahead of their answers and
// read every answer, until Stop, a time limit or a count per connection.
class TPipelineFlood {
 public:
  TPipelineFlood(int Port, const std::string& Source, int Connections, const std::string& Request,
                 int Depth = 8, int MaxPerConnection = 2000, std::chrono::seconds Limit = 20s) {
    for (int i = 0; i < Connections; ++i)
      Lines.push_back(std::make_unique<TRaw>(Port, Source, TLink{0, 0, false}));
    Thread = std::thread([=, this] {
      std::vector<std::string> out(Lines.size());
      std::vector<int> sent(Lines.size(), 0);
      const auto end = Clock::now() + Limit;
      while (!Done && Clock::now() < end) {
        std::vector<pollfd> polls;
        for (std::size_t i = 0; i < Lines.size(); ++i) {
          TRaw& c = *Lines[i];
          if (!c.Ok() || c.Ended) continue;
          const int answered = static_cast<int>(c.Reader.Answers.size());
          while (sent[i] - answered < Depth && sent[i] < MaxPerConnection)
            out[i] += Request, ++sent[i];
          polls.push_back({c.S, static_cast<short>(POLLIN | (out[i].empty() ? 0 : POLLOUT)), 0});
        }
        if (polls.empty() || ::poll(polls.data(), polls.size(), 50) < 0) break;
        for (std::size_t i = 0, k = 0; i < Lines.size(); ++i) {
          TRaw& c = *Lines[i];
          if (!c.Ok() || c.Ended) continue;
          const pollfd& p = polls[k++];
          if ((p.revents & POLLOUT) && !out[i].empty()) {
            const ssize_t n =
                ::send(c.S, out[i].data(), out[i].size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) out[i].erase(0, static_cast<std::size_t>(n));
          }
          if (p.revents & (POLLIN | POLLHUP | POLLERR))
            while (!c.Ended && c.Receive(0)) {
              if (!Readable(c.S)) break;
            }
        }
      }
    });
  }
  ~TPipelineFlood() { Stop(); }
  void Stop() {
    Done = true;
    if (Thread.joinable()) Thread.join();
  }

  // After Stop: answers read, those that were not 200, bytes read, connections the server ended.
  struct TFigures {
    long long Answers = 0, Wrong = 0, Bytes = 0;
    int Ended = 0;
  };
  TFigures Figures() {
    TFigures f;
    for (auto& c : Lines) {
      for (const TAnswer& a : c->Reader.Answers) f.Wrong += a.Status != 200;
      f.Answers += static_cast<long long>(c->Reader.Answers.size());
      f.Bytes += c->Received;
      f.Ended += c->Ended || !c->Ok();
    }
    return f;
  }

 private:
  static bool Readable(int S) {
    pollfd p{S, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  std::vector<std::unique_ptr<TRaw>> Lines;
  std::atomic<bool> Done{false};
  std::thread Thread;
};

void Pipelining(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "fairness: pipelining one address";
  TSetup s;
  if (!Start(s, Binary, Root, Shipped, "http-pipelining", name)) return;
  std::string why;
  const auto form = ChooseUnitedStates(*s.Visitor, why);
  if (form.empty() || !s.Visitor->Submit(form, why)) {
    Record(name, false, "no page with the United States: " + why);
    return;
  }
  const std::size_t pageBytes = s.Visitor->Page.size();
  const int port = s.Server->Port;
  const std::string post =
      Post(s.Visitor->Path, FormBody(form), "Host: 127.0.0.1:" + std::to_string(port) + "\r\n");
  constexpr int Connections = 60;
  TPipelineFlood flood(port, "127.1.1.1", Connections, post);
  std::this_thread::sleep_for(300ms);
  TProbe bystander(port, "/", 303, 100ms, "127.2.1.", 100, 10s);
  bystander.Wait();
  flood.Stop();
  const auto f = flood.Figures();
  // The bystander's waits are figures (bench/web_crowd's hammer): a busy machine stretches
  // them as much as a flood that took the page threads would. That page work holds no I/O
  // thread, whatever floods it, is Server.PageWorkHoldsNoIoThreadWhileEveryPageThreadIsBusy.
  const bool ok = bystander.Count() > 0 && bystander.Failures == 0 && f.Answers > 0 &&
                  f.Wrong == 0 && s.Server->Alive();
  Record(name, ok,
         std::to_string(Connections) +
             " kept-alive connections from 127.1.1.1 pipelining posts that choose the "
             "United States (a " +
             KiB(static_cast<long long>(pageBytes)) + " page): " + std::to_string(f.Answers) +
             " pages, " + MiB(f.Bytes / 1024) + " read" +
             (f.Wrong > 0 ? ", " + std::to_string(f.Wrong) + " not 200" : "") +
             "; a new session from other addresses every 100 ms: " + bystander.Text());
}

void Crowd(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "fairness: a crowd of new sessions";
  const fs::path data = MakeDataFolder(Root, "http-crowd", Shipped);
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record(name, false, "did not start: " + server.Ending());
    return;
  }
  const std::string missing = "/exe/Pardo/none.htm";
  TProbe quiet(server.Port, missing, 404, 2ms, "127.2.2.", 300);
  quiet.Wait();

  constexpr int Addresses = 30, Each = 20;
  std::atomic<int> opened{0}, failed{0};
  TProbe busy(server.Port, missing, 404, 1ms, "127.2.3.");
  const auto t0 = Clock::now();
  std::vector<std::thread> crowd;
  for (int a = 0; a < Addresses; ++a)
    crowd.emplace_back([&, a] {
      web::testing::THttpClient http("127.0.0.1", server.Port, "127.1.2." + std::to_string(1 + a));
      http.set_read_timeout(60);
      for (int i = 0; i < Each; ++i) {
        const auto r = http.Get("/");
        const auto page = r && r->status == 303 ? http.Get(r->get_header_value("Location")) : r;
        if (page && page->status == 200)
          ++opened;
        else
          ++failed;
      }
    });
  for (auto& t : crowd) t.join();
  const double seconds = SecondsSince(t0);
  busy.Stop();
  // The 404's waits are figures (bench/web_crowd's crowd), not a verdict.
  const bool ok = opened == Addresses * Each && busy.Count() > 0 && busy.Failures == 0 &&
                  quiet.Failures == 0 && server.Alive();
  Record(name, ok,
         std::to_string(opened) + " of " + std::to_string(Addresses * Each) +
             " new sessions with their pages from " + std::to_string(Addresses) + " addresses in " +
             Fixed(seconds, 2) + " s; a 404 from another address: quiet " + quiet.Text() +
             "; meanwhile " + busy.Text());
}

const std::string GzipOnly = "Accept-Encoding: gzip\r\n";

void CompressedDownloads(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "fairness: compressed downloads";
  TSetup s;
  if (!Start(s, Binary, Root, Shipped, "http-downloads", name)) return;
  std::string why;
  const std::string report = MakeReport(*s.Visitor, LongestInterval, why);
  if (report.empty()) {
    Record(name, false, "no report: " + why);
    return;
  }
  const int port = s.Server->Port;
  const std::string get =
      "GET /exe/Pardo/" + report + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + GzipOnly + "\r\n";
  constexpr int Clients = 8;
  std::atomic<bool> done{false};
  std::atomic<long long> downloads{0}, bytes{0}, bad{0}, compressed{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < Clients; ++i)
    clients.emplace_back([&, i] {
      TRaw c(port, "127.1.5." + std::to_string(1 + i));
      std::string first;
      const auto end = Clock::now() + 30s;
      for (int n = 0; n < 5000 && !done && Clock::now() < end; ++n) {
        const auto a = c.Ask(get, 30000);
        if (!a || a->Status != 200) {
          ++bad;
          return;
        }
        // The first one whole, the others as it.
        if (first.empty()) {
          const auto plain =
              a->Field("content-encoding") == "gzip" ? Gunzip(a->Body) : std::optional(a->Body);
          if (!plain || !ReportComplete(*plain)) ++bad;
          first = a->Body;
        } else if (a->Body != first) {
          ++bad;
        }
        ++downloads;
        bytes += a->BodyBytes;
        compressed += a->Field("content-encoding") == "gzip";
      }
    });
  std::this_thread::sleep_for(300ms);
  {
    TProbe bystander(port, "/", 303, 100ms, "127.2.4.", 80, 8s);
    TProbe missing(port, "/exe/Pardo/none.htm", 404, 5ms, "127.2.5.", 20000, 20s);
    bystander.Wait();
    missing.Stop();
    done = true;
    for (auto& t : clients) t.join();
    // The waits are figures (bench/web_crowd's downloads), not a verdict.
    const bool ok = downloads >= Clients && bad == 0 && bystander.Count() > 0 &&
                    bystander.Failures == 0 && missing.Count() > 0 && missing.Failures == 0 &&
                    s.Server->Alive();
    Record(name, ok,
           std::to_string(Clients) +
               " clients downloading the longest report with gzip asked for: " +
               std::to_string(downloads) + " downloads (" + std::to_string(compressed) +
               " compressed), " + MiB(bytes / 1024) + " sent" +
               (bad > 0 ? ", " + std::to_string(bad) + " wrong" : "") +
               "; a new session every 100 ms: " + bystander.Text() +
               "; a 404 every 5 ms: " + missing.Text());
  }
}

// ---------------------------------------------------------------------------------------
// A report over a slow link: the deadline of a response measures its progress.

constexpr auto SlowFor = 35s, StopAfter = 12s;

struct TSlowFigures {
  bool Whole = false;
  long long Got = 0, Size = 0;
  double Seconds = 0;
  double DroppedAfter = -1;  // seconds after the reader stopped; -1: not dropped
  long long StopperGot = 0;
  std::string Why;
};

// Reads Step bytes every Pace from C until its answer is whole, it ends, or For has passed.
void ReadSlowly(TRaw& C, std::chrono::milliseconds Pace, std::size_t Step,
                std::chrono::seconds For) {
  const auto start = Clock::now();
  for (auto next = start; Clock::now() - start < For && C.Reader.Answers.empty() && !C.Ended;) {
    next += Pace;
    std::this_thread::sleep_until(next);
    C.Receive(0, Step);
  }
}

void SlowLink(int Port, const std::string& Report, const std::string& Expected, TSlowFigures& F) {
  // 5 KiB a second through a 4 KiB receive buffer and the segments of a path that has not found
  // its MTU. The kernel's buffers take up to some 200 KB of the longest report ahead of the
  // reader: at 30 s, well over 100 KB of it are still to be written.
  const TLink link{4096, 536};
  constexpr std::size_t Step = 1024;
  constexpr auto Pace = 200ms;
  const std::string get = "GET /exe/Pardo/" + Report + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TRaw slow(Port, "127.1.6.1", link), stopper(Port, "127.1.6.2", link);
  if (!slow.Ok() || !stopper.Ok() || !slow.Send(get) || !stopper.Send(get)) {
    F.Why = "no connection";
    return;
  }
  F.Size = static_cast<long long>(Expected.size());
  const auto start = Clock::now();
  // The stopper reads as the slow one does for a while, then reads no more.
  std::thread stopping([&] {
    ReadSlowly(stopper, Pace, Step, StopAfter);
    F.StopperGot = stopper.Received;
    const auto stopped = Clock::now();
    while (Clock::now() - stopped < 45s) {
      const TServerEnd end = ServerEndOf(stopper.S, Port);
      pollfd p{stopper.S, 0, 0};
      const bool reset = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP));
      if (!end.Found || end.State != TcpEstablished || reset) {
        F.DroppedAfter = SecondsSince(stopped);
        break;
      }
      std::this_thread::sleep_for(200ms);
    }
  });
  ReadSlowly(slow, Pace, Step, SlowFor);
  ReadSlowly(slow, 10ms, 65536, 40s);  // the link is fast again
  F.Seconds = SecondsSince(start);
  F.Got = slow.Received;
  F.Whole = !slow.Reader.Answers.empty() && slow.Reader.Answers.front().Status == 200 &&
            slow.Reader.Answers.front().Body == Expected;
  stopping.join();
}

void RecordSlowLink(const TSlowFigures& F) {
  if (!F.Why.empty()) {
    Record("transfer: slow reader", false, F.Why);
    return;
  }
  Record("transfer: slow reader", F.Whole && F.Seconds > 30,
         "a reader with a 4 KiB receive buffer and 536-byte segments taking 5 KiB a second for " +
             std::to_string(SlowFor.count()) + " s, then the rest as it comes: " +
             (F.Whole ? "the whole longest report (" + std::to_string(F.Size) + " bytes)"
                      : std::to_string(F.Got) + " bytes read with the head (the report has " +
                            std::to_string(F.Size) + "), then the connection ended") +
             " in " + Fixed(F.Seconds, 1) + " s");
  Record("transfer: reader that stops", F.DroppedAfter >= 26 && F.DroppedAfter <= 38,
         "a reader that stops after " + std::to_string(F.StopperGot) + " bytes in " +
             std::to_string(StopAfter.count()) + " s: " +
             (F.DroppedAfter < 0 ? "still held 45 s after it stopped"
                                 : "dropped " + Fixed(F.DroppedAfter, 1) + " s after it stopped"));
}

// Clients that ask for the longest report and never read a byte of it, one answer closing
// its connection, one kept alive, one gzip-encoded (through a 4 KiB receive buffer, or its
// client's kernel would take all of it): each is given up on the deadline, and no socket of
// the server to them holds any of it 45 s after they asked, whatever its state.
struct TStallFigures {
  std::string Seen;
  bool Freed = false;
  std::string Why;
};

void NeverRead(int Port, const std::string& Report, TStallFigures& F) {
  const std::string get = "GET /exe/Pardo/" + Report + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const struct {
    const char* What;
    std::string Request;
    int ReceiveBuffer;
  } kinds[] = {
      {"Connection: close", get + "Connection: close\r\n\r\n", 0},
      {"kept alive", get + "\r\n", 0},
      {"gzip", get + GzipOnly + "Connection: close\r\n\r\n", 4096},
  };
  std::vector<std::unique_ptr<TRaw>> c;
  for (const auto& k : kinds) {
    c.push_back(std::make_unique<TRaw>(Port, "127.1.6." + std::to_string(3 + c.size()),
                                       TLink{k.ReceiveBuffer, 0, false}));
    if (!c.back()->Ok() || !c.back()->Send(k.Request)) {
      F.Why = "no connection";
      return;
    }
  }
  const auto asked = Clock::now();
  const auto held = [&](const TRaw& R) {
    const TServerEnd e = ServerEndOf(R.S, Port);
    return e.Found ? e.Queued : 0LL;
  };
  // Well within the deadline: what the server's kernel holds for them.
  std::this_thread::sleep_until(asked + 10s);
  std::vector<long long> early;
  for (const auto& r : c) early.push_back(held(*r));
  std::vector<double> freed(c.size(), -1);
  for (bool all = false; !all && Clock::now() < asked + 45s;) {
    all = true;
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (freed[i] < 0 && held(*c[i]) == 0) freed[i] = SecondsSince(asked);
      all = all && freed[i] >= 0;
    }
    if (!all) std::this_thread::sleep_for(250ms);
  }
  F.Freed = true;
  for (std::size_t i = 0; i < c.size(); ++i) {
    F.Freed = F.Freed && freed[i] >= 0;
    F.Seen += std::string(i == 0 ? "" : "; ") + kinds[i].What + ": " + KiB(early[i]) +
              " held at 10 s, " +
              (freed[i] >= 0 ? "nothing held after " + Fixed(freed[i], 1) + " s"
                             : KiB(held(*c[i])) + " still held at 45 s");
  }
}

void RecordNeverRead(const TStallFigures& F) {
  Record("transfer: reader that never reads", F.Why.empty() && F.Freed,
         F.Why.empty() ? "three clients of one address asking for the longest report and reading "
                         "none of it: " + F.Seen
                       : F.Why);
}

// ---------------------------------------------------------------------------------------
// The last answer of a connection arrives whole however slowly it is read, whatever the client
// sent behind its request: the server ends its side and reads on rather than reset it.

void WholeAtClose(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "close: the last answer whole";
  TSetup s;
  if (!Start(s, Binary, Root, Shipped, "http-close", name)) return;
  std::string why;
  const std::string report = MakeReport(*s.Visitor, LongestInterval, why);
  if (report.empty()) {
    Record(name, false, "no report: " + why);
    return;
  }
  const std::string file = ReadFile(Root / "http-close" / "Pardo" / report);
  const int port = s.Server->Port;
  const std::string path = "/exe/Pardo/" + report;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string next = "GET / HTTP/1.1\r\n" + host + "\r\n";
  const struct {
    const char* What;
    std::string Request, Behind;
    bool Gzip;
  } cases[] = {
      {"Connection: close and a request behind it",
       "GET " + path + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", next, false},
      {"HTTP/1.0 and a stray CRLF", "GET " + path + " HTTP/1.0\r\n\r\n", "\r\n", false},
      {"gzip, Connection: close and a request behind it",
       "GET " + path + " HTTP/1.1\r\n" + host + GzipOnly + "Connection: close\r\n\r\n", next, true},
  };
  bool ok = true;
  std::string seen;
  int source = 1;
  for (const auto& c : cases) {
    // A 4 KiB receive buffer: the server's kernel holds nearly all of the answer.
    TRaw r(port, "127.1.11." + std::to_string(source++), TLink{4096, 0, true});
    r.Send(c.Request);
    std::this_thread::sleep_for(2ms);
    r.Send(c.Behind);
    // Nothing is read until the server has written it all and ended its side (or reset).
    for (const auto end = Clock::now() + 30s; Clock::now() < end;) {
      const TServerEnd e = ServerEndOf(r.S, port);
      if (!e.Found || e.State != TcpEstablished) break;
      std::this_thread::sleep_for(5ms);
    }
    for (const auto end = Clock::now() + 60s; !r.Ended && Clock::now() < end;) {
      r.Receive(100, 4096);
      std::this_thread::sleep_for(1ms);
    }
    const TAnswer* a = r.Reader.Answers.empty() ? nullptr : &r.Reader.Answers.front();
    const bool coded = a && a->Field("content-encoding") == "gzip";
    const auto body = !a ? std::nullopt : coded ? Gunzip(a->Body) : std::optional(a->Body);
    const bool whole = a && a->Status == 200 && coded == c.Gzip && body == file && !r.Reset;
    ok = ok && whole;
    seen += std::string(seen.empty() ? "" : "; ") + c.What + ": " + std::to_string(r.Received) +
            " bytes, " +
            (whole ? "the whole report"
             : !a  ? std::string(c.Gzip ? "no last chunk" : "the report cut")
                   : "status " + a->StatusText() + (body == file ? "" : ", not the report")) +
            (r.Reset   ? ", then a reset"
             : r.Ended ? ", then the end"
                       : ", the connection left open");
  }
  Record(name, ok,
         "the longest report (" + std::to_string(file.size()) +
             " bytes) through a 4 KiB receive buffer, read once the server had ended its side: " +
             seen);
}

// ---------------------------------------------------------------------------------------
// gzip

struct TCoding {
  const char* AcceptEncoding;  // nullptr: no field
  bool Compressed;
};
constexpr TCoding Codings[] = {
    {"gzip", true},   {"deflate, gzip;q=0.8, br", true}, {"gzip;q=0", false}, {"br", false},
    {nullptr, false},
};

std::string AcceptField(const TCoding& C) {
  return C.AcceptEncoding ? std::string("Accept-Encoding: ") + C.AcceptEncoding + "\r\n" : "";
}
std::string CodingName(const TCoding& C) {
  return C.AcceptEncoding ? C.AcceptEncoding : "no Accept-Encoding";
}

// The header fields of an answer that HEAD must repeat: all but the date.
std::vector<std::pair<std::string, std::string>> HeadFields(const TAnswer& A) {
  auto f = A.Fields;
  std::erase_if(f, [](const auto& F) { return F.first == "date"; });
  std::sort(f.begin(), f.end());
  return f;
}

void Gzip(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  TSetup s;
  if (!Start(s, Binary, Root, Shipped, "http-gzip", "gzip: session page")) return;
  std::string why;
  const std::string report = MakeReport(*s.Visitor, LongestInterval, why);
  if (report.empty()) {
    Record("gzip: longest report", false, "no report: " + why);
    return;
  }
  const int port = s.Server->Port;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  struct TResource {
    std::string Case, Name;
    std::string Method, Path, Extra;  // Extra: further fields of the request
    int Status;
  };
  const std::vector<TResource> resources = {
      {"gzip: session page", "the session page", "GET", s.Visitor->Path, "", 200},
      // Refused from its head alone: no body is sent.
      {"gzip: 413 message page", "the 413 message", "POST", s.Visitor->Path,
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n", 413},
      {"gzip: longest report", "the longest report", "GET", "/exe/Pardo/" + report, "", 200},
  };
  auto ask = [&](const TResource& R, const std::string& Accept, bool Head) {
    const std::string method = Head ? "HEAD" : R.Method;
    return Fetch(port, "127.1.4.1",
                 method + " " + R.Path + " HTTP/1.1\r\n" + host + R.Extra + Accept + "\r\n", Head);
  };

  std::string notAsked, heads;
  bool notAskedOk = true, headsOk = true;
  for (const TResource& r : resources) {
    const auto plain = ask(r, "", false);
    if (!plain || plain->Status != r.Status || plain->Body.empty()) {
      Record(r.Case, false, "without gzip: status " + (plain ? plain->StatusText() : "none"));
      continue;
    }
    bool ok = true;
    std::string seen;
    double ratio = 0;
    for (const TCoding& c : Codings) {
      const auto a = ask(r, AcceptField(c), false);
      const std::string coding = a ? a->Field("content-encoding") : "";
      if (c.Compressed) {
        const auto inflated = a && coding == "gzip" ? Gunzip(a->Body) : std::nullopt;
        const bool vary = a && Lower(a->Field("vary")).find("accept-encoding") != std::string::npos;
        const bool good =
            a && a->Status == r.Status && inflated && *inflated == plain->Body && vary;
        ok = ok && good;
        if (a && coding == "gzip") ratio = static_cast<double>(a->Body.size()) / plain->Body.size();
        seen += "; \"" + CodingName(c) + "\": status " + (a ? a->StatusText() : "none") +
                (coding.empty() ? ", not compressed"
                                : ", Content-Encoding " + coding + ", " +
                                      std::to_string(a->Body.size()) + " bytes") +
                (inflated ? (*inflated == plain->Body ? ", inflated equal" : ", inflated differs")
                          : "") +
                (a && coding == "gzip" ? (vary ? ", Vary " + a->Field("vary") : ", no Vary") : "");
      } else {
        const bool good = a && a->Status == r.Status && coding.empty() && a->Body == plain->Body;
        notAskedOk = notAskedOk && good;
        if (!good)
          notAsked += "; " + r.Name + " with \"" + CodingName(c) + "\": status " +
                      (a ? a->StatusText() : "none") +
                      (coding.empty() ? "" : ", Content-Encoding " + coding);
      }
    }
    const bool longest = r.Case == "gzip: longest report";
    if (longest) ok = ok && ratio > 0 && ratio <= 0.30;
    Record(r.Case, ok,
           std::to_string(plain->Body.size()) + " bytes without gzip" +
               (longest && ratio > 0 ? ", " + Fixed(ratio * 100, 1) + "% of them with it" : "") +
               seen);
    if (r.Method != "GET") continue;
    for (const std::string& accept : {GzipOnly, std::string()}) {
      const auto get = ask(r, accept, false);
      const auto head = ask(r, accept, true);
      const bool same =
          get && head && head->Status == get->Status && HeadFields(*head) == HeadFields(*get);
      headsOk = headsOk && same;
      std::string diff;
      if (get && head)
        for (const auto& f : HeadFields(*get))
          if (head->Field(f.first) != f.second)
            diff += " " + f.first + ": \"" + head->Field(f.first) + "\" for \"" + f.second + "\";";
      heads += "; " + r.Name + (accept.empty() ? "" : " with gzip") + ": " +
               (same ? "same" : "differs" + diff);
    }
  }
  Record("gzip: HEAD as its GET", headsOk, "header fields of HEAD beside those of GET" + heads);
  Record("gzip: not asked for", notAskedOk,
         notAskedOk
             ? "\"gzip;q=0\", \"br\" and no Accept-Encoding: the page, the message and the report "
               "sent as they are"
             : "sent otherwise" + notAsked);
}

// ---------------------------------------------------------------------------------------
// Message framing: 100-continue, Transfer-Encoding, Host, chunk extensions.

void Expect(int Port, const std::string& Path) {
  const std::string body = FormBody({{"IWEdit5", "Expecting"}});
  {
    TRaw c(Port, "127.1.7.1");
    const auto t0 = Clock::now();
    c.Send("POST " + Path + " HTTP/1.1\r\n" + c.Host() +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n");
    const auto interim = c.Next(10000);
    const double waited = SecondsSince(t0);
    const bool continued = interim && interim->Status == 100;
    c.Send(body);
    const auto answer = continued ? c.Next(10000) : interim ? interim : c.Next(10000);
    const bool page =
        answer && answer->Status == 200 && answer->Body.find("Expecting") != std::string::npos;
    Record("expect: 100-continue", continued && page,
           (continued ? "\"100 Continue\" after " + Ms(waited)
            : interim ? "status " + interim->StatusText() + " before the body"
                      : "no \"100 Continue\" within 10 s, the body sent anyway") +
               "; then status " + (answer ? answer->StatusText() : "none") +
               (page ? " with the page as typed" : ""));
  }
  {
    TRaw c(Port, "127.1.7.2");
    const auto t0 = Clock::now();
    c.Send("POST " + Path + " HTTP/1.1\r\n" + c.Host() +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n"
           "Expect: 100-continue\r\n\r\n");
    // Answered from the head alone: a server that waited for the body would answer nothing
    // before the body's 10 s deadline, so the 413 within 5 s is the verdict, its time a figure.
    const auto answer = c.Next(5000);
    const double waited = SecondsSince(t0);
    const bool closed = answer && c.ClosedWithin(3000);
    Record("expect: over the limit", answer && answer->Status == 413 && closed,
           "a head with Content-Length 100000: " +
               (answer ? "status " + answer->StatusText() + " after " + Ms(waited)
                       : std::string("no answer within 5 s")) +
               (closed ? ", then closed" : ", the connection not closed"));
  }
}

void TransferEncodings(int Port, const std::string& Path) {
  struct TCase {
    const char* Version;
    const char* Coding;
    const char* Body;
  };
  // A second request follows in the same bytes: read as one, it would be smuggled past.
  const TCase cases[] = {
      {"1.1", "chunked, identity", "5\r\nIWEd=\r\n0\r\n\r\n"},
      {"1.1", "gzip", "IWEdit5=x"},
      {"1.1", "identity", "IWEdit5=x"},
      {"1.0", "chunked", "0\r\n\r\n"},
  };
  bool ok = true;
  std::string seen;
  int source = 10;
  for (const TCase& t : cases) {
    TRaw c(Port, "127.1.7." + std::to_string(source++));
    c.Send(std::string("POST ") + Path + " HTTP/" + t.Version + "\r\n" + c.Host() +
           "Connection: keep-alive\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nTransfer-Encoding: " +
           t.Coding + "\r\n\r\n" + t.Body + "GET /exe/Pardo/none.htm HTTP/1.1\r\n" + c.Host() +
           "\r\n");
    const auto first = c.Next(5000);
    const auto second = c.Next(1000);
    const bool closed = !second && c.ClosedWithin(2000);
    const bool good = first && first->Status == 400 && closed;
    ok = ok && good;
    seen += std::string(seen.empty() ? "" : "; ") + "HTTP/" + t.Version + " \"" + t.Coding +
            "\": " + (first ? first->StatusText() : "no answer") +
            (second ? ", then " + second->StatusText() + " to the request behind it" : "") +
            (closed   ? ", then closed"
             : second ? ""
                      : ", left open");
  }
  Record("framing: Transfer-Encoding", ok, seen);
}

void Hosts(int Port) {
  struct TCase {
    const char* What;
    const char* Version;
    std::string Fields;
    int Status;
  };
  const std::string good = "Host: 127.0.0.1:" + std::to_string(Port) + "\r\n";
  const TCase cases[] = {
      {"one Host", "1.1", good, 303},
      {"HTTP/1.0 without Host", "1.0", "", 303},
      {"without Host", "1.1", "", 400},
      {"two Host fields", "1.1", good + "Host: 127.0.0.2\r\n", 400},
      {"Host: a b", "1.1", "Host: a b\r\n", 400},
  };
  bool ok = true;
  std::string seen;
  int source = 20;
  for (const TCase& t : cases) {
    const auto a = Fetch(
        Port, "127.1.7." + std::to_string(source++),
        std::string("GET / HTTP/") + t.Version + "\r\n" + t.Fields + "Connection: close\r\n\r\n");
    ok = ok && a && a->Status == t.Status;
    seen +=
        std::string(seen.empty() ? "" : "; ") + t.What + ": " + (a ? a->StatusText() : "no answer");
  }
  Record("framing: Host", ok, seen);
}

// What the server reads of a body of 1-byte chunks, each with a 15 KB extension, before it
// answers. Each chunk is sent once the server has read the one before it, so that at most one
// chunk waits in the socket buffers and the count is what the server took.
void ChunkExtensions(int Port, const std::string& Path) {
  constexpr long long Limit = 8 * 1024 + 2 * 64 * 1024;  // a head and twice a body
  constexpr long long GiveUp = 4LL << 20;
  const std::string chunk = "1;e=" + std::string(15000, 'e') + "\r\nx\r\n";
  TRaw c(Port, "127.1.7.30");
  const std::string head =
      "POST " + Path + " HTTP/1.1\r\n" + c.Host() +
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  long long sent = 0, taken = -1;
  // What the server had read when its answer came: what was sent less what waits in either
  // socket buffer. Counted as the answer arrives, it may include the chunk drained after it.
  auto answered = [&] {
    pollfd p{c.S, POLLIN, 0};
    if (taken < 0 && ::poll(&p, 1, 0) > 0) {
      const TServerEnd end = ServerEndOf(c.S, Port);
      taken = sent - Unacknowledged(c.S) - (end.Found ? end.Unread : 0);
    }
    return taken >= 0;
  };
  bool sending = c.Send(head), stalled = false;
  sent += static_cast<long long>(head.size());
  for (const auto end = Clock::now() + 20s;
       sending && sent < GiveUp && Clock::now() < end && !answered();) {
    sending = c.Send(chunk);
    sent += static_cast<long long>(chunk.size());
    bool read = false;
    for (const auto wait = Clock::now() + 5s; !read && !answered() && Clock::now() < wait;) {
      read = Unacknowledged(c.S) == 0 && ServerEndOf(c.S, Port).Unread == 0;
      if (!read) std::this_thread::sleep_for(1ms);
    }
    stalled = !read && taken < 0;
    if (stalled) break;
  }
  const auto answer = c.Next(12000);
  const bool closed = answer && c.ClosedWithin(3000);
  std::string seen = "1-byte chunks with 15 KB extensions: ";
  if (taken >= 0)
    seen += "the server had read at most " + KiB(taken) + " when it answered";
  else if (sent >= GiveUp)
    seen += "the server read " + KiB(sent) + " and was still reading";
  else
    seen += "the server stopped reading after " + KiB(sent) + (stalled ? "" : " (sending failed)");
  seen += "; answer " + (answer ? answer->StatusText() : std::string("none")) +
          (closed ? ", then closed" : "");
  // The bound, and the one chunk that may wait in the buffers.
  const bool within = taken >= 0 && taken <= Limit + static_cast<long long>(chunk.size());
  Record("attack: chunk extensions", within && answer && answer->Status == 413 && closed, seen);
}

void Framing(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  TSetup s;
  if (!Start(s, Binary, Root, Shipped, "http-framing", "framing: server")) return;
  const int port = s.Server->Port;
  Expect(port, s.Visitor->Path);
  TransferEncodings(port, s.Visitor->Path);
  Hosts(port);
  ChunkExtensions(port, s.Visitor->Path);
  std::string why;
  if (!s.Visitor->Get(why) || !s.Server->Alive()) Record("framing: the session after", false, why);
}

// ---------------------------------------------------------------------------------------
// Connection limits: beyond them a new connection is told so; the share of one address bites
// only under pressure.

// What the server did with new connections: answered at once (a refusal, with its answer),
// closed without a word, or kept waiting for a request (admitted).
struct TArrival {
  std::unique_ptr<TRaw> C;
  std::optional<TAnswer> Refusal;
  bool Silent = false;  // closed without an answer
  bool Admitted() const { return !Refusal && !Silent; }
};

// A connection from each of Sources, in order; once the server has taken them, sorted.
void Arrive(int Port, const std::vector<std::string>& Sources, std::vector<TArrival>& Into) {
  const std::size_t from = Into.size();
  for (const std::string& s : Sources)
    Into.push_back({std::make_unique<TRaw>(Port, s), std::nullopt, false});
  std::this_thread::sleep_for(400ms);
  for (std::size_t i = from; i < Into.size(); ++i) {
    TArrival& a = Into[i];
    pollfd p{a.C->S, POLLIN, 0};
    if (!a.C->Ok() || ::poll(&p, 1, 0) > 0) {
      a.Refusal = a.C->Ok() ? a.C->Next(2000) : std::nullopt;
      a.Silent = !a.Refusal;
    }
  }
}

int Admitted(const std::vector<TArrival>& A, std::size_t From, std::size_t To) {
  int n = 0;
  for (std::size_t i = From; i < To && i < A.size(); ++i) n += A[i].Admitted();
  return n;
}

// An admitted connection serves a request; a refused one has a 503 with Retry-After and a
// message, and then ends. The first fault found, or empty.
std::string Served(std::vector<TArrival>& A, std::string& Message) {
  for (TArrival& a : A) {
    if (a.Admitted()) {
      const auto r = a.C->Ask("GET /exe/Pardo/none.htm HTTP/1.1\r\n" + a.C->Host() + "\r\n", 5000);
      if (!r || r->Status != 404)
        return "an admitted connection answered " + (r ? r->StatusText() : "nothing");
    } else if (a.Silent) {
      return "a connection closed without a word";
    } else {
      const TAnswer& r = *a.Refusal;
      const std::string retry = r.Field("retry-after");
      if (r.Status != 503) return "a refused connection answered " + r.StatusText();
      if (retry.empty() || retry.find_first_not_of("0123456789") != std::string::npos)
        return "a 503 with Retry-After \"" + retry + "\"";
      Message = PageText(r.Body);
      if (Message.empty()) return "a 503 without a message";
      if (!a.C->ClosedWithin(2000)) return "a refused connection left open";
    }
  }
  return "";
}

void ConnectionLimits(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "attack: connection limits";
  const fs::path data = MakeDataFolder(Root, "attack-connections", Shipped);
  TServer server(
      Binary, data,
      {600, RLIM_INFINITY, {"--max-connections", "40", "--max-connections-per-client", "8"}});
  if (!server.Started()) {
    Record(name, false, "did not start: " + server.Ending());
    return;
  }
  // All within a few seconds, well before their heads are due.
  const int port = server.Port;
  auto others = [](int First, int Count) {
    std::vector<std::string> r;
    for (int i = 0; i < Count; ++i) r.push_back("127.1.8." + std::to_string(First + i));
    return r;
  };
  const std::string one = "127.1.8.1";
  std::vector<TArrival> a;
  Arrive(port, std::vector<std::string>(15, one),
         a);  // under half the limit: one address may hold 15
  const int quiet = Admitted(a, 0, 15);
  Arrive(port, others(10, 10), a);  // 25 open
  Arrive(port, {one}, a);           // over its share, under pressure
  Arrive(port, others(30, 1), a);   // another address still gets in
  const bool over = !a[25].Admitted(), other = a[26].Admitted();
  Arrive(port, others(31, 14), a);  // 40 open
  const int filled = Admitted(a, 27, 41);
  Arrive(port, others(50, 3), a);  // beyond 40
  const int beyond = 3 - Admitted(a, 41, 44);
  std::string message;
  const std::string fault = Served(a, message);
  a.clear();
  std::this_thread::sleep_for(300ms);
  TVisitor b(port);
  std::string why;
  const bool after = b.Open(why);
  Record(name,
         quiet == 15 && over && other && filled == 14 && beyond == 3 && fault.empty() && after,
         "--max-connections 40 --max-connections-per-client 8: " + std::to_string(quiet) +
             " of 15 from one address admitted while they were the only ones; with 25 open, its "
             "16th " +
             (over ? "refused" : "admitted") + ", another address's " +
             (other ? "admitted" : "refused") + "; " + std::to_string(filled) +
             " of 14 more admitted up to 40, " + std::to_string(beyond) + " of 3 beyond refused; " +
             (fault.empty() ? "refused with 503 and \"" + message + "\", then closed" : fault) +
             "; a visitor after they left: " + (after ? "answered" : why));
}

void OneAddress(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "connections: 65 from one address";
  const fs::path data = MakeDataFolder(Root, "http-one-address", Shipped);
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record(name, false, "did not start: " + server.Ending());
    return;
  }
  std::vector<TArrival> a;
  Arrive(server.Port, std::vector<std::string>(65, "127.1.9.1"), a);
  const int admitted = Admitted(a, 0, a.size());
  std::string message;
  const std::string fault = Served(a, message);
  Record(name, admitted == 65 && fault.empty(),
         "default limits, 9,935 connections free: " + std::to_string(admitted) + " of 65 admitted" +
             (fault.empty() ? ", each answered" : "; " + fault));
}

}  // namespace

void HttpTransfer(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  // The slow link takes most of a minute of waiting; it runs beside the others, on a server of
  // its own, and is recorded at the end.
  TSetup slow;
  TSlowFigures figures;
  TStallFigures stall;
  std::thread slowLink, neverRead;
  if (Start(slow, Binary, Root, Shipped, "http-slow", "transfer: slow reader")) {
    std::string why, report;
    const std::string name = MakeReport(*slow.Visitor, LongestInterval, why);
    if (name.empty() || !slow.Visitor->Report(name, report, why))
      figures.Why = "no report: " + why;
    else {
      slowLink =
          std::thread([&, name, report] { SlowLink(slow.Server->Port, name, report, figures); });
      neverRead = std::thread([&, name] { NeverRead(slow.Server->Port, name, stall); });
    }
  }
  Pipelining(Binary, Root, Shipped);
  Crowd(Binary, Root, Shipped);
  CompressedDownloads(Binary, Root, Shipped);
  Gzip(Binary, Root, Shipped);
  WholeAtClose(Binary, Root, Shipped);
  Framing(Binary, Root, Shipped);
  ConnectionLimits(Binary, Root, Shipped);
  OneAddress(Binary, Root, Shipped);
  if (slowLink.joinable()) {
    slowLink.join();
    RecordSlowLink(figures);
    neverRead.join();
    RecordNeverRead(stall);
  } else if (!figures.Why.empty()) {
    Record("transfer: slow reader", false, figures.Why);
  }
}

}  // namespace load
