/*
 * Turns the text of a town line into a latitude, a longitude and a zone for a given instant.
 * GetTownData cuts the line at "@", takes the coordinates and an optional zone word from the end
 * of the first field, and lets ResolveRule and ZoneFromRule replace that zone from the second. The
 * smaller parsers each handle one word and yield packed numbers, with south and west negative.
 * Nothing is kept between calls except constant character sets.
 */
#include "atlas/town_data.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "atlas/towns.h"
#include "core/constants.h"
#include "core/text_utils.h"
#include "core/time_axis.h"

namespace atlas {
namespace {

constexpr std::size_t DescriptionLength = 100;
constexpr std::size_t RuleEntryLength = 255;

std::string Upper(std::string_view S) {
  std::string r(S);
  // The inner cast is needed because toupper is undefined for negative values, which bytes above
  // 127 become where char is signed.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool HasAny(std::string_view S, std::string_view Chars) {
  return S.find_first_of(Chars) != std::string_view::npos;
}

const core::TCharSet& Blank() {
  static const core::TCharSet set = core::MakeCharSet(" ");
  return set;
}

// Field N (1-based) of a town line: the text between the (N-1)-th and the N-th "@".
std::string_view Field(std::string_view Line, int N) {
  // A line with fewer than N fields gives an empty view. The result points into the text behind
  // Line and must not outlive it.
  for (; N > 1; --N) {
    const std::size_t at = Line.find('@');
    if (at == std::string_view::npos) return {};
    Line.remove_prefix(at + 1);
  }
  return Line.substr(0, Line.find('@'));
}

struct TRuleEntry {
  double Time = 0.0;
  double Zone = 0.0;
};

// Reads month/day/year and stores noon of that day; Time is untouched when a part fails to parse.
bool ParseRuleDate(std::string_view Date, double& Time) {
  static const core::TCharSet slash = core::MakeCharSet("/");
  int month = 0, day = 0, year = 0;
  if (!core::ShortStrToInt(core::ExtractWord(1, Date, slash), month) ||
      !core::ShortStrToInt(core::ExtractWord(2, Date, slash), day) ||
      !core::ShortStrToInt(core::ExtractWord(3, Date, slash), year))
    return false;
  Time = core::DateToCenturies(year, month, day, 12.0);
  return true;
}

}  // namespace

bool ParseCoord(std::string_view Word, double& Value) {
  const std::string up = Upper(Word);
  if (!HasAny(up, "SWNE")) {
    double v = 0.0;
    if (!core::ShortStrToDouble(up, v)) return false;
    Value = v;
    return true;
  }
  static const core::TCharSet letters = core::MakeCharSet("SWNE");
  int degrees = 0, minutes = 0, seconds = 0;
  if (!core::ShortStrToInt(core::ExtractWord(1, up, letters), degrees)) return false;
  const std::string rest = core::ExtractWord(2, up, letters);
  // Length alone tells minutes from minutes and seconds, so one or three characters after the
  // letter make the word invalid.
  if (rest.size() == 2) {
    if (!core::ShortStrToInt(rest, minutes)) return false;
  } else if (rest.size() == 4) {
    if (!core::ShortStrToInt(rest.substr(0, 2), minutes) ||
        !core::ShortStrToInt(rest.substr(2, 2), seconds))
      return false;
  } else {
    return false;
  }
  // "41N20" gives 41 + 0.20 = 41.20; "74W0030" gives 74 + 0 + 0.0030, negated below to -74.0030.
  const double v = degrees + minutes / 100.0 + seconds / 10000.0;
  Value = HasAny(up, "SW") ? -v : v;
  return true;
}

bool ParseZoneHours(std::string_view Word, double& Value) {
  const std::string up = Upper(Word);
  if (!HasAny(up, "WE")) return false;
  static const core::TCharSet letters = core::MakeCharSet("EW");
  int hours = 0, minutes = 0;
  if (!core::ShortStrToInt(core::ExtractWord(1, up, letters), hours) ||
      !core::ShortStrToInt(core::ExtractWord(2, up, letters), minutes))
    return false;
  const double v = hours + minutes / 100.0;
  Value = HasAny(up, "W") ? -v : v;
  return true;
}

bool ParseZone(std::string_view Token, double Longitude, double& Zone, TZoneKind& Kind) {
  Zone = 0.0;
  Kind = TZoneKind::Standard;
  const std::string up = Upper(Token);
  // Keeps the size subtraction below from wrapping around.
  if (up.size() <= 2) return false;
  const std::string_view suffix = std::string_view(up).substr(up.size() - 2);
  TZoneKind kind = TZoneKind::Standard;
  if (suffix == "SZ")
    kind = TZoneKind::Summer;
  else if (suffix == "AR")
    kind = TZoneKind::AR;
  else if (suffix == "DZ")
    kind = TZoneKind::DoubleSummer;
  else if (suffix == "LM")
    kind = TZoneKind::LocalMean;
  Kind = kind;
  double value = 0.0;
  // The zone word must parse even for "LM", which then replaces its value.
  if (!ParseZoneHours(std::string_view(up).substr(0, up.size() - 2), value)) return false;
  switch (kind) {
    case TZoneKind::Summer:
    case TZoneKind::AR:
      // "5W00SZ" gives -5.00 + 1 = -4.00.
      value += 1.0;
      break;
    case TZoneKind::DoubleSummer:
      value += 2.0;
      break;
    case TZoneKind::LocalMean:
      // Fifteen degrees make one hour: 74W00 is -74 / 15 = -4.9333 hours, packed as -4.56.
      value = core::DegToDms(core::DmsToDeg(Longitude) / 15.0);
      break;
    case TZoneKind::Standard:
      break;
  }
  Zone = value;
  return true;
}

// Every entry is parsed before one is chosen, so a bad entry makes the result undefined even when
// T lies before its date. With "5W00ST,04/30/1967 5W00SZ,10/29/1967 5W00ST", a T in July 1967
// passes over the October entry and takes -4.00 from April; a T in January 1967 falls back to the
// first entry, -5.00.
double ZoneFromRule(std::string_view Rule, double T, double Longitude) {
  // The entries are the comma-separated words of the rule, read in one pass: a rule holds
  // a change for every spring and autumn of a century and more.
  std::vector<TRuleEntry> entries;
  TZoneKind kind;
  std::size_t i = 0;
  while (i < Rule.size()) {
    while (i < Rule.size() && Rule[i] == ',') ++i;
    if (i >= Rule.size()) break;
    const std::size_t start = i;
    while (i < Rule.size() && Rule[i] != ',') ++i;
    const std::string_view entry = Rule.substr(start, std::min(i - start, RuleEntryLength));
    TRuleEntry e;
    // The first entry carries no date; its Time stays 0 and is not compared below.
    if (entries.empty()) {
      if (!ParseZone(core::RemoveCharSet(entry, Blank()), Longitude, e.Zone, kind))
        return core::UndefinedValue;
    } else if (!ParseRuleDate(core::ExtractWord(1, entry, Blank()), e.Time) ||
               !ParseZone(core::ExtractWord(2, entry, Blank()), Longitude, e.Zone, kind)) {
      return core::UndefinedValue;
    }
    entries.push_back(e);
  }
  if (entries.empty()) return core::UndefinedValue;
  // The search runs backwards, so entries must stand in ascending date order for the latest change
  // to win. A T equal to an entry's Time still gets the zone before it. Stopping at 1 keeps the
  // unsigned index from wrapping.
  for (std::size_t k = entries.size() - 1; k >= 1; --k)
    if (entries[k].Time < T) return entries[k].Zone;
  return entries[0].Zone;
}

std::string ResolveRule(std::string_view Field, const std::vector<std::string>& TimeRules) {
  if (Field.empty()) return {};
  const std::string name = core::RemoveCharSet(Field, Blank());
  if (Upper(name).find("TIME") == std::string::npos) return std::string(Field);
  // The "=" ends the name, so "TIME1" does not match a "TIME12=" line. Unlike the test for "TIME"
  // above, this search is case-sensitive.
  const std::string key = name + "=";
  for (const std::string& line : TimeRules) {
    if (line.find(key) == std::string::npos) continue;
    const std::size_t start = line.find('=') + 1;
    const std::size_t end = line.find('=', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return {};
}

bool GetTownData(std::string_view Line, double T, const std::vector<std::string>& TimeRules,
                 TTownData& Data) {
  Data = TTownData{};
  const std::string description(Field(Line, 1).substr(0, DescriptionLength));
  static const core::TCharSet separators = core::ControlAndBlank();
  const int n = core::WordCount(description, separators);
  if (n < 3) return false;

  double latitude = 0.0, longitude = 0.0;
  // Words are counted from the end because a town name may have several. Both coordinates are
  // stored or neither is.
  if (ParseCoord(core::ExtractWord(n - 1, description, separators), latitude) &&
      ParseCoord(core::ExtractWord(n, description, separators), longitude)) {
    Data.Latitude = latitude;
    Data.Longitude = longitude;
  }
  double zone = 0.0;
  if (ParseZoneHours(core::ExtractWord(n - 2, description, Blank()), zone)) Data.Zone = zone;

  const std::string rule = ResolveRule(Field(Line, 2), TimeRules);
  // A rule outranks the zone word, even when it yields UndefinedValue. The longitude must be known
  // because an "LM" entry computes its zone from it.
  if (!rule.empty() && Data.Longitude != core::UndefinedValue)
    Data.Zone = ZoneFromRule(rule, T, Data.Longitude);
  return Data.Latitude != core::UndefinedValue;
}

}  // namespace atlas
