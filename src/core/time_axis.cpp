#include "core/time_axis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "core/pascal_math.h"

namespace core {
namespace {

struct TDeltaTRow {
  std::int16_t Year;
  float Seconds;  // single precision, widened on reading
};

constexpr std::array<TDeltaTRow, 18> DeltaTTable = {{
    {1900, -4.22f}, {1905, 3.036f}, {1910, 10.174f}, {1915, 15.799f}, {1920, 19.756f},
    {1925, 22.0f},  {1930, 23.0f},  {1935, 23.0f},   {1940, 24.0f},   {1945, 26.0f},
    {1950, 29.0f},  {1955, 31.0f},  {1960, 33.0f},   {1965, 36.0f},   {1970, 40.0f},
    {1975, 46.0f},  {1977, 49.0f},  {1981, 52.0f},
}};

constexpr double JulianDayOfTZero = 2415020.0;
// 1e-8 day is about a millisecond; a double T of |T| < 64 centuries is exact to 1.3e-10 day.
constexpr long double MidnightSnapDays = 1e-8L;
// Julian day numbers of about year -2135000000 and +2135000000: the years stay well inside
// the 32-bit range, and at this size a long double still resolves the hours to 0.1 s.
constexpr long double LastRepresentableDay = 7.8e11L;
constexpr long double JulianCycleDays = 4 * 365.25L;

// std::trunc and a conversion to int of a long double each switch the x87 rounding mode
// there and back, and std::nearbyint saves and restores the whole floating-point
// environment; on the scanner's path (a date for every chart it casts, and back) they were
// most of the time of the conversions. std::rint rounds in the current mode, which is always
// round-to-nearest here, so a nearest whole number stepped back toward zero is the exact
// truncation.
long double TruncL(long double X) {
  const long double r = std::rint(X);
  if (X >= 0) return r > X ? r - 1 : r;
  return std::copysign(r < X ? r + 1 : r, X);  // -0.5 truncates to -0, as std::trunc does
}

// A whole long double within the int range, through double (exact below 2^53).
int WholeToInt(long double X) {
  return static_cast<int>(static_cast<double>(X));
}

}  // namespace

double DateToCenturies(int Year, int Month, int Day, double Hours) {
  const long double Y = Year < 0 ? Year + 1 : Year;
  long double y, m;
  if (Month > 2) {
    y = Y;
    m = Month;
  } else {
    y = Y - 1;
    m = Month + 12;
  }
  const long double J = y >= 0 ? TruncL(365.25L * y) : TruncL(365.25L * y - 0.75L);
  long double JD = J + TruncL(30.6001L * (m + 1)) + Day + Hours / 24.0L + 1720994.5L;
  // Y + Month/100 + (Day + Hours/24)/10000 >= 1582.1015, scaled by 10000 so that the whole
  // numbers compare exactly and 1582 October 15 0 h itself counts as Gregorian.
  const bool gregorian = Y * 10000.0L + Month * 100.0L + Day + Hours / 24.0L >= 15821015.0L;
  if (gregorian) {
    const long double A = TruncL(y / 100.0L);
    JD = JD + 2 - A + TruncL(A / 4.0L);
  }
  return static_cast<double>((JD - JulianDayOfTZero) / 36525.0L);
}

TCalendarDate CenturiesToDate(double T) {
  TCalendarDate R;
  if (T == UndefinedValue || !std::isfinite(T)) return R;
  long double J = static_cast<long double>(T) * 36525.0L + JulianDayOfTZero + 0.5L;
  // A visitor may type any year, and the moments derived from it run further still: beyond
  // the days whose year an Integer holds, the date is that of the last such day.
  J = std::clamp(J, -LastRepresentableDay, LastRepresentableDay);
  // A T stored for a midnight is a few microseconds off in binary; without this the day would
  // come back as the one before at 23:59:59.99999, so 1582 October 15 0 h read as October 4
  // and January 1 of the year 0 as the year before. The window is far above that noise and far
  // below anything a date or clock text shows.
  const long double nearestMidnight = std::rint(J);
  if (std::fabs(J - nearestMidnight) < MidnightSnapDays) J = nearestMidnight;
  // The day arithmetic below holds for day numbers from 0 on (4713 BC). Earlier days are the
  // Julian calendar, which repeats every four years of 1461 days: they are moved forward by
  // whole such cycles and the year moved back by as many.
  long double cycles = 0.0L;
  if (J < 0) {
    cycles = std::ceil(-J / JulianCycleDays);
    J += cycles * JulianCycleDays;
  }
  const long double Z = TruncL(J);
  const long double F = J - Z;
  long double A;
  if (Z < 2299161) {
    A = Z;
  } else {
    const long double alpha = TruncL((Z - 1867216.25L) / 36524.25L);
    A = Z + 1 + alpha - TruncL(alpha / 4.0L);
  }
  const long double B = A + 1524;
  const long double C = TruncL((B - 122.1L) / 365.25L);
  const long double D = TruncL(365.25L * C);
  const long double E = TruncL((B - D) / 30.6001L);
  const long double DayF = B - D - TruncL(30.6001L * E) + F;
  R.Month = WholeToInt(E < 13.5L ? E - 1 : E - 13);
  const long double year = (R.Month > 2.5 ? C - 4716 : C - 4715) - 4 * cycles;
  R.Year = WholeToInt(year < 0 ? year - 1 : year);
  R.Day = WholeToInt(TruncL(DayF));
  R.Hours = static_cast<double>((DayF - TruncL(DayF)) * 24.0L);
  R.HoursPacked = DegToDms(R.Hours);
  return R;
}

double DmsToDeg(double X) {
  if (X == UndefinedValue) return UndefinedValue;
  const double n = Round(X * 10000.0);
  // Beyond about 1e304 the seconds overflow; a double that large has no minutes or seconds
  // left to convert, so the value is its own.
  if (!std::isfinite(n)) return X;
  const double a = std::fabs(n);
  const double D = std::floor(a / 10000.0);
  const double rest = a - D * 10000.0;
  const double M = std::floor(rest / 100.0);
  const double S = rest - M * 100.0;
  const double v = D + M / 60.0 + S / 3600.0;
  return n < 0 ? -v : v;
}

double DegToDms(double X) {
  if (X == UndefinedValue) return UndefinedValue;
  const double n = Round(X * 10000.0);
  if (!std::isfinite(n)) return X;  // as in DmsToDeg
  const double a = std::fabs(n);
  const double D = std::floor(a / 10000.0);
  const double f = a - D * 10000.0;
  const double M = std::floor(60.0 * f / 10000.0);
  const double S = Round(0.36 * f - 60.0 * M);
  const double v = D + M / 100.0 + S / 10000.0;
  return n < 0 ? -v : v;
}

double BirthRecToCenturies(const TBirthRecord& B) {
  return DateToCenturies(B.Year, B.Month, B.Day, DmsToDeg(B.LocalTime)) -
         DmsToDeg(B.Zone) * DayInCenturies / 24.0;
}

void CenturiesToBirthRec(TBirthRecord& B, double T) {
  const TCalendarDate d = CenturiesToDate(T + DmsToDeg(B.Zone) * DayInCenturies / 24.0);
  B.Year = d.Year;
  B.Month = d.Month;
  B.Day = d.Day;
  B.LocalTime = d.HoursPacked;
}

double BirthRecLatitudeDeg(const TBirthRecord& B) { return DmsToDeg(B.Latitude); }
double BirthRecLongitudeDeg(const TBirthRecord& B) { return DmsToDeg(B.Longitude); }
double BirthRecZoneHours(const TBirthRecord& B) { return DmsToDeg(B.Zone); }

double DeltaT(double T) {
  const double Y = Round(100.0 * T) + 1900.0;
  if (Y > 1900 && Y < 1981) {
    for (std::size_t i = 0; i + 1 < DeltaTTable.size(); ++i) {
      const double y0 = DeltaTTable[i].Year;
      const double y1 = DeltaTTable[i + 1].Year;
      if (y0 <= Y && Y < y1) {
        const double dt0 = DeltaTTable[i].Seconds;
        const double dt1 = DeltaTTable[i + 1].Seconds;
        return (dt0 + (100.0 * T + 1900.0 - y0) * (dt1 - dt0) / (y1 - y0)) * SecondInCenturies;
      }
    }
  }
  return (0.41 + 1.2053 * T + 0.4992 * T * T) * DayInCenturies / 1440.0 - 29.0 * SecondInCenturies;
}

double ApplyDeltaT(const Settings& S, double T) { return S.UseDeltaT == 1 ? T + DeltaT(T) : T; }

}  // namespace core
