// The transport of one client connection: it reads a request within its deadlines and limits,
// hands it to the site, writes the site's answer, and drains and closes. The open connections
// are counted in total and per peer address.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "web/beast.h"
#include "web/site.h"
#include "web/work_pool.h"

namespace web {

// Connections end (and count down) while the I/O context is torn down, so this outlives it.
class TConnectionCounts {
 public:
  TConnectionCounts(std::size_t Max, std::size_t MaxPerClient)
      : Max(Max), MaxPerClient(MaxPerClient) {}

  // Admitted: counted until Leave. Refused: answered with a 503 and closed (EndRefusal when
  // done). Dropped: closed at once, when even the refusals are too many to answer.
  enum class TAdmission { Admitted, Refused, Dropped };
  TAdmission Admit(const std::string& Client);
  void Leave(const std::string& Client);
  void EndRefusal();

 private:
  const std::size_t Max;
  const std::size_t MaxPerClient;  // 0: none
  std::mutex Mutex;
  std::size_t Open = 0;
  std::size_t Refusing = 0;
  std::unordered_map<std::string, std::size_t> PerClient;
};

// Serves Socket, from the peer address Client, until the client or a limit ends it; a
// connection that Counts refused gets its 503 answer and is closed. A report sent
// gzip-encoded whose gzip form is missing has it made on the threads of Deflating, so that the
// I/O threads only read and write.
void ServeConnection(tcp::socket Socket, std::string Client, TSite& Site, TWorkPool& Deflating,
                     TConnectionCounts& Counts, TConnectionCounts::TAdmission Admission);

}  // namespace web
