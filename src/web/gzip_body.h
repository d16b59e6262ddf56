// A report file sent gzip-encoded: the writer reads the file a piece at a time and hands out
// each piece's compressed bytes, so a download holds the deflate state and two buffers
// whatever the report's length. It is a Beast body, and the connection also drives its writer
// itself, a piece per job of its deflating threads. The compressed length is
// known only at the end, so the body has no size: an HTTP/1.1 response is sent chunked, an
// HTTP/1.0 one ends with the connection. (Set that framing directly: GCC 12 warns about
// Beast's prepare_payload for a body without a size in the sanitizer build.) For the HTTP
// layer only.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "web/beast.h"
#include "web/gzip.h"

namespace web {

// AcceptsGzip over every Accept-Encoding field of a request, as one list.
inline bool AcceptsGzip(const http::fields& Fields) {
  std::string joined;
  const auto [first, last] = Fields.equal_range(http::field::accept_encoding);
  for (auto it = first; it != last; ++it) {
    if (!joined.empty()) joined += ',';
    joined.append(it->value().data(), it->value().size());
  }
  return AcceptsGzip(joined);
}

struct TGzipFileBody {
  // The open report file and the size it had when it was opened; the writer sends that many
  // bytes, and a file that turns out shorter ends the response with an error instead of a
  // well-formed stream of part of it.
  class value_type {
   public:
    void Reset(beast::file File, beast::error_code& Ec) {
      Ec = {};
      Opened = std::move(File);
      Size = Opened.size(Ec);
    }
    bool IsOpen() const { return Opened.is_open(); }
    std::uint64_t FileSize() const { return Size; }

   private:
    friend struct TGzipFileBody;
    beast::file Opened;
    std::uint64_t Size = 0;
  };

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(http::header<isRequest, Fields>&, value_type& Body) : Source(Body), Left(Body.Size) {}

    // The state and buffers are taken here rather than in the constructor, so that a server
    // short of memory answers with an error code instead of an exception inside Beast.
    void init(beast::error_code& Ec) {
      Ec = {};
      try {
        Stream.emplace();
        Buffers = std::make_unique<char[]>(GzipPieceBytes + GzipOutputBytes);
      } catch (const std::bad_alloc&) {
        Ec = make_error_code(boost::system::errc::not_enough_memory);
      }
    }

    // Never an empty buffer: in a chunked response that would be the last chunk. A step that
    // takes a whole piece always yields bytes (TGzipStream::Step), and so does every step
    // once the file is read, so the loop deflates at most twice: the rest of a piece that a
    // full output buffer left over may go in without output, then the next piece does.
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& Ec) {
      Ec = {};
      char* const in = Buffers.get();
      char* const out = in + GzipPieceBytes;
      while (!Stream->Finished()) {
        if (Pending.empty() && Left > 0) {
          const std::size_t want = static_cast<std::size_t>(
              std::min<std::uint64_t>(Left, GzipPieceBytes));
          const std::size_t n = Source.Opened.read(in, want, Ec);
          if (Ec) return boost::none;
          if (n == 0) {
            Ec = http::error::short_read;
            return boost::none;
          }
          Left -= n;
          Pending = std::string_view(in, n);
        }
        std::size_t n = 0;
        try {
          n = Stream->Step(Pending, {out, GzipOutputBytes}, Left == 0);
        } catch (const std::exception&) {
          // zlib found its own state broken: this response ends, the server goes on.
          Ec = make_error_code(boost::system::errc::io_error);
          return boost::none;
        }
        if (n > 0) return {{const_buffers_type(out, n), !Stream->Finished()}};
      }
      return boost::none;
    }

   private:
    value_type& Source;
    std::uint64_t Left;  // bytes of the file not read yet
    std::optional<TGzipStream> Stream;
    std::unique_ptr<char[]> Buffers;  // a piece of the file, then its compressed bytes
    std::string_view Pending;         // what of the piece deflate has not taken yet
  };
};

// A body with a size has it taken for its Content-Length: for this one that would be the
// file's length, not what is sent.
template <class TBody>
concept SizedBody = requires(const typename TBody::value_type& Body) { TBody::size(Body); };
static_assert(http::is_body_writer<TGzipFileBody>::value && !SizedBody<TGzipFileBody>);
static_assert(SizedBody<http::file_body>);

}  // namespace web
