// The intake of a forecast request: the page's birth fields read into a birth record, a name
// and the chosen interval. Every unreadable number takes its default; only a birth outside the
// years the ephemeris serves is refused.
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

// The birth years the service computes reports for: the span over which the ephemeris'
// analytic series, fits for the centuries around our era, are meant to be used. Far outside it
// their positions run away, and one report grows to tens of megabytes of events and holds an
// engine and hundreds of megabytes for seconds. A report at either end costs what an ordinary
// one does, its interval running some eighty years past 3000 included (bench/report_bench).
inline constexpr int FirstReportYear = -3000;
inline constexpr int LastReportYear = 3000;

// Whether Birth is one of the report years: its year typed, and its moment, local and universal
// (day, time and zone applied), from the first moment of FirstReportYear to before the first of
// the year after LastReportYear.
bool BirthInReportRange(const core::TBirthRecord& Birth);

// The alert for a birth outside the report years.
std::string ReportYearsMessage();

}  // namespace web
