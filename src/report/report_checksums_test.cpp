// Every report byte of several births for every interval choice, against checksums taken from
// a known-good build. Any change of a date, an orb, an event's order or a text shows here;
// the speed work on the charts, the scanner and the search must leave all of them alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/engine.h"
#include "report/report_run.h"

namespace report {
namespace {

const std::string DataFolder = std::string(FORECAST_SOURCE_DIR) + "/data/";

// 64-bit FNV-1a over every byte of every line, each line closed by its CR LF as in the file.
std::uint64_t ReportChecksum(const std::vector<std::string>& Lines) {
  std::uint64_t h = 14695981039346656037ull;
  auto Add = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  for (const std::string& line : Lines) {
    for (char c : line) Add(static_cast<unsigned char>(c));
    Add('\r');
    Add('\n');
  }
  return h;
}

struct TGuardBirth {
  const char* Label;
  int Year, Month, Day;
  double LocalTime, Zone, Latitude, Longitude;  // packed H.MM and D.MM as the form stores them
  std::array<std::uint64_t, IntervalMonthsByIndex.size()> Checksums;
};

// Eras from the 1890s to the 2010s, both hemispheres east and west, one birth in the band where
// the topocentric houses meet the polar rule and one beyond it with equal houses.
const TGuardBirth GuardBirths[] = {
    {"New York 1967", 1967, 3, 14, 9.30, -5.0, 40.43, -74.00,
     {0x5b403d337f663fe4ull, 0x6d66c42f0b7a9aa1ull, 0x2372a2e1a50c9b52ull,
      0xa435d294a83bc13bull, 0x2af12d7482be06b1ull, 0xa9d2efe970a4b974ull,
      0x39abee75eb76ef56ull}},
    {"Buenos Aires 1925", 1925, 7, 2, 23.45, -4.0, -34.36, -58.23,
     {0x146671ed5abdfc55ull, 0xeb3ad66b4b9e56f9ull, 0x5ae40476a3c1c383ull,
      0x3b1a1d1cbcc915acull, 0xcb0c4c9968d25018ull, 0x2794b7bacc471794ull,
      0x80199646b49d642bull}},
    {"Sydney 1988", 1988, 11, 30, 4.05, 10.0, -33.52, 151.13,
     {0xd4df898f740fd628ull, 0xe5d31f1742b2ccdaull, 0x5388713361878f78ull,
      0x9bd532110834e633ull, 0x206ee0638c5b329dull, 0x6c85387bf2881205ull,
      0x1887d378f4f1530aull}},
    {"Vienna 1893", 1893, 1, 1, 0.10, 1.0, 48.12, 16.22,
     {0xfa9c398201790d5bull, 0x70e403ec883be14cull, 0x4434d424ccdf7740ull,
      0xbc7a0299174b3be3ull, 0xee2dc93ade90d2baull, 0x8987814ca3071452ull,
      0xe81bb772d05c5ce6ull}},
    {"Rovaniemi 1975", 1975, 6, 21, 12.00, 2.0, 66.30, 25.44,
     {0xf364cbf20659a214ull, 0x64ce40f8fcf54593ull, 0xa81568174f4447aaull,
      0xd193664cec1c7d30ull, 0xfa8001217cde14deull, 0xb4f2e6af4279897dull,
      0x19682e554b4956c3ull}},
    {"Tromso 2012", 2012, 12, 21, 18.20, 1.0, 69.39, 18.57,
     {0xed414eeae13e5f93ull, 0xb5208c2feb8fd26aull, 0x5ed29bf3f7f5b397ull,
      0xbea03d67df0cbf78ull, 0xe897a207f86a70a8ull, 0xa34790fb282633f8ull,
      0x4e09f5bdae2e60a8ull}},
};

TEST(ReportChecksums, EveryBirthAndIntervalIsByteIdentical) {
  for (const TGuardBirth& b : GuardBirths) {
    for (int interval = 0; interval < static_cast<int>(IntervalMonthsByIndex.size()); ++interval) {
      TForecastRequest r;
      r.Birth.Year = b.Year, r.Birth.Month = b.Month, r.Birth.Day = b.Day;
      r.Birth.LocalTime = b.LocalTime, r.Birth.Zone = b.Zone;
      r.Birth.Latitude = b.Latitude, r.Birth.Longitude = b.Longitude;
      r.PersonName = "Guard <i>\xC0\xE1\xE2</i>";
      r.IntervalIndex = interval;
      core::Engine E;
      const std::vector<std::string> lines = ComputeForecastReport(E, r, DataFolder);
      const std::uint64_t sum = ReportChecksum(lines);
      EXPECT_EQ(sum, b.Checksums[static_cast<std::size_t>(interval)])
          << b.Label << ", interval " << interval << " (" << lines.size() << " lines): 0x"
          << std::hex << sum << "ull";
    }
  }
}

}  // namespace
}  // namespace report
