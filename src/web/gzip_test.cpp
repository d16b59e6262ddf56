#include "web/gzip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "report/report_run.h"
#include "web/gzip_body.h"
#include "web/main_page.h"
#include "web/output_file.h"
#include "web/test_client.h"
#include "web/test_support.h"
#include "web/towns_atlas.h"

namespace web {
namespace {

using testing::Gunzip;
using testing::TScratchFolder;

const std::string DataFolder = std::string(FORECAST_SOURCE_DIR) + "/data/";

// Whether Gz inflates to Data; a failure names where they part, not the report's text.
::testing::AssertionResult InflatesTo(const std::string& Gz, const std::string& Data) {
  const auto inflated = Gunzip(Gz);
  if (!inflated) return ::testing::AssertionFailure() << "not one whole gzip member";
  const std::string& got = *inflated;
  if (got == Data) return ::testing::AssertionSuccess();
  const auto at =
      std::mismatch(got.begin(), got.end(), Data.begin(), Data.end()).first - got.begin();
  return ::testing::AssertionFailure() << "inflates to " << got.size() << " bytes instead of "
                                       << Data.size() << ", first difference at " << at;
}

// The longest report (the first interval) of a birth of the guarded ones, as its file holds it.
const std::string& LongestReport() {
  static const std::string text = [] {
    report::TForecastRequest r;
    r.Birth.Year = 1967, r.Birth.Month = 3, r.Birth.Day = 14;
    r.Birth.LocalTime = 9.30, r.Birth.Zone = -5.0;
    r.Birth.Latitude = 40.43, r.Birth.Longitude = -74.00;
    r.PersonName = "Bench Visitor";
    r.IntervalIndex = 0;
    core::Engine E;
    return ReportFileText(report::ComputeForecastReport(E, r, DataFolder));
  }();
  return text;
}

// Bytes that do not compress: deflate's output outgrows its input.
std::string Noise(std::size_t Size) {
  std::mt19937 random(7);
  std::string s(Size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// The main page as a new visitor gets it, over the shipped atlas.
std::string FirstPage() {
  TPageServices services;
  services.DataFolder = DataFolder;
  services.Atlas = OpenTownsAtlas(AtlasFolderOf(DataFolder));
  TformMain page(services);
  // A session id is 64 random hex digits, which deflate can do little with.
  return page.Render(
      "/EXEC/acd61365029cc8793ae76e8a22d4532e01dbd759f5ba4a0e54551d271e672035", "");
}

TEST(Gzip, AcceptEncodingValues) {
  const struct {
    const char* Value;
    bool Gzip;
  } cases[] = {
      {"", false},
      {"gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {"X-GZIP", true},
      {"deflate, gzip, br", true},
      {"deflate", false},
      {"identity", false},
      {"gzipped, xgzip, gz, x-gzip-2", false},
      // weights: above 0 allows, 0 in any spelling refuses
      {"gzip;q=0.001", true},
      {"gzip;q=1", true},
      {"gzip;q=1.000", true},
      {"gzip;Q=0.5", true},
      {"deflate;q=1, gzip;q=0.1", true},
      {"gzip;q=0", false},
      {"gzip;q=0.", false},
      {"gzip;q=0.000", false},
      {"x-gzip;q=0", false},
      // weights that are not weights allow nothing
      {"gzip;q=1.001", false},
      {"gzip;q=2", false},
      {"gzip;q=0.0001", false},
      {"gzip;q=.5", false},
      {"gzip;q=", false},
      {"gzip;q", false},
      {"gzip;q=abc", false},
      // other parameters do not matter
      {"gzip;level=9", true},
      {"gzip;level=9;q=0", false},
      // "*" covers gzip only when gzip is not named
      {"*", true},
      {"*;q=0", false},
      {"*;q=0, gzip", true},
      {"*, gzip;q=0", false},
      {"gzip;q=0, *", false},
      {"identity;q=0, *;q=0.2", true},
      // the same coding named twice: a refusal wins
      {"gzip, x-gzip;q=0", false},
      // fields joined by commas, with empty elements and blanks around
      {"identity, gzip", true},
      {" , ,gzip,, ", true},
      {"\tdeflate\t,\tgzip\t;\tq=0.5\t", true},
      {"gzip ; q = 0", false},
      {"  ,  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceptsGzip(c.Value), c.Gzip) << '"' << c.Value << '"';
}

TEST(Gzip, EveryAcceptEncodingFieldOfARequestCounts) {
  http::request<http::empty_body> r;
  EXPECT_FALSE(AcceptsGzip(r.base()));
  r.insert(http::field::accept_encoding, "identity");
  r.insert(http::field::user_agent, "test");
  r.insert(http::field::accept_encoding, "gzip");
  EXPECT_TRUE(AcceptsGzip(r.base()));
  r.insert(http::field::accept_encoding, "x-gzip;q=0");
  EXPECT_FALSE(AcceptsGzip(r.base()));
}

TEST(Gzip, PagesAndMessagesInflateToTheirBytes) {
  const std::string page = FirstPage();
  const std::string gz = Gzip(page);
  EXPECT_TRUE(InflatesTo(gz, page));
  // The page is mostly markup that repeats: deflating it must get it well under half.
  EXPECT_LT(gz.size(), page.size() / 3) << page.size() << " -> " << gz.size();
  for (const std::string& text : {std::string(), std::string("x"),
                                  std::string("<!DOCTYPE html>\n<p>Not found.</p>\n"),
                                  LongestReport(), Noise(100000)})
    EXPECT_TRUE(InflatesTo(Gzip(text), text)) << text.size() << " bytes";
}

// Data through one stream in the pieces of Pieces (taken in turn) into an output buffer of
// Out bytes; Silent counts the steps that took a whole GzipPieceBytes piece and wrote nothing.
std::string Stream(const std::string& Data, const std::vector<std::size_t>& Pieces,
                   std::size_t Out, int* Silent = nullptr) {
  TGzipStream z;
  std::string gz;
  std::vector<char> out(Out);
  std::size_t at = 0;
  for (std::size_t i = 0; !z.Finished(); ++i) {
    const std::size_t n = std::min(Pieces[i % Pieces.size()], Data.size() - at);
    std::string_view piece(Data.data() + at, n);
    at += n;
    const bool last = at == Data.size();
    // A piece that a full output buffer left over goes in again before the next.
    do {
      const std::size_t taken = piece.size();
      const std::size_t w = z.Step(piece, out, last);
      if (Silent != nullptr && w == 0 && taken == GzipPieceBytes && piece.empty()) ++*Silent;
      gz.append(out.data(), w);
    } while (!piece.empty() || (last && !z.Finished()));
  }
  return gz;
}

TEST(Gzip, AStreamInflatesToItsDataInAnyPiecesAndBuffers) {
  const std::string& report = LongestReport();
  const std::size_t k = GzipPieceBytes;
  const struct {
    std::vector<std::size_t> Pieces;
    std::size_t Out;
  } cases[] = {
      {{k}, GzipOutputBytes},
      {{0, k, 0}, GzipOutputBytes},  // empty steps between the pieces
      {{1}, GzipOutputBytes},
      {{k - 1, 1, k + 1}, 7},
      {{3 * k}, 1},
      {{report.size()}, 64 * 1024},
  };
  for (const auto& c : cases) {
    const std::string gz = Stream(report, c.Pieces, c.Out);
    EXPECT_TRUE(InflatesTo(gz, report)) << c.Pieces.size() << " piece sizes from " << c.Pieces[0]
                                  << ", output " << c.Out;
  }
  // Data that is empty or ends exactly on a piece or on the output buffer.
  for (const std::size_t size : {std::size_t(0), std::size_t(1), k, 2 * k, GzipOutputBytes})
    EXPECT_TRUE(InflatesTo(Stream(report.substr(0, size), {k}, GzipOutputBytes),
                           report.substr(0, size)))
        << size;
}

TEST(Gzip, TheLongestReportIsAtMostThirtyPercentAndEveryWholePieceYieldsBytes) {
  const std::string& report = LongestReport();
  int silent = 0;
  const std::string gz = Stream(report, {GzipPieceBytes}, GzipOutputBytes, &silent);
  EXPECT_TRUE(InflatesTo(gz, report));
  EXPECT_LE(gz.size(), report.size() * 30 / 100) << report.size() << " -> " << gz.size();
  // The file body relies on this: an empty buffer would end a chunked response.
  EXPECT_EQ(silent, 0);
}

// The whole response of a report file as its serializer writes it, and the error it ended with.
struct TWire {
  std::string Bytes;
  beast::error_code Error;
};

TWire Serialize(const std::string& Path, bool CutAfterOpening = false) {
  beast::error_code ec;
  beast::file file;
  file.open(Path.c_str(), beast::file_mode::read, ec);
  http::response<TGzipFileBody> res{http::status::ok, 11};
  res.body().Reset(std::move(file), ec);
  EXPECT_FALSE(ec) << ec.message();
  res.set(http::field::content_encoding, "gzip");
  res.chunked(true);
  if (CutAfterOpening) {
    EXPECT_EQ(::truncate(Path.c_str(), 10), 0);
  }
  http::serializer<false, TGzipFileBody> sr{res};
  TWire wire;
  do {
    sr.next(wire.Error, [&](beast::error_code&, const auto& buffers) {
      for (const auto b : beast::buffers_range_ref(buffers))
        wire.Bytes.append(static_cast<const char*>(b.data()), b.size());
      sr.consume(beast::buffer_bytes(buffers));
    });
  } while (!wire.Error && !sr.is_done());
  return wire;
}

TEST(Gzip, AFileBodyIsSentChunkedAndInflatesToTheFile) {
  TScratchFolder folder;
  const std::string& report = LongestReport();
  const std::size_t k = GzipPieceBytes;
  // Empty, one byte, whole pieces, the report; and noise, whose pieces deflate to more than
  // the output buffer holds, so that a piece goes in over two steps.
  for (const std::string& text : {std::string(), report.substr(0, 1), report.substr(0, k),
                                  report.substr(0, 2 * k), report, Noise(3 * k + 5)}) {
    const std::size_t size = text.size();
    folder.Write("Pardo/r.htm", text);
    const TWire wire = Serialize(folder.Reports() + "r.htm");
    ASSERT_FALSE(wire.Error) << wire.Error.message();

    http::response_parser<http::string_body> p;
    p.eager(true);
    int chunks = 0;
    auto onChunk = [&](std::uint64_t n, beast::string_view, beast::error_code&) {
      chunks += n > 0;
    };
    p.on_chunk_header(onChunk);
    beast::error_code ec;
    std::size_t used = 0;
    while (!ec && !p.is_done() && used < wire.Bytes.size())
      used += p.put(asio::buffer(wire.Bytes.data() + used, wire.Bytes.size() - used), ec);
    ASSERT_FALSE(ec) << size << ": " << ec.message();
    // Every byte belongs to the one response: no empty chunk ended it early.
    EXPECT_TRUE(p.is_done());
    EXPECT_EQ(used, wire.Bytes.size()) << size;
    EXPECT_TRUE(InflatesTo(p.get().body(), text)) << size << " bytes";
    // A chunk for every piece or two: the file is deflated as it is sent, not all at once.
    EXPECT_GE(chunks, static_cast<int>(size / (2 * k))) << size;
  }
}

TEST(Gzip, AFileThatEndsEarlyEndsTheBodyWithAnError) {
  TScratchFolder folder;
  folder.Write("Pardo/r.htm", LongestReport().substr(0, 3 * GzipPieceBytes));
  EXPECT_EQ(Serialize(folder.Reports() + "r.htm", true).Error, http::error::short_read);
}

}  // namespace
}  // namespace web
