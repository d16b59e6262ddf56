// The intake of a forecast request: the page's birth fields read into a birth record, a name
// and the chosen interval. Nothing is validated: every unreadable number takes its default.
#pragma once

#include <array>
#include <string>
#include <string_view>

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

}  // namespace web
