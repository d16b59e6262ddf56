#include "web/server.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "web/client_key.h"
#include "web/connection.h"

namespace web {

namespace {

using namespace std::chrono_literals;

}  // namespace

int DefaultEngineCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void RaiseOpenFileLimit() {
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

struct TForecastServer::THttp {
  explicit THttp(const TServerOptions& O) : Counts(O.MaxConnections, O.MaxConnectionsPerClient) {}
  TConnectionCounts Counts;  // before Io: connections count down while it is torn down
  asio::io_context Io;
  // After Io: its threads are joined, and the connections its queued jobs hold are let go,
  // while Io is still there for their sockets.
  TWorkPool Deflating{"deflating", HelperThreadCount()};
  tcp::acceptor Acceptor{Io};
  asio::steady_timer AcceptPause{Io};
  int Port = 0;
  bool Bound = false;
  std::atomic<bool> Serving{false};
};

TForecastServer::TForecastServer(TServerOptions O, std::shared_ptr<const TSharedAtlas> Atlas,
                                 TCalculation Calculate)
    : Opts(std::move(O)) {
  if (Opts.DataFolder.empty() || Opts.DataFolder.back() != '/') Opts.DataFolder += '/';
  while (!Opts.SiteAddress.empty() && Opts.SiteAddress.back() == '/') Opts.SiteAddress.pop_back();
  if (Opts.Engines <= 0) Opts.Engines = DefaultEngineCount();
  Controller.SessionTimeout = Opts.SessionTimeout;

  Pool = std::make_unique<TEnginePool>(Opts.Engines);
  Services.DataFolder = Opts.DataFolder;
  Services.SiteAddress = Opts.SiteAddress;
  Services.Atlas = std::move(Atlas);
  Services.Calculate = std::move(Calculate);
  Services.Engines = Pool.get();
  Services.MinFreeDiskBytes = Opts.MinFreeDiskMiB < 0
                                   ? DefaultDiskFloor
                                   : static_cast<std::int64_t>(Opts.MinFreeDiskMiB) << 20;
  SessionList = std::make_unique<TSessionList>(
      Controller.SessionTimeout, [this] { return std::make_unique<TformMain>(Services); },
      [this](TSession& S) { Controller.IWServerControllerBaseNewSession(S); }, Opts.MaxSessions,
      Opts.MaxSessionsPerClient);
  Pages = std::make_unique<TSite>(Controller, Services, *SessionList, HelperThreadCount());
  Http = std::make_unique<THttp>(Opts);
}

TForecastServer::~TForecastServer() {
  Stop();
  // The running calculations and page work finish first, and what is queued for them is
  // dropped; what they and the connections still hold (their sessions among it) goes with the
  // I/O context, and the sessions end (their pages' destroy handlers run) before the engines
  // and services go.
  Pool->Shutdown();
  Pages->Shutdown();
  Http.reset();
  Pages.reset();
  SessionList.reset();
}

void TForecastServer::Accept() {
  Http->Acceptor.async_accept(asio::make_strand(Http->Io), [this](beast::error_code ec,
                                                                  tcp::socket Socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly rather than spin.
      Http->AcceptPause.expires_after(100ms);
      Http->AcceptPause.async_wait([this](beast::error_code e) {
        if (!e) Accept();
      });
      return;
    }
    beast::error_code peerError;
    const auto peer = Socket.remote_endpoint(peerError);
    std::string client = peerError ? std::string() : ClientKey(peer.address());
    // A report goes out in pieces: without this, the last small piece of each waits for the
    // client's delayed acknowledgement of the one before (some 40 ms a download).
    Socket.set_option(tcp::no_delay(true), peerError);
    const auto admission = Http->Counts.Admit(client);
    ServeConnection(std::move(Socket), std::move(client), *Pages, Http->Deflating, Http->Counts,
                    admission);
    Accept();
  });
}

int TForecastServer::Bind() {
  const std::string where = Opts.Address + ":" + std::to_string(Opts.Port);
  beast::error_code ec;
  tcp::resolver resolver(Http->Io);
  const auto found = resolver.resolve(Opts.Address, std::to_string(Opts.Port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) throw std::runtime_error("Cannot listen on " + where + ": " + ec.message());
  const tcp::endpoint endpoint = found.begin()->endpoint();
  tcp::acceptor& a = Http->Acceptor;
  a.open(endpoint.protocol(), ec);
  // A restarted server may take its port over from the connections of the last one that are
  // still closing; another live listener keeps it (no SO_REUSEPORT).
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (ec == asio::error::address_in_use) throw std::runtime_error("address already in use: " + where);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("Cannot listen on " + where + ": " + ec.message());
  Http->Port = a.local_endpoint().port();
  Http->Bound = true;
  if (Opts.SiteAddress.empty()) {
    Opts.SiteAddress = "http://localhost:" + std::to_string(Http->Port);
    Services.SiteAddress = Opts.SiteAddress;
  }
  return Http->Port;
}

// The handlers answer their own errors; whatever still escapes one (memory exhausted in the
// transport itself) costs only the connection it ran for, never the server.
void TForecastServer::RunIo() {
  for (;;) {
    try {
      Http->Io.run();
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "forecast-server: a connection failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "forecast-server: a connection failed\n");
    }
  }
}

void TForecastServer::Listen() {
  if (!Http->Bound) Bind();
  Accept();
  Http->Serving = true;
  std::vector<std::thread> threads;
  try {
    for (int i = 1; i < HelperThreadCount(); ++i) threads.emplace_back([this] { RunIo(); });
  } catch (...) {
    // Short of threads the server does not serve at all: the ones started end with it.
    Http->Io.stop();
    for (auto& t : threads) t.join();
    Http->Serving = false;
    throw;
  }
  RunIo();
  for (auto& t : threads) t.join();
  Http->Serving = false;
}

bool TForecastServer::Running() const { return Http && Http->Serving; }

void TForecastServer::Stop() {
  if (Http) Http->Io.stop();
}

}  // namespace web
