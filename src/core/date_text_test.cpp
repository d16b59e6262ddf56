/*
 * Checks the report's date texts by comparing whole strings, so spacing and punctuation count as
 * well. Moments are built from calendar dates and clock times, then formatted under settings that
 * the tests change one at a time. The cases cover the layouts, the clock choices, rounding across
 * midnight, the change of calendar and birth records with a time zone.
 */
#include "core/date_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/time_axis.h"

namespace core {
namespace {

// Takes ordinary clock parts and makes decimal hours of them: 14:07:20 becomes about 14.1222.
double At(int Year, int Month, int Day, int H, int M, double S) {
  return DateToCenturies(Year, Month, Day, H + M / 60.0 + S / 3600.0);
}

std::string Text(const Settings& S, int Style, double T) {
  // The starting text shows whether the formatter wrote anything.
  std::string t = "untouched";
  FormatTimeText(S, static_cast<std::uint8_t>(Style), T, t);
  return t;
}

TEST(FormatTimeText, EveryStyleInBothOrders) {
  // The 20 seconds separate the styles: those with minutes round down to 02:07, those with seconds
  // show them.
  const double T = At(1990, 3, 5, 14, 7, 20);
  struct Case {
    int Style;
    const char* MonthFirst;
    const char* DayFirst;
  } cases[] = {
      {0, "03.05.1990  02:07:20 PM", "05.03.1990  02:07:20 PM"},
      {1, "03.05.1990  02:07 PM", "05.03.1990  02:07 PM"},
      {2, "02:07 PM", "02:07 PM"},
      {3, "03.05  02:07 PM", "05.03  02:07 PM"},
      {4, "03.05.1990", "05.03.1990"},
      {5, "02:07:20 PM", "02:07:20 PM"},
      {10, "Mar.  5 1990", "5 Mar. 1990"},
      {11, "Mar. 1990", "Mar. 1990"},
      {12, "Mar. 05, 1990 02:07 PM", "05 Mar. 1990 02:07 PM"},
      {20, "03.05", "05.03"},
      {101, "03/05/1990", "03/05/1990"},
      {102, "03/05/1990   14:07:20", "03/05/1990   14:07:20"},
  };
  // The default settings are expected to give month first and a 12-hour clock.
  Settings s;
  for (const auto& c : cases) EXPECT_EQ(Text(s, c.Style, T), c.MonthFirst) << c.Style;
  s.DateTextOrder = 0;
  for (const auto& c : cases) EXPECT_EQ(Text(s, c.Style, T), c.DayFirst) << c.Style;
}

TEST(FormatTimeText, UnknownStyleOrOrderWritesNothing) {
  Settings s;
  const double T = At(1990, 3, 5, 14, 7, 20);
  for (int style : {6, 9, 13, 21, 100, 103, 255})
    EXPECT_EQ(Text(s, style, T), "untouched") << style;
  s.DateTextOrder = 2;
  EXPECT_EQ(Text(s, 10, T), "untouched");
  // Style 102 has the same layout in both orders, yet an unknown order still stops it.
  EXPECT_EQ(Text(s, 102, T), "untouched");
}

TEST(FormatTimeText, TwelveAndTwentyFourHourClock) {
  Settings s;
  struct Case {
    int H, M;
    double S;
    const char* Style2;
  } cases[] = {
      {14, 7, 20, "02:07 PM"},    {0, 15, 0, "12:15 AM"}, {12, 0, 0, "12:00 PM"},
      {11, 59, 0, "11:59 AM"},    {23, 0, 0, "11:00 PM"}, {10, 59, 40, "11:00 AM"},  // carries
      {10, 59, 29.9, "10:59 AM"}, {0, 0, 0, "12:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(s, 2, At(2001, 5, 12, c.H, c.M, c.S)), c.Style2);

  // Here rounding is to the second: 59.6 carries through minute and hour, 59.4 does not.
  EXPECT_EQ(Text(s, 5, At(2001, 5, 12, 10, 59, 59.6)), "11:00:00 AM");
  EXPECT_EQ(Text(s, 5, At(2001, 5, 12, 10, 59, 59.4)), "10:59:59 AM");

  s.TimeText12Hour = 0;
  EXPECT_EQ(Text(s, 2, At(2001, 5, 12, 14, 7, 20)), "14:07");
  EXPECT_EQ(Text(s, 2, At(2001, 5, 12, 0, 15, 0)), "00:15");
  EXPECT_EQ(Text(s, 0, At(2001, 5, 12, 23, 5, 9)), "05.12.2001  23:05:09");

  s.TimeText12Hour = 1;
  s.Use12HourClock = 0;  // the hour after midnight keeps its 0
  EXPECT_EQ(Text(s, 2, At(2001, 5, 12, 0, 15, 0)), "00:15 AM");
  // Noon loses its 12 as well, because 12 is subtracted from hours of 12 and above.
  EXPECT_EQ(Text(s, 2, At(2001, 5, 12, 12, 15, 0)), "00:15 PM");
}

TEST(FormatTimeText, RoundingCarriesIntoNextDayMonthAndYear) {
  Settings s;
  const double newYearsEve = At(2000, 12, 31, 23, 59, 45);
  EXPECT_EQ(Text(s, 1, newYearsEve), "01.01.2001  12:00 AM");
  EXPECT_EQ(Text(s, 12, newYearsEve), "Jan. 01, 2001 12:00 AM");
  // 2001 is not a leap year, so 31 seconds past 23:59 on 28 February lead to 1 March.
  EXPECT_EQ(Text(s, 3, At(2001, 2, 28, 23, 59, 31)), "03.01  12:00 AM");
  EXPECT_EQ(Text(s, 0, At(1999, 12, 31, 23, 59, 59.7)), "01.01.2000  12:00:00 AM");
  EXPECT_EQ(Text(s, 102, At(1999, 12, 31, 23, 59, 59.7)), "01/01/2000   00:00:00");
  // A leap day is reached, not skipped.
  EXPECT_EQ(Text(s, 1, At(2000, 2, 28, 23, 59, 50)), "02.29.2000  12:00 AM");
  // Styles without a time show the date of T itself.
  const double late = At(2000, 12, 31, 23, 59, 50);
  // Contrast with style 1, which would already show 1 January 2001 for this moment.
  EXPECT_EQ(Text(s, 4, late), "12.31.2000");
  EXPECT_EQ(Text(s, 10, late), "Dec.  31 2000");
  EXPECT_EQ(Text(s, 101, late), "12/31/2000");
  // Just below the rounding threshold nothing carries.
  EXPECT_EQ(Text(s, 1, At(2000, 12, 31, 23, 59, 29)), "12.31.2000  11:59 PM");
}

TEST(FormatTimeText, MonthNamesYearsAndCalendars) {
  Settings s;
  EXPECT_EQ(Text(s, 10, At(1990, 3, 5, 12, 0, 0)), "Mar.  5 1990");
  EXPECT_EQ(Text(s, 10, At(2001, 5, 12, 12, 0, 0)), "May  12 2001");
  EXPECT_EQ(Text(s, 11, At(2001, 2, 1, 12, 0, 0)), "Febr. 2001");
  // Years are written without padding and keep their minus sign.
  EXPECT_EQ(Text(s, 10, At(-44, 3, 15, 12, 0, 0)), "Mar.  15 -44");
  EXPECT_EQ(Text(s, 4, At(1582, 10, 4, 23, 0, 0)), "10.04.1582");
  // The last minute of the Julian calendar rounds onto the first Gregorian day.
  EXPECT_EQ(Text(s, 1, At(1582, 10, 4, 23, 59, 50)), "10.15.1582  12:00 AM");
  // A missing time shows 1/1/1 at midnight.
  EXPECT_EQ(Text(s, 4, UndefinedValue), "01.01.1");
  // A style with minutes also takes the unrounded path for UndefinedValue.
  EXPECT_EQ(Text(s, 1, UndefinedValue), "01.01.1  12:00 AM");
}

TEST(FormatChartTime, UniversalOrLocalMoment) {
  Settings s;
  TBirthRecord b;
  b.Year = 1990;
  b.Month = 3;
  b.Day = 5;
  // Packed as H.MMSS, so 14.07 means 14:07 and not 14.07 hours.
  b.LocalTime = 14.07;
  b.Zone = 3.0;
  std::string t = "untouched";
  FormatChartTime(s, b, 2, 1, t);
  EXPECT_EQ(t, "02:07 PM");
  FormatChartTime(s, b, 2, 0, t);
  // Universal time is local time minus zone: 14:07 less 3 hours.
  EXPECT_EQ(t, "11:07 AM");
  FormatChartTime(s, b, 10, 1, t);
  EXPECT_EQ(t, "Mar.  5 1990");
  // Reset because the earlier calls have written to t; mode 2 must leave it alone.
  t = "untouched";
  FormatChartTime(s, b, 2, 2, t);
  EXPECT_EQ(t, "untouched");

  // Local 01:30 in zone +5.30 is the previous day in universal time.
  b.LocalTime = 1.30;
  // Packed as well, so 5.30 is five and a half hours: 01:30 less 5:30 is 20:00 on 4 March.
  b.Zone = 5.30;
  FormatChartTime(s, b, 1, 0, t);
  EXPECT_EQ(t, "03.04.1990  08:00 PM");
  FormatChartTime(s, b, 1, 1, t);
  EXPECT_EQ(t, "03.05.1990  01:30 AM");
}

}  // namespace
}  // namespace core
