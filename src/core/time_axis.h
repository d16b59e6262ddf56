// The time axis: T is Julian centuries of 36525 days from JD 2415020.0 (1899 December 31,
// 12 h) in universal time. Calendar conversions follow the classic Julian-day algorithm with
// the Gregorian reform at 1582 October 15; years are historical on the way in (no year 0) and
// astronomical-minus-one below zero on the way out.
#pragma once

#include "core/chart_record.h"
#include "core/settings.h"

namespace core {

double DateToCenturies(int Year, int Month, int Day, double Hours);

struct TCalendarDate {
  int Year = 1;
  int Month = 1;
  int Day = 1;
  double Hours = 0.0;        // decimal hours
  double HoursPacked = 0.0;  // the same hours as H.MMSS
};
TCalendarDate CenturiesToDate(double T);

// Packed D.MMSS (H.MMSS) <-> decimal degrees (hours).
double DmsToDeg(double Value);
double DegToDms(double Value);

double BirthRecToCenturies(const TBirthRecord& Birth);
// Writes Year, Month, Day and LocalTime from a universal T in the record's own zone.
void CenturiesToBirthRec(TBirthRecord& Birth, double T);
double BirthRecLatitudeDeg(const TBirthRecord& Birth);
double BirthRecLongitudeDeg(const TBirthRecord& Birth);
double BirthRecZoneHours(const TBirthRecord& Birth);

// Delta T in centuries for a universal T; ApplyDeltaT gives the ephemeris time argument.
double DeltaT(double T);
double ApplyDeltaT(const Settings& S, double T);

}  // namespace core
