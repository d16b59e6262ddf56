#include "web/intake.h"

#include <cstdint>
#include <limits>

#include "core/number_parsing.h"
#include "web/code_page.h"

namespace web {

int ReadWholeNumber(std::string_view Text, int Default) {
  long long value;
  int failPos;
  if (!core::ParseInteger(Text, value, failPos)) return Default;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return Default;
  return static_cast<int>(value);
}

double ReadBirthTime(const core::Settings& S, std::string_view Text, int AmPm) {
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
  return Combo.ItemIndex == 1 ? -v : v;
}

}  // namespace web
