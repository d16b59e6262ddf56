/*
 * A small blocking-style HTTP/1.1 client for tests, with helpers to unpack gzip and to look at the
 * server's end of a connection. Get, Head and Post all go through Send, which reuses the open
 * socket or connects anew, writes the request, and reads the head and then the body by whichever
 * framing the answer uses. The socket itself is non-blocking, and WaitFor supplies the waiting
 * against a deadline. Failures come back as a result holding a short word, with the socket closed,
 * so the next request starts on a new connection.
 */
#include "web/test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace web::testing {

std::optional<std::string> Gunzip(std::string_view Gz) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib accept the gzip wrapper only, not a zlib one.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Gz.data()));
  z.avail_in = static_cast<uInt>(Gz.size());
  std::string out;
  char buffer[65536];
  int r = Z_OK;
  // Truncated input also ends this loop: with no input left, inflate can make no progress and
  // returns Z_BUF_ERROR instead of Z_OK.
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  // Only one complete gzip member counts: bytes left after its end give nullopt, as cut or damaged
  // data does.
  const bool whole = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

namespace {

std::string Lower(std::string S) {
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // cast to unsigned char.
  for (char& c : S) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

using TClock = std::chrono::steady_clock;

// No name lookup is made: apart from "localhost", Host must be a dotted IPv4 address, or the
// result is false.
bool Address(const std::string& Host, int Port, sockaddr_in& A) {
  A = {};
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<std::uint16_t>(Port));
  return ::inet_pton(AF_INET, Host == "localhost" ? "127.0.0.1" : Host.c_str(), &A.sin_addr) == 1;
}

// Socket sends from Source when it is not empty.
bool BindSource(int Socket, const std::string& Source) {
  sockaddr_in from{};
  // Port 0 leaves the choice of the source port to the system.
  return Source.empty() ||
         (Address(Source, 0, from) &&
          ::bind(Socket, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0);
}

}  // namespace

// Gives a connected, blocking socket that the caller must close, or -1 on any failure.
int ConnectTo(const std::string& Host, int Port, const std::string& Source) {
  sockaddr_in to{};
  if (!Address(Host, Port, to)) return -1;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (!BindSource(s, Source) || ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

std::string THttpResponse::get_header_value(const std::string& Name) const {
  const auto it = Headers.find(Lower(Name));
  return it == Headers.end() ? "" : it->second;
}

bool THttpResponse::has_header(const std::string& Name) const {
  return Headers.contains(Lower(Name));
}

THttpClient::THttpClient(std::string H, int P, std::string S)
    : Host(std::move(H)), Source(std::move(S)), Port(P) {}

THttpClient::~THttpClient() { stop(); }

THttpClient::THttpClient(THttpClient&& O) noexcept
    : Host(std::move(O.Host)), Source(std::move(O.Source)), Port(O.Port), Socket(O.Socket),
      Timeout(O.Timeout), ConnectTimeout(O.ConnectTimeout) {
  // Without this the moved-from client's destructor would close the socket that now belongs to the
  // new one.
  O.Socket = -1;
}

void THttpClient::stop() {
  if (Socket >= 0) ::close(Socket);
  Socket = -1;
}

// True when the socket is ready or has an error or hang-up pending, which the caller's next socket
// call reports. The time left is worked out again on each turn, so interrupted polls don't extend
// the deadline.
bool THttpClient::WaitFor(short Events, TClock::time_point Deadline) const {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (left <= 0) return false;
    pollfd p{Socket, Events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// An idle kept-alive connection that the server has closed reads as the end of the stream.
bool THttpClient::StillOpen() const {
  pollfd p{Socket, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return true;
  char c;
  // Peeking leaves the byte in the stream; 0 means the server has closed, and a negative result a
  // broken connection.
  return ::recv(Socket, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool THttpClient::Connect(std::string& Why) {
  sockaddr_in to{};
  if (!Address(Host, Port, to)) {
    Why = "bad host " + Host;
    return false;
  }
  Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Socket < 0) {
    Why = "socket";
    return false;
  }
  const int one = 1;
  ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!BindSource(Socket, Source)) {
    Why = "bind " + Source;
    stop();
    return false;
  }
  // On a non-blocking socket connect normally returns at once with EINPROGRESS, and the outcome is
  // collected below.
  if (::connect(Socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    Why = "Connection";
    stop();
    return false;
  }
  int error = 0;
  socklen_t size = sizeof error;
  // A refused connection makes the socket writable too, so SO_ERROR has to tell success from
  // failure.
  if (!WaitFor(POLLOUT, TClock::now() + ConnectTimeout) ||
      ::getsockopt(Socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    Why = "Connection";
    stop();
    return false;
  }
  return true;
}

THttpResult THttpClient::Get(const std::string& Path, const THeaders& Headers) {
  return Send("GET", Path, "", Headers);
}

THttpResult THttpClient::Head(const std::string& Path) { return Send("HEAD", Path, "", {}); }

THttpResult THttpClient::Post(const std::string& Path, const std::string& Body,
                              const std::string& Type) {
  return Send("POST", Path, Body, {{"Content-Type", Type}});
}

THttpResult THttpClient::Send(const std::string& Method, const std::string& Path,
                              const std::string& Body, const THeaders& Headers) {
  std::string why;
  if (Socket >= 0 && !StillOpen()) stop();
  if (Socket < 0 && !Connect(why)) return THttpResult(why);

  std::string request = Method + " " + Path + " HTTP/1.1\r\nHost: " + Host + ":" +
                        std::to_string(Port) + "\r\n";
  for (const auto& [name, value] : Headers) request += name + ": " + value + "\r\n";
  if (Method == "POST") request += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
  request += "\r\n" + Body;

  auto fail = [this](const char* What) {
    stop();
    return THttpResult(What);
  };
  // One deadline covers sending the request and reading the whole answer; connecting has its own
  // timeout.
  const auto deadline = TClock::now() + Timeout;
  for (std::size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program.
    const ssize_t n = ::send(Socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && WaitFor(POLLOUT, deadline)) continue;
    return fail("Write");
  }

  std::string in;
  // Appends what has arrived to the input: 1 for new data, 0 at the end of the stream, -1 on an
  // error or when the deadline has passed.
  auto readMore = [&]() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(Socket, buffer, sizeof buffer, 0);
      if (n > 0) {
        in.append(buffer, static_cast<std::size_t>(n));
        return 1;
      }
      if (n == 0) return 0;
      if ((errno == EAGAIN || errno == EINTR) && WaitFor(POLLIN, deadline)) continue;
      return -1;
    }
  };
  std::size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos)
    if (readMore() <= 0) return fail("Read");

  THttpResponse r;
  const std::string head = in.substr(0, headEnd);
  const std::size_t firstLine = head.find("\r\n");
  const std::string status = head.substr(0, firstLine);
  // "HTTP/1.1 200" is 12 characters long, with the code starting at offset 9.
  if (!status.starts_with("HTTP/1.") || status.size() < 12) return fail("Read");
  r.status = std::atoi(status.c_str() + 9);
  // Here at stands on the line break before a field, hence the steps of 2. Names are stored in
  // lower case to match the lookups, and a repeated field keeps its last value.
  for (std::size_t at = firstLine; at != std::string::npos && at < head.size();) {
    const std::size_t next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos
                                                                          : next - at - 2);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      r.Headers[Lower(line.substr(0, colon))] = value;
    }
    at = next;
  }
  // Reads don't stop at the end of the head, so what remains may already be the start of the body.
  in.erase(0, headEnd + 4);
  // These answers have no body even if Content-Length is present; waiting for one would last until
  // the deadline.
  const bool bodiless = Method == "HEAD" || r.status == 204 || r.status == 304 ||
                        (r.status >= 100 && r.status < 200);
  if (bodiless) {
    r.body.clear();
  } else if (Lower(r.get_header_value("Transfer-Encoding")) == "chunked") {
    // The chunks' data joined, still in its content coding; no trailer fields are expected.
    for (;;) {
      std::size_t line;
      while ((line = in.find("\r\n")) == std::string::npos)
        if (readMore() <= 0) return fail("Read");
      const std::size_t size = std::strtoull(in.c_str(), nullptr, 16);
      // A chunk is its size line, the data and a line break: for "5\r\nhello\r\n" line is 1, and 1
      // + 2 + 5 + 2 = 10 bytes are needed. The closing "0\r\n\r\n" is consumed the same way before
      // the loop ends.
      while (in.size() < line + 2 + size + 2)
        if (readMore() <= 0) return fail("Read");
      r.body.append(in, line + 2, size);
      in.erase(0, line + 2 + size + 2);
      if (size == 0) break;
    }
  } else if (r.has_header("Content-Length")) {
    const std::size_t length = std::strtoull(r.get_header_value("Content-Length").c_str(), nullptr, 10);
    while (in.size() < length)
      if (readMore() <= 0) return fail("Read");
    r.body = in.substr(0, length);
  } else {
    // Ended by the end of the connection.
    int n;
    while ((n = readMore()) > 0) {}
    if (n < 0) return fail("Read");
    r.body = std::move(in);
  }
  if (Lower(r.get_header_value("Connection")) == "close") stop();
  return THttpResult(std::move(r));
}

// Finds the server's side of the loopback connection S in the kernel's TCP table. Found stays
// false when S has no address or no row matches.
TServerEnd ServerEndOf(int S, int ServerPort) {
  sockaddr_in mine{};
  socklen_t size = sizeof mine;
  TServerEnd r;
  if (::getsockname(S, reinterpret_cast<sockaddr*>(&mine), &size) != 0) return r;
  in_addr server{};
  ::inet_pton(AF_INET, "127.0.0.1", &server);
  char local[32], remote[32];
  std::snprintf(local, sizeof local, "%08X:%04X", server.s_addr, ServerPort);
  std::snprintf(remote, sizeof remote, "%08X:%04X", mine.sin_addr.s_addr, ntohs(mine.sin_port));
  std::ifstream in("/proc/net/tcp");
  std::string line;
  while (std::getline(in, line)) {
    char l[64], rem[64];
    unsigned state = 0;
    unsigned long tx = 0, rx = 0;
    // The table's heading line doesn't yield five values and is skipped here.
    if (std::sscanf(line.c_str(), " %*d: %63s %63s %x %lx:%lx", l, rem, &state, &tx, &rx) != 5)
      continue;
    if (std::strcmp(l, local) != 0 || std::strcmp(rem, remote) != 0) continue;
    r.Found = true;
    r.State = static_cast<int>(state);
    r.Queued = static_cast<long long>(tx);
    r.Unread = static_cast<long long>(rx);
    return r;
  }
  return r;
}


}  // namespace web::testing
