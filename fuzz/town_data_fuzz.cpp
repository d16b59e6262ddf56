// Town lines, zone words, zone tokens and zone rules on any text, against a small atlas whose
// country carries named rules. The input is three lines: the town line, a zone rule, and the
// date "MM/DD/YYYY" for which the zone is wanted (any whole numbers; 06/15/1967 when the line
// does not read as a date).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "atlas/town_data.h"
#include "atlas/towns.h"
#include "atlas_checks.h"
#include "core/multi_file.h"
#include "core/text_utils.h"
#include "core/time_axis.h"
#include "fuzz_support.h"

namespace {

// One country whose rules are looked up by name, among them one that leaves standard time
// for local mean time and one written with blanks and doubled commas.
constexpr std::string_view IndexText = "[Atlas]\nLand@LA\n";
constexpr std::string_view DataText =
    "LA@2@9\n"
    "[$HEADER]\n"
    "[$COUNTRY=LA]\n"
    "Town 41N20 74W0030@TIME_East\n"
    "[$TIME]\n"
    "TIME_East=5W00ST,04/30/1967 5W00SZ,10/29/1967 5W00ST\n"
    "TIME_Back=0E00LM,06/30/1905 0E00ST,06/30/1908 0E14ST,12/31/1913 0E00LM\n"
    "TIME_Odd= 1 E 0 0 DZ ,, 01/01/2000   2E00AR  extra,\n"
    "TIME_Two=1E00ST=2E00ST\n";

const atlas::T_Towns& Atlas() {
  static const std::unique_ptr<atlas::T_Towns> atlas = [] {
    fuzz::WriteFile("town_data", "towns.ndx", IndexText);
    fuzz::WriteFile("town_data", "towns.nd", core::ScrambleText(DataText));
    auto a = std::make_unique<atlas::T_Towns>(fuzz::ProcessFolder("town_data").string());
    a->SelectRegion(0);
    a->SelectCountry(0);
    return a;
  }();
  return *atlas;
}

std::string_view NextLine(std::string_view& Rest) {
  const std::size_t end = Rest.find('\n');
  const std::string_view line = Rest.substr(0, end);
  Rest = end == std::string_view::npos ? std::string_view() : Rest.substr(end + 1);
  return line;
}

double DateOf(std::string_view Text) {
  const core::TCharSet slash = core::MakeCharSet("/");
  int month = 0, day = 0, year = 0;
  if (core::ShortStrToInt(core::ExtractWord(1, Text, slash), month) &&
      core::ShortStrToInt(core::ExtractWord(2, Text, slash), day) &&
      core::ShortStrToInt(core::ExtractWord(3, Text, slash), year))
    return core::DateToCenturies(year, month, day, 12.0);
  return core::DateToCenturies(1967, 6, 15, 12.0);
}

void CheckWord(std::string_view Word, double Longitude) {
  double v = 1234.5;
  if (atlas::ParseCoord(Word, v)) FUZZ_CHECK(std::isfinite(v));
  else FUZZ_CHECK(v == 1234.5);
  v = 1234.5;
  if (atlas::ParseZoneHours(Word, v)) FUZZ_CHECK(std::isfinite(v));
  else FUZZ_CHECK(v == 1234.5);
  double zone = 1234.5;
  atlas::TZoneKind kind = atlas::TZoneKind::LocalMean;
  if (atlas::ParseZone(Word, Longitude, zone, kind)) FUZZ_CHECK(std::isfinite(zone));
  else FUZZ_CHECK(zone == 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view rest = fuzz::AsText(Data, Size);
  const std::string_view line = NextLine(rest);
  const std::string_view rule = NextLine(rest);
  const double t = DateOf(NextLine(rest));
  FUZZ_CHECK(std::isfinite(t));

  fuzz::CheckTownData(Atlas(), line, t);

  const core::TCharSet words = core::ControlAndBlank("@,");
  const int n = core::WordCount(line, words);
  for (int i = 1; i <= n && i <= 16; ++i) CheckWord(core::ExtractWord(i, line, words), -74.0030);

  // A rule's zone is defined or UndefinedValue; a rule of one entry has no dates.
  for (const double longitude : {0.0, -74.0030, 179.5959}) {
    const double z = atlas::ZoneFromRule(rule, t, longitude);
    FUZZ_CHECK(fuzz::FiniteOrUndefined(z));
    if (rule.find(',') == std::string_view::npos)
      FUZZ_CHECK(atlas::ZoneFromRule(rule, t + 100.0, longitude) == z);
  }
  return 0;
}
