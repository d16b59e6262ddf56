// gzip for the responses of the service: whether a client takes it, a whole page or message at
// once, and a report file, read and deflated one bounded step at a time into the gzip form that
// is kept beside it (web/output_file.h). zlib does the deflating; nothing here knows HTTP.
#pragma once

#include <cstddef>
#include <cstdint>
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
// - reports level 4: 25.0 % of the bytes in about 7 ms of CPU; a report is deflated once, on
//   the engine thread that wrote it, where level 6 would add more than twice that to the
//   visitor's wait for 2.4 points of the file;
// - pages and messages level 6: a page takes some 60 us (level 1: 33 us, most of it setting
//   up the state) and is sent on every press and choice, so the smaller body is worth it;
// - memory level 5 (a hash table of 4096 entries, a block of 2048 symbols): the report grows
//   by 0.4 points against level 8 and the state shrinks from 262 to 150 KiB per deflation;
// - the full 32 KiB window: a report repeats its paragraphs further apart than smaller windows
//   reach (14 bits: 26.7 %, 12 bits: 30.8 %).
inline constexpr int GzipReportLevel = 4;
inline constexpr int GzipPageLevel = 6;
inline constexpr int GzipMemLevel = 5;
inline constexpr int GzipWindowBits = 15;

// A report file is read and deflated in pieces of at most this many bytes per step, so that
// making its gzip form holds two small buffers whatever the report's length.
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

// A file deflated to one gzip member a piece at a time: each Next reads at most GzipPieceBytes
// of it and hands out their compressed bytes, so a reader holds the deflate state and two
// buffers (MemoryBytes) whatever the file's length. The file's length is taken when the reader
// is made: a file that turns out shorter is an error, never a well-formed member of a part of
// it, and one that grows is read only that far.
class TGzipFileReader {
 public:
  // Reads Fd, which stays the caller's, from its start with pread, so its offset is left as it
  // was. Throws std::system_error when it cannot be measured, std::bad_alloc without memory.
  explicit TGzipFileReader(int Fd, int Level = GzipReportLevel, int MemLevel = GzipMemLevel);

  // The next compressed bytes, never empty until the member is whole; they stay valid until
  // the next call. Empty once Finished. Throws std::system_error when the file cannot be read
  // or ends before its length (EIO), and std::runtime_error when zlib fails.
  std::string_view Next();
  bool Finished() const { return Stream.Finished(); }
  std::uint64_t FileSize() const { return Size; }
  std::size_t MemoryBytes() const;

 private:
  int Fd;
  std::uint64_t Size = 0;
  std::uint64_t Read = 0;  // bytes of the file read so far
  TGzipStream Stream;
  std::unique_ptr<char[]> Buffers;  // a piece of the file, then its compressed bytes
  std::string_view Pending;         // what of the piece deflate has not taken yet
};

}  // namespace web
