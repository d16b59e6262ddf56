#include "web/connection.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>

#include "web/gzip_fields.h"
#include "web/output_file.h"
#include "web/server.h"

namespace web {

namespace {

using namespace std::chrono_literals;

// The deadlines of a connection. The head and the body each have an absolute time from their
// start, not one per read, so a client trickling a byte at a time cannot stretch them.
constexpr auto HeadTime = 10s;  // the whole request line and header fields
constexpr auto BodyTime = 10s;  // the whole body, from the end of its head
constexpr auto IdleTime = 5s;   // a kept-alive connection waiting for its next request
// A response is dropped once the client has taken no byte of it for this long, however long
// the whole takes over a slow link. What the client took is what it acknowledged: the
// kernel's send buffer takes a good part of a report at once and then lets the writer go on
// only in large steps, so the writes' own progress would lag behind the client's by seconds.
// The kernel keeps to the same deadline for what it holds: it gives up a connection whose
// sent bytes, or whose closed window, have waited that long, also one the server has closed.
constexpr auto SendTime = 30s;
constexpr auto SendCheck = 1s;
// A connection ends in stages, so that the client reads the whole of the last answer instead
// of a reset: closing a socket with unread input makes the kernel reset the connection and
// drop what it has not sent yet. Once the answer is written the server shuts its sending side,
// keeps the connection (and its count) while the kernel still holds bytes of it, as long as
// the client takes them (SendTime), and reads and drops what the client still sends (a
// pipelined request, the rest of a refused body) until the client closes: at most LingerTime
// once everything is sent, and LingerBytes in all.
constexpr auto LingerTime = 2s;
constexpr std::size_t LingerBytes = 1024 * 1024;
// Most answers are taken at once: a lingering connection looks at its send queue soon, then
// less and less often, up to SendCheck.
constexpr auto LingerFirstCheck = 10ms;

// The read buffer: a whole head fits, the body passes through it into the request. A
// connection waiting for its request reads the first bytes into a small one.
constexpr std::size_t ReadBufferBytes = 16 * 1024;
constexpr std::size_t FirstReadBytes = 512;
// Everything one request puts on the wire (head, chunk sizes and extensions, trailers and
// body): the body limit counts only the body's own bytes, and framing must not be a way
// around it.
constexpr std::uint64_t RequestWireBytes = MaxRequestHeadBytes + 2 * MaxRequestBytes;

// Refused connections still being answered; a flood beyond them is closed without a word.
constexpr std::size_t MaxRefusing = 256;

// Memory of one connection, at worst: the read buffer (16 KiB); the parsed head, at most
// 8 KiB of text, which as some two thousand four-byte fields in their index takes up to about
// 200 KiB; the body of a form (64 KiB); and the response: a page as rendered (a few KiB, up
// to some 180 KiB with the longest town list of the atlas: the United States' page has
// 176,943 bytes) or, for a report, the file serializer's 4 KiB, since a report is sent from
// its file as it is read, gzip-encoded from the form kept beside it. About 300 KiB plus the
// page, and the kernel's socket buffers. A connection waiting for a request holds its socket
// and 512 bytes. Making a missing gzip form holds the deflate state and a piece of the file
// with its compressed bytes, about 182 KiB (web/gzip.h), on a deflating thread, for as long as
// the job runs.

// Transfer-Encoding, all of its fields together: a request body is framed by chunked alone.
// Any other coding (or chunked with another) leaves the body's length unknown.
bool ChunkedAlone(const http::fields& Fields) {
  int codings = 0;
  bool chunked = false;
  for (auto [f, end] = Fields.equal_range(http::field::transfer_encoding); f != end; ++f) {
    const std::string_view value(f->value().data(), f->value().size());
    for (std::size_t from = 0; from <= value.size();) {
      std::size_t to = value.find(',', from);
      if (to == std::string_view::npos) to = value.size();
      std::string_view coding = value.substr(from, to - from);
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
        coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
        coding.remove_suffix(1);
      if (!coding.empty()) {
        ++codings;
        chunked = beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked");
      }
      from = to + 1;
    }
  }
  return codings == 1 && chunked;
}

// uri-host [ ":" port ]: a name, an IPv4 address or a bracketed IP literal, and its port.
bool IsHostValue(std::string_view V) {
  return std::all_of(V.begin(), V.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=:%[]").find(c) != std::string_view::npos;
  });
}

// Exactly one valid Host; HTTP/1.0 may send none.
bool HostOk(const http::request_header<>& H) {
  const auto [first, end] = H.equal_range(http::field::host);
  const auto count = std::distance(first, end);
  if (count == 0) return H.version() < 11;
  return count == 1 && IsHostValue(std::string_view(first->value().data(), first->value().size()));
}

TMethod MethodOf(http::verb V) {
  switch (V) {
    case http::verb::get: return TMethod::Get;
    case http::verb::head: return TMethod::Head;
    case http::verb::post: return TMethod::Post;
    case http::verb::unknown: return TMethod::Unknown;
    default: return TMethod::Other;
  }
}

// A request target as the site reads it: the absolute form ("http://host/EXEC/...", which a
// client sends to a proxy and a server must take as well) names what its path and query name;
// the scheme and authority only say where it was sent, and this server serves one site.
std::string OriginForm(std::string_view Target) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (Target.size() < scheme.size() ||
        !beast::iequals(beast::string_view(Target.data(), scheme.size()),
                        beast::string_view(scheme.data(), scheme.size())))
      continue;
    const std::string_view rest = Target.substr(scheme.size());
    const std::size_t path = rest.find_first_of("/?");
    if (path == std::string_view::npos) return "/";
    return (rest[path] == '/' ? "" : "/") + std::string(rest.substr(path));
  }
  return std::string(Target);
}

// The Date of an answer, an IMF-fixdate in GMT ("Sun, 06 Nov 1994 08:49:37 GMT"), without the
// locale. It changes once a second, so each I/O thread makes it once for its second, and
// between the seconds asks only the steady clock whether the next has come: a cache of the
// clock's text, no state of the service.
const std::string& DateNow() {
  static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  thread_local std::chrono::steady_clock::time_point due;
  thread_local std::string text;
  const auto now = std::chrono::steady_clock::now();
  if (now >= due || text.empty()) {
    const auto wall = std::chrono::system_clock::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(wall);
    std::tm t{};
    ::gmtime_r(&second, &t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  Days[t.tm_wday % 7], t.tm_mday, Months[t.tm_mon % 12], t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec);
    text = buffer;
    const auto into = std::clamp<std::chrono::system_clock::duration>(
        wall - std::chrono::system_clock::from_time_t(second), {}, 1s);
    due = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(1s - into);
  }
  return text;
}

const std::string ContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// A response and the serializer that writes it piece by piece.
template <class TBody>
struct TReply {
  http::response<TBody> Message;
  std::optional<http::response_serializer<TBody>> Writer;
};

// A report whose gzip form is being made, held with its answer until the job has run.
struct TFormMaking {
  beast::file_posix Report;
  std::uint64_t Size = 0;
  TResponse Answer;
  bool Keep = false;
};

}  // namespace

TConnectionCounts::TAdmission TConnectionCounts::Admit(const std::string& Client) {
  std::lock_guard lock(Mutex);
  const auto mine = PerClient.find(Client);
  const std::size_t held = mine == PerClient.end() ? 0 : mine->second;
  // One address (an office, a school) may take any number while the server has room; only
  // once it holds more than half of its connections does each address keep to its share.
  const bool pressed = 2 * (Open + 1) > Max;
  if (Open < Max && (MaxPerClient == 0 || !pressed || held < MaxPerClient)) {
    ++Open;
    ++PerClient[Client];
    return TAdmission::Admitted;
  }
  if (Refusing >= MaxRefusing) return TAdmission::Dropped;
  ++Refusing;
  return TAdmission::Refused;
}

void TConnectionCounts::Leave(const std::string& Client) {
  std::lock_guard lock(Mutex);
  --Open;
  const auto it = PerClient.find(Client);
  if (it != PerClient.end() && --it->second == 0) PerClient.erase(it);
}

void TConnectionCounts::EndRefusal() {
  std::lock_guard lock(Mutex);
  --Refusing;
}

// One client connection: read a request, hand it to the site, write its answer, in that
// order, until the client or a limit ends it. Every limit is set where the request starts.
class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(tcp::socket&& Socket, std::string Client, TSite& S, TWorkPool& D,
              TConnectionCounts& C, bool Admitted)
      : Site(S), Deflating(D), Counts(C), Admitted(Admitted), Stream(std::move(Socket)),
        Peer(std::move(Client)) {}
  ~TConnection() {
    if (Admitted) Counts.Leave(Peer);
    else Counts.EndRefusal();
  }

  void Start() {
    asio::dispatch(Stream.get_executor(), [self = shared_from_this()] {
      if (self->Admitted) return self->ReadHead(true);
      TResponse busy = MessageResponse(
          503, "Too many connections at the moment. Please try again in a few seconds.");
      busy.Fields.emplace_back("Retry-After", "10");
      busy.Close = true;
      self->Send(std::move(busy));
    });
  }

 private:
  // Fresh: a new connection, whose head is due HeadTime after it was accepted. A kept-alive
  // one has IdleTime for its next request to begin, then HeadTime for the head.
  void ReadHead(bool Fresh) {
    Meet(nullptr);
    Parser.emplace();
    Parser->header_limit(static_cast<std::uint32_t>(MaxRequestHeadBytes));
    Parser->body_limit(MaxRequestBytes);
    Taken = 0;
    Buffer.max_size(ReadBufferBytes);
    if (Buffer.size() > 0) {
      ReadWithin(HeadTime);
      return ReadRestOfHead();
    }
    // What the last request and its answer held is gone: a waiting connection keeps its
    // socket and a first few bytes.
    Buffer.shrink_to_fit();
    ReadWithin(Fresh ? HeadTime : IdleTime);
    Stream.async_read_some(Buffer.prepare(FirstReadBytes),
                           [self = shared_from_this(), Fresh](beast::error_code ec, std::size_t n) {
                             if (ec) return self->End();
                             self->Buffer.commit(n);
                             if (!Fresh) self->ReadWithin(HeadTime);
                             self->ReadRestOfHead();
                           });
  }

  // The deadline of the read under way. The stream's own expiry would close the socket at
  // once, under an answer the kernel may still be sending; here a late read is cancelled
  // instead, and the connection ends in stages as any other.
  void ReadWithin(std::chrono::steady_clock::duration Time) {
    ReadTimer.expires_after(Time);
    ReadTimer.async_wait([self = shared_from_this(), tick = ++ReadTick](beast::error_code ec) {
      if (ec || tick != self->ReadTick) return;
      beast::error_code ignored;
      self->Stream.socket().cancel(ignored);
    });
  }
  // No read is under way until the next ReadWithin.
  void ReadDone() {
    ++ReadTick;
    ReadTimer.cancel();
  }

  // What of a request shapes its answer, all set here: from its head once that is read, and
  // until then as for a request nothing is known of (HTTP/1.1, a body, plain, closing).
  void Meet(const http::request<http::string_body>* Head) {
    Version = Head ? Head->version() : 11;
    KeepAlive = Head && Head->keep_alive();
    HeadOnly = Head && Head->method() == http::verb::head;
    Gzip = Head && AcceptsGzip(*Head);
  }

  void ReadRestOfHead() {
    http::async_read_header(Stream, Buffer, *Parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->OnHead(ec, n);
                            });
  }

  void OnHead(beast::error_code ec, std::size_t Parsed) {
    if (ec) return Refuse(ec);
    Taken += Parsed;
    const auto& head = Parser->get();
    Meet(&head);
    // A length the server cannot know is no request to guess at: its rest would be read as
    // another one.
    const bool framed = head.find(http::field::transfer_encoding) == head.end() ||
                        (head.version() >= 11 && ChunkedAlone(head));
    if (!framed || !HostOk(head)) return Reject(http::status::bad_request, "Bad request.", true);
    if (Parser->is_done()) return Handle();
    ReadWithin(BodyTime);
    const auto expect = head.find(http::field::expect);
    if (head.version() >= 11 && expect != head.end() &&
        beast::iequals(expect->value(), "100-continue")) {
      return asio::async_write(Stream, asio::buffer(ContinueLine),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                 if (ec) return self->Close();
                                 self->Sent += n;
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  // The body, read piece by piece so that what the request has taken from the wire is
  // counted: the buffer never holds more than the request may still take.
  void ReadBody() {
    Buffer.max_size(std::max<std::size_t>(
        Buffer.size(), static_cast<std::size_t>(std::min<std::uint64_t>(
                           ReadBufferBytes, RequestWireBytes - Taken))));
    http::async_read_some(Stream, Buffer, *Parser,
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            self->Taken += n;
                            if (ec) return self->Refuse(ec);
                            if (self->Parser->is_done()) return self->Handle();
                            self->ReadBody();
                          });
  }

  // A request that cannot be read: a limit gets its status and a short message, a broken or
  // late one only ends the connection.
  void Refuse(beast::error_code ec) {
    // Either comes once the head's fields are all parsed.
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
      return Reject(http::status::payload_too_large,
                    "The request is too large: a page of this service sends a few kilobytes.",
                    true);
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
    End();
  }

  // HeadKnown: the head's fields were all read, so its Accept-Encoding counts; a head that
  // broke off or overran its limit says nothing reliable, and its answer goes plain.
  void Reject(http::status Status, const std::string& Text, bool HeadKnown = false) {
    TResponse r = MessageResponse(static_cast<int>(Status), Text);
    r.Close = true;
    if (HeadKnown) {
      Meet(&Parser->get());
      EncodeFor(r, Gzip);
    }
    Send(std::move(r));
  }

  void Handle() {
    ReadDone();
    auto request = Parser->release();
    Parser.reset();
    TRequest r;
    r.GzipAccepted = Gzip;
    r.Method = MethodOf(request.method());
    r.Target = OriginForm(std::string_view(request.target().data(), request.target().size()));
    r.Body = std::move(request.body());
    r.Client = Peer;
    try {
      Site.Handle(std::move(r), [self = shared_from_this()](TResponse Answer) {
        asio::post(self->Stream.get_executor(), [self, Answer = std::move(Answer)]() mutable {
          self->Send(std::move(Answer));
        });
      });
    } catch (const std::exception& e) {
      SendFailure(e.what());
    } catch (...) {
      SendFailure("");
    }
  }

  void SendFailure(std::string_view What) {
    TResponse r = Site.Failure(What);
    EncodeFor(r, Gzip);
    Send(std::move(r));
  }

  // The one way out for every answer: a page or message from memory, a report from its file.
  void Send(TResponse R) {
    if (Closed) return;
    ReadDone();
    Held = std::move(R.Hold);
    const bool keep = KeepAlive && !R.Close;
    if (R.File) {
      beast::file_posix file;
      file.native_handle(R.File.Release());
      if (Gzip ? SendCompressed(std::move(file), R, keep) : SendFile(std::move(file), R, keep))
        return;
      R = NotOpened();
    }
    auto reply = std::make_shared<TReply<http::string_body>>();
    Frame(reply->Message, R, keep);
    reply->Message.body() = std::move(R.Body);
    reply->Message.prepare_payload();
    if (HeadOnly) {
      const std::size_t size = reply->Message.body().size();
      reply->Message.body().clear();
      reply->Message.content_length(size);
    }
    Write(std::move(reply));
  }

  // A report as it is in its file; false when the file cannot be read after all.
  bool SendFile(beast::file_posix File, const TResponse& R, bool Keep) {
    http::file_body::value_type body;
    beast::error_code ec;
    body.reset(std::move(File), ec);
    if (ec) return false;
    if (HeadOnly) {
      auto reply = std::make_shared<TReply<http::string_body>>();
      Frame(reply->Message, R, Keep);
      reply->Message.content_length(body.size());
      Write(std::move(reply));
      return true;
    }
    auto reply = std::make_shared<TReply<http::file_body>>();
    Frame(reply->Message, R, Keep);
    reply->Message.body() = std::move(body);
    reply->Message.prepare_payload();
    Write(std::move(reply));
    return true;
  }

  // A report in the gzip form kept beside its file, sent as the file itself would be, with its
  // length. A report without a form has it made first, once, on the deflating
  // threads: deflating takes milliseconds of CPU, and meanwhile the I/O thread serves others.
  // A form that is there but not usable (not a regular file, unreadable, not of this report)
  // is never replaced: the report goes as it is. False when the report cannot be read after
  // all.
  bool SendCompressed(beast::file_posix File, TResponse& R, bool Keep) {
    beast::error_code ec;
    const std::uint64_t size = File.size(ec);
    if (ec) return false;
    bool missing = false;
    TFileHandle form(OpenGzipForm(R.FilePath, size, missing));
    if (form || !missing) return SendForm(std::move(form), std::move(File), R, Keep);
    auto making = std::make_shared<TFormMaking>();
    making->Report = std::move(File);
    making->Size = size;
    making->Answer = std::move(R);
    making->Keep = Keep;
    MakeForm(std::move(making));
    return true;
  }

  // One job per report, so that the pool can take the jobs of different addresses in turn.
  void MakeForm(std::shared_ptr<TFormMaking> M) {
    auto job = [self = shared_from_this(), M] {
      try {
        if (self->Site.DeflateFault) self->Site.DeflateFault();
        PublishGzipForm(M->Answer.FilePath, M->Report.native_handle());
      } catch (...) {
        // No form, or another download's: which one is there is looked at next.
      }
      asio::post(self->Stream.get_executor(), [self, M] {
        bool missing = false;
        TFileHandle form(OpenGzipForm(M->Answer.FilePath, M->Size, missing));
        if (!self->SendForm(std::move(form), std::move(M->Report), M->Answer, M->Keep))
          self->Send(self->NotOpened());
      });
    };
    Deflating.Post(Peer, std::move(job));
  }

  // Form when it is open, else the report as it is; false when neither can be read.
  bool SendForm(TFileHandle Form, beast::file_posix Report, TResponse& R, bool Keep) {
    if (Form) {
      beast::file_posix file;
      file.native_handle(Form.Release());
      R.Fields.emplace_back("Content-Encoding", "gzip");
      if (SendFile(std::move(file), R, Keep)) return true;
      R.Fields.pop_back();
    }
    return SendFile(std::move(Report), R, Keep);
  }

  // A report that could not be read after all, as the site answers a missing one.
  TResponse NotOpened() const {
    TResponse r = NotFound();
    EncodeFor(r, Gzip);
    return r;
  }

  template <class TMessage>
  void Frame(TMessage& M, const TResponse& R, bool Keep) const {
    M.result(static_cast<http::status>(R.Status));
    M.version(Version);
    M.set(http::field::date, DateNow());
    for (const auto& [name, value] : R.Fields) M.set(name, value);
    M.keep_alive(Keep);
  }

  // Written piece by piece while the send watch sees the client take it: a slow reader that
  // keeps taking bytes keeps its answer, one that stops is dropped. The watch goes on after the
  // last write, until the kernel has sent everything.
  template <class TBody>
  void Write(std::shared_ptr<TReply<TBody>> Reply) {
    if (!Reply->Writer) {
      Reply->Writer.emplace(Reply->Message);
      Answering = true;
      if (!Watching) WatchSending();
    }
    auto& writer = *Reply->Writer;
    http::async_write_some(
        Stream, writer,
        [self = shared_from_this(), Reply = std::move(Reply)](beast::error_code ec,
                                                              std::size_t n) mutable {
          if (ec) return self->Close();
          self->Sent += n;
          if (!Reply->Writer->is_done()) return self->Write(std::move(Reply));
          // An answer without a length ends with its connection.
          const bool keep = !Reply->Message.need_eof();
          Reply.reset();
          self->Written(keep);
        });
  }

  void WatchSending() {
    LastTaken = std::chrono::steady_clock::now();
    Watching = true;
    CheckSending();
  }
  void CheckSending() {
    std::chrono::steady_clock::duration wait = SendCheck;
    if (Lingering) {
      wait = WatchStep;
      WatchStep = std::min<std::chrono::steady_clock::duration>(2 * WatchStep, SendCheck);
      if (LingerEnd)
        wait = std::clamp<std::chrono::steady_clock::duration>(
            *LingerEnd - std::chrono::steady_clock::now(), {}, wait);
    }
    SendWatch.expires_after(wait);
    SendWatch.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->Watching) return;
      self->LookAtSending();
    });
  }
  // What the client has taken of the answers so far: a client that took nothing for SendTime
  // is given up. A lingering connection closes once everything is sent and the client has
  // closed, or LingerTime after everything is sent.
  void LookAtSending() {
    int queued = 0;
    const auto now = std::chrono::steady_clock::now();
    const bool known = ::ioctl(Stream.socket().native_handle(), SIOCOUTQ, &queued) == 0;
    if (known && static_cast<std::uint64_t>(queued) <= Sent &&
        Sent - static_cast<std::uint64_t>(queued) > Acknowledged) {
      Acknowledged = Sent - static_cast<std::uint64_t>(queued);
      LastTaken = now;
    }
    if (now - LastTaken >= SendTime) return Close();
    // Once the sending side is shut, its end is queued too: nothing left is everything taken.
    const bool sent = !known || queued == 0;
    if (Lingering && sent) {
      if (PeerDone || (LingerEnd && now >= *LingerEnd)) return Shut(false);
      if (!LingerEnd) LingerEnd = now + LingerTime;
    } else if (!Lingering && sent && !Answering) {
      Watching = false;
      return;
    }
    CheckSending();
  }

  void Written(bool Keep) {
    Answering = false;
    Held.reset();
    if (!Keep) return End();
    ReadHead(false);
  }

  // Ends the connection in stages once it has answered something (see LingerTime); one that
  // has not closes at once.
  void End() {
    if (Sent == 0) return Shut(false);
    Linger();
  }
  void Linger() {
    if (Closed || Lingering) return;
    Lingering = true;
    ReadDone();
    Held.reset();
    beast::error_code ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Buffer.clear();
    Buffer.max_size(ReadBufferBytes);
    if (!Watching) LastTaken = std::chrono::steady_clock::now();
    Watching = true;
    WatchStep = LingerFirstCheck;
    Discard(LingerBytes);
    CheckSending();
  }
  // What the client still sends is read into the same small buffer and dropped, until it
  // closes or has sent Left bytes more; then the send watch decides.
  void Discard(std::size_t Left) {
    Stream.async_read_some(Buffer.prepare(ReadBufferBytes),
                           [self = shared_from_this(), Left](beast::error_code ec, std::size_t n) {
                             if (self->Closed) return;
                             self->Buffer.clear();
                             if (ec == asio::error::eof || (!ec && n >= Left)) {
                               self->PeerDone = true;
                               return self->LookAtSending();
                             }
                             if (ec) return self->Shut(false);
                             self->Discard(Left - n);
                           });
  }

  // Gives the connection up: a write failed, an answer cannot be completed, or the client
  // took nothing for SendTime. The reset frees the socket at once, with whatever the kernel
  // still held for the client.
  void Close() { Shut(true); }
  void Shut(bool Reset) {
    if (Closed) return;
    Closed = true;
    Watching = false;
    SendWatch.cancel();
    ReadDone();
    Held.reset();
    beast::error_code ignored;
    auto& socket = Stream.socket();
    if (Reset) socket.set_option(asio::socket_base::linger(true, 0), ignored);
    else socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  TSite& Site;
  TWorkPool& Deflating;
  TConnectionCounts& Counts;
  const bool Admitted;
  beast::tcp_stream Stream;
  std::string Peer;
  beast::flat_buffer Buffer{ReadBufferBytes};
  std::optional<http::request_parser<http::string_body>> Parser;
  std::uint64_t Taken = 0;  // bytes of the wire the parser took for this request
  asio::steady_timer ReadTimer{Stream.get_executor()};
  std::uint64_t ReadTick = 0;  // counts the reads' deadlines, so that a stale one cancels none
  // Of the request being answered.
  unsigned Version = 11;
  bool KeepAlive = false;
  bool HeadOnly = false;
  bool Gzip = false;  // its Accept-Encoding takes gzip
  std::shared_ptr<void> Held;
  // Of the answers written, and of what the kernel still holds of them.
  asio::steady_timer SendWatch{Stream.get_executor()};
  bool Watching = false;
  bool Answering = false;  // from an answer's first write to its last
  std::uint64_t Sent = 0, Acknowledged = 0;  // in the whole connection
  std::chrono::steady_clock::time_point LastTaken;
  // Of the connection's end.
  bool Lingering = false;  // its sending side is shut, what the client sends is dropped
  bool PeerDone = false;   // the client has closed its side, or sent all it may
  std::optional<std::chrono::steady_clock::time_point> LingerEnd;
  std::chrono::steady_clock::duration WatchStep = LingerFirstCheck;
  bool Closed = false;
};

void ServeConnection(tcp::socket Socket, std::string Client, TSite& Site, TWorkPool& Deflating,
                     TConnectionCounts& Counts, TConnectionCounts::TAdmission Admission) {
  if (Admission == TConnectionCounts::TAdmission::Dropped) {
    beast::error_code ignored;
    Socket.close(ignored);
    return;
  }
  // The kernel gives up what it cannot deliver on the server's own deadline, also after the
  // server has let the socket go.
  const unsigned userTimeout = static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SendTime).count());
  ::setsockopt(Socket.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout,
               sizeof userTimeout);
  std::make_shared<TConnection>(std::move(Socket), std::move(Client), Site, Deflating, Counts,
                                Admission == TConnectionCounts::TAdmission::Admitted)
      ->Start();
}

}  // namespace web
