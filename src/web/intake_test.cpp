#include "web/intake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/constants.h"
#include "core/time_axis.h"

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

// The earliest and the latest birth a year can hold, with the zones that take them furthest.
core::TBirthRecord EarliestIn(int Year) {
  core::TBirthRecord b;
  b.Year = Year, b.Month = 1, b.Day = 1, b.LocalTime = 0.0, b.Zone = 12.0;
  return b;
}
core::TBirthRecord LatestIn(int Year) {
  core::TBirthRecord b;
  b.Year = Year, b.Month = 12, b.Day = 31, b.LocalTime = 23.59, b.Zone = -12.0;
  return b;
}

// Whether T is a moment of the time axis rather than its clamp: its date converts back to it.
bool OnTheAxis(double T) {
  const core::TCalendarDate d = core::CenturiesToDate(T);
  return std::fabs(core::DateToCenturies(d.Year, d.Month, d.Day, d.Hours) - T) < 1e-6;
}

TEST(Intake, TheReportYearsAreThoseWhoseLongestIntervalStaysOnTheTimeAxis) {
  constexpr double Year = core::TropicalYearDays * core::DayInCenturies;
  // Half a year to the start, then 1001 mean months of samples.
  constexpr double LongestEnd = 0.5 * Year + 1001 * Year / 12;
  EXPECT_TRUE(OnTheAxis(core::BirthRecToCenturies(EarliestIn(FirstReportYear))));
  EXPECT_TRUE(OnTheAxis(core::BirthRecToCenturies(LatestIn(LastReportYear)) + LongestEnd));
  // What the refused years would have met.
  EXPECT_FALSE(OnTheAxis(core::BirthRecToCenturies(LatestIn(2147483647)) + LongestEnd));
  EXPECT_FALSE(OnTheAxis(core::BirthRecToCenturies(EarliestIn(-2147483647 - 1))));

  struct {
    core::TBirthRecord Birth;
    bool Computed;
  } cases[] = {
      {EarliestIn(FirstReportYear), true},
      {LatestIn(FirstReportYear), true},
      {EarliestIn(FirstReportYear - 1), false},
      {LatestIn(FirstReportYear - 1), false},
      {EarliestIn(LastReportYear), true},
      {LatestIn(LastReportYear), true},
      {EarliestIn(LastReportYear + 1), false},
      {LatestIn(LastReportYear + 1), false},
      {LatestIn(2147483647), false},
      {EarliestIn(-2147483647 - 1), false},
      {LatestIn(1975), true},
      {EarliestIn(-44), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BirthInReportRange(c.Birth), c.Computed) << c.Birth.Year << "-" << c.Birth.Month;

  // The day, time and zone are not checked for the calendar, but cannot carry a birth off
  // the axis either.
  core::TBirthRecord b = LatestIn(LastReportYear);
  b.Day = 2147483647;
  EXPECT_FALSE(BirthInReportRange(b));
  b.Year = 1975;
  EXPECT_TRUE(BirthInReportRange(b));  // five million years on: still computed
  b = LatestIn(1975);
  for (const double bad : {1e300, std::numeric_limits<double>::quiet_NaN()}) {
    b.LocalTime = bad;
    EXPECT_FALSE(BirthInReportRange(b));
  }
  EXPECT_EQ(ReportYearsMessage(),
            "The birth year must be between -2135528325 and 2135562667: reports are computed "
            "for births in these years.");
}

}  // namespace
}  // namespace web
