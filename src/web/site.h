// The site: turns a request into its response, apart from the connection that reads and
// writes it. A new visitor gets a session with its main page; the session is carried in the
// page address under the command word "EXEC", and every submission runs the page's handlers;
// the published reports are served under "/exe/Pardo/". Page work runs on the page threads, a
// session's requests one at a time in their order; a calculation runs on the engine pool.
// Nothing here knows the wire: the connection frames what the site answers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/main_page.h"
#include "web/session.h"
#include "web/work_pool.h"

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

// Other: a method of HTTP that no resource here takes; Unknown: one the server does not know.
enum class TMethod { Get, Head, Post, Other, Unknown };

struct TRequest {
  TMethod Method = TMethod::Get;
  std::string Target;
  std::string Body;
  std::string Client;  // the peer address
  bool GzipAccepted = false;  // its Accept-Encoding lets the answer be gzip-encoded
};

// An open file, closed with its holder unless it is released.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int Fd) : Fd(Fd) {}
  TFileHandle(TFileHandle&& O) noexcept : Fd(std::exchange(O.Fd, -1)) {}
  TFileHandle& operator=(TFileHandle&& O) noexcept;
  ~TFileHandle();
  explicit operator bool() const { return Fd >= 0; }
  int Release() { return std::exchange(Fd, -1); }

 private:
  int Fd = -1;
};

// What the site answers. The connection writes it as it is, with the version and keep-alive
// of its request; for HEAD it sends the header fields that the body would have.
struct TResponse {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Fields;
  std::string Body;  // a page or a message
  TFileHandle File;  // when open, the body instead: a report, sent as it is read
  std::string FilePath;  // where File was opened: a report keeps its gzip form beside it
  bool Close = false;  // the connection ends after this answer
  // What must stay held until the answer is written or the connection dropped (a session in
  // use, so that it is neither ended nor replaced while its page is sent).
  std::shared_ptr<void> Hold;
};

// The windows-1251 page of a message to the visitor.
TResponse MessageResponse(int Status, const std::string& Text);
// The answer for an address that names nothing: 404 without a body.
TResponse NotFound();

// The content coding of an answer to a request that accepts gzip or not (GzipAccepted): a page
// or message is compressed here, whole, so call it where the page is made rather than on an
// I/O thread; a report goes in the gzip form kept beside its file (the connection sends it).
// Every answer whose body
// could come compressed says that it varies with Accept-Encoding, a redirect does not. When
// there is no memory for deflating, the body goes as it is.
void EncodeFor(TResponse& R, bool GzipAccepted);

// The address of a session's page, and the session id of such an address (empty if none).
std::string PageAddress(std::string_view SessionId);
std::string_view SessionIdOf(std::string_view Path);

class TSite {
 public:
  // Takes the answer once, from the thread that handles the request, a page thread or an
  // engine's thread.
  using TRespond = std::function<void(TResponse)>;

  TSite(const TIWServerController& Controller, const TPageServices& Services,
        TSessionList& Sessions, int PageThreads);
  TSite(const TSite&) = delete;
  TSite& operator=(const TSite&) = delete;

  // Routes Request (cheap answers at once, on the caller's thread) and hands its answer to
  // Respond. An exception of page work is answered with the 500 message page and closes the
  // connection; the session stays usable.
  void Handle(TRequest Request, TRespond Respond);
  // Ends the page threads; work not yet started is dropped.
  void Shutdown() { Work.Shutdown(); }
  int PageThreads() const { return Work.Size(); }
  // The 500 message page of an unexpected error, which closes its connection.
  TResponse Failure(std::string_view What) const;

  // For tests: runs on the page thread where a session's post is applied and its page
  // rendered, under no guard of a handler, so that a test can throw there what only exhausted
  // memory throws today.
  std::function<void()> PageFault;
  // For tests: runs on a deflating thread at the start of each job that makes the gzip form of
  // a report that has none yet, so that a test can hold those threads.
  std::function<void()> DeflateFault;

 private:
  using TUse = std::shared_ptr<TSessionList::TUse>;
  template <class TWork>
  void PageJob(const TRespond& Respond, TWork&& Job);

  std::optional<TResponse> CreateSession(const std::string& Client, std::string& Id);
  std::optional<TResponse> NewSession(const std::string& Client);
  void SessionPage(std::string Id, TRequest Request, TRespond Respond);
  std::optional<TResponse> SessionWork(const TUse& Use, const std::string& Id,
                                       const TRequest& Request, const TRespond& Respond);
  std::optional<TResponse> ResumeSession(const TRequest& Request);
  bool Calculate(const TUse& Use, const std::string& Id, TformMain& Form,
                 const std::string& Action, const std::string& Client, const TRespond& Respond);
  TResponse Report(std::string_view Name) const;
  TResponse PageResponse(std::string Html, TUse Use) const;

  std::string VisitorText(std::string_view What) const;
  std::string Alert(std::exception_ptr Error) const;

  const TIWServerController& Controller;
  const TPageServices& Services;
  TSessionList& Sessions;
  TWorkPool Work;
};

}  // namespace web
