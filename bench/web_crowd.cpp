// What a bystander waits for while others crowd a running forecast-server (loopback only,
// every loop bounded in time):
//
// 1. hammer: 60 kept-alive connections from one address (127.0.4.1) to one session, each
//    pipelining posts that choose the United States (the longest town list, the largest page)
//    four at a time, for --seconds; meanwhile every 100 ms a new visitor from 127.0.4.2 asks
//    for "/" on a connection of its own. Prints the visitor's waits (median, p95, longest) and
//    the posts answered.
// 2. crowd: 600 new sessions from 30 addresses (127.0.5.1-30), each a GET / and its page;
//    meanwhile a kept-alive visitor from 127.0.5.200 asks for a missing page every 10 ms.
//    Prints its 404 waits (median, p95, longest), first on the quiet server, then in the crowd.
// 3. presses: --sessions sessions (default 300) of one address (127.0.3.1) each press the
//    longest interval again and again for --seconds, so that the engines always have a queue;
//    meanwhile a visitor from 127.0.4.1 presses the shortest interval in a session of its own,
//    one press at a time. Prints the visitor's press-to-page waits (median, p95, longest, count)
//    and the reports of the crowd. Every field of the form is set, so nothing depends on the
//    server's clock.
// 4. downloads: a visitor from 127.0.4.1 presses for the longest report (every field of the
//    form set, so that nothing follows from the server's clock), then 300 kept-alive
//    connections from 127.0.3.1 download it in a loop gzip-encoded for --seconds, then the same
//    plain; meanwhile 127.0.4.1 downloads it one at a time in the same coding. Prints its waits
//    (median, p95, longest), first on the quiet server, and, given the server's --pid, the
//    server's CPU per download of each kind (utime and stime of /proc/PID/stat around each
//    loop, over the downloads it answered).
// 5. compressed: 8 kept-alive clients (127.0.6.1-8) downloading the longest report gzip-encoded
//    for --seconds (a visitor's press from 127.0.6.100 makes it first); meanwhile a new visitor
//    from 127.0.6.101 asks for "/" every 100 ms and one from 127.0.6.102 for a missing page
//    every 5 ms. Prints both waits and the downloads.
// 6. pages: on the quiet server, a new session's GET / and a GET that meets no page, in turn,
//    200 of each from 127.0.6.200. Prints the median of each.
// 7. idle: 24 connections that send a header byte every 2 s and 24 that send nothing
//    (127.0.7.1), for 6 s; meanwhile a new visitor from 127.0.7.2 asks for "/" every 250 ms.
//    Prints its waits.
//
// The load test checks only that these visitors are answered; the waits are what this prints.
//
//   web_crowd --port N [--host H] [--seconds S] [--sessions S] [--pid P]
//             [--steps hammer,crowd,presses,downloads,compressed,pages,idle]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "web/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point T) { return std::chrono::duration<double>(Clock::now() - T).count(); }

struct TWaits {
  std::mutex Mutex;
  std::vector<double> Seconds;
  int Failures = 0;
  void Add(bool Ok, double S) {
    std::lock_guard lock(Mutex);
    if (Ok) Seconds.push_back(S);
    else ++Failures;
  }
  // The wait at fraction P of the sorted waits, in milliseconds.
  double At(double P) {
    std::lock_guard lock(Mutex);
    std::vector<double> v = Seconds;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : 1000 * v[std::min(v.size() - 1, static_cast<std::size_t>(P * (v.size() - 1) + 0.5))];
  }
  std::string Text() {
    const double median = At(0.5), p95 = At(0.95), longest = At(1.0);
    std::lock_guard lock(Mutex);
    char t[160];
    std::snprintf(t, sizeof t, "%zu answered, median %.2f ms, p95 %.2f ms, longest %.2f ms, %d failed",
                  Seconds.size(), median, p95, longest, Failures);
    return t;
  }
};

// Reads one response from Socket (after what In holds already); its status, 0 when broken. Its
// body has a Content-Length or comes in chunks.
int ReadResponse(int Socket, std::string& In) {
  char buffer[65536];
  auto more = [&] {
    const ssize_t n = ::recv(Socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    In.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t end;
  while ((end = In.find("\r\n\r\n")) == std::string::npos)
    if (!more()) return 0;
  const std::string head = In.substr(0, end);
  const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
  if (head.find("Transfer-Encoding: chunked") != std::string::npos) {
    In.erase(0, end + 4);
    for (;;) {
      std::size_t line;
      while ((line = In.find("\r\n")) == std::string::npos)
        if (!more()) return 0;
      const std::size_t size = std::strtoull(In.c_str(), nullptr, 16);
      while (In.size() < line + 2 + size + 2)
        if (!more()) return 0;
      In.erase(0, line + 2 + size + 2);
      if (size == 0) return status;
    }
  }
  std::size_t length = 0;
  const std::size_t field = head.find("Content-Length: ");
  if (field != std::string::npos) length = std::strtoull(head.c_str() + field + 16, nullptr, 10);
  while (In.size() < end + 4 + length)
    if (!more()) return 0;
  In.erase(0, end + 4 + length);
  return status;
}

int Open(const std::string& Host, int Port, const std::string& Source) {
  const int s = web::testing::ConnectTo(Host, Port, Source);
  if (s < 0) return -1;
  const timeval limit{30, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

// The value of the option of Select in Page whose text is Text, or "".
std::string OptionValue(const std::string& Page, const std::string& Select, const std::string& Text) {
  const std::size_t from = Page.find("name=\"" + Select + "\"");
  const std::size_t to = Page.find("</select>", from);
  const std::size_t at = Page.find(">" + Text + "</option>", from);
  if (from == std::string::npos || at == std::string::npos || at > to) return "";
  const std::size_t value = Page.rfind("value=\"", at);
  return Page.substr(value + 7, Page.find('"', value + 7) - value - 7);
}

void Hammer(const std::string& Host, int Port, double Seconds) {
  web::testing::THttpClient setup(Host, Port, "127.0.4.1");
  setup.set_read_timeout(30);
  const auto made = setup.Get("/");
  if (!made || made->status != 303) return (void)std::printf("hammer: no session\n");
  const std::string page = made->get_header_value("Location");
  // The United States, in whichever region the atlas lists it.
  std::string region, country;
  for (int r = 0; r < 10 && country.empty(); ++r) {
    const auto res = setup.Post(page, "IWComboBox2=" + std::to_string(r) + "&IW_Action=IWComboBox2",
                                "application/x-www-form-urlencoded");
    if (!res) break;
    region = std::to_string(r);
    country = OptionValue(res->body, "IWComboBox3", "United States");
  }
  if (country.empty()) return (void)std::printf("hammer: the atlas has no United States\n");
  const std::string body = "IWComboBox2=" + region + "&IWComboBox3=" + country + "&IW_Action=IWComboBox3";
  const std::string post = "POST " + page + " HTTP/1.1\r\nHost: " + Host +
                           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string burst;
  for (int i = 0; i < 4; ++i) burst += post;

  std::atomic<bool> done{false};
  std::atomic<long> answered{0}, broken{0};
  std::size_t bytes = 0;
  {
    const auto res = setup.Post(page, body, "application/x-www-form-urlencoded");
    bytes = res ? res->body.size() : 0;
  }
  std::vector<std::thread> hammers;
  for (int c = 0; c < 60; ++c)
    hammers.emplace_back([&] {
      const int s = Open(Host, Port, "127.0.4.1");
      std::string in;
      while (s >= 0 && !done) {
        if (::send(s, burst.data(), burst.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(burst.size())) break;
        int ok = 0;
        for (int i = 0; i < 4; ++i) ok += ReadResponse(s, in) == 200;
        answered += ok;
        if (ok < 4) {
          ++broken;
          break;
        }
      }
      if (s >= 0) ::close(s);
    });
  TWaits waits;
  const auto start = Clock::now();
  while (Since(start) < Seconds) {
    const auto t0 = Clock::now();
    web::testing::THttpClient visitor(Host, Port, "127.0.4.2");
    visitor.set_read_timeout(30);
    const auto res = visitor.Get("/");
    waits.Add(res && res->status == 303, Since(t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  done = true;
  for (auto& t : hammers) t.join();
  std::printf("hammer: 60 connections from 127.0.4.1 pipelining posts that choose the United States "
              "(a %zu-byte page): %ld answered in %.0f s, %ld connections broke\n",
              bytes, answered.load(), Seconds, broken.load());
  std::printf("hammer: a new visitor's GET / from 127.0.4.2 every 100 ms: %s\n", waits.Text().c_str());
}

// A kept-alive visitor from Source sending Request every Every until Done, each wait recorded;
// an answer other than Expected is a failure, and the connection is opened again.
void Sample(const std::string& Host, int Port, const std::string& Source,
            const std::string& Request, int Expected, std::chrono::milliseconds Every,
            std::atomic<bool>& Done, TWaits& Waits) {
  int s = -1;
  std::string in;
  while (!Done) {
    if (s < 0) s = Open(Host, Port, Source);
    const auto t0 = Clock::now();
    const bool ok = s >= 0 && ::send(s, Request.data(), Request.size(), MSG_NOSIGNAL) > 0 &&
                    ReadResponse(s, in) == Expected;
    Waits.Add(ok, Since(t0));
    if (!ok && s >= 0) {
      ::close(s);
      s = -1;
      in.clear();
    }
    std::this_thread::sleep_for(Every);
  }
  if (s >= 0) ::close(s);
}

// A kept-alive visitor asking for a missing page every 10 ms until Done.
void Sample404(const std::string& Host, int Port, std::atomic<bool>& Done, TWaits& Waits) {
  Sample(Host, Port, "127.0.5.200", "GET /exe/none HTTP/1.1\r\nHost: " + Host + "\r\n\r\n", 404,
         std::chrono::milliseconds(10), Done, Waits);
}

void Crowd(const std::string& Host, int Port) {
  {
    TWaits quiet;
    std::atomic<bool> done{false};
    std::thread sampler([&] { Sample404(Host, Port, done, quiet); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    done = true;
    sampler.join();
    std::printf("crowd: a 404 on the quiet server: %s\n", quiet.Text().c_str());
  }
  TWaits busy;
  std::atomic<bool> done{false};
  std::atomic<int> sessions{0}, failed{0};
  std::thread sampler([&] { Sample404(Host, Port, done, busy); });
  const auto start = Clock::now();
  std::vector<std::thread> crowd;
  for (int a = 1; a <= 30; ++a)
    crowd.emplace_back([&, a] {
      const auto end = Clock::now() + std::chrono::seconds(120);
      for (int i = 0; i < 20 && Clock::now() < end; ++i) {
        web::testing::THttpClient c(Host, Port, "127.0.5." + std::to_string(a));
        c.set_read_timeout(30);
        const auto made = c.Get("/");
        const auto res = made && made->status == 303 ? c.Get(made->get_header_value("Location"))
                                                     : web::testing::THttpResult("no session");
        ++(res && res->status == 200 ? sessions : failed);
      }
    });
  for (auto& t : crowd) t.join();
  const double seconds = Since(start);
  done = true;
  sampler.join();
  std::printf("crowd: %d new sessions from 30 addresses in %.1f s (%d failed); meanwhile a 404: %s\n",
              sessions.load(), seconds, failed.load(), busy.Text().c_str());
}

// A press with every field of the form set; Interval 0 is the longest, 6 the shortest.
std::string PressBody(const std::string& Name, int Interval) {
  return "IWEdit5=" + Name + "&IWEdit4=1970&IWComboBox1=5&IWEdit2=15&IWEdit3=10%3A30&IWComboBox8=0"
         "&IWEdit1=40.43&IWComboBox12=0&IWEdit6=74.00&IWComboBox13=1&IWEdit7=5&IWComboBox14=1"
         "&IWComboBox6=" + std::to_string(Interval) + "&IWButton1=x";
}

bool Pressed(web::testing::THttpClient& Client, const std::string& Page, const std::string& Body) {
  const auto res = Client.Post(Page, Body, "application/x-www-form-urlencoded");
  return res && res->status == 200 && res->body.find("Your report is ready.") != std::string::npos;
}

void Presses(const std::string& Host, int Port, double Seconds, int Sessions) {
  constexpr int Longest = 0, Shortest = 6;
  std::atomic<bool> done{false};
  std::atomic<int> started{0}, reports{0}, failed{0};
  std::vector<std::thread> crowd;
  for (int c = 0; c < Sessions; ++c)
    crowd.emplace_back([&, c] {
      web::testing::THttpClient client(Host, Port, "127.0.3.1");
      client.set_read_timeout(120);
      const auto made = client.Get("/");
      ++started;
      if (!made || made->status != 303) return (void)++failed;
      const std::string page = made->get_header_value("Location");
      const std::string body = PressBody("Crowd+" + std::to_string(c), Longest);
      while (!done) ++(Pressed(client, page, body) ? reports : failed);
    });
  // The crowd's presses are queued before the visitor's first.
  while (started < Sessions) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  TWaits waits;
  web::testing::THttpClient visitor(Host, Port, "127.0.4.1");
  visitor.set_read_timeout(120);
  const auto made = visitor.Get("/");
  const auto start = Clock::now();
  if (made && made->status == 303) {
    const std::string page = made->get_header_value("Location");
    const std::string body = PressBody("Visitor", Shortest);
    while (Since(start) < Seconds) {
      const auto t0 = Clock::now();
      const bool ok = Pressed(visitor, page, body);
      waits.Add(ok, Since(t0));
    }
  } else {
    waits.Add(false, 0);
  }
  const double seconds = Since(start);
  done = true;
  for (auto& t : crowd) t.join();
  std::printf("presses: %d sessions of 127.0.3.1 pressing the longest interval: %d reports in "
              "%.1f s, %d failed\n",
              Sessions, reports.load(), seconds, failed.load());
  std::printf("presses: a visitor from 127.0.4.1 pressing the shortest interval, press to page: "
              "%s\n",
              waits.Text().c_str());
}

// Seconds of CPU the process Pid has used (user and system), or -1 when it cannot be read.
double ProcessCpu(int Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name = stat.rfind(')');
  if (Pid <= 0 || name == std::string::npos) return -1;
  // After the name: state (field 3) ... utime (14), stime (15).
  std::istringstream fields(stat.substr(name + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i)
    if (i >= 14) ticks += std::atof(f.c_str());
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A press for the longest interval with every field set, and the path of its report, or "".
std::string PressForLongestReport(const std::string& Host, int Port, const std::string& Source) {
  web::testing::THttpClient c(Host, Port, Source);
  c.set_read_timeout(120);
  const auto made = c.Get("/");
  if (!made || made->status != 303) return "";
  const auto page = c.Post(made->get_header_value("Location"), PressBody("Crowd+Visitor", 0),
                           "application/x-www-form-urlencoded");
  const std::size_t at = page ? page->body.find("/exe/Pardo/") : std::string::npos;
  if (at == std::string::npos) return "";
  return page->body.substr(at, page->body.find('"', at) - at);
}

struct TLoop {
  std::atomic<long> Downloads{0}, Failures{0};
  double Cpu = -1;  // server CPU seconds over the loop, -1 when unknown
};

// Connections from Source downloading Get on keep-alive connections until Done.
std::vector<std::thread> Downloaders(const std::string& Host, int Port, int Count,
                                     const std::string& Source, const std::string& Get,
                                     std::atomic<bool>& Done, TLoop& Loop) {
  std::vector<std::thread> threads;
  for (int c = 0; c < Count; ++c)
    threads.emplace_back([&, Get] {
      int s = -1;
      std::string in;
      while (!Done) {
        if (s < 0) s = Open(Host, Port, Source);
        const bool ok = s >= 0 &&
                        ::send(s, Get.data(), Get.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Get.size()) &&
                        ReadResponse(s, in) == 200;
        ++(ok ? Loop.Downloads : Loop.Failures);
        if (!ok) {
          if (s >= 0) ::close(s);
          s = -1;
          in.clear();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (s >= 0) ::close(s);
    });
  return threads;
}

// The bystander: Get one at a time from 127.0.4.1 until Done, each wait recorded.
void Bystander(const std::string& Host, int Port, const std::string& Get, std::atomic<bool>& Done,
               TWaits& Waits) {
  Sample(Host, Port, "127.0.4.1", Get, 200, std::chrono::milliseconds(20), Done, Waits);
}

void Downloads(const std::string& Host, int Port, double Seconds, int Pid) {
  const std::string path = PressForLongestReport(Host, Port, "127.0.4.1");
  if (path.empty()) return (void)std::printf("downloads: no report made\n");
  web::testing::THttpClient check(Host, Port, "127.0.4.1");
  check.set_read_timeout(60);
  const auto plain = check.Get(path);
  const auto coded = check.Get(path, {{"Accept-Encoding", "gzip"}});
  if (!plain || !coded || plain->status != 200 || coded->status != 200)
    return (void)std::printf("downloads: %s cannot be downloaded\n", path.c_str());
  const bool same = web::testing::Gunzip(coded->body) == plain->body;
  std::printf("downloads: the longest report %s, %zu bytes, gzip-encoded %zu bytes (%s)\n",
              path.c_str(), plain->body.size(), coded->body.size(),
              same ? "inflates to it" : "DOES NOT INFLATE TO IT");
  const std::string get = "GET " + path + " HTTP/1.1\r\nHost: " + Host + "\r\n";
  const std::string kinds[2] = {"gzip", "plain"};
  const std::string gets[2] = {get + "Accept-Encoding: gzip\r\n\r\n", get + "\r\n"};
  double quiet[2] = {}, crowd[2] = {}, cpu[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    TWaits alone;
    std::atomic<bool> done{false};
    std::thread sampler([&] { Bystander(Host, Port, gets[k], done, alone); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    done = true;
    sampler.join();
    quiet[k] = alone.At(0.5);
    std::printf("downloads: %s on the quiet server, 127.0.4.1: %s\n", kinds[k].c_str(),
                alone.Text().c_str());
  }
  for (int k = 0; k < 2; ++k) {
    TLoop loop;
    TWaits waits;
    std::atomic<bool> done{false}, stop{false};
    auto threads = Downloaders(Host, Port, 300, "127.0.3.1", gets[k], stop, loop);
    // The connections are opened and busy before anything is counted.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = loop.Downloads;
    const double cpu0 = ProcessCpu(Pid);
    const auto start = Clock::now();
    std::thread sampler([&] { Bystander(Host, Port, gets[k], done, waits); });
    while (Since(start) < Seconds) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    sampler.join();
    const long counted = loop.Downloads - before + static_cast<long>(waits.Seconds.size());
    const double cpu1 = ProcessCpu(Pid);
    const double seconds = Since(start);
    stop = true;
    for (auto& t : threads) t.join();
    crowd[k] = waits.At(0.5);
    if (cpu0 >= 0 && cpu1 >= 0 && counted > 0) cpu[k] = (cpu1 - cpu0) / counted;
    std::printf("downloads: 300 connections from 127.0.3.1 downloading %s: %ld in %.1f s (%.0f/s), "
                "%ld failed; meanwhile 127.0.4.1: %s\n",
                kinds[k].c_str(), counted, seconds, counted / seconds, loop.Failures.load(),
                waits.Text().c_str());
    if (cpu[k] >= 0)
      std::printf("downloads: server CPU per %s download: %.2f ms\n", kinds[k].c_str(), 1000 * cpu[k]);
  }
  if (cpu[0] >= 0 && cpu[1] > 0)
    std::printf("downloads: server CPU gzip / plain: %.2f\n", cpu[0] / cpu[1]);
  else
    std::printf("downloads: no server CPU figures (give the server's --pid)\n");
  std::printf("downloads: 127.0.4.1's median, gzip in the gzip crowd / plain in the plain crowd: "
              "%.2f / %.2f ms = %.2f (quiet: %.2f / %.2f ms)\n",
              crowd[0], crowd[1], crowd[1] > 0 ? crowd[0] / crowd[1] : 0.0, quiet[0], quiet[1]);
}

// Every Every, a new connection from Source asks for Path until Done; its waits.
void Visit(const std::string& Host, int Port, const std::string& Source, const std::string& Path,
           int Expected, std::chrono::milliseconds Every, std::atomic<bool>& Done, TWaits& Waits) {
  while (!Done) {
    const auto t0 = Clock::now();
    web::testing::THttpClient c(Host, Port, Source);
    c.set_read_timeout(30);
    const auto res = c.Get(Path);
    Waits.Add(res && res->status == Expected, Since(t0));
    std::this_thread::sleep_until(t0 + Every);
  }
}

void CompressedCrowd(const std::string& Host, int Port, double Seconds) {
  const std::string report = PressForLongestReport(Host, Port, "127.0.6.100");
  if (report.empty()) return (void)std::printf("compressed: no report\n");
  std::atomic<bool> done{false};
  std::atomic<long> downloads{0}, bytes{0}, broken{0};
  std::vector<std::thread> clients;
  for (int i = 1; i <= 8; ++i)
    clients.emplace_back([&, i] {
      web::testing::THttpClient c(Host, Port, "127.0.6." + std::to_string(i));
      c.set_read_timeout(30);
      while (!done) {
        const auto res = c.Get(report, {{"Accept-Encoding", "gzip"}});
        if (!res || res->status != 200) {
          ++broken;
          break;
        }
        ++downloads;
        bytes += static_cast<long>(res->body.size());
      }
    });
  TWaits pages, missing;
  std::atomic<bool> stop{false};
  std::thread visitor([&] { Visit(Host, Port, "127.0.6.101", "/", 303, std::chrono::milliseconds(100), stop, pages); });
  std::thread probe([&] {
    Visit(Host, Port, "127.0.6.102", "/exe/Pardo/none.htm", 404, std::chrono::milliseconds(5), stop, missing);
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  stop = true;
  visitor.join();
  probe.join();
  done = true;
  for (auto& t : clients) t.join();
  std::printf("compressed: 8 clients downloading the longest report gzip-encoded: %ld downloads, "
              "%ld MiB in %.0f s, %ld broke\n",
              downloads.load(), bytes.load() >> 20, Seconds, broken.load());
  std::printf("compressed: meanwhile a new visitor's GET / every 100 ms: %s\n", pages.Text().c_str());
  std::printf("compressed: meanwhile a 404 every 5 ms: %s\n", missing.Text().c_str());
}

void Pages(const std::string& Host, int Port) {
  TWaits page, missing;
  web::testing::THttpClient c(Host, Port, "127.0.6.200");
  c.set_read_timeout(30);
  c.Get("/nothing");  // connected before the timing starts
  for (int i = 0; i < 200; ++i) {
    for (const bool session : {true, false}) {
      const auto t0 = Clock::now();
      const auto res = c.Get(session ? "/" : "/nothing");
      (session ? page : missing).Add(res && res->status == (session ? 303 : 404), Since(t0));
    }
  }
  std::printf("pages: a new session's GET / on the quiet server: %s\n", page.Text().c_str());
  std::printf("pages: a 404 asked in turn with it: %s\n", missing.Text().c_str());
}

void Idle(const std::string& Host, int Port) {
  std::vector<int> slow, idle;
  for (int i = 0; i < 24; ++i) slow.push_back(Open(Host, Port, "127.0.7.1"));
  for (int i = 0; i < 24; ++i) idle.push_back(Open(Host, Port, "127.0.7.1"));
  TWaits waits;
  std::atomic<bool> done{false};
  std::thread visitor([&] { Visit(Host, Port, "127.0.7.2", "/", 303, std::chrono::milliseconds(250), done, waits); });
  const std::string head = "GET / HTTP/1.1\r\nHost: " + Host + "\r\nX-Slow: ";
  for (std::size_t byte = 0; byte < 3; ++byte) {
    for (const int s : slow)
      if (s >= 0) ::send(s, &head[byte], 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  done = true;
  visitor.join();
  for (const int s : slow)
    if (s >= 0) ::close(s);
  for (const int s : idle)
    if (s >= 0) ::close(s);
  std::printf("idle: 24 connections sending a header byte every 2 s and 24 sending nothing from "
              "127.0.7.1; meanwhile a new visitor's GET / every 250 ms: %s\n", waits.Text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 0;
  double seconds = 10;
  int sessions = 300;
  int pid = 0;
  std::string steps = "hammer,crowd,presses,downloads,compressed,pages,idle";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--host") == 0) host = argv[i + 1];
    else if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    else if (std::strcmp(argv[i], "--sessions") == 0) sessions = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--steps") == 0) steps = argv[i + 1];
    else if (std::strcmp(argv[i], "--pid") == 0) pid = std::atoi(argv[i + 1]);
  }
  if (port == 0) {
    std::fprintf(stderr,
                 "usage: %s --port N [--host H] [--seconds S] [--sessions S] [--pid P] "
                 "[--steps hammer,crowd,presses,downloads,compressed,pages,idle]\n",
                 argv[0]);
    return 2;
  }
  const auto step = [&steps](const char* Name) {
    return ("," + steps + ",").find("," + std::string(Name) + ",") != std::string::npos;
  };
  if (step("hammer")) Hammer(host, port, std::min(seconds, 60.0));
  if (step("crowd")) Crowd(host, port);
  if (step("presses")) Presses(host, port, std::min(seconds, 60.0), std::max(sessions, 1));
  if (step("downloads")) Downloads(host, port, std::min(seconds, 60.0), pid);
  if (step("compressed")) CompressedCrowd(host, port, std::min(seconds, 60.0));
  if (step("pages")) Pages(host, port);
  if (step("idle")) Idle(host, port);
  return 0;
}
