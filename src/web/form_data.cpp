/*
 * Splits a form body into pairs at "&" and "=" and decodes the names and values.
 */
#include "web/form_data.h"

#include "core/text_utils.h"

namespace web {

std::string DecodeFormComponent(std::string_view S) {
  std::string r;
  r.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '+') {
      r += ' ';
    } else if (c == '%' && i + 2 < S.size() && core::HexDigitValue(S[i + 1]) >= 0 &&
               core::HexDigitValue(S[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      r += static_cast<char>(core::HexDigitValue(S[i + 1]) * 16 + core::HexDigitValue(S[i + 2]));
      i += 2;
    } else {
      r += c;
    }
  }
  return r;
}

TFormValues ParseFormBody(std::string_view Body) {
  TFormValues values;
  std::size_t from = 0;
  // The last pair sets to = size, so from becomes size + 1 and ends the loop: "a=1&b" is cut at 3
  // and 5.
  while (from <= Body.size()) {
    std::size_t to = Body.find('&', from);
    if (to == std::string_view::npos) to = Body.size();
    const std::string_view pair = Body.substr(from, to - from);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      // Splitting comes before decoding, so an encoded "=" or "&" stays part of its text. Without
      // "=" the whole pair is the name.
      const std::string name = DecodeFormComponent(pair.substr(0, eq));
      const std::string value =
          eq == std::string_view::npos ? std::string() : DecodeFormComponent(pair.substr(eq + 1));
      values.emplace(name, value);
    }
    from = to + 1;
  }
  return values;
}

}  // namespace web
