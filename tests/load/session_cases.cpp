// The session table under crowds: many visitors behind one address, a full table shared by
// many addresses, and the optional cap per address. Sessions time out after ten minutes, far
// longer than any case, so every verdict is on who got in and whose session gave its place,
// never on how fast sessions were made. Last, a session that times out, and the page it
// leaves its visitor.

#include "load_cases.h"

namespace load {

namespace {

using web::testing::THttpClient;

THttpClient ClientFrom(int Port, const std::string& Source) {
  THttpClient http("127.0.0.1", Port, Source);
  http.set_read_timeout(60);
  return http;
}

// A request sent once more on a new connection when the one it used broke before any
// answer, as a browser does.
template <class F>
web::testing::THttpResult Retried(THttpClient& Http, F&& Send) {
  web::testing::THttpResult r = Send();
  if (r) return r;
  Http.stop();
  return Send();
}

// A visitor's arrival: GET / and the page it leads to. The page's address, or empty with Why
// set.
std::string Arrive(THttpClient& Http, std::string& Why) {
  const auto r = Retried(Http, [&] { return Http.Get("/"); });
  if (!r) return Why = "GET / failed: " + r.Error, "";
  if (r->status != 303)
    return Why = "GET / answered " + std::to_string(r->status) + " \"" + PageText(r->body) + "\"", "";
  const std::string path = r->get_header_value("Location");
  const auto page = Retried(Http, [&] { return Http.Get(path); });
  if (!page) return Why = "GET page failed: " + page.Error, "";
  if (page->status != 200) return Why = "GET page answered " + std::to_string(page->status), "";
  return path;
}

// Whether the session of Path is still live: its page answers rather than leading to "/".
// Asking uses the session, as its visitor would.
bool Live(THttpClient& Http, const std::string& Path) {
  const auto r = Retried(Http, [&] { return Http.Get(Path); });
  return r && r->status == 200;
}

// Arrivals on several threads at once, each from its own address or all from one: the page
// addresses of each thread in the order it made them, and the first failure.
struct TCrowd {
  std::vector<std::vector<std::string>> Paths;  // per thread; empty: not admitted
  std::atomic<int> Admitted{0};
  std::mutex Mutex;
  std::string FirstFailure;
  double Seconds = 0;
};

void Arrivals(int Port, const std::vector<std::string>& Sources, int Each, TCrowd& C) {
  C.Paths.assign(Sources.size(), {});
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < Sources.size(); ++t)
    threads.emplace_back([&, t] {
      THttpClient http = ClientFrom(Port, Sources[t]);
      for (int i = 0; i < Each; ++i) {
        std::string why;
        C.Paths[t].push_back(Arrive(http, why));
        if (!C.Paths[t].back().empty()) {
          ++C.Admitted;
        } else {
          std::lock_guard lock(C.Mutex);
          if (C.FirstFailure.empty()) C.FirstFailure = Sources[t] + ": " + why;
        }
      }
    });
  for (auto& t : threads) t.join();
  C.Seconds = SecondsSince(start);
}

std::string Seconds(double S) {
  char t[32];
  std::snprintf(t, sizeof t, "%.2f s", S);
  return t;
}

// ---------------------------------------------------------------------------------------

void OneAddress(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  constexpr int Threads = 10, Each = 30;
  const std::string office = "127.0.5.1";
  const fs::path data = MakeDataFolder(Root, "sessions one address", Shipped);
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record("sessions: 300 behind one address", false, "did not start: " + server.Ending());
    return;
  }
  TCrowd crowd;
  Arrivals(server.Port, std::vector<std::string>(Threads, office), Each, crowd);
  THttpClient check = ClientFrom(server.Port, "127.0.5.2");
  int live = 0;
  for (const auto& thread : crowd.Paths)
    for (const std::string& p : thread) live += !p.empty() && Live(check, p);
  const int total = Threads * Each;
  std::string seen = std::to_string(total) + " visitors from " + office + " (default flags), " +
                     std::to_string(Threads) + " at a time: " + std::to_string(crowd.Admitted) +
                     " got a page in " + Seconds(crowd.Seconds) + ", " + std::to_string(live) +
                     " of them still live after all had arrived";
  if (!crowd.FirstFailure.empty()) seen += "; first refused: " + crowd.FirstFailure;
  Record("sessions: 300 behind one address", crowd.Admitted == total && live == total, seen);
}

// A full table: eleven addresses with a few sessions each, then an office that opens far
// more than the table holds.
void FullTable(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  constexpr int Places = 100, Small = 11, PerSmall = 5, OfficeThreads = 5, PerOfficeThread = 37;
  constexpr int OfficeTotal = OfficeThreads * PerOfficeThread;  // 185: 240 arrivals in all
  const std::string office = "127.0.6.1";
  const fs::path data = MakeDataFolder(Root, "sessions full table", Shipped);
  TServer server(Binary, data, {600, RLIM_INFINITY, {"--max-sessions", std::to_string(Places)}});
  if (!server.Started()) {
    Record("sessions: a full table admits all", false, "did not start: " + server.Ending());
    return;
  }
  std::vector<std::string> smallSources;
  for (int a = 0; a < Small; ++a) smallSources.push_back("127.0.6." + std::to_string(10 + a));
  TCrowd few, many;
  Arrivals(server.Port, smallSources, PerSmall, few);
  Arrivals(server.Port, std::vector<std::string>(OfficeThreads, office), PerOfficeThread, many);

  // Who is still there. The office's sessions are asked last, each thread's in its order, so
  // that afterwards the first one found live is the least recently used of the table's
  // heaviest address.
  THttpClient check = ClientFrom(server.Port, "127.0.7.9");
  std::vector<std::string> live;
  int smallLive = 0, officeLive = 0;
  bool oldestFirst = true;  // of each office thread, only its newest sessions remain
  for (const auto& thread : few.Paths)
    for (const std::string& p : thread)
      if (!p.empty() && Live(check, p)) ++smallLive, live.push_back(p);
  const std::size_t firstOffice = live.size();
  for (const auto& thread : many.Paths) {
    bool seenLive = false;
    for (const std::string& p : thread) {
      if (p.empty()) continue;  // refused
      const bool l = Live(check, p);
      if (l) ++officeLive, live.push_back(p);
      if (seenLive && !l) oldestFirst = false;
      seenLive = seenLive || l;
    }
  }
  const int arrived = Small * PerSmall + OfficeTotal;
  const int admitted = few.Admitted + many.Admitted;
  std::string seen = "--max-sessions " + std::to_string(Places) + ", " +
                     std::to_string(Small * PerSmall) + " sessions from " + std::to_string(Small) +
                     " addresses, then " + std::to_string(OfficeTotal) + " from " + office + " (" +
                     std::to_string(OfficeThreads) + " at a time, " + Seconds(many.Seconds) +
                     "): " + std::to_string(admitted) + " of " + std::to_string(arrived) +
                     " got a page, " + std::to_string(smallLive + officeLive) + " live after";
  if (!few.FirstFailure.empty() || !many.FirstFailure.empty())
    seen += "; first refused: " + (few.FirstFailure.empty() ? many.FirstFailure : few.FirstFailure);
  Record("sessions: a full table admits all",
         admitted == arrived && smallLive + officeLive == Places, seen);
  Record("sessions: heaviest address gives",
         many.Admitted == OfficeTotal && smallLive == Small * PerSmall &&
             officeLive == Places - Small * PerSmall && oldestFirst,
         std::to_string(smallLive) + " of " + std::to_string(Small * PerSmall) +
             " sessions of the 11 small addresses live, " + std::to_string(officeLive) + " of the " +
             std::to_string(many.Admitted) + " admitted of " + office + "; each of its visitors kept " +
             (oldestFirst ? "only its newest" : "an older one while a newer one went"));

  // A newcomer from an address of its own gets in, in the place of that oldest office session.
  std::string why;
  THttpClient newcomer = ClientFrom(server.Port, "127.0.7.1");
  const bool admittedNew = !Arrive(newcomer, why).empty();
  std::vector<std::string> gone;
  for (const std::string& p : live)
    if (!Live(check, p)) gone.push_back(p);
  const bool replacedOldest =
      firstOffice < live.size() && gone == std::vector<std::string>{live[firstOffice]};
  Record("sessions: a newcomer on full table",
         admittedNew && replacedOldest,
         std::string("a visitor from 127.0.7.1 ") + (admittedNew ? "got a page" : why) + "; " +
             std::to_string(gone.size()) + " of the live sessions gone, " +
             (replacedOldest ? "the least recently used of " + office
                             : std::string("not the least recently used of ") + office));

  // The first office session gave its place long ago: its page's next post keeps what was
  // typed in a session of its own, and calculates nothing yet.
  TVisitor owner(server.Port);
  owner.Path = many.Paths[0][0];
  const bool posted = !owner.Path.empty() && owner.Submit(StandardPress(), why);
  const std::string alert = posted ? AlertOf(owner.Page) : "";
  const bool told = alert.starts_with("Your session had ended after 10 minutes without activity.") &&
                    alert.find("Your entries are kept") != std::string::npos;
  const bool kept = posted && owner.Current["IWEdit5"] == "Fault" &&
                    owner.Current["IWEdit4"] == "1975" && owner.Current["IWEdit3"] == "8:45";
  Record("sessions: replaced keeps entries",
         told && kept && ReportNameOf(owner.Page).empty() && server.Alive(),
         posted ? "its next post reads \"" + alert + "\"; the name, year and time typed " +
                      (kept ? "are kept" : "are lost")
                : "its next post failed: " + why);
}

// The optional hard cap: beyond it one address is turned away, while the table has room and
// another address still gets in.
void HardCap(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  constexpr int Cap = 5;
  const fs::path data = MakeDataFolder(Root, "sessions cap per address", Shipped);
  TServer server(Binary, data, {600, RLIM_INFINITY, {"--max-sessions-per-client", std::to_string(Cap)}});
  if (!server.Started()) {
    Record("sessions: optional cap per address", false, "did not start: " + server.Ending());
    return;
  }
  int admitted = 0, refused = 0;
  std::string message;
  THttpClient http = ClientFrom(server.Port, "127.0.8.1");
  for (int i = 0; i < Cap + 3; ++i) {
    const auto r = http.Get("/");
    admitted += r && r->status == 303;
    if (r && r->status == 503) ++refused, message = PageText(r->body);
  }
  const int other = StatusFrom(server.Port, "127.0.8.2", "/");
  Record("sessions: optional cap per address",
         admitted == Cap && refused == 3 && message.starts_with("Too many visitors") && other == 303,
         "--max-sessions-per-client " + std::to_string(Cap) + ": " + std::to_string(admitted) +
             " admitted from 127.0.8.1, " + std::to_string(refused) + " refused with \"" +
             message + "\"; a visitor from 127.0.8.2: status " + std::to_string(other));
}

// The value of the option of chooser Select whose label starts with Label, or empty.
std::string OptionValue(const std::string& Page, const std::string& Select,
                        const std::string& Label) {
  for (const std::string& e : Elements(Page, "<select", "</select>")) {
    if (Attribute(e, "name") != Select) continue;
    for (std::size_t from = 0; from != std::string::npos;) {
      const std::string value = Between(e, "<option value=\"", "\"", from);
      if (from == std::string::npos) break;
      const std::size_t text = e.find('>', from) + 1;
      if (e.compare(text, Label.size(), Label) == 0) return value;
    }
  }
  return "";
}

std::string ChooserHtml(const std::string& Page, const std::string& Select) {
  for (const std::string& e : Elements(Page, "<select", "</select>"))
    if (Attribute(e, "name") == Select) return e;
  return "";
}

// A visitor chooses a town of the real atlas, types another latitude and leaves; past the
// session time-out the press comes to an ended session, whose new page must show the region,
// country and town as they were and the latitude as typed.
void ResumedChoices(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const std::string name = "sessions: resumed page keeps place";
  constexpr int Timeout = 2;
  const fs::path data = MakeDataFolder(Root, "sessions resumed choices", Shipped);
  TServer server(Binary, data, {Timeout, RLIM_INFINITY, {}});
  if (!server.Started()) return Record(name, false, "did not start: " + server.Ending());
  TVisitor v(server.Port);
  std::string why;
  if (!v.Open(why)) return Record(name, false, why);
  const std::string region = OptionValue(v.Page, "IWComboBox2", "North America");
  if (region.empty() || !v.Submit({{"IWComboBox2", region}, {"IW_Action", "IWComboBox2"}}, why))
    return Record(name, false, "North America: " + (region.empty() ? "not offered" : why));
  const std::string country = OptionValue(v.Page, "IWComboBox3", "Canada");
  if (country.empty() || !v.Submit({{"IWComboBox3", country}, {"IW_Action", "IWComboBox3"}}, why))
    return Record(name, false, "Canada: " + (country.empty() ? "not offered" : why));
  const std::string town = OptionValue(v.Page, "IWComboBox4", "Toronto");
  if (town.empty() || !v.Submit({{"IWComboBox4", town}, {"IW_Action", "IWComboBox4"}}, why))
    return Record(name, false, "Toronto: " + (town.empty() ? "not offered" : why));
  const std::string shown = v.Page;
  if (v.Current["IWEdit1"] == "40.43") return Record(name, false, "the town gave no latitude");

  // Well past the time-out by the clock; a new visitor then makes the server look at the
  // sessions whose time is up, as any arrival does.
  std::this_thread::sleep_for(std::chrono::seconds(Timeout + 2));
  THttpClient other = ClientFrom(server.Port, "127.0.9.1");
  const auto arrival = other.Get("/");
  if (!arrival || arrival->status != 303)
    return Record(name, false, "a new visitor got no session");
  auto press = StandardPress();
  press["IWEdit1"] = "43.7";
  if (!v.Submit(press, why)) return Record(name, false, "the press after the time-out: " + why);
  const std::string alert = AlertOf(v.Page);
  bool same = true;
  std::string differs;
  for (const char* chooser : {"IWComboBox2", "IWComboBox3", "IWComboBox4"})
    if (ChooserHtml(v.Page, chooser) != ChooserHtml(shown, chooser))
      same = false, differs += std::string(" ") + chooser;
  const bool told = alert.starts_with("Your session had ended after 2 seconds without activity.");
  const bool typed = v.Current["IWEdit1"] == "43.7";
  const int countries = OptionCount(v.Page, "IWComboBox3");
  const int towns = OptionCount(v.Page, "IWComboBox4");

  // The visitor presses once more, in the new session: the report is made for the town.
  std::size_t from = 0;
  v.Path = Between(v.Page, "action=\"", "\"", from);
  const bool reported = v.Submit({{"IWButton1", "x"}}, why) && AlertOf(v.Page).empty() &&
                        !ReportNameOf(v.Page).empty();
  Record(name, told && same && typed && reported && server.Alive(),
         "--session-timeout 2, North America, Canada, Toronto chosen; the press after " +
             std::to_string(Timeout + 2) + " s reads \"" + alert.substr(0, 40) + "...\", " +
             (same ? "its region, country (" + std::to_string(countries) + " options) and town (" +
                         std::to_string(towns) + " options) choosers are as they were"
                   : "its choosers differ:" + differs) +
             ", the latitude typed " + (typed ? "stays" : "is lost: " + v.Current["IWEdit1"]) +
             "; pressed again, " + (reported ? "a report" : "no report: " + why));
}

}  // namespace

void SessionSharing(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  OneAddress(Binary, Root, Shipped);
  FullTable(Binary, Root, Shipped);
  HardCap(Binary, Root, Shipped);
  ResumedChoices(Binary, Root, Shipped);
}

}  // namespace load
