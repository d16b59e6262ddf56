// The service: an HTTP server whose connections read and write, and whose site turns each
// request into its response (see site.h). A few I/O threads serve every connection; page work
// runs on the site's page threads, calculations on the engine pool's threads.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "web/main_page.h"
#include "web/session.h"
#include "web/site.h"

namespace web {

struct TServerOptions {
  std::string DataFolder;   // a "/" is added when missing
  std::string SiteAddress;  // a trailing "/" is dropped; empty: http://localhost:<port>
  std::string Address = "127.0.0.1";
  int Port = 8080;  // 0: any free port (see Bind)
  int Engines = 0;  // 0: one per processor
  std::chrono::milliseconds SessionTimeout = std::chrono::minutes(10);
  // Each live session holds a page, so the table has this many places. When
  // it is full a newcomer takes the place of the least recently used idle session of the
  // address holding the most, and is turned away with a message only when every session is
  // busy: memory stays bounded, and no address is ever locked out.
  std::size_t MaxSessions = 1000;
  // An optional hard cap on the sessions of one peer address; 0 (none) by default, since the
  // shared table already keeps one address from crowding out the others.
  std::size_t MaxSessionsPerClient = 0;
  // Every open connection holds a socket and its buffers: beyond these a new connection is
  // answered 503 and closed. One address keeps to MaxConnectionsPerClient only while more
  // than half of MaxConnections are open, so that an office behind one address is served as
  // long as there is room. Behind a reverse proxy every visitor has the proxy's address; 0
  // turns the per-client limit off.
  std::size_t MaxConnections = 10000;
  std::size_t MaxConnectionsPerClient = 64;
  // Reports are never deleted by the service: below this much free space on the report
  // folder's file system a press is refused with an alert instead of written. -1: 1 GiB or 5%
  // of the file system, whichever is smaller; 0: no floor.
  long long MinFreeDiskMiB = -1;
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
  // Serves until Stop (binding first if Bind was not called).
  void Listen();
  void Stop();
  bool Running() const;

  const TServerOptions& Options() const { return Opts; }
  TSessionList& Sessions() { return *SessionList; }
  TEnginePool& Engines() { return *Pool; }
  TSite& Site() { return *Pages; }

 private:
  struct THttp;
  void Accept();
  void RunIo();

  TServerOptions Opts;
  TIWServerController Controller;
  std::unique_ptr<TEnginePool> Pool;
  TPageServices Services;
  std::unique_ptr<TSessionList> SessionList;
  std::unique_ptr<TSite> Pages;
  std::unique_ptr<THttp> Http;
};

// The number of engines when none is asked for: the machine's processors.
int DefaultEngineCount();

// Raises the process's soft limit of open files to its hard limit: every connection, every
// report being sent or written holds a descriptor, and the usual 1024 would turn visitors
// away long before the connection limit.
void RaiseOpenFileLimit();

}  // namespace web
