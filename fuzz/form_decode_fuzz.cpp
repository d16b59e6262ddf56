// The form and text decoding of the web layer on any bytes: a form body always parses, a
// percent-encoded value decodes back to its bytes, a posted value becomes well-formed UTF-8
// and goes back to the engine's single-byte text unchanged, and whatever a visitor sent is
// written into HTML and script without markup of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "web/code_page.h"
#include "web/form_data.h"

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing beyond U+10FFFF.
bool IsWellFormedUtf8(std::string_view S) {
  for (std::size_t i = 0; i < S.size();) {
    const unsigned char b = static_cast<unsigned char>(S[i]);
    std::size_t n;
    char32_t c;
    if (b < 0x80) { ++i; continue; }
    if (b >= 0xC2 && b <= 0xDF) n = 1, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 2, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 3, c = b & 0x07;
    else return false;
    if (i + n >= S.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned char x = static_cast<unsigned char>(S[i + k]);
      if ((x & 0xC0) != 0x80) return false;
      c = (c << 6) | (x & 0x3F);
    }
    if ((n == 2 && c < 0x800) || (n == 3 && c < 0x10000) || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string PercentEncode(std::string_view Bytes) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string r;
  for (const char ch : Bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b == ' ') {
      r += '+';
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
      r += ch;
    } else {
      r += '%';
      r += Hex[b >> 4];
      r += Hex[b & 15];
    }
  }
  return r;
}

// Markup-free HTML text: no bracket or quote of its own, and every "&" opens an entity.
void CheckHtml(const std::string& H) {
  FUZZ_CHECK(H.find_first_of("<>\"'") == std::string::npos);
  for (std::size_t i = H.find('&'); i != std::string::npos; i = H.find('&', i + 1)) {
    const std::size_t semi = H.find(';', i);
    FUZZ_CHECK(semi != std::string::npos);
    const std::string_view entity = std::string_view(H).substr(i, semi + 1 - i);
    const bool named = entity == "&amp;" || entity == "&lt;" || entity == "&gt;" ||
                       entity == "&quot;";
    bool numeric = entity.size() > 3 && entity.starts_with("&#");
    for (std::size_t k = 2; numeric && k + 1 < entity.size(); ++k)
      numeric = entity[k] >= '0' && entity[k] <= '9';
    FUZZ_CHECK_MSG(named || numeric, std::string(entity));
  }
}

// A double-quoted literal of printable ASCII whose only escapes are \uXXXX, so that it ends
// neither the string nor the script element.
void CheckScript(const std::string& J) {
  FUZZ_CHECK(J.size() >= 2 && J.front() == '"' && J.back() == '"');
  for (std::size_t i = 1; i + 1 < J.size(); ++i) {
    const char c = J[i];
    FUZZ_CHECK(c >= 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '<' && c != '>' &&
               c != '&' && c != '/');
    if (c == '\\') {
      FUZZ_CHECK(i + 5 < J.size() && J[i + 1] == 'u');
      i += 5;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view bytes = fuzz::AsText(Data, Size);

  // Any body parses; names and values are decoded bytes, never longer than they came.
  const web::TFormValues any = web::ParseFormBody(bytes);
  for (const auto& [name, value] : any) FUZZ_CHECK(name.size() + value.size() <= Size);
  FUZZ_CHECK(web::DecodeFormComponent(bytes).size() <= Size);

  // Pairs a browser would send: the input split at NUL into names and values, each encoded.
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t nul = bytes.find('\0', from);
    parts.emplace_back(bytes.substr(from, nul == std::string_view::npos ? nul : nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }
  std::string body;
  web::TFormValues expected;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (!body.empty()) body += '&';
    body += PercentEncode(parts[i]) + "=" + PercentEncode(parts[i + 1]);
    expected.emplace(parts[i], parts[i + 1]);  // the first value of a name counts
    FUZZ_CHECK(web::DecodeFormComponent(PercentEncode(parts[i])) == parts[i]);
  }
  FUZZ_CHECK(web::ParseFormBody(body) == expected);

  // A posted value (windows-1251 bytes) as the page keeps it, shows it and hands it on.
  const std::string text = web::DecodeFormText(bytes);
  FUZZ_CHECK(IsWellFormedUtf8(text));
  if (bytes.find('&') == std::string_view::npos) {
    FUZZ_CHECK(text == web::Cp1251ToUtf8(bytes));
    FUZZ_CHECK(web::EngineText(text) == bytes);
  }
  const std::string engine = web::EngineText(text);
  for (const std::size_t max : {std::size_t{0}, std::size_t{1}, std::size_t{78}, std::size_t{255}}) {
    const std::string prefix = web::EngineTextPrefix(text, max);
    FUZZ_CHECK(prefix.size() <= max);
    FUZZ_CHECK(engine.starts_with(prefix));
    if (engine.size() <= max) FUZZ_CHECK(prefix == engine);
  }
  CheckHtml(web::HtmlText(text));
  CheckScript(web::JsStringLiteral(text));

  // Text that is not UTF-8 at all (the page layer's own texts always are) still makes no
  // markup.
  CheckHtml(web::HtmlText(bytes));
  CheckScript(web::JsStringLiteral(bytes));
  return 0;
}
