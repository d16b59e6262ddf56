// gzip for the responses of the service: whether a client takes it, a whole page or message at
// once, and a report as it is read from its file, one bounded step at a time. zlib does the
// deflating; nothing here knows HTTP framing (web/gzip_body.h carries a report through Beast).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace web {

// True when an Accept-Encoding field value lets the response be gzip-encoded: gzip (or its
// old name x-gzip, in any case) listed with a weight above 0, or, when neither is listed, "*"
// with a weight above 0. A request with several Accept-Encoding fields passes them joined by
// commas. Any doubt means no: a listed gzip with a weight of 0 or one that is not a valid
// weight refuses it, whatever else the value says, since a client sent gzip it cannot decode
// sees nothing, while one sent the plain bytes only waits a little longer.
bool AcceptsGzip(std::string_view AcceptEncoding);

// Compression settings, chosen by bench/gzip_bench (longest report 449,692 bytes, page 7,081):
// - reports level 4: 25.0 % of the bytes in about 7 ms of CPU; level 6 saves 2.4 points of the
//   file for more than twice the CPU, which the server would pay on every download;
// - pages and messages level 6: a page takes some 60 us (level 1: 33 us, most of it setting
//   up the state) and is sent on every press and choice, so the smaller body is worth it;
// - memory level 5 (a hash table of 4096 entries, a block of 2048 symbols): the report grows
//   by 0.4 points against level 8 and the state shrinks from 262 to 150 KiB per download;
// - the full 32 KiB window: a report repeats its paragraphs further apart than smaller windows
//   reach (14 bits: 26.7 %, 12 bits: 30.8 %).
inline constexpr int GzipReportLevel = 4;
inline constexpr int GzipPageLevel = 6;
inline constexpr int GzipMemLevel = 5;
inline constexpr int GzipWindowBits = 15;

// A report is read and deflated in pieces of at most this many bytes per step: about 0.3 ms
// of deflating, short enough for a deflating thread to take turns between the downloads.
inline constexpr std::size_t GzipPieceBytes = 16 * 1024;
// The output buffer of a report: a piece of text deflates to a few KiB; one of bytes that do
// not compress takes a step or two more.
inline constexpr std::size_t GzipOutputBytes = 16 * 1024;

// The gzip member (header, deflate data, trailer) of Data, whole. The window is only as large
// as Data needs, so a short message does not pay for a report's.
std::string Gzip(std::string_view Data, int Level = GzipPageLevel, int MemLevel = GzipMemLevel);

struct TGzipState;

// A gzip member produced step by step in a fixed amount of memory: the deflate state
// (StateBytes) and whatever buffers the caller passes in.
class TGzipStream {
 public:
  // Throws std::bad_alloc when zlib cannot have its state.
  explicit TGzipStream(int Level = GzipReportLevel, int MemLevel = GzipMemLevel);
  ~TGzipStream();
  TGzipStream(TGzipStream&&) noexcept;
  TGzipStream& operator=(TGzipStream&&) noexcept;

  // One step: deflates what it can of Input (which it advances past what it took) and writes
  // compressed bytes to Output; returns how many. Last says that Input is the rest of the data;
  // the steps from then on write the end of the stream, and Finished is true once the trailer
  // is written (every later step is Last as well, whatever it says). Before the last step a
  // step may write nothing while deflate is still collecting its block; once GzipPieceBytes
  // have gone in without output the step ends the block itself, so a caller that feeds whole
  // pieces gets bytes from every step, and no step deflates more than its Input and one block.
  std::size_t Step(std::string_view& Input, std::span<char> Output, bool Last);
  bool Finished() const { return Done; }

  // Bytes zlib allocated for the deflate state: fixed from construction to destruction.
  std::size_t StateBytes() const;

 private:
  std::unique_ptr<TGzipState> State;
  bool Ending = false;
  bool Done = false;
  std::size_t SinceOutput = 0;  // input taken since the last byte of output
};

}  // namespace web
