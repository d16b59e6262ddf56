/*
 * Checks the readers of coordinate words, zone words, zone tokens and dated rules against tables
 * of words and their expected packed values. Output variables are preset, so a failed parse that
 * writes to them, or fails to reset them, shows up. The rule tests turn calendar dates into
 * centuries at noon and ask for the zone on either side of a change.
 */
#include "atlas/town_data.h"

#include <gtest/gtest.h>

#include <string>

#include "core/constants.h"
#include "core/time_axis.h"

namespace atlas {
namespace {

using core::UndefinedValue;

double Noon(int Year, int Month, int Day) {
  return core::DateToCenturies(Year, Month, Day, 12.0);
}

// The sign belongs to the whole packed value, not to the degrees: "0S05" must give -0.05 although
// its degrees are 0. "74W0030" is 74 degrees, 0 minutes and 30 seconds west, packed as -74.0030.
TEST(ParseCoord, LetterFormsAndDecimals) {
  struct Case {
    const char* Word;
    double Value;
  } cases[] = {
      {"41N20", 41.20},      {"41n20", 41.20}, {"41S20", -41.20},
      {"74W0030", -74.0030}, {"30e15", 30.15}, {"41.5", 41.5},
      {"41,5", 41.5},        {"0S05", -0.05},  {"179W5959", -179.5959},
  };
  for (const Case& c : cases) {
    double v = 0.0;
    EXPECT_TRUE(ParseCoord(c.Word, v)) << c.Word;
    EXPECT_NEAR(v, c.Value, 1e-12) << c.Word;
  }
}

TEST(ParseCoord, InvalidWordsLeaveTheValue) {
  // Two or four digits must follow the letter, so "41N", "41N205" and "41N20300" fail, and a
  // decimal number takes no letter.
  for (const char* word : {"41N", "41N205", "41.5N", "N", "41N2x", "4x1", "", "41N20300"}) {
    double v = 7.0;
    EXPECT_FALSE(ParseCoord(word, v)) << word;
    EXPECT_EQ(v, 7.0) << word;
  }
}

TEST(ParseZoneHours, HoursLetterMinutes) {
  double v = 0.0;
  ASSERT_TRUE(ParseZoneHours("5W00", v));
  EXPECT_DOUBLE_EQ(v, -5.0);
  // Minutes are packed, not turned into a fraction: 3 h 30 min is 3.30, not 3.5.
  ASSERT_TRUE(ParseZoneHours("3e30", v));
  EXPECT_DOUBLE_EQ(v, 3.30);
  ASSERT_TRUE(ParseZoneHours("0W25", v));
  EXPECT_DOUBLE_EQ(v, -0.25);
  v = 9.0;
  for (const char* word : {"5W", "5", "W00", "5.5E00", "", "Paris"}) {
    EXPECT_FALSE(ParseZoneHours(word, v)) << word;
    EXPECT_EQ(v, 9.0) << word;
  }
}

// The "LM" rows work from the longitude: 74°00'30" is 74.00833 degrees, which divided by 15 gives
// 4.93389 hours, or 4 h 56 min 2 s, packed as -4.5602 for west.
TEST(ParseZone, KindsAndTheirValues) {
  struct Case {
    const char* Token;
    double Longitude;
    double Zone;
    TZoneKind Kind;
  } cases[] = {
      {"5W00ST", 0.0, -5.00, TZoneKind::Standard},
      {"5W00SZ", 0.0, -4.00, TZoneKind::Summer},
      {"5w00sz", 0.0, -4.00, TZoneKind::Summer},
      {"0E20AR", 0.0, 1.20, TZoneKind::AR},
      {"1E00DZ", 0.0, 3.00, TZoneKind::DoubleSummer},
      {"3E30XX", 0.0, 3.30, TZoneKind::Standard},
      {"0E00LM", 30.15, 2.01, TZoneKind::LocalMean},        // 30°15' east: 2 h 1 min
      {"9W59LM", -74.0030, -4.5602, TZoneKind::LocalMean},  // the zone word is only checked
      // The hour is added to the packed value: a summer token on -0:25 reads as 0.75.
      {"0W25SZ", 0.0, 0.75, TZoneKind::Summer},
  };
  for (const Case& c : cases) {
    double zone = 99.0;
    TZoneKind kind = TZoneKind::AR;
    EXPECT_TRUE(ParseZone(c.Token, c.Longitude, zone, kind)) << c.Token;
    EXPECT_NEAR(zone, c.Zone, 1e-9) << c.Token;
    EXPECT_EQ(kind, c.Kind) << c.Token;
  }
  // An invalid token: zone 0, and the kind its last two letters name.
  const std::pair<const char*, TZoneKind> invalid[] = {
      {"5W00", TZoneKind::Standard}, {"ST", TZoneKind::Standard}, {"LM", TZoneKind::Standard},
      {"5WST", TZoneKind::Standard}, {"xxLM", TZoneKind::LocalMean}, {"xxSZ", TZoneKind::Summer},
      {"", TZoneKind::Standard}};
  // A longitude of 30 would give a local mean zone of 2.0, so 0 for "xxLM" shows that a bad zone
  // word wins over the longitude. None of these tokens names AR, so a kind left unwritten fails
  // too.
  for (const auto& [token, named] : invalid) {
    double zone = 99.0;
    TZoneKind kind = TZoneKind::AR;
    EXPECT_FALSE(ParseZone(token, 30.0, zone, kind)) << token;
    EXPECT_EQ(zone, 0.0) << token;
    EXPECT_EQ(kind, named) << token;
  }
}

TEST(ZoneFromRule, ChangesApplyToLaterDatesOnly) {
  // The first entry has no date and covers everything up to the first change, even 1800.
  const char* rule = "5W00ST,04/30/1967 5W00SZ,10/29/1967 5W00ST";
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1967, 3, 15), 0.0), -5.0);
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1967, 4, 30), 0.0), -5.0);  // the change day itself
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1967, 5, 1), 0.0), -4.0);
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1967, 6, 15), 0.0), -4.0);
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1967, 11, 15), 0.0), -5.0);
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1800, 1, 1), 0.0), -5.0);

  EXPECT_DOUBLE_EQ(ZoneFromRule("5W00ST", Noon(1600, 1, 1), 0.0), -5.0);
  EXPECT_DOUBLE_EQ(ZoneFromRule("5W00ST", Noon(2030, 1, 1), 0.0), -5.0);
}

TEST(ZoneFromRule, SeparatorsBlanksAndLocalMeanTime) {
  // Runs of commas are one separator, blanks inside the first entry and before a date are
  // ignored, and words after the token do not matter.
  const char* rule = " 0 E 00 LM ,, 11/17/1883  5W00ST extra,";
  EXPECT_NEAR(ZoneFromRule(rule, Noon(1850, 6, 1), -74.0030), -4.5602, 1e-9);
  EXPECT_DOUBLE_EQ(ZoneFromRule(rule, Noon(1883, 11, 18), -74.0030), -5.0);
}

TEST(ZoneFromRule, AnyUnreadableEntrySpoilsTheWholeRule) {
  for (const char* rule :
       {"5W00ST,04/30/1967 5W00SZ,10/xx/1967 5W00ST", "5W00ST,04/30/1967 5W00SZ,10/29 5W00ST",
        "5W00ST,04/30/1967", "5W00,04/30/1967 5W00SZ", "5W00ST,04/30/1967 5W00", ""}) {
    // In 1900 the first entry alone would answer, yet a broken later entry must still make the
    // result undefined.
    for (double t : {Noon(1900, 1, 1), Noon(1967, 6, 15), Noon(2000, 1, 1)})
      EXPECT_EQ(ZoneFromRule(rule, t, 0.0), UndefinedValue) << rule;
  }
}

TEST(ZoneFromRule, EntryLongerThan255CharactersIsCut) {
  // Only the first 255 characters of an entry count: a token pushed beyond them is lost.
  const std::string rule = "1E00ST,04/30/1967" + std::string(245, ' ') + "2E00ST";
  EXPECT_EQ(ZoneFromRule(rule, Noon(1968, 1, 1), 0.0), UndefinedValue);
  // Here 10 and 239 make 249, and the six-character token fills 250 to 255, just inside the limit.
  const std::string shorter = "1E00ST,04/30/1967" + std::string(239, ' ') + "2E00ST";
  EXPECT_DOUBLE_EQ(ZoneFromRule(shorter, Noon(1968, 1, 1), 0.0), 2.0);
}

}  // namespace
}  // namespace atlas
