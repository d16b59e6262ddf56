// What the load and fault tests share: the results table, data folders, a forecast-server
// of their own, a visitor that drives the page as a browser would, and the probes of the
// attack cases (raw connections, memory and a bystander visitor).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "web/output_file.h"
#include "web/test_client.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace load {

inline double SecondsSince(Clock::time_point T) {
  return std::chrono::duration<double>(Clock::now() - T).count();
}

// ---------------------------------------------------------------------------------------
// Results

struct TCaseResult {
  std::string Case;
  std::string Outcome;  // "ok" or "FAIL"
  std::string Seen;     // figures, or what the visitor saw
};
inline std::vector<TCaseResult> Results;

inline void Record(const std::string& Case, bool Ok, const std::string& Seen) {
  const std::string outcome = Ok ? "ok" : "FAIL";
  Results.push_back({Case, outcome, Seen});
  std::printf("%-8s %-34s %s\n", outcome.c_str(), Case.c_str(), Seen.c_str());
  std::fflush(stdout);
}

// A figure that is no check.
inline void Note(const std::string& Case, const std::string& Seen) {
  std::printf("%-8s %-34s %s\n", "info", Case.c_str(), Seen.c_str());
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------
// Files

inline std::string ReadFile(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Running_as_root() { return ::geteuid() == 0; }

inline constexpr uid_t Nobody = 65534;

// A data folder as installed: the atlas, the scan settings, the texts and an empty report
// folder. When the tests run as root the servers run as nobody, so that a file without read
// permission is unreadable to them, as it would be to a service account.
inline fs::path MakeDataFolder(const fs::path& Root, const std::string& Name, const fs::path& Shipped) {
  const fs::path d = Root / Name;
  fs::create_directories(d / "Pardo");
  for (const char* f : {"towns.nd", "towns.ndx", "Voskaret.scn", "QuorelProgress.txt"})
    fs::copy_file(Shipped / f, d / f, fs::copy_options::overwrite_existing);
  if (Running_as_root()) {
    for (const auto& e : fs::recursive_directory_iterator(d))
      if (::chown(e.path().c_str(), Nobody, Nobody) != 0) std::perror("chown");
    if (::chown(d.c_str(), Nobody, Nobody) != 0) std::perror("chown");
  }
  return d;
}

inline std::vector<std::string> FolderNames(const fs::path& D) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(D, ec)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// A report file as the service writes it: the heading first, and either the last event
// block's closing line or the heading's last line at the end.
inline bool ReportComplete(const std::string& R) {
  return R.starts_with("<center><b><font color=\"#FF0000\" size=\"4\">Forecast Report for ") &&
         (R.ends_with("<br></p>\r\n") || R.ends_with("<br><br><b>\r\n"));
}

// The reports of a report folder: its files but the gzip forms kept beside them.
inline std::vector<std::string> ReportsIn(const fs::path& Pardo) {
  std::vector<std::string> r = FolderNames(Pardo);
  std::erase_if(r, [](const std::string& N) { return N.ends_with(".htm.gz"); });
  return r;
}

// Files in the report folder that no link may show: partial writes, reports cut short, or a
// gzip form that is not its report's.
inline std::string Leftovers(const fs::path& Pardo) {
  std::string bad;
  for (const std::string& n : FolderNames(Pardo)) {
    if (n.ends_with(".htm.gz")) {
      const fs::path report = Pardo / n.substr(0, n.size() - 3);
      if (web::testing::Gunzip(ReadFile(Pardo / n)) != ReadFile(report)) bad += " " + n;
    } else if (!n.ends_with(".htm") || !ReportComplete(ReadFile(Pardo / n))) {
      bad += " " + n;
    }
  }
  return bad;
}

// ---------------------------------------------------------------------------------------
// The server under test

struct TServerSetup {
  int SessionTimeoutSeconds = 600;
  rlim_t FileSizeLimit = RLIM_INFINITY;
  std::vector<std::string> Extra;  // further flags
};

class TServer {
 public:
  TServer(const std::string& Binary, const fs::path& DataFolder, const TServerSetup& Setup) {
    LogPath = DataFolder.string() + ".log";
    std::vector<std::string> args = {Binary,
                                      "--data-folder", DataFolder.string() + "/",
                                      "--address", "127.0.0.1",
                                      "--port", "0",
                                      "--session-timeout",
                                      std::to_string(Setup.SessionTimeoutSeconds)};
    args.insert(args.end(), Setup.Extra.begin(), Setup.Extra.end());
    const std::string cwd = DataFolder.parent_path().string();
    const pid_t parent = ::getpid();
    // The binary is opened here, before the child gives up root: the checkout may sit in a
    // folder that nobody cannot enter (a home folder, a mktemp folder), and an open
    // descriptor is executed without looking up its path again.
    const int binary = ::open(Binary.c_str(), O_RDONLY | O_CLOEXEC);
    Pid = ::fork();
    if (Pid == 0) {
      const int log = ::open(LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      if (::chdir(cwd.c_str()) != 0) _exit(126);
      if (Setup.FileSizeLimit != RLIM_INFINITY) {
        const rlimit limit{Setup.FileSizeLimit, Setup.FileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      if (Running_as_root()) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
          _exit(126);
      }
      // A server outlives no test run, also one that crashed: it ends with its parent. Set
      // after the change of user, which clears it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) _exit(125);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::fexecve(binary, argv.data(), environ);
      _exit(127);
    }
    if (binary >= 0) ::close(binary);
    // Started when it names its port; a server built with sanitizers takes a while.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      const std::string log = ReadFile(LogPath);
      const std::size_t at = log.find("listening on ");
      const std::size_t colon = at == std::string::npos ? at : log.find(':', at);
      if (colon != std::string::npos && colon + 1 < log.size()) {
        Port = std::atoi(log.c_str() + colon + 1);
        return;
      }
      if (!Alive()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // A sanitizer's report in the server's log fails the case that ran it.
  ~TServer() {
    Stop();
    const std::string log = Log();
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "WARNING: ThreadSanitizer"}) {
      const std::size_t at = log.find(mark);
      if (at == std::string::npos) continue;
      Record("sanitizer: " + fs::path(LogPath).stem().string(), false,
             log.substr(at, log.find('\n', at) - at));
      break;
    }
  }
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  bool Started() const { return Port > 0; }

  bool Alive() {
    if (Exited) return false;
    int status = 0;
    if (::waitpid(Pid, &status, WNOHANG) == Pid) {
      Exited = true;
      Status = status;
      return false;
    }
    return true;
  }
  // How it ended, for the messages: "exit 2", "signal 25".
  std::string Ending() {
    Alive();
    if (!Exited) return "running";
    if (WIFSIGNALED(Status)) return "killed by signal " + std::to_string(WTERMSIG(Status));
    return "exit " + std::to_string(WEXITSTATUS(Status));
  }
  std::string Log() const { return ReadFile(LogPath); }

  // Resident and peak resident memory, KiB.
  long Memory(const char* Field) const {
    std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with(Field)) return std::atol(line.c_str() + std::strlen(Field) + 1);
    return -1;
  }
  long RssKb() const { return Memory("VmRSS"); }
  long PeakKb() const { return Memory("VmHWM"); }

  void Stop() {
    if (Pid <= 0 || !Alive()) return;
    ::kill(Pid, SIGTERM);
    for (int i = 0; i < 200 && Alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (Alive()) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
      Exited = true;
    }
  }

  pid_t Pid = -1;
  int Port = 0;

 private:
  std::string LogPath;
  bool Exited = false;
  int Status = 0;
};

// ---------------------------------------------------------------------------------------
// A visitor: one session, its page, and the form as a browser would post it.

inline std::string FormEncode(std::string_view Bytes) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string r;
  for (const char ch : Bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
        b == '-' || b == '_') {
      r += ch;
    } else if (b == ' ') {
      r += '+';
    } else {
      r += '%';
      r += Hex[b >> 4];
      r += Hex[b & 15];
    }
  }
  return r;
}

inline std::string HtmlUnescape(std::string S) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t p; (p = S.find(from)) != std::string::npos;) S.replace(p, std::strlen(from), to);
  return S;
}

// What a visitor reads on a page without markup: the text, its blanks run together.
inline std::string PageText(const std::string& Html) {
  std::string plain;
  bool inTag = false;
  for (const char c : Html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false, plain += ' ';
    else if (!inTag) plain += c;
  }
  std::string t;
  for (const char c : HtmlUnescape(plain)) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!blank) t += c;
    else if (!t.empty() && t.back() != ' ') t += ' ';
  }
  if (!t.empty() && t.back() == ' ') t.pop_back();
  return t.substr(0, 160);
}

// The text between Open and Close after From, or empty; From moves past it.
inline std::string Between(const std::string& S, const std::string& Open, const std::string& Close,
                    std::size_t& From) {
  const std::size_t a = S.find(Open, From);
  if (a == std::string::npos) return From = std::string::npos, "";
  const std::size_t b = S.find(Close, a + Open.size());
  if (b == std::string::npos) return From = std::string::npos, "";
  From = b + Close.size();
  return S.substr(a + Open.size(), b - a - Open.size());
}

// A quoted attribute of a tag's text.
inline std::string Attribute(const std::string& Tag, const std::string& Name) {
  std::size_t from = 0;
  return Between(Tag, " " + Name + "=\"", "\"", from);
}

// The text of each Tag element ("<select" ... "</select>"), opening tag included.
inline std::vector<std::string> Elements(const std::string& Page, const std::string& Open,
                                  const std::string& Close) {
  std::vector<std::string> r;
  for (std::size_t from = 0; from != std::string::npos;) {
    const std::string e = Between(Page, Open, Close, from);
    if (from != std::string::npos) r.push_back(e);
  }
  return r;
}

// The alert of a page, with its \uXXXX escapes read back (ASCII only: enough for messages).
inline std::string AlertOf(const std::string& Page) {
  std::size_t from = 0;
  const std::string raw = Between(Page, "<script>alert(\"", "\");</script>", from);
  std::string r;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 5 < raw.size() && raw[i + 1] == 'u') {
      const unsigned code = static_cast<unsigned>(std::stoul(raw.substr(i + 2, 4), nullptr, 16));
      r += code < 0x80 ? static_cast<char>(code) : '?';
      i += 5;
    } else {
      r += raw[i];
    }
  }
  return r;
}

inline std::string ReportNameOf(const std::string& Page) {
  std::size_t from = 0;
  return Between(Page, "/exe/Pardo/", "\"", from);
}

inline int OptionCount(const std::string& Page, const std::string& Select) {
  std::string options;
  bool found = false;
  for (const std::string& e : Elements(Page, "<select", "</select>"))
    if (Attribute(e, "name") == Select) options = e, found = true;
  if (!found) return -1;
  int n = 0;
  for (std::size_t p = 0; (p = options.find("<option value=\"", p)) != std::string::npos; ++p)
    if (options.compare(p + 15, 2, "-1") != 0) ++n;
  return n;
}

class TVisitor {
 public:
  // Each visitor sends from a loopback address of its own, as visitors of the service come
  // from addresses of their own: the per-client connection limit is not what a load measures.
  explicit TVisitor(int Port) : Http("127.0.0.1", Port, NextSource()) {
    Http.set_connection_timeout(10);
    Http.set_read_timeout(300);
  }

  // A new session and its page. Why holds the reason of a false result.
  bool Open(std::string& Why) {
    auto r = Retried([&] { return Http.Get("/"); });
    if (!r) return Fail(Why, "GET / failed: " + r.Error);
    Status = r->status;
    Body = r->body;
    if (r->status != 303) return Fail(Why, "GET / answered " + std::to_string(r->status));
    Path = r->get_header_value("Location");
    return Get(Why);
  }

  bool Get(std::string& Why) {
    auto r = Retried([&] { return Http.Get(Path); });
    if (!r) return Fail(Why, "GET page failed: " + r.Error);
    Status = r->status;
    if (r->status != 200) return Fail(Why, "GET page answered " + std::to_string(r->status));
    Page = r->body;
    Fields();
    return true;
  }

  // Posts the form with the page's current values and the given ones over them.
  bool Submit(const std::map<std::string, std::string>& Values, std::string& Why) {
    std::map<std::string, std::string> form = Current;
    for (const auto& [k, v] : Values) form[k] = v;
    std::string body;
    for (const auto& [k, v] : form) {
      if (!body.empty()) body += '&';
      body += FormEncode(k) + "=" + FormEncode(v);
    }
    auto r = Retried([&] { return Http.Post(Path, body, "application/x-www-form-urlencoded"); });
    if (!r) return Fail(Why, "POST failed: " + r.Error);
    Status = r->status;
    if (r->status != 200) return Fail(Why, "POST answered " + std::to_string(r->status));
    Page = r->body;
    Fields();
    return true;
  }

  bool Report(const std::string& Name, std::string& Content, std::string& Why) {
    auto r = Retried([&] { return Http.Get("/exe/Pardo/" + Name); });
    if (!r) return Fail(Why, "GET report failed: " + r.Error);
    if (r->status != 200) return Fail(Why, "GET report answered " + std::to_string(r->status));
    Content = r->body;
    return true;
  }

  web::testing::THttpClient Http;
  std::string Path;  // the session's page address
  std::string Page;
  std::string Body;
  int Status = 0;
  std::map<std::string, std::string> Current;  // the form's values as shown

  static std::string NextSource() {
    static std::atomic<unsigned> next{0};
    const unsigned n = next++;
    return "127.0." + std::to_string(1 + (n / 250) % 250) + "." + std::to_string(2 + n % 250);
  }

  // Requests sent a second time because the connection broke before any answer came.
  static inline std::atomic<int> Retries{0};

 private:
  // A browser sends a request once more on a new connection when the one it used closed
  // before any answer (a kept-alive connection that the server had just let go); so does
  // the visitor here, and counts it. A second failure is the visitor's error.
  template <class F>
  web::testing::THttpResult Retried(F&& Send) {
    web::testing::THttpResult r = Send();
    if (r) return r;
    ++Retries;
    Http.stop();
    return Send();
  }

  static bool Fail(std::string& Why, const std::string& What) {
    Why = What;
    return false;
  }
  void Fields() {
    Current.clear();
    for (const std::string& e : Elements(Page, "<input type=\"text\"", ">"))
      Current[Attribute(e, "name")] = HtmlUnescape(Attribute(e, "value"));
    for (const std::string& e : Elements(Page, "<select", "</select>")) {
      // The selected option's value, or the first one's, as a browser sends.
      std::string chosen;
      for (std::size_t from = 0; from != std::string::npos;) {
        const std::string value = Between(e, "<option value=\"", "\"", from);
        if (from == std::string::npos) break;
        if (chosen.empty()) chosen = value;
        if (e.compare(from, 9, " selected") == 0) {
          chosen = value;
          break;
        }
      }
      if (!chosen.empty()) Current[Attribute(e, "name")] = chosen;
    }
  }
};

// ---------------------------------------------------------------------------------------
// Probes shared by the cases

inline std::string MiB(long Kb) { return std::to_string((Kb + 512) / 1024) + " MiB"; }

// The status of GET Path sent from the loopback address From; 0 when there is no answer.
inline int StatusFrom(int Port, const char* From, const std::string& Path) {
  web::testing::THttpClient client("127.0.0.1", Port, From);
  client.set_read_timeout(10);
  const auto r = client.Get(Path);
  return r ? r->status : 0;
}

inline bool Unreadable(const fs::path& P) {
  if (::chmod(P.c_str(), 0) != 0) return false;
  std::ifstream probe;
  if (Running_as_root()) return true;  // the server runs as nobody
  probe.open(P);
  return !probe.is_open();
}

// Every field of the birth is set, AM/PM included: the page's defaults follow the clock, and a
// press must mean the same birth at any hour.
inline std::map<std::string, std::string> StandardPress() {
  return {{"IWEdit5", "Fault"},    {"IWEdit4", "1975"},   {"IWComboBox1", "2"},
          {"IWEdit2", "10"},       {"IWEdit3", "8:45"},   {"IWComboBox8", "0"},
          {"IWEdit1", "40.43"},    {"IWComboBox12", "0"}, {"IWEdit6", "74.00"},
          {"IWComboBox13", "1"},   {"IWEdit7", "5"},      {"IWComboBox14", "1"},
          {"IWComboBox6", "6"},    {"IW_Action", ""},     {"IWButton1", "x"}};
}

inline int Connect(int Port) { return web::testing::ConnectTo("127.0.0.1", Port); }

// A raw connection from a loopback address of its own, for the cases that speak bytes.
inline int ConnectFrom(int Port, const std::string& Source) {
  const int s = web::testing::ConnectTo("127.0.0.1", Port, Source);
  if (s < 0) return -1;
  const timeval limit{5, 0};
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return s;
}

// True when the server has closed S (or reset it); waits up to Ms.
inline bool ClosedByServer(int S, int Ms) {
  pollfd p{S, POLLIN, 0};
  if (::poll(&p, 1, Ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::recv(S, buffer, sizeof buffer, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// The server's resident memory, sampled until the end of the case.
class TMemoryWatch {
 public:
  explicit TMemoryWatch(const TServer& S) : Server(S), Before(S.RssKb()), Peak(Before) {
    Sampler = std::thread([this] {
      while (!Done) {
        Peak = std::max(Peak.load(), Server.RssKb());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~TMemoryWatch() { Stop(); }
  void Stop() {
    Done = true;
    if (Sampler.joinable()) Sampler.join();
  }
  long Growth() const { return Peak - Before; }
  std::string Text() const {
    return "memory " + MiB(Before) + " before, " + MiB(Peak) + " peak";
  }

 private:
  const TServer& Server;
  const long Before;
  std::atomic<long> Peak;
  std::atomic<bool> Done{false};
  std::thread Sampler;
};

// A bound on what an attack may add to the server: far below what reading it would take.
inline constexpr long AttackGrowthKb = 48 * 1024;

// Another visitor meanwhile: a new session and its page. Every visit must be answered; the
// longest wait is a figure, which a busy machine stretches as much as a fault would
// (bench/web_crowd measures it).
class TBystander {
 public:
  explicit TBystander(int Port) : Port(Port) {
    Thread = std::thread([this] {
      while (!Done) {
        TVisitor v(this->Port);
        std::string why;
        const auto t0 = Clock::now();
        const bool ok = v.Open(why);
        const double s = SecondsSince(t0);
        {
          std::lock_guard lock(Mutex);
          Longest = std::max(Longest, s);
          ++Visits;
          if (!ok) Failures.push_back(why);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
  }
  ~TBystander() { Stop(); }
  void Stop() {
    Done = true;
    if (Thread.joinable()) Thread.join();
  }
  bool Ok() const { return Visits > 0 && Failures.empty(); }
  std::string Text() const {
    char t[64];
    std::snprintf(t, sizeof t, "%.3f", Longest);
    std::string r = std::to_string(Visits) + " other visitors answered, the slowest in " + t + " s";
    if (!Failures.empty()) r += ", " + std::to_string(Failures.size()) + " failed: " + Failures[0];
    return r;
  }

 private:
  int Port;
  std::atomic<bool> Done{false};
  std::thread Thread;
  std::mutex Mutex;
  double Longest = 0;
  int Visits = 0;
  std::vector<std::string> Failures;
};

// Sends Total bytes of Chunk over S (after Prefix) until the server stops taking them.
inline long long Flood(int S, const std::string& Prefix, const std::string& Chunk, long long Total) {
  long long sent = 0;
  if (::send(S, Prefix.data(), Prefix.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Prefix.size()))
    return 0;
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (sent < Total && Clock::now() < end) {
    const ssize_t n = ::send(S, Chunk.data(), Chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += n;
  }
  return sent;
}

// The status line of what the server answered on S, if anything.
inline std::string AnswerOf(int S) {
  char buffer[256];
  const ssize_t n = ::recv(S, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "nothing (closed)";
  const std::string a(buffer, static_cast<std::size_t>(n));
  return "\"" + a.substr(0, a.find('\r')) + "\"";
}


}  // namespace load
