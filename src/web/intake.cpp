#include "web/intake.h"

#include <cstdint>
#include <limits>

#include "core/number_parsing.h"
#include "core/time_axis.h"
#include "web/code_page.h"

namespace web {

int ReadWholeNumber(std::string_view Text, int Default) {
  long long value;
  int failPos;
  if (!core::ParseInteger(Text, value, failPos)) return Default;
  // Checked while still 64 bits wide: narrowing 99999999999 first would yield an unrelated year.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return Default;
  return static_cast<int>(value);
}

double ReadBirthTime(const core::Settings& S, std::string_view Text, int AmPm) {
  // Only the first colon becomes a point: "9 : 30" reads as 9.30, but "9:30:15" becomes "9.30:15",
  // fails to parse and takes 12.0.
  std::string t = core::RemoveChar(core::ReplaceFirst(":", ".", Text), ' ');
  if (t.size() > 255) t.resize(255);
  double h;
  core::ParseFloatDef(t, h, 12.0);
  return core::HoursFrom12(S, static_cast<std::uint8_t>(AmPm), h);
}

double ReadSignedCoord(const TIWEdit& Edit, const TIWComboBox& Combo) {
  const std::string t = core::ReplaceFirst(":", ".", core::RemoveChar(EngineText(Edit.Text), ' '));
  double v;
  core::ParseFloatDef(t, v, 0.0);
  // The typed sign and the chooser combine, so "-5" with the second item gives 5; no selection
  // (-1) counts as the first item.
  return Combo.ItemIndex == 1 ? -v : v;
}

std::string OneLineText(std::string_view Utf8) {
  std::string r(Utf8);
  // A replaced sequence shrinks to one blank at i, so the next pass continues with the byte right
  // after it.
  for (std::size_t i = 0; i < r.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(r[i]);
    if (b < 0x20 || b == 0x7F) {
      r[i] = ' ';
    } else if (b == 0xC2 && i + 1 < r.size() && static_cast<unsigned char>(r[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(r[i + 1]) <= 0x9F) {
      r.replace(i, 2, " ");  // U+0080..U+009F
    } else if (b == 0xE2 && i + 2 < r.size() && r[i + 1] == '\x80' &&
               (r[i + 2] == '\xA8' || r[i + 2] == '\xA9')) {
      r.replace(i, 3, " ");  // U+2028, U+2029
    }
  }
  return r;
}

bool BirthInReportRange(const core::TBirthRecord& Birth) {
  if (Birth.Year < FirstReportYear || Birth.Year > LastReportYear) return false;
  const double first = core::DateToCenturies(FirstReportYear, 1, 1, 0.0);
  const double end = core::DateToCenturies(LastReportYear + 1, 1, 1, 0.0);
  const double local =
      core::DateToCenturies(Birth.Year, Birth.Month, Birth.Day, core::DmsToDeg(Birth.LocalTime));
  const double universal = core::BirthRecToCenturies(Birth);
  // Written so that a NaN is outside.
  return local >= first && local < end && universal >= first && universal < end;
}

std::string ReportYearsMessage() {
  return "The birth year must be between " + std::to_string(FirstReportYear) + " and " +
         std::to_string(LastReportYear) + ": reports are computed for births in these years.";
}

}  // namespace web
