// Load and fault tests of the running service, on loopback only and bounded in time: many
// visitor sessions using the choosers and calculating at once, session expiry, the cap on
// request size, a data folder refused at the start, missing or unreadable data files, a
// report folder that goes missing, read-only or full while the service runs, clients
// that disconnect mid-request, attacks on the HTTP layer (endless lines and bodies, ranges,
// slow and idle clients, a second server on the port), the uniqueness of report names, and
// the HTTP layer under crowds and against the protocol (fairness of its threads, slow links,
// gzip, message framing, connection limits: http_cases.cpp). Each case starts forecast-server
// of its own on a copy of the shipped data and drives it as a browser would.
//
//   load_test SERVER DATA [--sessions N] [--clients N] [--only GROUP] [--keep]
//
// --only runs one group of cases: load, caps, faults, disconnects, attacks, names, sessions,
// http or atlas.
// --keep leaves the data folders and the servers' logs in place for a look afterwards.
// It prints what each case found (figures and what the visitor saw) and exits with 1 when a
// case failed.

#include "load_cases.h"

using namespace load;

namespace {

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
  R.Seconds = SecondsSince(start);
  done = true;
  sampler.join();
  R.Peak = peak;
  R.After = Server.RssKb();
}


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
                    ReportsIn(data / "Pardo").size() == reportsInFolder && leftovers.empty() &&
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
// Caps: requests too large to read.

void Caps(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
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
    const std::vector<std::string> names = ReportsIn(pardo);
    const bool plain = names.size() == 1 && ReadFile(pardo / names[0]).find("</b></b>") == std::string::npos;
    Record("fault: texts missing, report", plain,
           plain ? "the report has its heading and no event texts" : "unexpected report folder");
  }
}

// ---------------------------------------------------------------------------------------
// Clients that go away in the middle of a request.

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

  // Gone in the middle of sending the form: nothing of it is read, and the session goes on.
  const std::string typed = b.Current["IWEdit5"];
  send(head + "Content-Length: 4000\r\n\r\nIWEdit5=Broken+off&IWEdit4=1901&" + body);
  send(head.substr(0, 30));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool alive = server.Alive() && b.Get(why);
  const bool untouched = alive && b.Current["IWEdit5"] == typed;
  Record("disconnect: mid-request", untouched && Leftovers(data / "Pardo").empty(),
         alive ? "the session still answers, its name field \"" + b.Current["IWEdit5"] +
                     "\" (before: \"" + typed + "\"), " +
                     std::to_string(ReportsIn(data / "Pardo").size()) +
                     " complete reports in the folder"
               : why + " " + server.Ending());
}

// ---------------------------------------------------------------------------------------
// Attacks: what one visitor could do to the HTTP layer before any page runs. Each holds the
// server to a bound: its memory, the status, and the other visitors answered meanwhile (their
// waits are figures).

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
    const bool ok = sent < (200LL << 20) && answer.find(" 414 ") != std::string::npos &&
                    memory.Growth() < AttackGrowthKb && others.Ok() && server.Alive();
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
        closedAt[i] = SecondsSince(start);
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
  const int s = ConnectFrom(server.Port, "127.0.0.1");
  const std::string get = "GET /exe/Pardo/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(s, get.data(), get.size(), MSG_NOSIGNAL);
  const std::string answer = AnswerOf(s);
  const auto t0 = Clock::now();
  bool closed = false;
  while (!closed && Clock::now() - t0 < std::chrono::seconds(8)) closed = ClosedByServer(s, 100);
  const double idleFor = SecondsSince(t0);
  ::close(s);
  char t[64];
  std::snprintf(t, sizeof t, "%.1f s", idleFor);
  Record("attack: idle kept-alive connection", closed && idleFor > 4.5 && idleFor < 6.5,
         "after the answer " + answer + " the connection was " +
             (closed ? "closed after " + std::string(t) : "still open after 8 s"));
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
  SecondServer(Binary, Root, Shipped);
}

// ---------------------------------------------------------------------------------------
// Report names: many reports of one day, written as the request writes them.

void ReportNames(const fs::path& Root) {
  constexpr int Wanted = 100000;
  const fs::path folder = Root / "names";
  fs::create_directories(folder);
  int made = 0;
  std::string error;
  const auto start = Clock::now();
  for (int i = 0; i < Wanted; ++i) {
    try {
      web::PublishReportFile(folder.string() + "/", {std::to_string(i)}, [] {
        return web::MakeOutputFileName(12, 27, "quorel_trs_", ".htm");
      });
      ++made;
    } catch (const std::exception& e) {
      error = e.what();
      break;
    }
  }
  const double seconds = SecondsSince(start);
  // Each file still holds the number of the report that made it: none was replaced.
  std::set<std::string> contents;
  int served = 0;
  for (const std::string& n : FolderNames(folder)) {
    contents.insert(ReadFile(folder / n));
    served += web::IsReportFileName(n) ? 1 : 0;
  }
  const bool unique = static_cast<int>(contents.size()) == made;
  std::string seen = std::to_string(made) + " reports on one day in " +
                     std::to_string(static_cast<int>(seconds + 0.5)) + " s, " +
                     std::to_string(contents.size()) + " distinct files, none replaced: " +
                     (unique ? "yes" : "no");
  if (!error.empty()) seen += "; then: \"" + error + "\"";
  Record("report names: none replaced", unique, seen);
  // The names carry 128 random bits: a day has room for every report it gets.
  Record("report names: a day never runs out",
         unique && made == Wanted && served == Wanted && error.empty(), seen);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s SERVER DATA [--sessions N] [--clients N] [--only GROUP] [--keep]\n",
                 argv[0]);
    return 2;
  }
  const std::string binary = fs::absolute(argv[1]).string();
  const fs::path shipped = fs::absolute(argv[2]);
  int sessions = 300, clients = 100;
  bool keep = false;
  std::string only;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else if (i + 1 < argc && std::strcmp(argv[i], "--only") == 0) only = argv[++i];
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

  const auto group = [&only](const char* Name) { return only.empty() || only == Name; };
  if (group("load")) LoadAndExpiry(binary, root, shipped, sessions, clients);
  if (group("caps")) Caps(binary, root, shipped);
  if (group("faults")) Faults(binary, root, shipped);
  if (group("disconnects")) Disconnects(binary, root, shipped);
  if (group("attacks")) Attacks(binary, root, shipped);
  if (group("names")) ReportNames(root);
  if (group("names")) YearsAndNames(binary, root, shipped);
  if (group("sessions")) SessionSharing(binary, root, shipped);
  if (group("http")) HttpTransfer(binary, root, shipped);
  if (group("atlas")) SharedAtlas(binary, root, shipped);

  std::error_code ec;
  if (keep) std::printf("data folders and server logs kept in %s\n", root.c_str());
  else fs::remove_all(root, ec);
  int passed = 0, failed = 0;
  for (const auto& r : Results) (r.Outcome == "ok" ? passed : failed) += 1;
  std::printf("load_test: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
