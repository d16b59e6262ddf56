/*
 * Each read fetches the value as text through ReadString, with an empty text standing for a
 * missing key, then converts it word by word or whole, falling back on the caller's defaults.
 */
#include "core/typed_ini_file.h"

#include <algorithm>

#include "core/text_utils.h"

namespace core {
namespace {

const TCharSet& ValueDelimiters() {
  static const TCharSet delimiters = ControlAndBlank(",");
  return delimiters;
}

}  // namespace

void TSpecIniFile::ReadWordArray(std::string_view Section, std::string_view Key,
                                 std::span<const std::uint16_t> Defaults,
                                 std::span<std::int16_t> Dest) const {
  const std::size_t slots = std::min(Defaults.size(), Dest.size());
  // Defaults fill the slots first, so a bad or absent word needs no handling later; 65535 becomes
  // -1 here.
  for (std::size_t i = 0; i < slots; ++i) Dest[i] = static_cast<std::int16_t>(Defaults[i]);
  const std::string text = ReadString(Section, Key, "");
  const TCharSet& delims = ValueDelimiters();
  const std::size_t words = static_cast<std::size_t>(WordCount(text, delims));
  // Words count from 1, slots from 0. With defaults 7, 8, 9 the value "1,x,3" gives 1, 8, 3, but
  // "1,,3" gives 1, 3, 9, as a run of delimiters separates once.
  for (std::size_t i = 0; i < std::min(words, slots); ++i) {
    int v;
    if (ShortStrToInt(ExtractWord(static_cast<int>(i + 1), text, delims), v))
      Dest[i] = static_cast<std::int16_t>(v);
  }
}

void TSpecIniFile::ReadSet(std::string_view Section, std::string_view Key,
                           const TNumberSet& Default, TNumberSet& Dest) const {
  const std::string text = ReadString(Section, Key, "");
  // A value of commas alone is not empty: it has no words and gives the empty set, not Default.
  if (text.empty()) {
    Dest = Default;
    return;
  }
  Dest = TNumberSet();
  const TCharSet& delims = ValueDelimiters();
  const int words = WordCount(text, delims);
  for (int i = 1; i <= words; ++i) {
    int v;
    if (ShortStrToInt(ExtractWord(i, text, delims), v) && v >= 0 && v <= 207) Dest.Include(v);
  }
}

double TSpecIniFile::ReadFloat(std::string_view Section, std::string_view Key, double Default,
                               double& Value) const {
  const std::string text = Cut255(ReadString(Section, Key, ""));
  double v;
  Value = ShortStrToFloat(text, v) ? v : Default;
  return Value;
}

}  // namespace core
