// The service: an HTTP server that creates a session with its main page for every new
// visitor, carries the session in the page address under the command word "EXEC", runs the
// page's handlers on every submission and serves the published reports under "/exe/Pardo/".
// A few I/O threads serve every connection; calculations run on the engine pool's threads.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "web/main_page.h"
#include "web/session.h"

namespace web {

// The framework's settings of the service. Sessions are tracked in the page address, end after
// SessionTimeout without a request, and an exception of a handler reaches the visitor as an
// alert.
struct TIWServerController {
  static constexpr std::string_view AppName = web::AppName;
  static constexpr std::string_view ExecCmd = "EXEC";
  std::chrono::milliseconds SessionTimeout = std::chrono::minutes(10);

  void IWServerControllerBaseNewSession(TSession& ASession) const;
};

struct TServerOptions {
  std::string DataFolder;   // a "/" is added when missing
  std::string SiteAddress;  // a trailing "/" is dropped; empty: http://localhost:<port>
  std::string Address = "127.0.0.1";
  int Port = 8080;  // 0: any free port (see Bind)
  int Engines = 0;  // 0: one per processor
  std::chrono::milliseconds SessionTimeout = std::chrono::minutes(10);
  // Each live session holds a page: a flood of new visitors is turned away beyond this many,
  // with a message, instead of exhausting memory.
  std::size_t MaxSessions = 1000;
  // One peer address may hold this many of them, so that one client cannot lock out the
  // others; 0 turns the limit off (behind a reverse proxy every visitor has its address).
  std::size_t MaxSessionsPerClient = 100;
  // Every open connection holds a socket and its buffers: beyond these a new connection is
  // closed at once. Behind a reverse proxy every visitor has the proxy's address; 0 turns the
  // per-client limit off.
  std::size_t MaxConnections = 10000;
  std::size_t MaxConnectionsPerClient = 64;
};

// Requests larger than this are refused with a message; a page submission is a few KiB.
inline constexpr std::size_t MaxRequestBytes = 64 * 1024;
// The request line and header fields together; a browser sends well under 2 KiB.
inline constexpr std::size_t MaxRequestHeadBytes = 8 * 1024;

class TForecastServer {
 public:
  TForecastServer(TServerOptions Options, std::shared_ptr<const TSharedAtlas> Atlas,
                  TCalculation Calculate);
  ~TForecastServer();
  TForecastServer(const TForecastServer&) = delete;
  TForecastServer& operator=(const TForecastServer&) = delete;

  // Binds the listening socket; returns the port. Throws when it cannot, with "address
  // already in use" and the address when another process listens there.
  int Bind();
  // Serves until Stop; returns false when the server could not run.
  bool Listen();
  void Stop();
  bool Running() const;

  const TServerOptions& Options() const { return Opts; }
  TSessionList& Sessions() { return *SessionList; }
  TEnginePool& Engines() { return *Pool; }

 private:
  struct THttp;
  class TConnection;
  void Accept();

  TServerOptions Opts;
  TIWServerController Controller;
  std::unique_ptr<TEnginePool> Pool;
  TPageServices Services;
  std::unique_ptr<TSessionList> SessionList;
  std::unique_ptr<THttp> Http;
};

// The number of engines when none is asked for: the machine's processors.
int DefaultEngineCount();

}  // namespace web
