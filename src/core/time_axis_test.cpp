#include "core/time_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace core {
namespace {

double JulianDay(double T) {
  return T * 36525.0 + 2415020.0;
}
double Seconds(double Centuries) {
  return Centuries / SecondInCenturies;
}

TEST(DateToCenturies, FixedPointsOfTheAxis) {
  EXPECT_NEAR(DateToCenturies(1900, 1, 0, 12.0), 0.0, 1e-15);
  EXPECT_NEAR(DateToCenturies(2000, 1, 1, 12.0), 1.0, 1e-15);
  EXPECT_NEAR(DateToCenturies(2000, 1, 1, 0.0), 0.999986310746, 1e-12);
  EXPECT_NEAR(JulianDay(DateToCenturies(2000, 1, 1, 0.0)), 2451544.5, 1e-7);
}

TEST(DateToCenturies, GregorianReformIsOneDayFromOctoberFourthToFifteenth) {
  EXPECT_NEAR(JulianDay(DateToCenturies(1582, 10, 4, 0.0)), 2299159.5, 1e-6);
  EXPECT_NEAR(JulianDay(DateToCenturies(1582, 10, 15, 0.0)), 2299160.5, 1e-6);
  for (int day : {4, 15}) {
    const TCalendarDate d = CenturiesToDate(DateToCenturies(1582, 10, day, 0.0));
    EXPECT_EQ(d.Year, 1582);
    EXPECT_EQ(d.Month, 10);
    EXPECT_EQ(d.Day, day);
    EXPECT_NEAR(d.Hours, 0.0, 1e-6);
  }
  // The last minute before the reform is a Julian date, which the Gregorian calendar calls
  // October 24.
  const TCalendarDate late = CenturiesToDate(DateToCenturies(1582, 10, 14, 23.0 + 59.0 / 60.0));
  EXPECT_EQ(late.Month, 10);
  EXPECT_EQ(late.Day, 24);
  EXPECT_NEAR(late.Hours, 23.0 + 59.0 / 60.0, 1e-6);
  // An impossible date in the gap still yields the formula's value: the Julian 10th.
  EXPECT_NEAR(JulianDay(DateToCenturies(1582, 10, 10, 0.0)), 2299165.5, 1e-6);
}

TEST(DateToCenturies, HistoricalYearsHaveNoYearZero) {
  const double minusOne = DateToCenturies(-1, 1, 1, 0.0);
  EXPECT_EQ(minusOne, DateToCenturies(0, 1, 1, 0.0));
  EXPECT_NEAR(JulianDay(minusOne), 1721057.5, 1e-6);
  EXPECT_EQ(CenturiesToDate(minusOne).Year, 0);

  const double minusTwo = DateToCenturies(-2, 1, 1, 0.0);
  EXPECT_NEAR(JulianDay(minusTwo), 1720692.5, 1e-6);
  const TCalendarDate d = CenturiesToDate(minusTwo);
  EXPECT_EQ(d.Year, -2);
  EXPECT_EQ(d.Month, 1);
  EXPECT_EQ(d.Day, 1);
}

TEST(CenturiesToDate, SplitsDateAndHours) {
  const TCalendarDate zero = CenturiesToDate(0.0);
  EXPECT_EQ(zero.Year, 1899);
  EXPECT_EQ(zero.Month, 12);
  EXPECT_EQ(zero.Day, 31);
  EXPECT_NEAR(zero.Hours, 12.0, 1e-9);
  EXPECT_NEAR(zero.HoursPacked, 12.0, 1e-12);

  const TCalendarDate leap = CenturiesToDate(DateToCenturies(2000, 2, 29, 18.5));
  EXPECT_EQ(leap.Month, 2);
  EXPECT_EQ(leap.Day, 29);
  EXPECT_NEAR(leap.Hours, 18.5, 1e-6);
  EXPECT_NEAR(leap.HoursPacked, 18.30, 1e-12);

  const TCalendarDate undefined = CenturiesToDate(UndefinedValue);
  EXPECT_EQ(undefined.Year, 1);
  EXPECT_EQ(undefined.Month, 1);
  EXPECT_EQ(undefined.Day, 1);
  EXPECT_EQ(undefined.Hours, 0.0);
  EXPECT_EQ(undefined.HoursPacked, 0.0);
}

TEST(CenturiesToDate, InvertsDateToCenturiesAcrossCalendars) {
  struct Case {
    int Year, Month, Day;
  } cases[] = {{-1500, 1, 1}, {-45, 3, 1},  {1, 1, 1},     {1000, 2, 29},  {1582, 10, 16},
               {1600, 2, 29}, {1700, 3, 1}, {1900, 2, 28}, {1999, 12, 31}, {3500, 12, 31}};
  for (const auto& c : cases) {
    const TCalendarDate d = CenturiesToDate(DateToCenturies(c.Year, c.Month, c.Day, 6.25));
    EXPECT_EQ(d.Year, c.Year) << c.Year;
    EXPECT_EQ(d.Month, c.Month) << c.Year;
    EXPECT_EQ(d.Day, c.Day) << c.Year;
    EXPECT_NEAR(d.Hours, 6.25, 1e-5) << c.Year;
  }
}

// Any year a visitor types gives a moment; its date must come back as a date, also before
// 4713 BC (day numbers below 0) and beyond the years an Integer holds.
TEST(CenturiesToDate, DatesBeforeTheFirstDayNumberAndBeyondAnyYear) {
  struct Case {
    int Year, Month, Day;
  } cases[] = {{-4713, 1, 1}, {-4714, 12, 31}, {-5000, 3, 15}, {-100001, 2, 29},
               {-2000000000, 12, 15}, {2000000000, 6, 15}};
  for (const auto& c : cases) {
    const TCalendarDate d = CenturiesToDate(DateToCenturies(c.Year, c.Month, c.Day, 6.0));
    EXPECT_EQ(d.Year, c.Year) << c.Year;
    EXPECT_EQ(d.Month, c.Month) << c.Year;
    EXPECT_EQ(d.Day, c.Day) << c.Year;
    EXPECT_NEAR(d.Hours, 6.0, 0.01) << c.Year;
  }
  for (const double t : {2.2e7, -2.2e7, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    const TCalendarDate d = CenturiesToDate(t);
    EXPECT_GE(d.Month, 1) << t;
    EXPECT_LE(d.Month, 12) << t;
    EXPECT_GE(d.Day, 1) << t;
    EXPECT_LE(d.Day, 31) << t;
    EXPECT_GE(d.Hours, 0.0) << t;
    EXPECT_LT(d.Hours, 24.0) << t;
  }
  EXPECT_GT(CenturiesToDate(1e300).Year, 2000000000);
  EXPECT_LT(CenturiesToDate(-1e300).Year, -2000000000);
}

// The day-number algorithm in its plain long double form, with std::trunc and std::nearbyint:
// the conversion must give its dates and hours bit for bit (the hours feed the sidereal time
// and with it every cusp), for moments of every era, at and near midnights.
TCalendarDate PlainCenturiesToDate(double T) {
  TCalendarDate R;
  long double J = static_cast<long double>(T) * 36525.0L + 2415020.0 + 0.5L;
  J = std::clamp(J, -7.8e11L, 7.8e11L);
  const long double nearestMidnight = std::nearbyint(J);
  if (std::fabs(J - nearestMidnight) < 1e-8L) J = nearestMidnight;
  long double cycles = 0.0L;
  if (J < 0) {
    cycles = std::ceil(-J / (4 * 365.25L));
    J += cycles * (4 * 365.25L);
  }
  const long double Z = std::trunc(J);
  const long double F = J - Z;
  long double A = Z;
  if (Z >= 2299161) {
    const long double alpha = std::trunc((Z - 1867216.25L) / 36524.25L);
    A = Z + 1 + alpha - std::trunc(alpha / 4.0L);
  }
  const long double B = A + 1524;
  const long double C = std::trunc((B - 122.1L) / 365.25L);
  const long double D = std::trunc(365.25L * C);
  const long double E = std::trunc((B - D) / 30.6001L);
  const long double DayF = B - D - std::trunc(30.6001L * E) + F;
  R.Month = static_cast<int>(E < 13.5L ? E - 1 : E - 13);
  const long double year = (R.Month > 2.5 ? C - 4716 : C - 4715) - 4 * cycles;
  R.Year = static_cast<int>(year < 0 ? year - 1 : year);
  R.Day = static_cast<int>(std::trunc(DayF));
  R.Hours = static_cast<double>((DayF - std::trunc(DayF)) * 24.0L);
  R.HoursPacked = DegToDms(R.Hours);
  return R;
}

TEST(CenturiesToDate, IsThePlainDayNumberAlgorithmBitForBit) {
  std::vector<double> moments;
  for (double T = -80.0; T <= 80.0; T += 0.0123457) moments.push_back(T);
  for (int year : {-4713, -1000, 1, 1582, 1600, 1899, 1900, 1967, 2000, 2024, 2100})
    for (int month : {1, 10})
      for (double hours : {0.0, 12.0, 23.999})
        for (double nudge : {-1e-12, 0.0, 1e-12, 3e-10})
          moments.push_back(DateToCenturies(year, month, 15, hours) + nudge);
  for (double T : {1e6, -1e6, 5e7, -5e7}) moments.push_back(T);
  for (double T : moments) {
    const TCalendarDate a = CenturiesToDate(T), b = PlainCenturiesToDate(T);
    EXPECT_EQ(a.Year, b.Year) << T;
    EXPECT_EQ(a.Month, b.Month) << T;
    EXPECT_EQ(a.Day, b.Day) << T;
    EXPECT_EQ(a.Hours, b.Hours) << T;
    EXPECT_EQ(a.HoursPacked, b.HoursPacked) << T;
  }
}

TEST(Dms, ConversionTable) {
  struct Case {
    double Packed, Degrees;
  } toDeg[] = {
      {-40.4330, -40.725},      {12.0, 12.0}, {10.05, 10.0 + 5.0 / 60.0},
      {40.75, 41.25},  // minutes are not checked
      {0.00005, 0.0},  // half a second rounds to the even whole second
      {-0.0001, -1.0 / 3600.0},
  };
  for (const auto& c : toDeg) EXPECT_NEAR(DmsToDeg(c.Packed), c.Degrees, 1e-12) << c.Packed;

  Case toDms[] = {
      {40.4330, 40.725},
      {0.0, -0.00004},  // rounds to 0 with no sign
      {-12.30, -12.5},
      {10.03, 10.05},
      // Seconds are not carried into the minutes: 59' 60", and a whole 5 minutes, which is
      // 0.0833 h after the first rounding, becomes 4' 60".
      {0.5960, 0.9999},
      {10.0460, 10.0 + 5.0 / 60.0},
      {0.0, 0.00004},
      {0.0002, 0.0006},
      {23.5959, 23.9998},
      {24.0, 23.99998},
  };
  for (const auto& c : toDms) EXPECT_NEAR(DegToDms(c.Degrees), c.Packed, 1e-12) << c.Degrees;
  EXPECT_FALSE(std::signbit(DegToDms(-0.00004)));
  EXPECT_NEAR(DmsToDeg(0.5960), 1.0, 1e-12);

  EXPECT_EQ(DmsToDeg(UndefinedValue), UndefinedValue);
  EXPECT_EQ(DegToDms(UndefinedValue), UndefinedValue);
}

TEST(Dms, RoundTripStaysWithinHalfASecond) {
  for (double x = -180.0; x <= 180.0; x += 0.0123457) {
    EXPECT_NEAR(DmsToDeg(DegToDms(x)), x, 0.5 / 3600.0 + 0.00005) << x;
  }
}

// A coordinate typed as 1e308 reaches the conversions unchanged; it must not turn into NaN.
TEST(Dms, HugeValuesStayFinite) {
  for (const double x : {1e308, -1e308, 1.7e308, 1e305}) {
    EXPECT_EQ(DmsToDeg(x), x) << x;
    EXPECT_EQ(DegToDms(x), x) << x;
  }
  EXPECT_TRUE(std::isfinite(DmsToDeg(1e300)));
  EXPECT_TRUE(std::isfinite(DegToDms(1e300)));
}

TBirthRecord Record(int Year, int Month, int Day, double LocalTime, double Zone) {
  TBirthRecord b;
  b.Year = Year;
  b.Month = Month;
  b.Day = Day;
  b.LocalTime = LocalTime;
  b.Zone = Zone;
  b.Place = "Here";
  b.Latitude = 55.45;
  b.Longitude = -37.3715;
  b.Reserved = 0.0;
  return b;
}

TEST(BirthRecord, UniversalTimeSubtractsTheZone) {
  const TBirthRecord b = Record(1990, 3, 5, 14.07, 3.0);
  EXPECT_NEAR(BirthRecToCenturies(b), DateToCenturies(1990, 3, 5, 11.0 + 7.0 / 60.0), 1e-14);
  const TBirthRecord india = Record(2000, 1, 1, 5.30, 5.30);
  EXPECT_NEAR(BirthRecToCenturies(india), DateToCenturies(2000, 1, 1, 0.0), 1e-14);
  EXPECT_NEAR(BirthRecLatitudeDeg(b), 55.75, 1e-12);
  EXPECT_NEAR(BirthRecLongitudeDeg(b), -(37.0 + 37.0 / 60.0 + 15.0 / 3600.0), 1e-12);
  EXPECT_NEAR(BirthRecZoneHours(india), 5.5, 1e-12);
}

TEST(BirthRecord, RoundTripThroughTheRecordIsWithinASecond) {
  const double zones[] = {0.0, 3.0, -5.0, 5.30, -3.30, 12.45, -11.0, 14.0};
  int n = 0;
  for (double T = -25.0; T < 16.0; T += 0.0731234567) {
    const double zone = zones[n++ % 8];
    TBirthRecord b = Record(0, 0, 0, 0.0, zone);
    CenturiesToBirthRec(b, T);
    EXPECT_NEAR(BirthRecToCenturies(b), T, SecondInCenturies) << T << " zone " << zone;
    // Only the date and the clock time are written.
    EXPECT_EQ(b.Zone, zone);
    EXPECT_EQ(b.Place, "Here");
    EXPECT_EQ(b.Latitude, 55.45);
    EXPECT_EQ(b.Longitude, -37.3715);
  }
}

TEST(BirthRecord, TimeJustBeforeMidnightIsWrittenAsTwentyFourHours) {
  // 23:59:59.9 local on 1990 March 5 in zone +2.
  const double T = DateToCenturies(1990, 3, 5, 21.0 + 59.0 / 60.0 + 59.9 / 3600.0);
  TBirthRecord b = Record(0, 0, 0, 0.0, 2.0);
  CenturiesToBirthRec(b, T);
  EXPECT_EQ(b.Year, 1990);
  EXPECT_EQ(b.Month, 3);
  EXPECT_EQ(b.Day, 5);
  EXPECT_NEAR(b.LocalTime, 24.0, 1e-12);
  EXPECT_NEAR(BirthRecToCenturies(b), DateToCenturies(1990, 3, 5, 22.0), 1e-14);
  EXPECT_NEAR(BirthRecToCenturies(b), T, SecondInCenturies);
}

TEST(DeltaT, TableAndFormulaBranches) {
  struct Case {
    double T, Seconds;
  } cases[] = {
      {0.5, 29.0},        // a table row
      {0.0, -4.4},        // 1900 itself is outside the table: the formula
      {0.005, -4.0377},   // 1900.5 rounds (half to even) to 1900: still the formula
      {0.015, -2.0432},   // 1901.5 rounds to 1902: row 1900, interpolated at 1901.5
      {0.7651, 48.6325},  // rounds to 1977: row 1977 although 1976.51 is before it
      {0.8049, 51.6175},  // rounds to 1980: row 1977..1981
      {0.81, 73.83},      // rounds to 1981: the formula, far from the table's 52 s
      {-5.0, 382.81},     // 1400
  };
  for (const auto& c : cases) EXPECT_NEAR(Seconds(DeltaT(c.T)), c.Seconds, 0.01) << c.T;
  // The single-precision row values are widened, not rounded to decimals.
  EXPECT_NEAR(Seconds(DeltaT(0.015)), -4.22f + 1.5 * (3.036f - -4.22f) / 5.0, 1e-4);
}

TEST(DeltaT, ApplyFollowsTheSetting) {
  Settings s;
  EXPECT_NEAR(ApplyDeltaT(s, 0.5), 0.5 + 29.0 * SecondInCenturies, 1e-15);
  s.UseDeltaT = 0;
  EXPECT_EQ(ApplyDeltaT(s, 0.5), 0.5);
  EXPECT_EQ(ApplyDeltaT(s, -3.25), -3.25);
}

}  // namespace
}  // namespace core
