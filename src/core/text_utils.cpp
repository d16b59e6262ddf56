/*
 * Provides byte-based text helpers: character sets, number texts, word splitting, padding, a code
 * page conversion, and the broadcast of messages to forms. The ShortStr parsers prepare the text
 * and leave the parsing to ParseInteger and ParseDecimal. The word functions share one scanner,
 * ForEachWord, and differ only in the callback that they give it.
 */
#include "core/text_utils.h"

#include <algorithm>
#include <cstring>

#include "core/number_parsing.h"

namespace core {

TCharSet MakeCharSet(std::string_view Chars) {
  TCharSet s;
  // The loop variable is unsigned so that bytes above 127 give indexes 128 to 255 and not negative
  // ones.
  for (unsigned char c : Chars) s.set(c);
  return s;
}

TCharSet ControlAndBlank(std::string_view Extra) {
  TCharSet s = MakeCharSet(Extra);
  for (int c = 0; c <= 32; ++c) s.set(c);
  return s;
}

std::string Cut255(std::string S) {
  if (S.size() > 255) S.resize(255);
  return S;
}

namespace {

std::string_view TrimRightBlanks(std::string_view S) {
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  return S;
}

}  // namespace

// Value receives the number or, on failure, the 1-based position of the fault. Only the end is
// trimmed, so that position also holds for the caller's text. The cast loses nothing because
// ParseInteger keeps to the 32-bit range.
bool ShortStrToInt(std::string_view S, int& Value) {
  long long v;
  int pos;
  if (ParseInteger(TrimRightBlanks(S), v, pos)) {
    Value = static_cast<int>(v);
    return true;
  }
  Value = pos;
  return false;
}

bool ShortStrToFloat(std::string_view S, double& Value) {
  // One character replaces one character, so failure positions still fit the original text.
  const std::string t = ReplaceFirst(",", ".", S);
  double v;
  int pos;
  if (ParseDecimal(TrimRightBlanks(t), v, pos)) {
    Value = v;
    return true;
  }
  Value = pos;
  return false;
}

bool ShortStrToDouble(std::string_view S, double& Value) { return ShortStrToFloat(S, Value); }

std::string IntToShortStr(long long N) { return std::to_string(N); }

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::string OrdinalSuffix(long long N) {
  switch (N) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

namespace {

// Calls F(start, length) for every word in order until F returns false.
template <class F>
void ForEachWord(std::string_view S, const TCharSet& Delims, F&& f) {
  // Each pass skips a run of delimiters and then takes a word, so words are not empty. For "a;;b"
  // split at ";" the calls are (0, 1) and (3, 1).
  std::size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && Delims.test(static_cast<unsigned char>(S[i]))) ++i;
    // Delimiters at the end of the text must not produce a last, empty word.
    if (i >= S.size()) break;
    const std::size_t start = i;
    while (i < S.size() && !Delims.test(static_cast<unsigned char>(S[i]))) ++i;
    if (!f(start, i - start)) break;
  }
}

}  // namespace

int WordCount(std::string_view S, const TCharSet& Delims) {
  int n = 0;
  ForEachWord(S, Delims, [&](std::size_t, std::size_t) { return ++n, true; });
  return n;
}

std::string ExtractWord(int N, std::string_view S, const TCharSet& Delims) {
  std::string r;
  int n = 0;
  ForEachWord(S, Delims, [&](std::size_t start, std::size_t len) {
    if (++n < N) return true;
    r.assign(S.substr(start, len));
    return false;
  });
  // For N below 1 the callback stops at the first word and stores it, so the result has to be
  // dropped here.
  return N < 1 ? std::string() : r;
}

int WordPosition(int N, std::string_view S, const TCharSet& Delims) {
  int pos = 0, n = 0;
  ForEachWord(S, Delims, [&](std::size_t start, std::size_t) {
    if (++n < N) return true;
    pos = static_cast<int>(start) + 1;
    return false;
  });
  return N < 1 ? 0 : pos;
}

std::string PadLeft(std::string_view S, char Ch, int Width) {
  const int len = static_cast<int>(S.size());
  if (len >= Width) return std::string(S);
  return std::string(static_cast<std::size_t>(Width - len), Ch) + std::string(S);
}

std::string RemoveCharSet(std::string_view S, const TCharSet& Set) {
  std::string r;
  r.reserve(S.size());
  for (char c : S)
    if (!Set.test(static_cast<unsigned char>(c))) r += c;
  return r;
}

std::string ShortenWithDots(std::string_view S, int N) {
  if (static_cast<int>(S.size()) <= N) return std::string(S);
  // This also keeps N - 2 from going negative before the cast to an unsigned size.
  if (N <= 2) return "..";
  return std::string(S.substr(0, static_cast<std::size_t>(N - 2))) + "..";
}

std::string AddBackslash(std::string_view S) {
  if (S.empty() || S.back() == ':' || S.back() == '\\') return std::string(S);
  return std::string(S) + "\\";
}

std::string Cp866ToCp1251S(std::string_view S) {
  static constexpr unsigned char High[16] = {0xA1, 0xBF, 0xAB, 0xBB, 0x22, 0x22, 0x20, 0x20,
                                             0xB0, 0xB7, 0xB7, 0x20, 0x20, 0xA4, 0xB7, 0x20};
  std::string r(S);
  for (char& ch : r) {
    const unsigned char c = static_cast<unsigned char>(ch);
    unsigned char o = c;
    // Two blocks move by fixed distances, for example 0x8C to 0xCC and 0xE1 to 0xF1. Bytes below
    // 0x80 stay, and the length does not change.
    if (c >= 0x80 && c <= 0xAF) o = static_cast<unsigned char>(c + 0x40);
    else if (c >= 0xB0 && c <= 0xDF) o = 0x20;  // box drawing has no counterpart
    else if (c >= 0xE0 && c <= 0xEF) o = static_cast<unsigned char>(c + 0x10);
    else if (c >= 0xF0) o = High[c - 0xF0];
    ch = static_cast<char>(o);
  }
  return r;
}

// The two areas must not overlap, as std::swap_ranges requires.
void SwapMem(void* P, void* Q, std::uint16_t N) {
  std::swap_ranges(static_cast<unsigned char*>(P), static_cast<unsigned char*>(P) + N,
                   static_cast<unsigned char*>(Q));
}

void TApplicationForms::Remove(IForm* Form) {
  Forms.erase(std::remove(Forms.begin(), Forms.end(), Form), Forms.end());
}

void TApplicationForms::BroadcastToForms(int Msg, std::uint16_t WParam, int LParam) {
  if (Msg < 0) return;
  // A handler may create or close forms; the round then starts again from the first form.
  std::size_t i = 0;
  while (i < Forms.size()) {
    // The count is taken before the call because the handler may change Forms. If a handler closes
    // one of three forms, 3 differs from 2 and i returns to 0, so the remaining forms may get the
    // message again.
    const std::size_t before = Forms.size();
    Forms[i]->HandleMessage(Msg, WParam, LParam);
    i = Forms.size() != before ? 0 : i + 1;
  }
}

}  // namespace core
