/*
 * Parses number texts strictly and converts hours to and from the 12-hour clock. Both parsers walk
 * the text by index, so that a failure can report its 1-based position, and they write Value only
 * on success. ParseFloatDef builds on ParseDecimal, allows a decimal comma and writes its default
 * on failure.
 */
#include "core/number_parsing.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace core {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading blanks and an optional sign; returns the index of the first digit position.
std::size_t SkipBlanksAndSign(std::string_view S, bool& Negative) {
  std::size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  Negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) {
    Negative = S[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

bool ParseInteger(std::string_view S, long long& Value, int& FailPos) {
  bool negative;
  std::size_t i = SkipBlanksAndSign(S, negative);
  const std::size_t firstDigit = i;
  // 32-bit range, as the engine's integers are.
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long v = 0;
  for (; i < S.size() && IsDigit(S[i]); ++i) {
    v = v * 10 + (S[i] - '0');
    // The check after each digit keeps v far inside 64 bits. For "2147483648" the tenth digit
    // exceeds the limit, so FailPos is 10; with a minus sign the same digits pass.
    if (v > limit) {
      FailPos = static_cast<int>(i) + 1;
      return false;
    }
  }
  if (i == firstDigit || i != S.size()) {
    FailPos = static_cast<int>(i) + 1;
    return false;
  }
  Value = negative ? -v : v;
  return true;
}

bool ParseDecimal(std::string_view S, double& Value, int& FailPos) {
  bool negative;
  std::size_t i = SkipBlanksAndSign(S, negative);
  const std::size_t start = i;
  // Digits on both sides of the point count together, so "7." and ".5" pass while "." alone fails.
  std::size_t digits = 0;
  while (i < S.size() && IsDigit(S[i])) ++i, ++digits;
  if (i < S.size() && S[i] == '.') {
    ++i;
    while (i < S.size() && IsDigit(S[i])) ++i, ++digits;
  }
  if (digits == 0) {
    FailPos = static_cast<int>(i) + 1;
    return false;
  }
  if (i < S.size() && (S[i] == 'E' || S[i] == 'e')) {
    ++i;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) ++i;
    const std::size_t expDigits = i;
    while (i < S.size() && IsDigit(S[i])) ++i;
    if (i == expDigits) {
      FailPos = static_cast<int>(i) + 1;
      return false;
    }
  }
  if (i != S.size()) {
    FailPos = static_cast<int>(i) + 1;
    return false;
  }
  // from_chars, unlike strtod, ignores the process locale: a decimal point is always ".".
  const char* first = S.data() + start;
  const char* last = S.data() + S.size();
  double v = 0.0;
  auto [end, ec] = std::from_chars(first, last, v);
  // On this error from_chars leaves v unchanged, so overflow and underflow look alike. The wider
  // exponent range of long double, where the platform has one, separates them: 1e-999 is cast to 0
  // and accepted, 1e999 becomes infinity and fails the isfinite test below.
  if (ec == std::errc::result_out_of_range) {
    // Out of the double range in either direction; a number too small for a double is 0.
    long double wide = 0.0L;
    const std::from_chars_result r = std::from_chars(first, last, wide);
    end = r.ptr;
    ec = r.ec;
    v = static_cast<double>(wide);
  }
  if (ec != std::errc() || end != last || !std::isfinite(v)) {
    // An exponent beyond the double range is not a number here.
    FailPos = static_cast<int>(S.size());
    return false;
  }
  Value = negative ? -v : v;
  return true;
}

bool ParseFloatDef(std::string_view S, double& Value, double Default) {
  int pos;
  if (ParseDecimal(S, Value, pos)) return true;
  // The comma is tried only without a point: "12,30" gives 12.3, but "1.2,3" takes the default.
  // Trailing blanks are not cut, so "9.30 " takes it too.
  if (S.find('.') == std::string_view::npos) {
    const std::string t = ReplaceFirst(",", ".", S);
    if (ParseDecimal(t, Value, pos)) return true;
  }
  Value = Default;
  return false;
}

std::string RemoveChar(std::string_view S, char Ch) {
  std::string r;
  r.reserve(S.size());
  for (char c : S)
    if (c != Ch) r += c;
  return r;
}

std::string ReplaceFirst(std::string_view Old, std::string_view New, std::string_view S) {
  // Searching for an empty text would succeed at index 0 and insert New in front, so an empty Old
  // counts as not found.
  const std::size_t p = Old.empty() ? std::string_view::npos : S.find(Old);
  std::string r(S);
  if (p != std::string_view::npos) r.replace(p, Old.size(), New);
  return r;
}

void HoursTo12(const Settings& St, double H, std::uint8_t& PM, double& H12) {
  if (H >= 12) {
    PM = 1;
    H12 = H - 12;
  } else {
    PM = 0;
    H12 = H;
  }
  // Half past midnight, 0.5, shows as 12.5 with PM 0, and 12.5 first becomes 0.5 and then 12.5
  // with PM 1.
  if (St.Use12HourClock != 0 && H12 < 1) H12 += 12;
}

double HoursFrom12(const Settings& St, std::uint8_t AmPm, double H) {
  // The 12 o'clock hour goes back to 0 before the afternoon is added, so 12.5 PM gives 0.5 + 12 =
  // 12.5 and not 24.5.
  if (St.Use12HourClock != 0 && H >= 12) H -= 12;
  return AmPm == 1 ? H + 12 : H;
}

}  // namespace core
