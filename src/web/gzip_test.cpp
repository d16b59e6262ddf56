#include "web/gzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "core/engine.h"
#include "report/report_run.h"
#include "web/gzip_fields.h"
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
  // The file reader relies on this: each of its pieces takes at most two steps.
  EXPECT_EQ(silent, 0);
}

// A file read through a reader, every piece of it; Pieces counts them, Largest the longest.
struct TRead {
  std::string Gz;
  int Pieces = 0;
  std::size_t Largest = 0;
};

TRead ReadThrough(TGzipFileReader& Reader) {
  TRead r;
  for (std::string_view piece = Reader.Next(); !piece.empty(); piece = Reader.Next()) {
    r.Gz += piece;
    ++r.Pieces;
    r.Largest = std::max(r.Largest, piece.size());
  }
  EXPECT_TRUE(Reader.Finished());
  EXPECT_TRUE(Reader.Next().empty());
  return r;
}

// An open descriptor of a file, closed at the end of the test.
struct TOpen {
  explicit TOpen(const std::string& Path) : Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TOpen() {
    if (Fd >= 0) ::close(Fd);
  }
  int Fd;
};

TEST(Gzip, AFileReaderDeflatesTheFileAPieceAtATimeAndLeavesItsOffset) {
  TScratchFolder folder;
  const std::string& report = LongestReport();
  const std::size_t k = GzipPieceBytes;
  // Empty, one byte, whole pieces, the report; and noise, whose pieces deflate to more than
  // the output buffer holds, so that a piece goes in over two steps.
  for (const std::string& text : {std::string(), report.substr(0, 1), report.substr(0, k),
                                  report.substr(0, 2 * k), report, Noise(3 * k + 5)}) {
    const std::size_t size = text.size();
    folder.Write("Pardo/r.htm", text);
    TOpen file(folder.Reports() + "r.htm");
    ASSERT_GE(file.Fd, 0);
    TGzipFileReader reader(file.Fd);
    EXPECT_EQ(reader.FileSize(), size);
    // What the reader holds is fixed from the start, whatever the file's length.
    const std::size_t memory = reader.MemoryBytes();
    EXPECT_LT(memory, 256u * 1024);
    const TRead read = ReadThrough(reader);
    EXPECT_TRUE(InflatesTo(read.Gz, text)) << size << " bytes";
    EXPECT_EQ(reader.MemoryBytes(), memory);
    // A piece of output for every piece of input or two: deflated as it is read, never whole.
    EXPECT_LE(read.Largest, GzipOutputBytes) << size;
    EXPECT_GE(read.Pieces, static_cast<int>(size / (2 * k))) << size;
    // The caller's descriptor reads from its start still, for the report sent as it is.
    EXPECT_EQ(::lseek(file.Fd, 0, SEEK_CUR), 0) << size;
  }
}

TEST(Gzip, AFileThatEndsEarlyIsAnErrorNotAShorterMember) {
  TScratchFolder folder;
  folder.Write("Pardo/r.htm", LongestReport().substr(0, 3 * GzipPieceBytes));
  TOpen file(folder.Reports() + "r.htm");
  TGzipFileReader reader(file.Fd);
  ASSERT_EQ(::truncate((folder.Reports() + "r.htm").c_str(), 10), 0);
  std::string gz;
  try {
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) gz += piece;
    ADD_FAILURE() << "no error; " << gz.size() << " bytes";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EIO) << e.what();
  }
  EXPECT_FALSE(reader.Finished());
}

}  // namespace
}  // namespace web
