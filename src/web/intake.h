// The intake of a forecast request: the page's birth fields read into a birth record, a name
// and the chosen interval. Every unreadable number takes its default; only a birth too far
// from our era for the time axis to hold its report interval is refused.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/chart_record.h"
#include "core/settings.h"
#include "web/controls.h"

namespace web {

// The items of the interval chooser, in the order of the report run's interval indexes.
inline constexpr std::array<std::string_view, 7> IntervalTexts = {
    "from your birth data to 80 year (approx. 120 pages)",
    "from 20 to 80 year (approx. 90 pages)",
    "from 30 to 80 year (approx. 75 pages)",
    "from 40 to 80 year (approx. 60 pages)",
    "from 50 to 80 year  (approx. 45 pages)",
    "from 60 to 80 year  (approx. 30 pages)",
    "from 70 to 80 year  (approx. 15 pages)",
};

// Bytes of engine text the natal record keeps of the name and of the place.
inline constexpr std::size_t PersonNameLength = 255;
inline constexpr std::size_t PlaceLength = 78;

// A whole number as typed, or Default.
int ReadWholeNumber(std::string_view Text, int Default);

// The packed local time of a time text (default 12.0) and the AM (0) / PM (1) choice.
double ReadBirthTime(const core::Settings& S, std::string_view Text, int AmPm);

// A signed packed coordinate from an edit and its two-item chooser (N/S or E/W).
double ReadSignedCoord(const TIWEdit& Edit, const TIWComboBox& Combo);

// The name as one line: every control character (C0, DEL, C1) and the Unicode line and
// paragraph separators become a blank, so the name cannot break the report's heading line.
std::string OneLineText(std::string_view Utf8);

// The birth years the service computes reports for. The time axis holds calendar dates up to
// its clamp (about 2.1 billion years either way); beyond it every moment reads as the same
// day and the report interval shrinks to nothing. A birth in these years, with a year to spare
// for the month, day, time and zone typed, keeps the longest interval (0.5 years after birth
// plus 1001 mean months of samples, under 84 years) and a day besides inside the clamp.
inline constexpr int FirstReportYear = -2135528325;
inline constexpr int LastReportYear = 2135562667;

// Whether the report interval of Birth stays on the time axis: its year is one of the report
// years, and its moment, local and universal, lies within a year of them.
bool BirthInReportRange(const core::TBirthRecord& Birth);

// The alert for a birth outside the report years.
std::string ReportYearsMessage();

}  // namespace web
