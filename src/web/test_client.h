// A small HTTP/1.1 client for the tests and benchmarks of the service: one kept-alive
// connection on loopback, blocking calls with a time limit, and the answer's status, header
// fields and body. A connection the server has closed while idle is opened again before the
// next request, as a browser does; a request that then breaks is the caller's failure.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web::testing {

struct THttpResponse {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string get_header_value(const std::string& Name) const;
  bool has_header(const std::string& Name) const;
};

class THttpResult {
 public:
  THttpResult() = default;
  explicit THttpResult(std::string Why) : Error(std::move(Why)) {}
  explicit THttpResult(THttpResponse R) : Response(std::move(R)) {}
  explicit operator bool() const { return Response.has_value(); }
  const THttpResponse* operator->() const { return &*Response; }
  const THttpResponse& operator*() const { return *Response; }
  std::string Error;  // why there is no answer

 private:
  std::optional<THttpResponse> Response;
};

using THeaders = std::vector<std::pair<std::string, std::string>>;

// The data of one whole gzip member, or nothing when Gz is not exactly one valid member (bad
// header or data, wrong check value or length, a cut end, bytes after it).
std::optional<std::string> Gunzip(std::string_view Gz);

// A blocking TCP connection to Port of Host (a numeric IPv4 address), sent from Source when
// it is not empty, for the tests that speak raw bytes to the server; -1 when it cannot be made.
int ConnectTo(const std::string& Host, int Port, const std::string& Source = "");

class THttpClient {
 public:
  // Source: the local address to send from ("" for any), so that a test can be many clients.
  THttpClient(std::string Host, int Port, std::string Source = "");
  ~THttpClient();
  THttpClient(THttpClient&& Other) noexcept;
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;
  THttpClient& operator=(THttpClient&&) = delete;

  // The longest wait for the connection, for sending and for each part of the answer.
  void set_read_timeout(int Seconds) { Timeout = std::chrono::seconds(Seconds); }
  void set_connection_timeout(int Seconds) { ConnectTimeout = std::chrono::seconds(Seconds); }

  THttpResult Get(const std::string& Path, const THeaders& Headers = {});
  THttpResult Head(const std::string& Path);
  THttpResult Post(const std::string& Path, const std::string& Body, const std::string& Type);
  THttpResult Send(const std::string& Method, const std::string& Path, const std::string& Body,
                   const THeaders& Headers);
  // Drops the connection; the next request opens a new one.
  void stop();

 private:
  bool Connect(std::string& Why);
  bool StillOpen() const;
  bool WaitFor(short Events, std::chrono::steady_clock::time_point Deadline) const;

  std::string Host, Source;
  int Port;
  int Socket = -1;
  std::chrono::seconds Timeout{300};
  std::chrono::seconds ConnectTimeout{10};
};

// The server's end of the loopback connection Socket to ServerPort (on 127.0.0.1), as the
// kernel lists it in /proc/net/tcp: its TCP state (1 established, 4 FIN-WAIT-1), the bytes
// it holds to send, and the bytes it has received that the server has not read yet.
struct TServerEnd {
  bool Found = false;
  int State = 0;
  long long Queued = 0;
  long long Unread = 0;
};
TServerEnd ServerEndOf(int Socket, int ServerPort);
inline constexpr int TcpEstablished = 1;

}  // namespace web::testing
