// Date and time texts of the report in the formatter's twelve layouts ("styles").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/chart_record.h"
#include "core/settings.h"

namespace core {

inline constexpr std::array<std::string_view, 12> MonthAbbreviations = {
    "Jan.", "Febr.", "Mar.", "Apr.", "May", "Jun.", "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec.",
};

// Writes the text of Style for the moment T; an unknown style or order leaves Text as it was.
void FormatTimeText(const Settings& S, std::uint8_t Style, double T, std::string& Text);
// Mode 0: the record's moment in universal time; mode 1: in its own local time.
void FormatChartTime(const Settings& S, const TBirthRecord& Birth, std::uint8_t Style,
                     std::uint8_t Mode, std::string& Text);

}  // namespace core
