// The atlas read once for every page: what a crowd of sessions costs the server in open files
// and memory, and what making a new page costs beside a request that meets no page.

#include <tuple>

#include "load_cases.h"

namespace load {

namespace {

// The entries of the server's /proc/PID/fd, once a moment has passed without a change (the
// connections just closed by the clients are closed by the server too); -1 when unreadable.
long OpenFiles(const TServer& Server) {
  const auto count = [&] {
    std::error_code ec;
    long n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(Server.Pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec))
      ++n;
    return ec ? -1L : n;
  };
  long last = count();
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long now = count();
    if (now == last) break;
    last = now;
  }
  return last;
}

double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The value of the option of a chooser of Page whose text is Text; -1 when there is none.
int OptionValue(const std::string& Page, const std::string& Select, const std::string& Text) {
  for (const std::string& e : Elements(Page, "<select", "</select>")) {
    if (Attribute(e, "name") != Select) continue;
    for (std::size_t from = 0; from != std::string::npos;) {
      const std::string value = Between(e, "<option value=\"", "\"", from);
      if (from == std::string::npos) break;
      const std::string text = Between(e, ">", "</option>", from);
      if (HtmlUnescape(text) == Text) return std::atoi(value.c_str());
    }
  }
  return -1;
}

// 1,000 sessions from many loopback addresses (one address may hold only 100): the open files
// beside those of the idle server; and first, on the idle server, the median times of a new
// session's GET / and of a GET that meets no page, asked in turn.
void OpenFilesAndNewPages(const std::string& Binary, const fs::path& Root,
                          const fs::path& Shipped) {
  constexpr int Sessions = 1000, Timed = 200, PerAddress = 50, Allowed = 50;
  const fs::path data = MakeDataFolder(Root, "atlas open files", Shipped);
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record("atlas: open files of 1000 sessions", false, "did not start: " + server.Ending());
    return;
  }
  const long idle = OpenFiles(server);

  std::vector<double> page, missing;
  int timedSessions = 0, failures = 0;
  for (int made = 0, a = 0; made < Timed; ++a) {
    web::testing::THttpClient http("127.0.0.1", server.Port, "127.0.5." + std::to_string(2 + a));
    http.set_read_timeout(30);
    http.Get("/nothing");  // the connection is made before the timing starts
    for (int i = 0; i < PerAddress && made < Timed; ++i, ++made) {
      for (const auto& [path, status, into] :
           {std::tuple{"/", 303, &page}, std::tuple{"/nothing", 404, &missing}}) {
        const auto t0 = Clock::now();
        const auto r = http.Get(path);
        into->push_back(SecondsSince(t0));
        if (!r || r->status != status) ++failures;
        else if (status == 303) ++timedSessions;
      }
    }
  }
  char figure[200];
  std::snprintf(figure, sizeof figure,
                "new session GET /: median %.3f ms; a 404: median %.3f ms (%d of each, in turn, "
                "%d other answers)",
                1000 * Median(page), 1000 * Median(missing), Timed, failures);
  Note("atlas: a new page", figure);

  // The rest of the sessions, several addresses at once.
  std::atomic<int> nextAddress{0}, admitted{timedSessions};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int a; (a = nextAddress++) < (Sessions - Timed) / PerAddress;) {
        web::testing::THttpClient http("127.0.0.1", server.Port,
                                       "127.0.6." + std::to_string(2 + a));
        http.set_read_timeout(60);
        for (int i = 0; i < PerAddress; ++i) {
          const auto r = http.Get("/");
          if (r && r->status == 303) ++admitted;
        }
      }
    });
  for (auto& t : threads) t.join();
  const long busy = OpenFiles(server);
  Record("atlas: open files of 1000 sessions",
         idle >= 0 && admitted == Sessions && busy - idle <= Allowed && server.Alive(),
         std::to_string(admitted) + " sessions live: " + std::to_string(busy) +
             " open files against " + std::to_string(idle) + " of the idle server (at most " +
             std::to_string(Allowed) + " more allowed)");
}

// A server built with AddressSanitizer holds freed memory back (up to 256 MiB) to catch a later
// use of it; what the memory case measures is what the server keeps, so its server reuses
// freed memory at once. The setting is the child's, made while it starts; a server built
// without the sanitizer ignores it.
class TImmediateReuse {
 public:
  TImmediateReuse() {
    const char* old = std::getenv("ASAN_OPTIONS");
    Had = old != nullptr;
    if (Had) Old = old;
    const std::string options = Had && !Old.empty() ? Old + ":" : "";
    ::setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=0").c_str(), 1);
  }
  ~TImmediateReuse() {
    if (Had) ::setenv("ASAN_OPTIONS", Old.c_str(), 1);
    else ::unsetenv("ASAN_OPTIONS");
  }

 private:
  bool Had = false;
  std::string Old;
};

// 200 sessions that each chose the United States, the largest town list, a few visitors at a
// time: the growth of the server's resident memory while they are live.
void MemoryOfATownList(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  constexpr int Sessions = 200, Clients = 10;
  constexpr long AllowedKb = 40 * 1024;
  const fs::path data = MakeDataFolder(Root, "atlas memory", Shipped);
  TServer server = [&] {
    const TImmediateReuse reuse;
    return TServer(Binary, data, {});
  }();
  if (!server.Started()) {
    Record("atlas: memory of 200 town lists", false, "did not start: " + server.Ending());
    return;
  }
  const long before = server.RssKb();
  TMemoryWatch memory(server);

  // Where the United States are, as a visitor finds them.
  int region = -1, country = -1;
  {
    TVisitor v(server.Port);
    std::string why;
    if (!v.Open(why)) {
      Record("atlas: memory of 200 town lists", false, "no session: " + why);
      return;
    }
    const int regions = OptionCount(v.Page, "IWComboBox2");
    for (int r = 0; r < regions && country < 0; ++r) {
      if (!v.Submit({{"IWComboBox2", std::to_string(r)}, {"IW_Action", "IWComboBox2"}}, why)) break;
      country = OptionValue(v.Page, "IWComboBox3", "United States");
      region = r;
    }
  }
  if (country < 0) {
    Record("atlas: memory of 200 town lists", false, "no region lists the United States");
    return;
  }

  std::atomic<int> next{0}, chosen{0};
  std::atomic<int> towns{-1};
  std::mutex mutex;
  std::string firstError;
  std::vector<std::thread> threads;
  for (int c = 0; c < Clients; ++c)
    threads.emplace_back([&] {
      for (int i; (i = next++) < Sessions;) {
        TVisitor v(server.Port);
        std::string why;
        const bool ok =
            v.Open(why) &&
            v.Submit({{"IWComboBox2", std::to_string(region)}, {"IW_Action", "IWComboBox2"}},
                     why) &&
            v.Submit({{"IWComboBox3", std::to_string(country)}, {"IW_Action", "IWComboBox3"}},
                     why);
        const int n = ok ? OptionCount(v.Page, "IWComboBox4") : -1;
        if (ok && n > 3000) {
          ++chosen;
          towns = n;
        } else {
          std::lock_guard lock(mutex);
          if (firstError.empty()) firstError = ok ? std::to_string(n) + " towns" : why;
        }
      }
    });
  for (auto& t : threads) t.join();
  memory.Stop();
  const long after = server.RssKb();
  const long growth = std::max(memory.Growth(), after - before);
  std::string seen = std::to_string(chosen) + " sessions chose the United States (" +
                     std::to_string(towns) + " towns): " + memory.Text() + ", " + MiB(after) +
                     " after; growth " + MiB(growth) + " (at most " + MiB(AllowedKb) +
                     " allowed)";
  if (!firstError.empty()) seen += "; " + firstError;
  Record("atlas: memory of 200 town lists",
         chosen == Sessions && growth <= AllowedKb && server.Alive(), seen);
}

}  // namespace

void SharedAtlas(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  OpenFilesAndNewPages(Binary, Root, Shipped);
  MemoryOfATownList(Binary, Root, Shipped);
}

}  // namespace load
