#include "web/server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "web/beast.h"
#include "web/code_page.h"
#include "web/form_data.h"
#include "web/output_file.h"
#include "web/visitor_message.h"

namespace web {

namespace {

using namespace std::chrono_literals;

constexpr const char* PageType = "text/html; charset=windows-1251";

// The deadlines of a connection. The head and the body each have an absolute time from their
// start, not one per read, so a client trickling a byte at a time cannot stretch them.
constexpr auto HeadTime = 10s;   // the whole request line and header fields
constexpr auto BodyTime = 10s;   // the whole body, from the end of its head
constexpr auto IdleTime = 5s;    // a kept-alive connection waiting for its next request
constexpr auto WriteTime = 30s;  // a response the client does not read
// After refusing a request whose rest is still arriving, the server reads and drops some of
// it for a moment, so that the client sees the answer instead of a reset connection.
constexpr auto DrainTime = 2s;
constexpr std::size_t DrainBytes = 1024 * 1024;

// The read buffer: a whole head fits, the body passes through it into the request. A
// connection waiting for its request reads the first bytes into a small one.
constexpr std::size_t ReadBufferBytes = 16 * 1024;
constexpr std::size_t FirstReadBytes = 512;

// Memory of one connection, at worst: the read buffer (16 KiB); the parsed head, at most
// 8 KiB of text, which as some two thousand four-byte fields in their index takes up to about
// 200 KiB; the body of a form (64 KiB); and the response: a page as rendered (a few KiB, some
// tens with a long town list of the atlas) or, for a report, the file serializer's 4 KiB,
// since a report is sent from its file as it is read. About 300 KiB plus the page, and the
// kernel's socket buffers. A connection waiting for a request holds its socket and 512 bytes.

bool IsUtf8(std::string_view S) {
  for (std::size_t i = 0; i < S.size();) {
    const unsigned char b = static_cast<unsigned char>(S[i]);
    std::size_t extra;
    if (b < 0x80) extra = 0;
    else if ((b & 0xE0) == 0xC0) extra = 1;
    else if ((b & 0xF0) == 0xE0) extra = 2;
    else if ((b & 0xF8) == 0xF0) extra = 3;
    else return false;
    if (i + extra >= S.size() && extra > 0) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Messages of the engine are single-byte text; those of the system library are UTF-8.
std::string MessageText(std::string_view What) {
  std::string m = IsUtf8(What) ? std::string(What) : Cp1251ToUtf8(What);
  return m.empty() ? std::string("Error") : m;
}

std::string MessagePage(const std::string& Text) {
  return "<!DOCTYPE html>\n<html><body><p>" + HtmlText(Text) + "</p></body></html>\n";
}

std::string DurationText(std::chrono::milliseconds T) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(T).count();
  if (seconds >= 60 && seconds % 60 == 0) {
    const auto minutes = seconds / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// A report of the report folder: opened without following a link and without waiting (a FIFO
// named like a report would block a thread forever), and only a regular file. -1 otherwise.
int OpenReport(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsSessionId(std::string_view S) {
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

int IoThreadCount() {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n / 4, 2, 4);
}

}  // namespace

int DefaultEngineCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void TIWServerController::IWServerControllerBaseNewSession(TSession& ASession) const {
  ASession.Data = std::make_unique<TUserSession>();
}

// The open connections, counted in total and per peer address. Connections end (and count
// down) while the I/O context is torn down, so this outlives it.
struct TConnectionCounts {
  std::mutex Mutex;
  std::size_t Open = 0;
  std::unordered_map<std::string, std::size_t> PerClient;
};

struct TForecastServer::THttp {
  TConnectionCounts Counts;  // before Io: see above
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  asio::steady_timer AcceptPause{Io};
  int Port = 0;
  bool Bound = false;
  std::atomic<bool> Serving{false};
};

// One client connection: read a request, handle it, write its response, in that order, until
// the client or a limit ends it. Every limit is set where the connection starts its request.
class TForecastServer::TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(TForecastServer& S, tcp::socket&& Socket, std::string Client)
      : Server(S), Counts(S.Http->Counts), Stream(std::move(Socket)), Peer(std::move(Client)) {}
  ~TConnection() {
    std::lock_guard lock(Counts.Mutex);
    --Counts.Open;
    const auto it = Counts.PerClient.find(Peer);
    if (it != Counts.PerClient.end() && --it->second == 0) Counts.PerClient.erase(it);
  }

  void Start() {
    asio::dispatch(Stream.get_executor(),
                   [self = shared_from_this()] { self->ReadHead(true); });
  }

 private:
  using TRequest = http::request<http::string_body>;

  // Fresh: a new connection, whose head is due HeadTime after it was accepted. A kept-alive
  // one has IdleTime for its next request to begin, then HeadTime for the head.
  void ReadHead(bool Fresh) {
    Parser.emplace();
    Parser->header_limit(static_cast<std::uint32_t>(MaxRequestHeadBytes));
    Parser->body_limit(MaxRequestBytes);
    // What the last request and its answer held goes now: a waiting connection keeps its
    // socket and a first few bytes.
    Request = {};
    Report.reset();
    Page = {};
    if (Buffer.size() > 0) {
      Stream.expires_after(HeadTime);
      return ReadRestOfHead();
    }
    Buffer.shrink_to_fit();
    Stream.expires_after(Fresh ? HeadTime : IdleTime);
    Stream.async_read_some(Buffer.prepare(FirstReadBytes),
                           [self = shared_from_this(), Fresh](beast::error_code ec, std::size_t n) {
                             if (ec) return self->Close();
                             self->Buffer.commit(n);
                             if (!Fresh) self->Stream.expires_after(HeadTime);
                             self->ReadRestOfHead();
                           });
  }

  void ReadRestOfHead() {
    http::async_read_header(Stream, Buffer, *Parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->OnHead(ec);
                            });
  }

  void OnHead(beast::error_code ec) {
    if (ec) return Refuse(ec);
    if (Parser->is_done()) return Handle();
    Stream.expires_after(BodyTime);
    http::async_read(Stream, Buffer, *Parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->Refuse(ec);
                       self->Handle();
                     });
  }

  // A request that cannot be read: a limit gets its status and a short message, a broken or
  // late one only ends the connection.
  void Refuse(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      return Reject(http::status::payload_too_large,
                    "The request is too large: a page of this service sends a few kilobytes.");
    }
    if (ec == http::error::header_limit) {
      // No request line within the limit: the address itself is too long.
      if (Parser->get().method_string().empty())
        return Reject(http::status::uri_too_long, "The address is too long.");
      return Reject(http::status::request_header_fields_too_large,
                    "The request header is too large.");
    }
    if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return Reject(http::status::bad_request, "Bad request.");
    Close();
  }

  void Reject(http::status Status, const std::string& Text) {
    Page = {};
    Page.result(Status);
    Page.version(11);
    Page.set(http::field::content_type, PageType);
    Page.body() = MessagePage(Text);
    Page.keep_alive(false);
    Page.prepare_payload();
    Draining = true;
    Write(Page);
  }

  void Handle() {
    Request = Parser->release();
    Parser.reset();
    Page = {};
    Page.version(Request.version());
    Page.keep_alive(Request.keep_alive());
    Head = Request.method() == http::verb::head;
    const bool get = Request.method() == http::verb::get || Head;
    const bool post = Request.method() == http::verb::post;

    const std::string_view target(Request.target().data(), Request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const std::string exec = "/" + std::string(TIWServerController::ExecCmd) + "/";
    if (path == "/" && get) return NewSession();
    if (path.starts_with(exec) && IsSessionId(path.substr(exec.size())) && (get || post))
      return SessionPage(std::string(path.substr(exec.size())), post);
    if (path.starts_with(ReportPath) && get) return ServeReport(path.substr(ReportPath.size()));
    Page.result(http::status::not_found);
    SendPage();
  }

  void NoStore() {
    Page.set(http::field::cache_control, "no-store");
    // The session id is in the address: never hand it to another site.
    Page.set("Referrer-Policy", "no-referrer");
  }

  void Redirect(const std::string& Location) {
    NoStore();
    Page.result(http::status::see_other);
    Page.set(http::field::location, Location);
    SendPage();
  }

  void Message(http::status Status, const std::string& Text) {
    Page.result(Status);
    Page.set(http::field::content_type, PageType);
    Page.body() = MessagePage(Text);
    SendPage();
  }

  // A handler's error for the visitor: data files named inside the data folder, the whole
  // message in the server's log.
  std::string VisitorText(std::string_view What) const {
    return MessageText(HandlerErrorText(What, Server.Opts.DataFolder));
  }
  std::string Alert(std::exception_ptr Error) const {
    try {
      std::rethrow_exception(Error);
    } catch (const std::exception& e) {
      return VisitorText(e.what());
    } catch (...) {
      return "Error";
    }
  }

  std::string ExecPath(const std::string& Id) const {
    return "/" + std::string(TIWServerController::ExecCmd) + "/" + Id;
  }

  // A new session, or the message why there is none. Empty when the answer is sent.
  std::string CreateSession() {
    try {
      return Server.SessionList->Create(Peer);
    } catch (const TSessionLimit& e) {
      NoStore();
      Page.set(http::field::retry_after, "120");
      Message(http::status::service_unavailable, e.what());
    } catch (const std::exception& e) {
      NoStore();
      Message(http::status::internal_server_error, VisitorText(e.what()));
    }
    return "";
  }

  void NewSession() {
    const std::string id = CreateSession();
    if (!id.empty()) Redirect(ExecPath(id));
  }

  void SessionPage(const std::string& Id, bool Post) {
    NoStore();
    // Shared, so that a calculation holds the session until its page is sent.
    const std::shared_ptr<TSessionList::TUse> use = Server.SessionList->Begin(Id);
    if (!use) return Post ? ResumeSession() : Redirect("/");
    TformMain& form = *(*use)->Page;
    const std::string action = ExecPath(Id);
    std::string alert;
    std::unique_lock lock(form.Mutex);
    if (Post) {
      const TFormValues values = ParseFormBody(Request.body());
      const bool press = values.contains(form.IWButton1.Name);
      // A press while this page calculates is refused without reading anything.
      if (!(press && form.Busy != 0)) {
        form.ApplyFormValues(values);
        try {
          const auto changed = values.find("IW_Action");
          const std::string chooser = changed == values.end() ? "" : changed->second;
          if (press && Calculate(use, form, action)) return;
          if (chooser == form.IWComboBox2.Name) form.IWComboBox2Change();
          else if (chooser == form.IWComboBox3.Name) form.IWComboBox3Change();
          else if (chooser == form.IWComboBox4.Name) form.IWComboBox4Change();
        } catch (...) {
          alert = Alert(std::current_exception());
        }
      }
    }
    std::string html = form.Render(action, alert);
    lock.unlock();
    SendHtml(std::move(html));
  }

  // A form posted to a session that has ended: a new session takes what was typed, so that
  // the visitor only has to press the button again.
  void ResumeSession() {
    const std::string id = CreateSession();
    if (id.empty()) return;
    auto use = Server.SessionList->Begin(id);
    if (!use) return Redirect("/");
    TformMain& form = *(*use)->Page;
    std::string html;
    {
      std::lock_guard lock(form.Mutex);
      form.ApplyFormValues(ParseFormBody(Request.body()));
      html = form.Render(ExecPath(id),
                         "Your session had ended after " +
                             DurationText(Server.Controller.SessionTimeout) +
                             " without activity. Your entries are kept: please press the "
                             "button again.");
    }
    SendHtml(std::move(html));
  }

  // The press, under the page's lock: the engine runs on the pool (this connection waits
  // without a thread), and the page is updated and rendered back here. False when the page is
  // calculating already.
  bool Calculate(const std::shared_ptr<TSessionList::TUse>& Use, TformMain& Form,
                 const std::string& Action) {
    return Form.StartCalculation([self = shared_from_this(), Use, &Form, Action](
                                     std::string Name, std::exception_ptr Error) {
      asio::post(self->Stream.get_executor(),
                 [self, Use, &Form, Action, Name = std::move(Name), Error] {
                   std::string html;
                   {
                     std::lock_guard lock(Form.Mutex);
                     Form.EndCalculation(Error ? nullptr : &Name);
                     html = Form.Render(Action, Error ? self->Alert(Error) : "");
                   }
                   self->SendHtml(std::move(html));
                 });
    });
  }

  void ServeReport(std::string_view Name) {
    const int fd = IsReportFileName(Name)
                       ? OpenReport(Server.Opts.DataFolder + std::string(ReportFolderName) + "/" +
                                    std::string(Name))
                       : -1;
    if (fd < 0) {
      Page.result(http::status::not_found);
      return SendPage();
    }
    beast::file_posix file;
    file.native_handle(fd);
    beast::error_code ec;
    http::file_body::value_type body;
    body.reset(std::move(file), ec);
    if (ec) {
      Page.result(http::status::not_found);
      return SendPage();
    }
    // Ranges are not offered: a report is always sent whole.
    if (Head) {
      Page.result(http::status::ok);
      Page.set(http::field::content_type, PageType);
      Page.set(http::field::accept_ranges, "none");
      Page.content_length(body.size());
      return Write(Page);
    }
    Report.emplace(std::piecewise_construct, std::make_tuple(std::move(body)),
                   std::make_tuple(http::status::ok, Request.version()));
    Report->set(http::field::content_type, PageType);
    Report->set(http::field::accept_ranges, "none");
    Report->keep_alive(Request.keep_alive());
    Report->prepare_payload();
    Write(*Report);
  }

  void SendHtml(std::string Html) {
    Page.result(http::status::ok);
    Page.set(http::field::content_type, PageType);
    Page.body() = std::move(Html);
    SendPage();
  }

  void SendPage() {
    Page.prepare_payload();
    if (Head) {
      const std::size_t size = Page.body().size();
      Page.body().clear();
      Page.content_length(size);
    }
    Write(Page);
  }

  template <class TMessage>
  void Write(TMessage& Message) {
    Stream.expires_after(WriteTime);
    http::async_write(Stream, Message,
                      [self = shared_from_this(), keep = Message.keep_alive()](
                          beast::error_code ec, std::size_t) {
                        if (ec) return self->Close();
                        if (self->Draining) return self->Drain();
                        if (!keep) return self->Close();
                        self->ReadHead(false);
                      });
  }

  // The rest of a refused request is read into the same small buffer and dropped.
  void Drain() {
    beast::error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Buffer.clear();
    Stream.expires_after(DrainTime);
    DrainSome(DrainBytes);
  }
  void DrainSome(std::size_t Left) {
    Stream.async_read_some(Buffer.prepare(ReadBufferBytes),
                           [self = shared_from_this(), Left](beast::error_code ec, std::size_t n) {
                             if (ec || n >= Left) return self->Close();
                             self->Buffer.clear();
                             self->DrainSome(Left - n);
                           });
  }

  void Close() {
    beast::error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    Stream.socket().close(ignored);
  }

  TForecastServer& Server;
  TConnectionCounts& Counts;
  beast::tcp_stream Stream;
  std::string Peer;
  beast::flat_buffer Buffer{ReadBufferBytes};
  std::optional<http::request_parser<http::string_body>> Parser;
  TRequest Request;
  http::response<http::string_body> Page;
  std::optional<http::response<http::file_body>> Report;
  bool Head = false;
  bool Draining = false;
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
  SessionList = std::make_unique<TSessionList>(
      Controller.SessionTimeout, [this] { return std::make_unique<TformMain>(Services); },
      [this](TSession& S) { Controller.IWServerControllerBaseNewSession(S); }, Opts.MaxSessions,
      Opts.MaxSessionsPerClient);
  Http = std::make_unique<THttp>();
}

TForecastServer::~TForecastServer() {
  Stop();
  // The running calculations finish first; what they and the connections still hold (their
  // sessions among it) goes with the I/O context, and the sessions end (their pages' destroy
  // handlers run) before the engines and services go.
  Pool->Shutdown();
  Http.reset();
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
    std::string client = peerError ? std::string() : peer.address().to_string();
    bool admitted = false;
    {
      TConnectionCounts& c = Http->Counts;
      std::lock_guard lock(c.Mutex);
      std::size_t& mine = c.PerClient[client];
      admitted = c.Open < Opts.MaxConnections &&
                 (Opts.MaxConnectionsPerClient == 0 || mine < Opts.MaxConnectionsPerClient);
      if (admitted) {
        ++c.Open;
        ++mine;
      } else if (mine == 0) {
        c.PerClient.erase(client);
      }
    }
    if (admitted) {
      std::make_shared<TConnection>(*this, std::move(Socket), std::move(client))->Start();
    } else {
      beast::error_code ignored;
      Socket.close(ignored);
    }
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

bool TForecastServer::Listen() {
  if (!Http->Bound) Bind();
  Accept();
  Http->Serving = true;
  std::vector<std::thread> threads;
  for (int i = 1; i < IoThreadCount(); ++i) threads.emplace_back([this] { Http->Io.run(); });
  Http->Io.run();
  for (auto& t : threads) t.join();
  Http->Serving = false;
  return true;
}

bool TForecastServer::Running() const { return Http && Http->Serving; }

void TForecastServer::Stop() {
  if (Http) Http->Io.stop();
}

}  // namespace web
