// Load and fault tests of the running service, on loopback only and bounded in time: many
// visitor sessions using the choosers and calculating at once, session expiry, the caps on
// sessions and request size, a data folder refused at the start, missing or unreadable data
// files, a report folder that goes missing, read-only or full while the service runs, clients
// that disconnect mid-request, attacks on the HTTP layer (endless lines and bodies, ranges,
// slow and idle clients, connection floods, a second server on the port), and the uniqueness
// of report names. Each case starts forecast-server of its own on a copy of the shipped data
// and drives it as a browser would.
//
//   load_test SERVER DATA [--sessions N] [--clients N] [--keep]
//
// --keep leaves the data folders and the servers' logs in place for a look afterwards.
// It prints what each case found (figures and what the visitor saw) and exits with 1 when a
// case failed.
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

namespace {

// ---------------------------------------------------------------------------------------
// Results

struct TCaseResult {
  std::string Case;
  std::string Outcome;  // "ok" or "FAIL"
  std::string Seen;     // figures, or what the visitor saw
};
std::vector<TCaseResult> Results;

void Record(const std::string& Case, bool Ok, const std::string& Seen) {
  const std::string outcome = Ok ? "ok" : "FAIL";
  Results.push_back({Case, outcome, Seen});
  std::printf("%-8s %-34s %s\n", outcome.c_str(), Case.c_str(), Seen.c_str());
  std::fflush(stdout);
}

// A figure that is no check.
void Note(const std::string& Case, const std::string& Seen) {
  std::printf("%-8s %-34s %s\n", "info", Case.c_str(), Seen.c_str());
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------
// Files

std::string ReadFile(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Running_as_root() { return ::geteuid() == 0; }

constexpr uid_t Nobody = 65534;

// A data folder as installed: the atlas, the scan settings, the texts and an empty report
// folder. When the tests run as root the servers run as nobody, so that a file without read
// permission is unreadable to them, as it would be to a service account.
fs::path MakeDataFolder(const fs::path& Root, const std::string& Name, const fs::path& Shipped) {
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

std::vector<std::string> FolderNames(const fs::path& D) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(D, ec)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// A report file as the service writes it: the heading first, and either the last event
// block's closing line or the heading's last line at the end.
bool ReportComplete(const std::string& R) {
  return R.starts_with("<center><b><font color=\"#FF0000\" size=\"4\">Forecast Report for ") &&
         (R.ends_with("<br></p>\r\n") || R.ends_with("<br><br><b>\r\n"));
}

// Files in the report folder that no link may show: partial writes, or reports cut short.
std::string Leftovers(const fs::path& Pardo) {
  std::string bad;
  for (const std::string& n : FolderNames(Pardo))
    if (!n.ends_with(".htm") || !ReportComplete(ReadFile(Pardo / n))) bad += " " + n;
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

std::string FormEncode(std::string_view Bytes) {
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

std::string HtmlUnescape(std::string S) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t p; (p = S.find(from)) != std::string::npos;) S.replace(p, std::strlen(from), to);
  return S;
}

// What a visitor reads on a page without markup: the text, its blanks run together.
std::string PageText(const std::string& Html) {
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
std::string Between(const std::string& S, const std::string& Open, const std::string& Close,
                    std::size_t& From) {
  const std::size_t a = S.find(Open, From);
  if (a == std::string::npos) return From = std::string::npos, "";
  const std::size_t b = S.find(Close, a + Open.size());
  if (b == std::string::npos) return From = std::string::npos, "";
  From = b + Close.size();
  return S.substr(a + Open.size(), b - a - Open.size());
}

// A quoted attribute of a tag's text.
std::string Attribute(const std::string& Tag, const std::string& Name) {
  std::size_t from = 0;
  return Between(Tag, " " + Name + "=\"", "\"", from);
}

// The text of each Tag element ("<select" ... "</select>"), opening tag included.
std::vector<std::string> Elements(const std::string& Page, const std::string& Open,
                                  const std::string& Close) {
  std::vector<std::string> r;
  for (std::size_t from = 0; from != std::string::npos;) {
    const std::string e = Between(Page, Open, Close, from);
    if (from != std::string::npos) r.push_back(e);
  }
  return r;
}

// The alert of a page, with its \uXXXX escapes read back (ASCII only: enough for messages).
std::string AlertOf(const std::string& Page) {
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

std::string ReportNameOf(const std::string& Page) {
  std::size_t from = 0;
  return Between(Page, "/exe/Pardo/", "\"", from);
}

int OptionCount(const std::string& Page, const std::string& Select) {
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
    Http.set_write_timeout(60);
    Http.set_keep_alive(true);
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
// Load: sessions that choose a town from the atlas and calculate, all at once.

struct TVariant {
  int Region, Country, Town;  // -1: coordinates typed instead of chosen
  int Year, Month, Day;
  const char* Time;
  int Pm, Interval;
};

constexpr TVariant Variants[] = {
    {0, 0, 0, 1975, 3, 10, "8:45", 0, 1},
    {2, 2, 3, 1990, 7, 21, "11:30", 1, 6},
    {-1, 0, 0, 1960, 12, 1, "6:05", 0, 3},
    {1, 2, 1, 2001, 1, 1, "12:00", 1, 5},
};

// The visitor's name as typed in a windows-1251 browser: a Cyrillic letter and markup
// characters, which the report must show as typed and never as markup.
std::string VisitorName(int I) { return "Visitor " + std::to_string(I) + " \xC6 <b>&"; }
std::string NameInReport(int I) { return "Visitor " + std::to_string(I) + " \xC6 &lt;b&gt;&amp;"; }

struct TLoadFigures {
  std::atomic<int> Sessions{0}, Reports{0}, Errors{0};
  std::mutex Mutex;
  std::vector<std::string> FirstErrors;
  std::map<int, std::string> Reference;  // per variant, the report with the name taken out
  std::vector<std::string> Paths;        // of the sessions, for the expiry check
  std::vector<std::string> Names;        // of the reports
};

void LoadSession(int Port, int I, TLoadFigures& F) {
  const TVariant& v = Variants[static_cast<std::size_t>(I) % std::size(Variants)];
  std::string why;
  auto fail = [&](const std::string& What) {
    ++F.Errors;
    std::lock_guard lock(F.Mutex);
    if (F.FirstErrors.size() < 5) F.FirstErrors.push_back("session " + std::to_string(I) + ": " + What);
  };
  TVisitor b(Port);
  if (!b.Open(why)) return fail(why);
  ++F.Sessions;
  {
    std::lock_guard lock(F.Mutex);
    F.Paths.push_back(b.Path);
  }
  std::map<std::string, std::string> date = {{"IWEdit4", std::to_string(v.Year)},
                                             {"IWComboBox1", std::to_string(v.Month - 1)},
                                             {"IWEdit2", std::to_string(v.Day)}};
  if (v.Region >= 0) {
    if (!b.Submit({{"IWComboBox2", std::to_string(v.Region)}, {"IW_Action", "IWComboBox2"}}, why))
      return fail("region: " + why);
    if (OptionCount(b.Page, "IWComboBox3") <= v.Country) return fail("region gave no countries");
    if (!b.Submit({{"IWComboBox3", std::to_string(v.Country)}, {"IW_Action", "IWComboBox3"}}, why))
      return fail("country: " + why);
    if (OptionCount(b.Page, "IWComboBox4") <= v.Town) return fail("country gave no towns");
    auto town = date;
    town["IWComboBox4"] = std::to_string(v.Town);
    town["IW_Action"] = "IWComboBox4";
    if (!b.Submit(town, why)) return fail("town: " + why);
    if (b.Current["IWEdit1"] == "40.43") return fail("the town gave no latitude");
  } else {
    date["IWEdit1"] = "40:43";
    date["IWComboBox12"] = "0";
    date["IWEdit6"] = "74:00";
    date["IWComboBox13"] = "1";
    date["IWEdit7"] = "5";
    date["IWComboBox14"] = "1";
  }
  auto press = date;
  press["IWEdit5"] = VisitorName(I);
  press["IWEdit3"] = v.Time;
  press["IWComboBox8"] = std::to_string(v.Pm);
  press["IWComboBox6"] = std::to_string(v.Interval);
  press["IW_Action"] = "";
  press["IWButton1"] = "x";
  if (!b.Submit(press, why)) return fail("calculate: " + why);
  const std::string alert = AlertOf(b.Page);
  if (!alert.empty()) return fail("calculate: alert \"" + alert + "\"");
  const std::string name = ReportNameOf(b.Page);
  if (name.empty()) return fail("calculate: no link");
  std::string report;
  if (!b.Report(name, report, why)) return fail(why);
  if (!ReportComplete(report)) return fail("report " + name + " is not complete");
  const std::string line = "\tforecast for " + NameInReport(I) + "<br>\r\n";
  const std::size_t at = report.find(line);
  if (at == std::string::npos) return fail("report " + name + " does not carry its visitor's name");
  // Sessions of the same birth data must get the same report, whatever ran beside them.
  std::string anonymous = report;
  anonymous.replace(at, line.size(), "\tforecast for NAME<br>\r\n");
  std::lock_guard lock(F.Mutex);
  const int key = I % static_cast<int>(std::size(Variants));
  auto [it, first] = F.Reference.emplace(key, anonymous);
  if (!first && it->second != anonymous) {
    ++F.Errors;
    if (F.FirstErrors.size() < 5)
      F.FirstErrors.push_back("session " + std::to_string(I) + ": report differs from the others of its birth data");
    return;
  }
  F.Names.push_back(name);
  ++F.Reports;
}

// One round of Sessions visitors over Clients connections; the figures of the round.
struct TRound {
  TLoadFigures F;
  double Seconds = 0;
  long Before = 0, Peak = 0, After = 0;
};

void RunRound(TServer& Server, int Sessions, int Clients, TRound& R) {
  R.Before = Server.RssKb();
  std::atomic<int> next{0};
  std::atomic<long> peak{R.Before};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), Server.RssKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < Clients; ++c)
    clients.emplace_back([&] {
      for (int i; (i = next++) < Sessions;) LoadSession(Server.Port, i, R.F);
    });
  for (auto& t : clients) t.join();
  R.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  sampler.join();
  R.Peak = peak;
  R.After = Server.RssKb();
}

std::string MiB(long Kb) { return std::to_string((Kb + 512) / 1024) + " MiB"; }

// Expiry: every session of the round is idle now; past the time-out they are gone, their
// pages destroyed, and their addresses lead to a new session. The share of the sampled
// sessions that ended.
std::pair<int, int> Expired(TServer& Server, const std::vector<std::string>& Paths) {
  int gone = 0, checked = 0;
  web::testing::THttpClient http("127.0.0.1", Server.Port);
  for (std::size_t i = 0; i < Paths.size(); i += std::max<std::size_t>(1, Paths.size() / 25)) {
    ++checked;
    auto r = http.Get(Paths[i]);
    if (r && r->status == 303 && r->get_header_value("Location") == "/") ++gone;
  }
  return {gone, checked};
}

void LoadAndExpiry(const std::string& Binary, const fs::path& Root, const fs::path& Shipped,
                   int Sessions, int Clients) {
  constexpr int Timeout = 4;
  const fs::path data = MakeDataFolder(Root, "load", Shipped);
  // Every visitor of this test comes from the one loopback address.
  TServer server(Binary, data, {Timeout, RLIM_INFINITY, {"--max-sessions-per-client", "0"}});
  if (!server.Started()) {
    Record("load: server", false, "did not start: " + server.Ending() + " " + server.Log());
    return;
  }
  // Two rounds: memory that the first round leaves to the allocator is used again by the
  // second, memory that leaked adds up.
  TRound rounds[2];
  long expiredKb[2] = {0, 0};
  std::size_t reportsInFolder = 0;
  for (int round = 0; round < 2; ++round) {
    TRound& r = rounds[round];
    RunRound(server, Sessions, Clients, r);
    const TLoadFigures& f = r.F;
    const std::set<std::string> names(f.Names.begin(), f.Names.end());
    reportsInFolder += names.size();
    const std::string leftovers = Leftovers(data / "Pardo");
    const bool ok = f.Errors == 0 && f.Reports == Sessions && names.size() == f.Names.size() &&
                    FolderNames(data / "Pardo").size() == reportsInFolder && leftovers.empty() &&
                    server.Alive();
    std::string seen = std::to_string(Sessions) + " sessions over " + std::to_string(Clients) +
                       " clients in " + std::to_string(static_cast<int>(r.Seconds + 0.5)) + " s: " +
                       std::to_string(f.Sessions) + " opened, " + std::to_string(f.Reports) +
                       " reports complete and distinct, " + std::to_string(f.Errors) +
                       " errors, " + std::to_string(TVisitor::Retries.exchange(0)) +
                       " requests sent again after a broken connection; memory " + MiB(r.Before) + " before, " + MiB(r.Peak) +
                       " peak, " + MiB(r.After) + " after";
    for (const auto& e : f.FirstErrors) seen += "; " + e;
    if (!leftovers.empty()) seen += "; incomplete files:" + leftovers;
    Record("load: round " + std::to_string(round + 1) + ", calculating at once", ok, seen);

    std::this_thread::sleep_for(std::chrono::seconds(Timeout + 2));
    expiredKb[round] = server.RssKb();
    const auto [gone, checked] = Expired(server, f.Paths);
    Record("expiry: round " + std::to_string(round + 1), checked > 0 && gone == checked,
           std::to_string(gone) + " of " + std::to_string(checked) +
               " sampled sessions ended after " + std::to_string(Timeout) + " s idle; memory " +
               MiB(r.After) + " before expiry, " + MiB(expiredKb[round]) + " after");
  }
  // The figures only: what the process holds is mostly the allocator's per-thread arenas,
  // which keep freed memory for the next request; a leak shows in the sanitizer build.
  Note("load: memory", "peak " + MiB(rounds[0].Peak) + " in round 1, " + MiB(rounds[1].Peak) +
                           " in round 2; after expiry " + MiB(expiredKb[0]) + " and " +
                           MiB(expiredKb[1]));
}

// ---------------------------------------------------------------------------------------
// Caps: a flood of sessions, and requests too large to read.

// The status of GET Path sent from the loopback address From; 0 when there is no answer.
int StatusFrom(int Port, const char* From, const std::string& Path) {
  web::testing::THttpClient client("127.0.0.1", Port, From);
  client.set_read_timeout(10);
  const auto r = client.Get(Path);
  return r ? r->status : 0;
}

void Caps(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  {
    // Long enough that no session ends while the flood is still arriving, also under the
    // slowest sanitizer.
    constexpr int Cap = 40, Timeout = 8;
    const fs::path data = MakeDataFolder(Root, "cap", Shipped);
    TServer server(Binary, data, {Timeout, RLIM_INFINITY, {"--max-sessions", std::to_string(Cap)}});
    if (!server.Started()) {
      Record("cap: live sessions", false,
             "forecast-server does not take --max-sessions (" + server.Ending() + ")");
    } else {
      web::testing::THttpClient http("127.0.0.1", server.Port);
      int admitted = 0, refused = 0;
      std::string message;
      for (int i = 0; i < Cap + 10; ++i) {
        auto r = http.Get("/");
        if (r && r->status == 303) ++admitted;
        else if (r && r->status == 503) {
          ++refused;
          message = r->body;
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(Timeout + 2));
      auto again = http.Get("/");
      const bool readmitted = again && again->status == 303;
      const std::string text = PageText(message);
      Record("cap: live sessions", admitted == Cap && refused == 10 && !message.empty() && readmitted,
             std::to_string(admitted) + " admitted, " + std::to_string(refused) +
                 " refused with \"" + text.substr(0, 120) + "\", admitted again after expiry: " +
                 (readmitted ? "yes" : "no"));
    }
  }
  {
    // One client's share of the sessions: beyond it that client is turned away with the same
    // message, while a visitor from another address still gets in.
    constexpr int Share = 5;
    const fs::path data = MakeDataFolder(Root, "cap per client", Shipped);
    TServer server(Binary, data,
                   {600, RLIM_INFINITY, {"--max-sessions-per-client", std::to_string(Share)}});
    if (!server.Started()) {
      Record("cap: sessions of one client", false, "did not start: " + server.Ending());
    } else {
      int admitted = 0, refused = 0;
      for (int i = 0; i < Share + 3; ++i) {
        const int status = StatusFrom(server.Port, "127.0.0.1", "/");
        admitted += status == 303;
        refused += status == 503;
      }
      const int other = StatusFrom(server.Port, "127.0.0.2", "/");
      Record("cap: sessions of one client", admitted == Share && refused == 3 && other == 303,
             std::to_string(admitted) + " admitted from 127.0.0.1, " + std::to_string(refused) +
                 " refused; a visitor from 127.0.0.2: status " + std::to_string(other));
    }
  }
  {
    const fs::path data = MakeDataFolder(Root, "size", Shipped);
    TServer server(Binary, data, {});
    TVisitor b(server.Port);
    std::string why;
    if (!server.Started() || !b.Open(why)) {
      Record("cap: request size", false, "no session: " + why);
      return;
    }
    const std::string big = "IWEdit5=" + std::string(200 * 1024, 'x');
    auto r = b.Http.Post(b.Path, big, "application/x-www-form-urlencoded");
    const int status = r ? r->status : 0;
    const std::string body = r ? r->body : "";
    const bool usable = b.Get(why) && b.Current["IWEdit5"] != std::string(200 * 1024, 'x');
    auto longUrl = b.Http.Get(b.Path + "?" + std::string(20000, 'a'));
    const int urlStatus = longUrl ? longUrl->status : 0;
    const bool ok = status == 413 && usable && urlStatus == 414 && server.Alive();
    Record("cap: request size", ok,
           "a 200 KiB form: status " + std::to_string(status) + ", a 20 KB address: status " +
               std::to_string(urlStatus) + ", session usable after: " + (usable ? "yes" : "no"));
    Record("cap: request size message", ok && !body.empty(),
           "the visitor reads \"" + PageText(body) + "\"");
  }
}

// ---------------------------------------------------------------------------------------
// Faults in the data and the report folder.

struct TFault {
  using TChange = std::function<void(const fs::path&)>;
  TFault(std::string C, TChange B, TChange M, rlim_t Limit = RLIM_INFINITY, bool After = false)
      : Case(std::move(C)),
        Break(std::move(B)),
        Mend(std::move(M)),
        FileSizeLimit(Limit),
        AfterStart(After) {}
  std::string Case;
  TChange Break;  // breaks the data folder
  TChange Mend;   // mends it again (none: not mended)
  rlim_t FileSizeLimit;
  bool AfterStart;  // broken once the visitor has its page, not before the start
};

bool Unreadable(const fs::path& P) {
  if (::chmod(P.c_str(), 0) != 0) return false;
  std::ifstream probe;
  if (Running_as_root()) return true;  // the server runs as nobody
  probe.open(P);
  return !probe.is_open();
}

std::map<std::string, std::string> StandardPress() {
  return {{"IWEdit5", "Fault"}, {"IWEdit4", "1975"}, {"IWComboBox1", "2"}, {"IWEdit2", "10"},
          {"IWEdit3", "8:45"},  {"IWComboBox6", "6"}, {"IW_Action", ""},  {"IWButton1", "x"}};
}

// A data folder the service cannot serve: the server refuses to start and says which file.
void StartRefused(const std::string& Binary, const fs::path& Root, const fs::path& Shipped,
                  const std::string& Case, const std::string& Named,
                  const std::function<bool(const fs::path&)>& Break) {
  const fs::path data = MakeDataFolder(Root, Case, Shipped);
  if (!Break(data)) {
    Record("fault: " + Case, false, "could not break the data folder");
    return;
  }
  TServer server(Binary, data, {});
  const bool ended = !server.Alive();
  const std::string ending = server.Ending();
  const std::string log = server.Log();
  const std::size_t at = log.find("cannot start: ");
  const std::string message =
      at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
  Record("fault: " + Case,
         !server.Started() && ended && ending != "exit 0" &&
             message.find((data / Named).string()) != std::string::npos,
         "server " + ending + ", \"" + message + "\"");
}

void PressFault(const std::string& Binary, const fs::path& Root, const fs::path& Shipped,
                const TFault& F) {
  const fs::path data = MakeDataFolder(Root, F.Case, Shipped);
  if (!F.AfterStart) F.Break(data);
  TServer server(Binary, data, {600, F.FileSizeLimit, {}});
  TVisitor b(server.Port);
  std::string why;
  if (!server.Started() || !b.Open(why)) {
    Record("fault: " + F.Case, false, "no session: " + why + " " + server.Ending());
    return;
  }
  if (F.AfterStart) F.Break(data);
  const bool answered = b.Submit(StandardPress(), why);
  const std::string alert = answered ? AlertOf(b.Page) : "";
  const std::string link = answered ? ReportNameOf(b.Page) : "";
  std::string seen = answered ? (alert.empty() ? "no alert" : "alert \"" + alert + "\"") : why;
  seen += link.empty() ? ", no link" : ", link to " + link;
  const std::string leftovers = Leftovers(data / "Pardo");
  if (!leftovers.empty()) seen += ", left in the report folder:" + leftovers;
  // The session goes on: after the fault is mended the same page calculates.
  bool usable = server.Alive();
  if (usable && F.Mend) {
    F.Mend(data);
    std::string why2;
    usable = b.Submit(StandardPress(), why2) && AlertOf(b.Page).empty() && !ReportNameOf(b.Page).empty();
    seen += usable ? "; after mending, the same session got its report"
                   : "; after mending: " + (why2.empty() ? "alert \"" + AlertOf(b.Page) + "\"" : why2);
  } else if (usable) {
    usable = b.Get(why);
    seen += usable ? "; the session still answers" : "; the session is gone: " + why;
  }
  if (!server.Alive()) seen += "; server " + server.Ending();
  const bool ok = answered && leftovers.empty() && usable &&
                  (F.Case == "texts missing" ? alert.empty() && !link.empty()
                                            : !alert.empty() && link.empty());
  Record("fault: " + F.Case, ok, seen);
}

void Faults(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  // What a killed server left half written is gone after the next start; reports stay.
  {
    const fs::path data = MakeDataFolder(Root, "unfinished reports", Shipped);
    for (const char* name : {".writing_Ab12Cd", "12_25_quorel_trs_417.htm"}) {
      std::ofstream(data / "Pardo" / name) << "<center>";
      if (Running_as_root() && ::chown((data / "Pardo" / name).c_str(), Nobody, Nobody) != 0)
        std::perror("chown");
    }
    TServer server(Binary, data, {});
    const std::vector<std::string> left = FolderNames(data / "Pardo");
    std::string names;
    for (const auto& n : left) names += " " + n;
    Record("start: unfinished reports removed",
           server.Started() && left == std::vector<std::string>{"12_25_quorel_trs_417.htm"},
           "left in the report folder:" + names);
  }
  StartRefused(Binary, Root, Shipped, "atlas data missing", "towns.nd",
               [](const fs::path& D) { return fs::remove(D / "towns.nd"); });
  StartRefused(Binary, Root, Shipped, "atlas index missing", "towns.ndx",
               [](const fs::path& D) { return fs::remove(D / "towns.ndx"); });
  StartRefused(Binary, Root, Shipped, "atlas data unreadable", "towns.nd",
               [](const fs::path& D) { return Unreadable(D / "towns.nd"); });
  StartRefused(Binary, Root, Shipped, "report folder missing at start", "Pardo",
               [](const fs::path& D) { return fs::remove(D / "Pardo"); });
  StartRefused(Binary, Root, Shipped, "report folder not writable at start", "Pardo",
               [](const fs::path& D) { return ::chmod((D / "Pardo").c_str(), 0555) == 0; });

  const auto restore = [&Shipped](const char* File) {
    return [&Shipped, File](const fs::path& D) {
      fs::remove(D / File);
      fs::copy_file(Shipped / File, D / File);
      if (Running_as_root() && ::chown((D / File).c_str(), Nobody, Nobody) != 0) std::perror("chown");
    };
  };
  const std::vector<TFault> faults = {
      {"scan settings missing", [](const fs::path& D) { fs::remove(D / "Voskaret.scn"); },
       restore("Voskaret.scn")},
      {"scan settings unreadable", [](const fs::path& D) { Unreadable(D / "Voskaret.scn"); },
       restore("Voskaret.scn")},
      {"texts missing", [](const fs::path& D) { fs::remove(D / "QuorelProgress.txt"); }, nullptr},
      {"texts unreadable", [](const fs::path& D) { Unreadable(D / "QuorelProgress.txt"); },
       restore("QuorelProgress.txt")},
      // The report folder removed or made read-only while the service runs.
      {"report folder missing", [](const fs::path& D) { fs::remove(D / "Pardo"); },
       [](const fs::path& D) {
         fs::create_directory(D / "Pardo");
         if (Running_as_root() && ::chown((D / "Pardo").c_str(), Nobody, Nobody) != 0)
           std::perror("chown");
       },
       RLIM_INFINITY, true},
      {"report folder not writable",
       [](const fs::path& D) { ::chmod((D / "Pardo").c_str(), 0555); },
       [](const fs::path& D) { ::chmod((D / "Pardo").c_str(), 0755); }, RLIM_INFINITY, true},
      // A full disk, as a limit on the size of the files the server may write.
      {"disk full", [](const fs::path&) {}, nullptr, 64 * 1024},
  };
  for (const auto& f : faults) PressFault(Binary, Root, Shipped, f);

  // A texts file that is gone gives reports without event texts.
  {
    const fs::path pardo = Root / "texts missing" / "Pardo";
    const std::vector<std::string> names = FolderNames(pardo);
    const bool plain = names.size() == 1 && ReadFile(pardo / names[0]).find("</b></b>") == std::string::npos;
    Record("fault: texts missing, report", plain,
           plain ? "the report has its heading and no event texts" : "unexpected report folder");
  }
}

// ---------------------------------------------------------------------------------------
// Clients that go away in the middle of a request.

int Connect(int Port) { return web::testing::ConnectTo("127.0.0.1", Port); }

void Disconnects(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "disconnect", Shipped);
  TServer server(Binary, data, {});
  TVisitor b(server.Port);
  std::string why;
  if (!server.Started() || !b.Open(why)) {
    Record("disconnect: mid-calculation", false, "no session: " + why);
    return;
  }
  auto send = [&](const std::string& Request) {
    const int s = Connect(server.Port);
    if (s < 0) return false;
    const bool sent = ::send(s, Request.data(), Request.size(), MSG_NOSIGNAL) ==
                      static_cast<ssize_t>(Request.size());
    ::close(s);  // gone before the answer
    return sent;
  };
  std::string body;
  for (const auto& [k, v] : StandardPress()) body += (body.empty() ? "" : "&") + FormEncode(k) + "=" + FormEncode(v);
  body += "&IWComboBox6=0";  // the longest interval: the client is long gone when it ends
  const std::string head = "POST " + b.Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n";

  // Gone while the report is calculated: the page keeps its report and its link.
  send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  std::string name;
  for (int i = 0; i < 600 && name.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (b.Get(why)) name = ReportNameOf(b.Page);
  }
  std::string content;
  const bool got = !name.empty() && b.Report(name, content, why) && ReportComplete(content);
  const bool again = b.Submit(StandardPress(), why) && !ReportNameOf(b.Page).empty() &&
                     ReportNameOf(b.Page) != name;
  Record("disconnect: mid-calculation", got && again && Leftovers(data / "Pardo").empty(),
         got ? "the page shows the link to the complete report " + name +
                   (again ? "; the next press calculates again" : "; the next press failed: " + why)
             : "no complete report behind the page: " + why);

  // Gone in the middle of sending the form: nothing is read, and the session goes on.
  send(head + "Content-Length: 4000\r\n\r\n" + body.substr(0, 20));
  send(head.substr(0, 30));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool alive = server.Alive() && b.Get(why);
  Record("disconnect: mid-request", alive && Leftovers(data / "Pardo").empty(),
         alive ? "the session still answers, " + std::to_string(FolderNames(data / "Pardo").size()) +
                     " complete reports in the folder"
               : why + " " + server.Ending());
}

// ---------------------------------------------------------------------------------------
// Attacks: what one visitor could do to the HTTP layer before any page runs. Each holds the
// server to a bound: its memory, the other visitors answered within a second, the status.

int ConnectFrom(int Port, const std::string& Source) {
  const int s = web::testing::ConnectTo("127.0.0.1", Port, Source);
  if (s < 0) return -1;
  const timeval limit{5, 0};
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return s;
}

// True when the server has closed S (or reset it); waits up to Ms.
bool ClosedByServer(int S, int Ms) {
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
constexpr long AttackGrowthKb = 48 * 1024;

// Another visitor meanwhile: a new session and its page, and the longest of the waits.
class TBystander {
 public:
  explicit TBystander(int Port) : Port(Port) {
    Thread = std::thread([this] {
      while (!Done) {
        TVisitor v(this->Port);
        std::string why;
        const auto t0 = Clock::now();
        const bool ok = v.Open(why);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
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
  bool Ok() const { return Visits > 0 && Failures.empty() && Longest < 1.0; }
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
long long Flood(int S, const std::string& Prefix, const std::string& Chunk, long long Total) {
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
std::string AnswerOf(int S) {
  char buffer[256];
  const ssize_t n = ::recv(S, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "nothing (closed)";
  const std::string a(buffer, static_cast<std::size_t>(n));
  return "\"" + a.substr(0, a.find('\r')) + "\"";
}

void EndlessRequests(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "attack-endless", Shipped);
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record("attack: endless line", false, "did not start: " + server.Ending());
    return;
  }
  {
    // 200 MB that never contains a line end.
    TMemoryWatch memory(server);
    TBystander others(server.Port);
    const int s = ConnectFrom(server.Port, "127.0.0.1");
    const long long sent = Flood(s, "GET /", std::string(64 * 1024, 'a'), 200LL << 20);
    const std::string answer = AnswerOf(s);
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    others.Stop();
    memory.Stop();
    const bool ok = sent < (200LL << 20) && memory.Growth() < AttackGrowthKb && others.Ok() &&
                    server.Alive();
    Record("attack: endless line", ok,
           "200 MB without a line end: the server took " + MiB(sent / 1024) + " and closed, answer " +
               answer + "; " + memory.Text() + "; " + others.Text());
  }
  {
    // 300 MB of chunks to a page.
    TVisitor b(server.Port);
    std::string why;
    if (!b.Open(why)) {
      Record("attack: chunked body", false, "no session: " + why);
      return;
    }
    TMemoryWatch memory(server);
    TBystander others(server.Port);
    const int s = ConnectFrom(server.Port, "127.0.0.1");
    std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    const long long sent = Flood(s,
                                 "POST " + b.Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n",
                                 chunk, 300LL << 20);
    const std::string answer = AnswerOf(s);
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    others.Stop();
    memory.Stop();
    const bool usable = b.Get(why);
    const bool ok = sent < (300LL << 20) && answer.find(" 413 ") != std::string::npos &&
                    memory.Growth() < AttackGrowthKb && others.Ok() && usable && server.Alive();
    Record("attack: chunked body", ok,
           "300 MB of chunks: the server took " + MiB(sent / 1024) + ", answer " + answer + "; " +
               memory.Text() + "; " + others.Text() + "; the session " +
               (usable ? "still answers" : "is gone: " + why));
  }
}

void Ranges(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "attack-ranges", Shipped);
  TServer server(Binary, data, {});
  TVisitor b(server.Port);
  std::string why, report;
  if (!server.Started() || !b.Open(why) || !b.Submit(StandardPress(), why) ||
      !b.Report(ReportNameOf(b.Page), report, why)) {
    Record("attack: 800 ranges", false, "no report: " + why);
    return;
  }
  std::string ranges = "bytes=0-";
  for (int i = 1; i < 800; ++i) ranges += ",0-";
  const std::string path = "/exe/Pardo/" + ReportNameOf(b.Page);
  auto whole = b.Http.Get(path, {{"Range", ranges}});
  const bool served = whole && whole->status == 200 && whole->body == report &&
                      whole->get_header_value("Accept-Ranges") == "none";
  auto head = b.Http.Send("HEAD", path, "", {{"Range", ranges}});
  const bool headOk = head && head->status == 200 &&
                      head->get_header_value("Content-Length") == std::to_string(report.size());

  // Six readers that ask for the ranges and read nothing.
  TMemoryWatch memory(server);
  TBystander others(server.Port);
  std::vector<int> readers;
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + ranges +
                              "\r\n\r\n";
  for (int i = 0; i < 6; ++i) {
    const int s = ConnectFrom(server.Port, "127.0.0.1");
    if (s >= 0) ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    readers.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  others.Stop();
  memory.Stop();
  for (int s : readers) ::close(s);
  const bool ok = served && headOk && memory.Growth() < AttackGrowthKb && others.Ok() &&
                  server.Alive();
  Record("attack: 800 ranges", ok,
         "GET: status " + std::to_string(whole ? whole->status : 0) + ", " +
             std::to_string(whole ? whole->body.size() : 0) + " bytes (the report has " +
             std::to_string(report.size()) + "), whole: " + (served ? "yes" : "no") +
             "; HEAD: status " + std::to_string(head ? head->status : 0) +
             "; six readers that read nothing: " + memory.Text() + "; " + others.Text());
}

void SlowClients(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "attack-slow", Shipped);
  TServer server(Binary, data, {600, RLIM_INFINITY, {"--engines", "1"}});
  if (!server.Started()) {
    Record("attack: slow and idle clients", false, "did not start: " + server.Ending());
    return;
  }
  TMemoryWatch memory(server);
  TBystander others(server.Port);
  // 24 that send a header byte every 2 s, 24 that send nothing at all.
  std::vector<int> slow, idle;
  for (int i = 0; i < 24; ++i) slow.push_back(ConnectFrom(server.Port, "127.0.0.1"));
  for (int i = 0; i < 24; ++i) idle.push_back(ConnectFrom(server.Port, "127.0.0.1"));
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  const auto start = Clock::now();
  std::vector<double> closedAt(48, -1);
  std::size_t byte = 0;
  auto nextByte = start;
  while (Clock::now() - start < std::chrono::seconds(14)) {
    if (Clock::now() >= nextByte) {
      const char c = byte < head.size() ? head[byte] : 'x';
      ++byte;
      for (std::size_t i = 0; i < slow.size(); ++i)
        if (closedAt[i] < 0) ::send(slow[i], &c, 1, MSG_NOSIGNAL);
      nextByte += std::chrono::seconds(2);
    }
    for (std::size_t i = 0; i < 48; ++i) {
      const int s = i < 24 ? slow[i] : idle[i - 24];
      if (closedAt[i] < 0 && ClosedByServer(s, 0))
        closedAt[i] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  others.Stop();
  memory.Stop();
  for (int s : slow) ::close(s);
  for (int s : idle) ::close(s);
  const auto [first, last] = std::minmax_element(closedAt.begin(), closedAt.end());
  const bool allClosed = *first > 0;
  char when[96];
  std::snprintf(when, sizeof when, "closed by the server after %.1f to %.1f s", *first, *last);
  const bool ok = allClosed && *first >= 9.0 && *last < 12.0 && others.Ok() && server.Alive();
  Record("attack: slow and idle clients", ok,
         "24 sending a header byte every 2 s and 24 sending nothing, --engines 1: " +
             std::string(allClosed ? when : "not all closed within 14 s") + "; " + memory.Text() +
             "; " + others.Text());

  // A kept-alive connection after its answer waits 5 s for the next request.
  TVisitor b(server.Port);
  std::string why;
  const int s = ConnectFrom(server.Port, "127.0.0.1");
  const std::string get = "GET /exe/Pardo/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(s, get.data(), get.size(), MSG_NOSIGNAL);
  const std::string answer = AnswerOf(s);
  const auto t0 = Clock::now();
  bool closed = false;
  while (!closed && Clock::now() - t0 < std::chrono::seconds(8)) closed = ClosedByServer(s, 100);
  const double idleFor = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(s);
  char t[64];
  std::snprintf(t, sizeof t, "%.1f s", idleFor);
  Record("attack: idle kept-alive connection", closed && idleFor > 4.5 && idleFor < 6.5,
         "after the answer " + answer + " the connection was " +
             (closed ? "closed after " + std::string(t) : "still open after 8 s"));
}

void ConnectionLimits(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "attack-connections", Shipped);
  TServer server(Binary, data, {600, RLIM_INFINITY,
                                {"--max-connections", "40", "--max-connections-per-client", "8"}});
  if (!server.Started()) {
    Record("attack: connection limits", false, "did not start: " + server.Ending());
    return;
  }
  // One client with more connections than it may have, then many clients with more than
  // the server takes.
  // All within a few seconds, well before their heads are due.
  std::vector<int> open;
  auto refused = [&open](std::size_t From) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int n = 0;
    for (std::size_t i = From; i < open.size(); ++i) n += ClosedByServer(open[i], 0) ? 1 : 0;
    return n;
  };
  for (int i = 0; i < 10; ++i) open.push_back(ConnectFrom(server.Port, "127.0.9.1"));
  const int refusedOne = refused(0);
  for (int i = 0; i < 40; ++i)
    open.push_back(ConnectFrom(server.Port, "127.0.9." + std::to_string(10 + i)));
  const int refusedAll = refused(10);
  for (int s : open) ::close(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TVisitor b(server.Port);
  std::string why;
  const bool after = b.Open(why);
  Record("attack: connection limits", refusedOne == 2 && refusedAll == 8 && after,
         "--max-connections-per-client 8: " + std::to_string(refusedOne) +
             " of 10 from one address closed at once; --max-connections 40: " +
             std::to_string(refusedAll) + " of 40 more from other addresses closed at once; " +
             "a visitor after they left: " + (after ? "answered" : why));
}

void SecondServer(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "attack-port", Shipped);
  TServer first(Binary, data, {});
  TVisitor b(first.Port);
  std::string why;
  if (!first.Started() || !b.Open(why)) {
    Record("attack: second server on the port", false, "no first server: " + why);
    return;
  }
  const fs::path data2 = MakeDataFolder(Root, "attack-port-2", Shipped);
  TServer second(Binary, data2, {600, RLIM_INFINITY, {"--port", std::to_string(first.Port)}});
  for (int i = 0; i < 200 && second.Alive(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string log = second.Log();
  const std::string ending = second.Ending();
  const std::string message = log.substr(0, log.find('\n'));
  const bool refused = !second.Started() && ending != "running" && ending != "exit 0" &&
                       log.find("address already in use") != std::string::npos &&
                       log.find("127.0.0.1:" + std::to_string(first.Port)) != std::string::npos;
  const bool firstServes = b.Get(why);
  Record("attack: second server on the port", refused && firstServes,
         "the second server: " + ending + ", \"" + message + "\"; the first one's session " +
             (firstServes ? "still answers" : "is gone: " + why));
}

void Attacks(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  EndlessRequests(Binary, Root, Shipped);
  Ranges(Binary, Root, Shipped);
  SlowClients(Binary, Root, Shipped);
  ConnectionLimits(Binary, Root, Shipped);
  SecondServer(Binary, Root, Shipped);
}

// ---------------------------------------------------------------------------------------
// Report names: many reports of one day, written as the request writes them.

void ReportNames(const fs::path& Root) {
  constexpr int Wanted = 100000;
  const fs::path folder = Root / "names";
  fs::create_directories(folder);
  std::mt19937 random(12345);
  int made = 0;
  std::string error;
  const auto start = Clock::now();
  for (int i = 0; i < Wanted; ++i) {
    try {
      web::PublishReportFile(folder.string() + "/", {std::to_string(i)}, [&] {
        return web::MakeOutputFileName(random, 12, 27, "quorel_trs_", ".htm");
      });
      ++made;
    } catch (const std::exception& e) {
      error = e.what();
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Each file still holds the number of the report that made it: none was replaced.
  std::set<std::string> contents;
  for (const std::string& n : FolderNames(folder)) contents.insert(ReadFile(folder / n));
  const bool unique = static_cast<int>(contents.size()) == made;
  std::string seen = std::to_string(made) + " reports on one day in " +
                     std::to_string(static_cast<int>(seconds + 0.5)) + " s, " +
                     std::to_string(contents.size()) + " distinct files, none replaced: " +
                     (unique ? "yes" : "no");
  if (!error.empty()) seen += "; then: \"" + error + "\"";
  Record("report names: none replaced", unique, seen);
  // The name holds a number below 9000: once a day's names are all taken the visitor is told
  // so, and no report replaces another.
  Record("report names: a full day is said", unique && made == 9000 &&
                                                 error.find("is taken") != std::string::npos,
         seen);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SERVER DATA [--sessions N] [--clients N] [--keep]\n", argv[0]);
    return 2;
  }
  const std::string binary = fs::absolute(argv[1]).string();
  const fs::path shipped = fs::absolute(argv[2]);
  int sessions = 300, clients = 100;
  bool keep = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else if (i + 1 < argc && std::strcmp(argv[i], "--sessions") == 0) sessions = std::atoi(argv[++i]);
    else if (i + 1 < argc && std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[++i]);
  }
  ::signal(SIGPIPE, SIG_IGN);

  char pattern[] = "/tmp/forecast-load-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  ::chmod(root.c_str(), 0755);  // the servers run as nobody when this runs as root

  LoadAndExpiry(binary, root, shipped, sessions, clients);
  Caps(binary, root, shipped);
  Faults(binary, root, shipped);
  Disconnects(binary, root, shipped);
  Attacks(binary, root, shipped);
  ReportNames(root);

  std::error_code ec;
  if (keep) std::printf("data folders and server logs kept in %s\n", root.c_str());
  else fs::remove_all(root, ec);
  int passed = 0, failed = 0;
  for (const auto& r : Results) (r.Outcome == "ok" ? passed : failed) += 1;
  std::printf("load_test: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
