#include "web/intake.h"

#include <gtest/gtest.h>

#include <limits>


namespace web {
namespace {

TEST(Intake, BirthTimeFollowsTheTwelveHourRules) {
  struct {
    const char* Text;
    int AmPm;
    double LocalTime;
  } cases[] = {
      {"9:30", 1, 21.30},  {"12:15", 0, 0.15}, {"12:15", 1, 12.15}, {"13:00", 0, 1.00},
      {"13:00", 1, 13.00}, {"9 : 30", 0, 9.30}, {"", 0, 0.00},      {"", 1, 12.00},
      {"half past", 0, 0.00}, {"9,30", 0, 9.30}, {"9:30:15", 0, 0.00},
  };
  const core::Settings s;
  for (const auto& c : cases)
    EXPECT_NEAR(ReadBirthTime(s, c.Text, c.AmPm), c.LocalTime, 1e-12) << c.Text << " " << c.AmPm;
}

TEST(Intake, SignedCoordinatesRemoveBlanksAndTakeTheSignFromTheChooser) {
  struct {
    const char* Text;
    int Index;
    double Value;
  } cases[] = {
      {"40:43", 0, 40.43}, {"40 43", 0, 4043.0}, {"5", 1, -5.0},  {"5", 0, 5.0},
      {"-5", 1, 5.0},      {"-5", 0, -5.0},      {"5", -1, 5.0},  {"", 1, -0.0},
      {"x", 0, 0.0},       {" 74 . 00 ", 1, -74.0},
  };
  for (const auto& c : cases) {
    TIWEdit edit;
    edit.Text = c.Text;
    TIWComboBox combo;
    combo.Items = {"N", "S"};
    combo.ItemIndex = c.Index;
    EXPECT_DOUBLE_EQ(ReadSignedCoord(edit, combo), c.Value) << c.Text << " " << c.Index;
  }
}

TEST(Intake, WholeNumbersFallBackToTheirDefault) {
  EXPECT_EQ(ReadWholeNumber("1967", 2006), 1967);
  EXPECT_EQ(ReadWholeNumber(" -44", 2006), -44);
  for (const char* bad : {"", "19x", "19.5", "99999999999", "1967 "})
    EXPECT_EQ(ReadWholeNumber(bad, 2006), 2006) << bad;
}

TEST(Intake, OneLineTextTurnsEveryControlCharacterIntoABlank) {
  struct {
    const char* Text;
    const char* OneLine;
  } cases[] = {
      {"Ann\r\nBo", "Ann  Bo"},
      {"a\tb\x01\x1F\x7F", "a b   "},
      {"a\u0085b\u009F", "a b "},  // NEL and the last C1 control
      {"a\u2028b\u2029", "a b "},  // line and paragraph separators
      // Everything else stays byte for byte: accents, Cyrillic, no-break space, ellipsis.
      {"Zo\xC3\xAB \xD0\x9C\xD0\xB0\xC2\xA0\xE2\x80\xA6 \xE2\x82\xAC &#10;",
       "Zo\xC3\xAB \xD0\x9C\xD0\xB0\xC2\xA0\xE2\x80\xA6 \xE2\x82\xAC &#10;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLineText(c.Text), c.OneLine) << c.Text;
}

core::TBirthRecord Born(int Year, int Month, int Day, double LocalTime, double Zone) {
  core::TBirthRecord b;
  b.Year = Year, b.Month = Month, b.Day = Day, b.LocalTime = LocalTime, b.Zone = Zone;
  return b;
}

TEST(Intake, ReportsAreComputedForBirthsFromMinus3000To3000LocalAndUniversal) {
  struct {
    core::TBirthRecord Birth;
    bool Computed;
    const char* What;
  } cases[] = {
      {Born(-3000, 1, 1, 0.0, 0.0), true, "the first moment"},
      {Born(3000, 12, 31, 23.59, 0.0), true, "the last minute"},
      {Born(1975, 3, 10, 8.45, -5.0), true, "an ordinary birth"},
      {Born(0, 6, 1, 12.0, 0.0), true, "year 0, read as 1 BC"},
      {Born(-3001, 12, 31, 23.59, 0.0), false, "a year before"},
      {Born(3001, 1, 1, 0.0, 0.0), false, "a year after"},
      // The zone moves the universal moment out of the years.
      {Born(-3000, 1, 1, 0.30, 1.0), false, "half an hour before, universal"},
      {Born(3000, 12, 31, 23.30, -1.0), false, "half an hour after, universal"},
      {Born(-3001, 12, 31, 23.0, -12.0), false, "a year before, though universal in -3000"},
      {Born(3001, 1, 1, 6.0, 12.0), false, "a year after, though universal in 3000"},
      // Day numbers beyond the month carry the local moment out.
      {Born(3000, 12, 40, 12.0, 0.0), false, "December 40th"},
      {Born(3000, 12, 32, 6.0, 12.0), false, "December 32nd, though universal in 3000"},
      {Born(-3000, 1, 0, 12.0, 0.0), false, "January 0th"},
      {Born(1975, 12, 2147483647, 12.0, 0.0), false, "the largest day"},
      {Born(1000000, 3, 10, 12.0, 0.0), false, "a million years on"},
      {Born(2000000000, 3, 10, 12.0, 0.0), false, "two billion years on"},
      {Born(2147483647, 12, 31, 23.59, -12.0), false, "the largest year"},
      {Born(-2147483647 - 1, 1, 1, 0.0, 12.0), false, "the smallest year"},
      {Born(1975, 3, 10, 1e300, 0.0), false, "a time beyond every day"},
      {Born(1975, 3, 10, std::numeric_limits<double>::quiet_NaN(), 0.0), false, "no time"},
      {Born(1975, 3, 10, 12.0, std::numeric_limits<double>::quiet_NaN()), false, "no zone"},
  };
  for (const auto& c : cases) EXPECT_EQ(BirthInReportRange(c.Birth), c.Computed) << c.What;

  // The alert names both ends of the range.
  const std::string message = ReportYearsMessage();
  EXPECT_NE(message.find(" -3000 "), std::string::npos) << message;
  EXPECT_NE(message.find(" 3000"), std::string::npos) << message;
}

}  // namespace
}  // namespace web
