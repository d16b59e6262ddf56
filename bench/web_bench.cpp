// The service under load: 1, 2, 4, 8 and 16 visitors at once, each with a session of its own,
// press the calculate button for the longest interval again and again over loopback, while
// 1000 idle connections stay open beside them (the server closes an idle one after its
// deadline; it is opened again at once). Prints reports per second and the latency of a press
// (calculation, file and page) for each count, so the figures show how calculations scale with
// the engines and that open connections cost the visitors nothing. First, on the idle server,
// the median time of a new session's GET / beside that of a GET for an address that is not
// there (404), asked in turn on the same connections, and their ratio: what making a page
// costs beyond answering at all. Last, the longest report downloaded as it is and gzip-encoded:
// its bytes on the wire and the median time of a download.
//
//   web_bench                      serves a scratch copy of the bundled data itself
//   web_bench --port N [--host H]  drives a forecast-server already running there
//   --engines N                    engines of its own server (default: the processors)
//   --seconds S                    length of each step (default 8)
//   --visitors 1,8,15              the visitor counts of the steps (default 1,2,4,8,16)
//   --arena-max N                  mallopt(M_ARENA_MAX, N) first, as forecast-server can
//   --sessions N                   then N more sessions of one press each, as many at once as
//                                  there are engines, and the process's resident memory after
//                                  them (own server only)
//   --idle N                       idle connections beside the visitors (default 1000; 0: none)
//   --new-sessions N               new sessions of the GET / figure (default 200; 0: none)
//   --downloads N                  downloads of the report figure in each coding (default 50; 0: none)
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "web/forecast_calculation.h"
#include "web/server.h"
#include "web/test_client.h"
#include "web/towns_atlas.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TStep {
  int Visitors = 0;
  int Reports = 0;
  int Failures = 0;
  double Seconds = 0;
  std::vector<double> Latencies;  // seconds
};

// One visitor's press: the longest interval, a birth of its own.
std::string PressBody(int Visitor, int Round) {
  return "IWEdit5=Visitor+" + std::to_string(Visitor) + "&IWEdit4=" +
         std::to_string(1930 + (Visitor * 7 + Round) % 60) + "&IWComboBox1=" +
         std::to_string((Visitor + Round) % 12) + "&IWEdit2=" + std::to_string(1 + Round % 28) +
         "&IWEdit3=10%3A30&IWComboBox8=0&IWEdit1=40.43&IWComboBox12=0&IWEdit6=74.00"
         "&IWComboBox13=1&IWEdit7=5&IWComboBox14=1&IWComboBox6=0&IWButton1=x";
}

TStep RunStep(const std::string& Host, int Port, int Visitors, double Seconds) {
  TStep step;
  step.Visitors = Visitors;
  std::mutex mutex;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(Seconds);
  for (int v = 0; v < Visitors; ++v)
    threads.emplace_back([&, v] {
      web::testing::THttpClient client(Host, Port);
      client.set_read_timeout(120);
      const auto session = client.Get("/");
      if (!session || session->status != 303) {
        std::lock_guard lock(mutex);
        ++step.Failures;
        return;
      }
      const std::string page = session->get_header_value("Location");
      for (int round = 0; Clock::now() < end; ++round) {
        const auto t0 = Clock::now();
        const auto res = client.Post(page.c_str(), PressBody(v, round),
                                     "application/x-www-form-urlencoded");
        const double latency = std::chrono::duration<double>(Clock::now() - t0).count();
        const bool ok = res && res->status == 200 &&
                        res->body.find("Your report is ready.") != std::string::npos;
        std::lock_guard lock(mutex);
        if (ok) {
          ++step.Reports;
          step.Latencies.push_back(latency);
        } else {
          ++step.Failures;
        }
      }
    });
  for (auto& t : threads) t.join();
  step.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return step;
}

// N sessions, each opened and pressed once, by Parallel clients at once; the sessions stay
// open on the server. Returns the presses that failed.
int RunSessions(const std::string& Host, int Port, int Sessions, int Parallel) {
  std::atomic<int> next{0}, failures{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < Parallel; ++c)
    threads.emplace_back([&] {
      for (int v = next++; v < Sessions; v = next++) {
        // Each from a loopback address of its own, as visitors are: one address may hold only
        // so many sessions.
        web::testing::THttpClient client(Host, Port, "127.0.2." + std::to_string(1 + v % 250));
        client.set_read_timeout(600);
        const auto session = client.Get("/");
        if (!session || session->status != 303) {
          ++failures;
          continue;
        }
        const auto res = client.Post(session->get_header_value("Location").c_str(), PressBody(v, 0),
                                     "application/x-www-form-urlencoded");
        if (!res || res->status != 200) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  return failures;
}

// A "VmRSS" or "VmHWM" line of /proc/self/status, in MiB.
double StatusMiB(const std::string& Key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(Key + ":", 0) == 0) return std::atof(line.c_str() + Key.size() + 1) / 1024.0;
  return 0;
}

std::vector<int> ParseCounts(const char* Text) {
  std::vector<int> counts;
  for (const char* p = Text; *p;) {
    const int n = std::atoi(p);
    if (n > 0) counts.push_back(n);
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  return counts;
}

// Count connections that send nothing, each from a loopback address of a few, kept open: one
// that the server closes is opened again.
class TIdleConnections {
 public:
  TIdleConnections(const std::string& Host, int Port, int Count) {
    for (int i = 0; i < Count; ++i) Sockets.push_back(Open(Host, Port, i));
    Thread = std::thread([this, Host, Port] {
      std::vector<pollfd> polled(Sockets.size());
      while (!Done) {
        for (std::size_t i = 0; i < Sockets.size(); ++i) polled[i] = {Sockets[i], POLLIN, 0};
        if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
        for (std::size_t i = 0; i < Sockets.size(); ++i) {
          if (polled[i].revents == 0) continue;
          ::close(Sockets[i]);
          Sockets[i] = Open(Host, Port, static_cast<int>(i));
          ++Reopened;
        }
      }
    });
  }
  ~TIdleConnections() {
    Done = true;
    Thread.join();
    for (int s : Sockets)
      if (s >= 0) ::close(s);
  }
  int Count() const {
    return static_cast<int>(std::count_if(Sockets.begin(), Sockets.end(), [](int s) { return s >= 0; }));
  }
  std::atomic<int> Reopened{0};

 private:
  static int Open(const std::string& Host, int Port, int I) {
    return web::testing::ConnectTo(
        Host, Port, "127.0." + std::to_string(100 + I / 250) + "." + std::to_string(2 + I % 250));
  }
  std::vector<int> Sockets;
  std::atomic<bool> Done{false};
  std::thread Thread;
};

double Percentile(std::vector<double> V, double P) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t i = std::min(V.size() - 1, static_cast<std::size_t>(P * (V.size() - 1) + 0.5));
  return V[i];
}

// The GET / of Sessions new sessions (the session is made there; its 303 is not followed),
// each followed by a GET that meets no page, on kept-alive connections from loopback addresses
// of their own (one address may hold only so many sessions): the median times in seconds, and
// the requests that got another answer.
struct TNewSessionFigures {
  double Session = 0, Missing = 0;
  int Failures = 0;
};

TNewSessionFigures TimeNewSessions(const std::string& Host, int Port, int Sessions) {
  constexpr int PerClient = 50;
  std::vector<double> session, missing;
  int failures = 0;
  const auto timed = [&](web::testing::THttpClient& Client, const char* Path, int Status,
                         std::vector<double>& Into) {
    const auto t0 = Clock::now();
    const auto r = Client.Get(Path);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (r && r->status == Status) Into.push_back(s);
    else ++failures;
  };
  for (int done = 0, c = 0; done < Sessions; ++c) {
    web::testing::THttpClient client(Host, Port, "127.0.3." + std::to_string(1 + c % 250));
    client.set_read_timeout(30);
    client.Get("/nothing");  // the connection is made before the timing starts
    for (int i = 0; i < PerClient && done < Sessions; ++i, ++done) {
      timed(client, "/", 303, session);
      timed(client, "/nothing", 404, missing);
    }
  }
  return {Percentile(session, 0.5), Percentile(missing, 0.5), failures};
}

// The longest report, made by one press, then downloaded Downloads times as it is and as many
// with gzip asked for, in turn on one kept-alive connection.
struct TDownloadFigures {
  std::size_t Plain = 0, Compressed = 0;  // bytes of the body on the wire
  double PlainTime = 0, CompressedTime = 0;  // median seconds
  bool Equal = false;  // the inflated body is the plain one
  int Failures = 0;
};

TDownloadFigures TimeDownloads(const std::string& Host, int Port, int Downloads) {
  TDownloadFigures f;
  web::testing::THttpClient client(Host, Port, "127.0.4.1");
  client.set_read_timeout(120);
  const auto session = client.Get("/");
  const auto page = session && session->status == 303
      ? client.Post(session->get_header_value("Location").c_str(), PressBody(0, 0),
                    "application/x-www-form-urlencoded")
      : web::testing::THttpResult{};
  const std::size_t at = page ? page->body.find("_quorel_trs_") : std::string::npos;
  if (at == std::string::npos) {
    f.Failures = 1;
    return f;
  }
  const std::size_t from = page->body.rfind('/', at) + 1;
  const std::string path = std::string(web::ReportPath) +
                           page->body.substr(from, page->body.find(".htm", at) + 4 - from);
  std::vector<double> plain, compressed;
  std::string body;
  std::optional<std::string> inflated;
  for (int i = 0; i < 2 * Downloads; ++i) {
    const bool gzip = i % 2 == 1;
    const auto t0 = Clock::now();
    const auto r = gzip ? client.Get(path, {{"Accept-Encoding", "gzip"}}) : client.Get(path);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const bool coded = r && r->get_header_value("Content-Encoding") == "gzip";
    if (!r || r->status != 200 || coded != gzip) {
      ++f.Failures;
      continue;
    }
    (gzip ? compressed : plain).push_back(s);
    (gzip ? f.Compressed : f.Plain) = r->body.size();
    if (gzip) inflated = web::testing::Gunzip(r->body);
    else body = r->body;
  }
  f.PlainTime = Percentile(plain, 0.5);
  f.CompressedTime = Percentile(compressed, 0.5);
  f.Equal = !body.empty() && inflated && *inflated == body;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  int engines = 0;
  double seconds = 8;
  std::vector<int> visitorCounts = {1, 2, 4, 8, 16};
  int arenaMax = 0;
  int sessions = 0;
  int idle = 1000;
  int newSessions = 200;
  int downloads = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--idle") == 0) idle = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--new-sessions") == 0) newSessions = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--downloads") == 0) downloads = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--host") == 0) host = argv[i + 1];
    else if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    else if (std::strcmp(argv[i], "--engines") == 0) engines = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--visitors") == 0)
      visitorCounts = ParseCounts(argv[i + 1]);
    else if (std::strcmp(argv[i], "--arena-max") == 0)
      arenaMax = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--sessions") == 0)
      sessions = std::atoi(argv[i + 1]);
  }
  if (arenaMax > 0) mallopt(M_ARENA_MAX, arenaMax);

  // The idle connections and the server's own in one process need more than 1024 descriptors.
  web::RaiseOpenFileLimit();

  std::unique_ptr<web::TForecastServer> own;
  std::thread serving;
  std::filesystem::path scratch;
  if (port == 0) {
    std::random_device rd;
    scratch = std::filesystem::temp_directory_path() / ("web_bench_" + std::to_string(rd()));
    std::filesystem::create_directories(scratch / "Pardo");
    for (const char* f : {"Voskaret.scn", "QuorelProgress.txt", "towns.ndx", "towns.nd"})
      std::filesystem::copy_file(std::filesystem::path(FORECAST_SOURCE_DIR) / "data" / f,
                                 scratch / f);
    web::TServerOptions o;
    o.DataFolder = scratch.string() + "/";
    o.Port = 0;
    o.Engines = engines;
    own = std::make_unique<web::TForecastServer>(
        o, web::OpenTownsAtlas(web::AtlasFolderOf(o.DataFolder)),
        web::ForecastCalculation(o.DataFolder));
    port = own->Bind();
    engines = own->Options().Engines;
    serving = std::thread([&] { own->Listen(); });
    while (!own->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::printf("web_bench: %s:%d, longest interval (1000 mean months), %.0f s per step", host.c_str(),
              port, seconds);
  if (own) std::printf(", %d engines, %u processors", engines, std::thread::hardware_concurrency());
  if (arenaMax > 0) std::printf(", M_ARENA_MAX %d", arenaMax);
  std::printf("\n");
  if (newSessions > 0) {
    const TNewSessionFigures f = TimeNewSessions(host, port, newSessions);
    std::printf("new session GET /: median %.3f ms; a 404: median %.3f ms; ratio %.2f, at most "
                "3 wanted (%d sessions, %d failures)\n",
                1000 * f.Session, 1000 * f.Missing, f.Missing > 0 ? f.Session / f.Missing : 0.0,
                newSessions, f.Failures);
    std::fflush(stdout);
  }
  std::unique_ptr<TIdleConnections> idlers;
  if (idle > 0) idlers = std::make_unique<TIdleConnections>(host, port, idle);
  if (idlers) std::printf("%d idle connections beside\n", idlers->Count());
  std::printf("%8s %8s %9s %10s %10s %10s %10s %9s\n", "visitors", "reports", "reports/s",
              "mean ms", "p50 ms", "p95 ms", "max ms", "failures");
  double single = 0;
  for (int visitors : visitorCounts) {
    const TStep s = RunStep(host, port, visitors, seconds);
    const double rate = s.Reports / s.Seconds;
    if (single == 0) single = rate;
    const double mean = s.Latencies.empty() ? 0
        : std::accumulate(s.Latencies.begin(), s.Latencies.end(), 0.0) / s.Latencies.size();
    std::printf("%8d %8d %9.2f %10.1f %10.1f %10.1f %10.1f %9d   x%.2f\n", visitors, s.Reports,
                rate, 1000 * mean, 1000 * Percentile(s.Latencies, 0.5),
                1000 * Percentile(s.Latencies, 0.95), 1000 * Percentile(s.Latencies, 1.0),
                s.Failures, single > 0 ? rate / single : 0.0);
    std::fflush(stdout);
  }

  if (idlers) {
    std::printf("idle connections: %d open at the end, %d opened again after the server closed them\n",
                idlers->Count(), idlers->Reopened.load());
    idlers.reset();
  }
  if (own && sessions > 0) {
    const int failed = RunSessions(host, port, sessions, engines);
    std::printf("after %d more sessions (%d failed): resident %.1f MiB, peak resident %.1f MiB\n",
                sessions, failed, StatusMiB("VmRSS"), StatusMiB("VmHWM"));
  }

  if (downloads > 0) {
    const TDownloadFigures f = TimeDownloads(host, port, downloads);
    std::printf("longest report: %zu bytes in %.2f ms; gzip-encoded %zu bytes (%.1f%%) in %.2f ms, "
                "%s (medians of %d downloads each, %d failures)\n",
                f.Plain, 1000 * f.PlainTime, f.Compressed,
                f.Plain > 0 ? 100.0 * f.Compressed / f.Plain : 0.0, 1000 * f.CompressedTime,
                f.Equal ? "inflated equal" : "inflated NOT equal", downloads, f.Failures);
  }

  if (own) {
    own->Stop();
    serving.join();
    own.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return 0;
}
