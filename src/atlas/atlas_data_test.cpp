// The shipped atlas (data/towns.ndx, data/towns.nd) against the time-zone database's own
// answer: the C library's local time of the town's zone at noon of the birth date.
//
// The generator read Debian's tzdata 2025b (released 2025-03-22); this machine's
// /usr/share/zoneinfo may be a later release, which may revise recent or future changes but
// not the historical ones the named cases use. The random sample therefore stays before that
// release and accepts a difference only on a day whose neighbours have another zone.
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "atlas/towns.h"
#include "core/multi_file.h"
#include "core/text_utils.h"
#include "core/time_axis.h"

namespace atlas {
namespace {

using core::UndefinedValue;

const std::string DataFolder = std::string(FORECAST_SOURCE_DIR) + "/data/";
const std::string ZoneInfo = "/usr/share/zoneinfo/";
constexpr int CutOff[3] = {2025, 3, 22};  // the generator's tzdata release
constexpr std::string_view RulePrefix = "TIME_";

struct TTown {
  std::string CountryKey;
  std::string Line;
  std::string Zone;  // IANA name, from the rule name TIME_<zone>
};

struct TCountry {
  std::string Name;
  std::string Key;
  std::vector<std::string> Towns;
  std::vector<std::string> TimeRules;
};

// Every country of the shipped atlas, read once for the whole suite.
const std::vector<TCountry>& ShippedCountries() {
  static const std::vector<TCountry> countries = [] {
    std::vector<TCountry> r;
    T_Towns atlas(DataFolder);
    for (int i = 0; i < static_cast<int>(atlas.RegionNames().size()); ++i) {
      atlas.SelectRegion(i);
      for (int j = 0; j < static_cast<int>(atlas.Countries().size()); ++j) {
        atlas.SelectCountry(j);
        r.push_back({atlas.Countries()[j].Name, atlas.Countries()[j].Key->Value, atlas.Towns(),
                     atlas.TimeRules()});
      }
    }
    return r;
  }();
  return countries;
}

// The town's name: its description without the two coordinate words.
std::string TownName(const std::string& Line) {
  const std::string description = Line.substr(0, Line.find('@'));
  const std::size_t lon = description.rfind(' ');
  return description.substr(0, description.rfind(' ', lon - 1));
}

std::string RuleField(const std::string& Line) {
  const std::size_t at = Line.find('@');
  return at == std::string::npos ? std::string() : Line.substr(at + 1);
}

// An atlas positioned on one country, for GetTownData (which reads that country's rules).
class TCountryAtlas {
 public:
  explicit TCountryAtlas(const std::string& Key) : Atlas(DataFolder) {
    for (int i = 0; i < static_cast<int>(Atlas.RegionNames().size()); ++i) {
      Atlas.SelectRegion(i);
      for (int j = 0; j < static_cast<int>(Atlas.Countries().size()); ++j)
        if (Atlas.Countries()[j].Key->Value == Key) {
          Atlas.SelectCountry(j);
          return;
        }
    }
    ADD_FAILURE() << "no country " << Key;
  }
  // The line of the town whose name (the line before its coordinates) is Name.
  std::string TownLine(const std::string& Name) const {
    for (const std::string& line : Atlas.Towns())
      if (TownName(line) == Name) return line;
    ADD_FAILURE() << "no town " << Name;
    return {};
  }
  TTownData Get(const std::string& Line, int Y, int M, int D) const {
    TTownData data;
    EXPECT_TRUE(Atlas.GetTownData(Line, core::DateToCenturies(Y, M, D, 12.0), data)) << Line;
    return data;
  }
  const T_Towns& Towns() const { return Atlas; }

 private:
  T_Towns Atlas;
};

// TZ for the C library, restored afterwards.
class TZoneScope {
 public:
  explicit TZoneScope(const std::string& Zone) {
    if (const char* old = std::getenv("TZ")) Saved = old;
    ::setenv("TZ", Zone.c_str(), 1);
    ::tzset();
  }
  ~TZoneScope() {
    if (Saved)
      ::setenv("TZ", Saved->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> Saved;
};

struct TLocal {
  long Offset = 0;  // seconds east of Greenwich
  std::string Abbreviation;
};

// The zone's offset at 12:00 local time of a date, in the TZ currently set.
TLocal NoonOffset(int Y, int M, int D) {
  std::tm tm{};
  tm.tm_year = Y - 1900;
  tm.tm_mon = M - 1;
  tm.tm_mday = D;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  std::tm local{};
  ::localtime_r(&t, &local);
  return {local.tm_gmtoff, local.tm_zone ? local.tm_zone : ""};
}

long RoundedMinutes(long Seconds) {
  return std::lround(Seconds / 60.0);
}
long AtlasMinutes(double Zone) {
  return std::lround(core::DmsToDeg(Zone) * 60.0);
}
double AtlasSeconds(double Zone) {
  return core::DmsToDeg(Zone) * 3600.0;
}
// A town's own mean time: four minutes of time per degree of longitude.
double OwnMeanSeconds(double Longitude) {
  return core::DmsToDeg(Longitude) * 240.0;
}

// Whether the zone (TZ set) was on local mean time from the start of its history up to the
// date: a mean time that the zone returned to later (Lagos 1908-1914) was a legal time.
bool LeadingMeanTime(int Y, int M, int D) {
  if (NoonOffset(Y, M, D).Abbreviation != "LMT") return false;
  for (int y = Y; y >= 1800; --y)
    for (int m : {1, 4, 7, 10})
      if ((y < Y || m <= M) && NoonOffset(y, m, 1).Abbreviation != "LMT") return false;
  return true;
}

TEST(ShippedAtlas, ReadsBackWholeThroughTheSectionReader) {
  const auto& countries = ShippedCountries();
  ASSERT_GE(countries.size(), 200u);
  core::TMultiFile file(DataFolder + "towns.nd");
  EXPECT_EQ(file.Header().size(), countries.size());

  std::set<std::string> keys;
  std::size_t towns = 0;
  for (const TCountry& c : countries) {
    SCOPED_TRACE(c.Key);
    EXPECT_TRUE(keys.insert(c.Key).second) << "key listed twice";
    // An index line holding EUROPE would have become "Albania" without a key.
    EXPECT_FALSE(c.Name.empty());
    EXPECT_FALSE(c.Key.empty()) << c.Name;
    ASSERT_FALSE(c.Towns.empty());
    ASSERT_FALSE(c.TimeRules.empty());
    file.GotoSection(c.Key);
    EXPECT_EQ(file.ReadLine(), "[$COUNTRY=" + c.Key + "]");
    towns += c.Towns.size();

    std::set<std::string> names, used;
    std::map<std::string, std::string> rules;
    for (const std::string& line : c.TimeRules) {
      const std::size_t eq = line.find('=');
      ASSERT_NE(eq, std::string::npos) << line;
      rules[line.substr(0, eq)] = line.substr(eq + 1);
    }
    for (const auto& [name, rule] : rules)
      for (const auto& [other, unused] : rules)
        EXPECT_FALSE(other != name && other.ends_with(name)) << name << " ends " << other;
    for (const std::string& line : c.Towns) {
      const std::string description = line.substr(0, line.find('@'));
      EXPECT_LE(description.size(), 100u) << line;
      EXPECT_TRUE(names.insert(TownName(line)).second) << "town name twice: " << line;
      // Plain ASCII reads the same in 866 and in the page's windows-1251.
      EXPECT_EQ(core::Cp866ToCp1251S(line), line);
      const std::string field = RuleField(line);
      EXPECT_TRUE(rules.count(field)) << line;
      used.insert(field);
    }
    EXPECT_EQ(used.size(), rules.size()) << "a zone rule no town uses";
  }
  EXPECT_GE(towns, 25000u);
}

TEST(ShippedAtlas, EveryTownGivesPlaceAndZone) {
  T_Towns atlas(DataFolder);
  for (int i = 0; i < static_cast<int>(atlas.RegionNames().size()); ++i) {
    atlas.SelectRegion(i);
    for (int j = 0; j < static_cast<int>(atlas.Countries().size()); ++j) {
      atlas.SelectCountry(j);
      // A rule with any unreadable entry gives no zone for any date, so one date tells.
      for (const std::string& line : atlas.Towns()) {
        TTownData d;
        ASSERT_TRUE(atlas.GetTownData(line, core::DateToCenturies(1950, 6, 15, 12.0), d)) << line;
        ASSERT_NE(d.Zone, UndefinedValue) << line;
        ASSERT_LE(std::fabs(d.Latitude), 90.0) << line;
        ASSERT_LE(std::fabs(d.Longitude), 180.0) << line;
        ASSERT_LE(std::fabs(d.Zone), 15.0) << line;
      }
    }
  }
}

struct TNamedCase {
  const char* Key;
  const char* Town;
  int Y, M, D;
  double Zone;  // packed H.MM that the database gives
};

TEST(ShippedAtlas, HistoricalZonesAgreeWithTheDatabase) {
  const TNamedCase cases[] = {
      // Summer time from the last Sunday of April (30 April 1967, 2:00).
      {"US", "New York City", 1967, 4, 29, -5.00},
      {"US", "New York City", 1967, 4, 30, -4.00},
      {"US", "New York City", 1967, 7, 1, -4.00},
      {"US", "New York City", 1967, 11, 1, -5.00},
      // Moscow's spring 1991: summer time on Eastern European time, then winter on +2.
      {"RU", "Moscow", 1991, 1, 15, 3.00},
      {"RU", "Moscow", 1991, 6, 15, 3.00},
      {"RU", "Moscow", 1991, 11, 15, 2.00},
      // War time +6:30 in Calcutta, with a summer 1942 return to +5:30.
      {"IN", "Kolkata", 1942, 3, 1, 6.30},
      {"IN", "Kolkata", 1942, 7, 1, 5.30},
      {"IN", "Kolkata", 1942, 12, 1, 6.30},
      // Double summer time in Berlin in 1945.
      {"DE", "Berlin", 1945, 4, 15, 2.00},
      {"DE", "Berlin", 1945, 6, 15, 3.00},
      {"DE", "Berlin", 1945, 12, 1, 1.00},
      // Amsterdam time +0:19:32 (rounded), its summer time, then +0:20 from July 1937.
      {"NL", "Amsterdam", 1937, 3, 1, 0.20},
      {"NL", "Amsterdam", 1937, 6, 15, 1.20},
      {"NL", "Amsterdam", 1937, 8, 1, 1.20},
      {"NL", "Amsterdam", 1937, 12, 1, 0.20},
      // Dublin mean time -0:25 and its summer time +0:35 (no SZ token can say that).
      {"IE", "Dublin", 1910, 6, 1, -0.25},
      {"IE", "Dublin", 1916, 7, 1, 0.35},
      // Lagos mean time was Nigeria's legal time 1908-1914, also in Kano.
      {"NG", "Kano", 1910, 6, 1, 0.14},
  };
  for (const TNamedCase& c : cases) {
    SCOPED_TRACE(std::string(c.Town) + " " + std::to_string(c.Y) + "-" + std::to_string(c.M) + "-" +
                 std::to_string(c.D));
    TCountryAtlas atlas(c.Key);
    const std::string line = atlas.TownLine(c.Town);
    const std::string zone = RuleField(line).substr(RulePrefix.size());
    ASSERT_TRUE(std::filesystem::exists(ZoneInfo + zone)) << zone;
    TZoneScope tz(zone);
    const TLocal local = NoonOffset(c.Y, c.M, c.D);
    const TTownData d = atlas.Get(line, c.Y, c.M, c.D);
    EXPECT_EQ(AtlasMinutes(d.Zone), RoundedMinutes(local.Offset)) << local.Abbreviation;
    EXPECT_NEAR(d.Zone, c.Zone, 1e-9);
  }
}

TEST(ShippedAtlas, NineteenthCenturyBirthsUseTheTownsOwnMeanTime) {
  struct Case {
    const char* Key;
    const char* Town;
    int Y;
  } cases[] = {{"FR", "Lyon", 1850},
               {"US", "New York City", 1850},
               {"IN", "Kolkata", 1840},
               {"AU", "Perth", 1880}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Town);
    TCountryAtlas atlas(c.Key);
    const std::string line = atlas.TownLine(c.Town);
    TZoneScope tz(RuleField(line).substr(RulePrefix.size()));
    const TLocal local = NoonOffset(c.Y, 6, 1);
    ASSERT_EQ(local.Abbreviation, "LMT");
    const TTownData d = atlas.Get(line, c.Y, 6, 1);
    EXPECT_NEAR(AtlasSeconds(d.Zone), OwnMeanSeconds(d.Longitude), 1.0);
  }
  // Lyon is 4°51' east, Paris 2°20': the town's own time, not the zone city's.
  TCountryAtlas france("FR");
  const TTownData lyon = france.Get(france.TownLine("Lyon"), 1850, 6, 1);
  TZoneScope tz("Europe/Paris");
  EXPECT_GT(AtlasSeconds(lyon.Zone) - NoonOffset(1850, 6, 1).Offset, 9 * 60.0);
}

std::string Date(int Y, int M, int D) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", Y, M, D);
  return text;
}

TEST(ShippedAtlas, RandomTownsAndDatesAgreeWithTheDatabase) {
  std::vector<TTown> towns;
  for (const TCountry& c : ShippedCountries())
    for (const std::string& line : c.Towns)
      towns.push_back({c.Key, line, RuleField(line).substr(RulePrefix.size())});
  ASSERT_FALSE(towns.empty());

  std::mt19937 rng(20250322);
  const double first = core::DateToCenturies(1900, 1, 1, 12.0);
  const double last = core::DateToCenturies(2030, 12, 31, 12.0);
  const double cutOff = core::DateToCenturies(CutOff[0], CutOff[1], CutOff[2], 12.0);
  const int days = static_cast<int>(std::lround((last - first) / core::DayInCenturies));
  std::uniform_int_distribution<std::size_t> pickTown(0, towns.size() - 1);
  std::uniform_int_distribution<int> pickDay(0, days);

  std::map<std::string, std::unique_ptr<TCountryAtlas>> atlases;
  int checked = 0, agreed = 0, changeDays = 0, changeDaysDiffering = 0, afterCutOff = 0;
  int meanTime = 0;
  while (checked < 1000) {
    const TTown& town = towns[pickTown(rng)];
    const core::TCalendarDate date =
        core::CenturiesToDate(first + pickDay(rng) * core::DayInCenturies);
    const double t = core::DateToCenturies(date.Year, date.Month, date.Day, 12.0);
    if (t > cutOff) {
      ++afterCutOff;
      continue;
    }
    ++checked;
    auto& atlas = atlases[town.CountryKey];
    if (!atlas) atlas = std::make_unique<TCountryAtlas>(town.CountryKey);
    const TTownData d = atlas->Get(town.Line, date.Year, date.Month, date.Day);

    ASSERT_TRUE(std::filesystem::exists(ZoneInfo + town.Zone)) << town.Zone;
    TZoneScope tz(town.Zone);
    const TLocal local = NoonOffset(date.Year, date.Month, date.Day);
    const core::TCalendarDate before = core::CenturiesToDate(t - core::DayInCenturies);
    const core::TCalendarDate after = core::CenturiesToDate(t + core::DayInCenturies);
    const bool changeDay =
        NoonOffset(before.Year, before.Month, before.Day).Offset != local.Offset ||
        NoonOffset(after.Year, after.Month, after.Day).Offset != local.Offset;
    bool same;
    if (LeadingMeanTime(date.Year, date.Month, date.Day)) {
      ++meanTime;
      same = std::fabs(AtlasSeconds(d.Zone) - OwnMeanSeconds(d.Longitude)) <= 1.0;
    } else {
      same = AtlasMinutes(d.Zone) == RoundedMinutes(local.Offset);
    }
    if (changeDay) {
      ++changeDays;
      if (!same)
        ++changeDaysDiffering;
      else
        ++agreed;
      continue;
    }
    EXPECT_TRUE(same) << town.Line << " on " << Date(date.Year, date.Month, date.Day) << ": atlas "
                      << d.Zone << ", database " << local.Offset << " s " << local.Abbreviation;
    if (same) ++agreed;
  }
  std::cout << "random sample: " << agreed << " of " << checked << " agree; " << changeDays
            << " change days (" << changeDaysDiffering << " differing); " << meanTime
            << " on local mean time; " << afterCutOff << " drawn after the tzdata cut-off\n";
  RecordProperty("agreed", agreed);
  RecordProperty("change_days", changeDays);
}

}  // namespace
}  // namespace atlas
