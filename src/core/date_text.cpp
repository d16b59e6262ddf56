/*
 * Turns a moment, given in centuries of 36525 days, into one of the report's date and time texts.
 * The moment is rounded to the smallest unit the style shows, or left unrounded, and split into a
 * calendar date and a second of the day. The clock setting then adjusts the hour, and the date
 * order chooses the layout. A birth record is first converted to such a moment and takes the same
 * path.
 */
#include "core/date_text.h"

#include <algorithm>
#include <cmath>

#include "core/number_parsing.h"
#include "core/pascal_math.h"
#include "core/text_utils.h"
#include "core/time_axis.h"

namespace core {
namespace {

// Must agree with the layout switch in FormatTimeText: a style accepted here without a case there
// would overwrite Text with an empty string.
bool KnownStyle(std::uint8_t Style) {
  switch (Style) {
    case 0: case 1: case 2: case 3: case 4: case 5:
    case 10: case 11: case 12: case 20: case 101: case 102:
      return true;
    default:
      return false;
  }
}

struct TSplitMoment {
  TCalendarDate Date;
  long long SecondOfDay = 0;
};

// Rounds T to a whole number of units (UnitsPerDay per day) on the axis itself and splits the
// count into a day and a time of day, so that a time just before midnight that rounds up lands
// on the next day with month and year carried by the calendar, untouched by binary noise.
TSplitMoment SplitRounded(double T, double UnitsPerDay) {
  const long double days = static_cast<long double>(T) * 36525.0L + 0.5L;  // from a midnight
  const long double count = std::nearbyint(days * UnitsPerDay);
  const long double day = std::floor(count / UnitsPerDay);
  TSplitMoment m;
  // The axis has its zero at noon, so a whole day number without the half day taken off again is
  // noon. That keeps division noise far from a change of date.
  m.Date = CenturiesToDate(static_cast<double>(day / 36525.0L));  // noon of that day
  // For 23:59:45 in minutes, the count rounds from 1439.75 to 1440, which gives the next day and
  // second 0.
  m.SecondOfDay = std::llround((count - day * UnitsPerDay) * (86400.0L / UnitsPerDay));
  return m;
}

TSplitMoment SplitUnrounded(double T) {
  TSplitMoment m;
  m.Date = CenturiesToDate(T);
  // The cap keeps an hour value that comes out at 24 from producing 24:00:00.
  m.SecondOfDay = std::min<long long>(86399, static_cast<long long>(m.Date.Hours * 3600.0));
  return m;
}

std::string Two(long long N) { return PadLeft(IntToShortStr(N), '0', 2); }

}  // namespace

void FormatTimeText(const Settings& S, std::uint8_t Style, double T, std::string& Text) {
  if (!KnownStyle(Style) || S.DateTextOrder > 1) return;
  TSplitMoment m;
  // These styles end in minutes and the next group in seconds. Styles without a time must not
  // round, or late evening would show tomorrow's date. UndefinedValue also goes unrounded.
  if (T != UndefinedValue && (Style == 1 || Style == 2 || Style == 3 || Style == 12)) {
    m = SplitRounded(T, 1440.0);
  } else if (T != UndefinedValue && (Style == 0 || Style == 5 || Style == 102)) {
    m = SplitRounded(T, 86400.0);
  } else {
    m = SplitUnrounded(T);
  }
  const TCalendarDate& d = m.Date;
  long long hh = m.SecondOfDay / 3600;
  const long long mm = (m.SecondOfDay / 60) % 60;
  const long long ss = m.SecondOfDay % 60;

  std::string suffix;
  // Hour 14 becomes 2 PM; 0 and 12 both become 0 and then 12 if Use12HourClock is set. Style 102
  // keeps 24 hours.
  if (S.TimeText12Hour == 1 && Style != 102) {
    suffix = hh >= 12 ? " PM" : " AM";
    if (hh >= 12) hh -= 12;
    if (S.Use12HourClock != 0 && hh == 0) hh = 12;
  }
  const bool monthFirst = S.DateTextOrder == 1;
  const std::string DD = Two(d.Day), MM = Two(d.Month), Y = IntToShortStr(d.Year);
  const std::string D = IntToShortStr(d.Day);
  const std::string Mon(MonthAbbreviations[static_cast<std::size_t>((d.Month - 1) % 12)]);
  const std::string hm = Two(hh) + ":" + Two(mm);
  const std::string hms = hm + ":" + Two(ss);
  const std::string md = monthFirst ? MM + "." + DD : DD + "." + MM;

  std::string r;
  switch (Style) {
    case 0: r = md + "." + Y + "  " + hms + suffix; break;
    case 1: r = md + "." + Y + "  " + hm + suffix; break;
    case 2: r = hm + suffix; break;
    case 3: r = md + "  " + hm + suffix; break;
    case 4: r = md + "." + Y; break;
    case 5: r = hms + suffix; break;
    case 10: r = monthFirst ? Mon + "  " + D + " " + Y : D + " " + Mon + " " + Y; break;
    case 11: r = Mon + " " + Y; break;
    case 12:
      r = monthFirst ? Mon + " " + DD + ", " + Y + " " + hm + suffix
                     : DD + " " + Mon + " " + Y + " " + hm + suffix;
      break;
    case 20: r = md; break;
    case 101: r = MM + "/" + DD + "/" + Y; break;
    case 102: r = MM + "/" + DD + "/" + Y + "   " + Two(hh) + ":" + Two(mm) + ":" + Two(ss); break;
  }
  Text = Cut255(std::move(r));
}

void FormatChartTime(const Settings& S, const TBirthRecord& Birth, std::uint8_t Style,
                     std::uint8_t Mode, std::string& Text) {
  double T;
  if (Mode == 0) {
    T = BirthRecToCenturies(Birth);
  } else if (Mode == 1) {
    // Adding the zone to universal time gives local time; zone 3 adds 3 / 24 of a day.
    T = BirthRecToCenturies(Birth) + BirthRecZoneHours(Birth) * DayInCenturies / 24.0;
  } else {
    return;
  }
  FormatTimeText(S, Style, T, Text);
}

}  // namespace core

