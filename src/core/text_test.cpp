/*
 * Pins the results of the text helpers, number parsers, 12-hour clock and form broadcast, mostly
 * with tables of inputs and expected values. Output variables start at values that no case
 * expects, so a function that forgets to write its result is noticed. The broadcast test uses a
 * recording form that logs each message it receives, which makes the order of delivery visible.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/number_parsing.h"
#include "core/text_utils.h"

namespace core {
namespace {

// On failure the function stores the 1-based failure position in the same variable as the number.
// Trailing blanks are cut first, so three blanks fail at 1 like the empty text, while "12a" fails
// at 3.
TEST(ShortStrToInt, TrailingBlanksGoNothingElseMay) {
  struct Case {
    const char* Text;
    bool Ok;
    int Value;  // the number, or the failure position
  } cases[] = {
      {"42  ", true, 42},
      {" 42", true, 42},
      {"-17", true, -17},
      {"+5", true, 5},
      {"4 2", false, 2},
      {"", false, 1},
      {"   ", false, 1},
      {"x", false, 1},
      {"12a", false, 3},
      {"-", false, 2},
      {"1.5", false, 2},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 10},
  };
  for (const auto& c : cases) {
    int v = -999;
    EXPECT_EQ(ShortStrToInt(c.Text, v), c.Ok) << '"' << c.Text << '"';
    EXPECT_EQ(v, c.Value) << '"' << c.Text << '"';
  }
}

// Only the first comma becomes a point. "1,2,3" turns into "1.2,3" and "1.2,3" into "1.2.3", so
// both fail at position 4. "1e999" reports its length, 5, because the whole text is well formed
// but its value is too large.
TEST(ShortStrToFloat, FirstCommaIsTheDecimalPoint) {
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
  } cases[] = {
      {"12,5", true, 12.5},    {"12.5  ", true, 12.5}, {" -0,25", true, -0.25}, {"1e3", true, 1000},
      {"2.5E-2", true, 0.025}, {"7", true, 7},         {"7.", true, 7},         {".5", true, 0.5},
      {"1,2,3", false, 4},     {"1.2,3", false, 4},    {"", false, 1},          {"1e", false, 3},
      {"abc", false, 1},       {"12,5 x", false, 5},   {"1e999", false, 5},     {"1e-999", true, 0},
  };
  for (const auto& c : cases) {
    double v = -999;
    EXPECT_EQ(ShortStrToFloat(c.Text, v), c.Ok) << '"' << c.Text << '"';
    EXPECT_DOUBLE_EQ(v, c.Value) << '"' << c.Text << '"';
    double w = -999;
    EXPECT_EQ(ShortStrToDouble(c.Text, w), c.Ok);
    EXPECT_EQ(v, w);
  }
}

TEST(NumberTexts, IntToShortStrAndOrdinals) {
  EXPECT_EQ(IntToShortStr(0), "0");
  EXPECT_EQ(IntToShortStr(-42), "-42");
  EXPECT_EQ(IntToShortStr(2006), "2006");
  const std::vector<std::pair<int, const char*>> ordinals = {
      {1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"}, {12, "th"},
      {13, "th"}, {21, "th"}, {22, "th"}, {23, "th"}, {0, "th"},  {101, "th"}};
  for (const auto& [n, s] : ordinals) EXPECT_EQ(OrdinalSuffix(n), s) << n;
}

TEST(Words, CountExtractAndPosition) {
  const TCharSet semi = MakeCharSet(";");
  // Delimiters in a row act as one, so no empty word lies between the two semicolons.
  EXPECT_EQ(WordCount("a;;b", semi), 2);
  EXPECT_EQ(ExtractWord(1, "a;;b", semi), "a");
  EXPECT_EQ(ExtractWord(2, "a;;b", semi), "b");
  EXPECT_EQ(ExtractWord(3, "a;;b", semi), "");
  EXPECT_EQ(ExtractWord(0, "a;;b", semi), "");
  EXPECT_EQ(ExtractWord(-1, "a;;b", semi), "");
  EXPECT_EQ(WordCount("", semi), 0);
  EXPECT_EQ(WordCount(";;;", semi), 0);
  EXPECT_EQ(WordCount(";x;", semi), 1);

  const TCharSet blank = MakeCharSet(" ");
  // Positions are 1-based: "cd" starts at index 6 and gives 7. A result of 0 means that there is
  // no such word.
  EXPECT_EQ(WordPosition(2, "  ab  cd", blank), 7);
  EXPECT_EQ(WordPosition(1, "  ab  cd", blank), 3);
  EXPECT_EQ(WordPosition(3, "  ab  cd", blank), 0);
  EXPECT_EQ(WordPosition(0, "  ab  cd", blank), 0);

  // The atlas splits at "@", blanks and control characters.
  const TCharSet atlas = ControlAndBlank("@");
  // The tab splits two words, "@ " acts as one gap, and the trailing carriage return adds no word,
  // which leaves four.
  const std::string line = "Moskva@55.45\t37.37@ 3.0\r";
  EXPECT_EQ(WordCount(line, atlas), 4);
  EXPECT_EQ(ExtractWord(3, line, atlas), "37.37");
  EXPECT_EQ(ExtractWord(4, line, atlas), "3.0");
  // Bytes above 127 are ordinary characters.
  EXPECT_EQ(ExtractWord(1, "\x8C\xAE\xE1\xAA\xA2\xA0 x", blank), "\x8C\xAE\xE1\xAA\xA2\xA0");
}

TEST(Texts, PadRemoveShortenBackslash) {
  EXPECT_EQ(PadLeft("7", '0', 2), "07");
  EXPECT_EQ(PadLeft("123", '0', 2), "123");
  EXPECT_EQ(PadLeft("", '*', 3), "***");
  EXPECT_EQ(PadLeft("ab", ' ', 0), "ab");

  EXPECT_EQ(RemoveCharSet("[Russia] (east)", MakeCharSet("[]()")), "Russia east");
  EXPECT_EQ(RemoveCharSet("", MakeCharSet("a")), "");

  const std::string twenty = "Central African Rep.";  // 20 characters
  // The limit includes the two dots, so 16 characters of the text are kept for a limit of 18.
  EXPECT_EQ(ShortenWithDots(twenty, 18), "Central African ..");
  EXPECT_EQ(ShortenWithDots("Eighteen character", 18), "Eighteen character");
  EXPECT_EQ(ShortenWithDots("short", 18), "short");
  // With a limit of 2 or less only the dots remain, even when the limit is 0.
  EXPECT_EQ(ShortenWithDots("abc", 2), "..");
  EXPECT_EQ(ShortenWithDots("abc", 0), "..");
  EXPECT_EQ(ShortenWithDots("abc", 3), "abc");

  // The empty path and a bare drive stay as they are, since a backslash would turn them into a
  // root folder.
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:"), "C:");
  EXPECT_EQ(AddBackslash("data\\"), "data\\");
  EXPECT_EQ(AddBackslash("data"), "data\\");

  EXPECT_EQ(Cut255(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(Cut255("abc"), "abc");
}

// The table takes the edges of the ranges that are shifted or blanked, where an off-by-one would
// show, and each of the sixteen bytes from 0xF0 up.
TEST(Cp866ToCp1251S, MapsEveryRange) {
  struct Case {
    unsigned char In, Out;
  } cases[] = {
      {0x00, 0x00}, {0x41, 0x41}, {0x7F, 0x7F}, {0x80, 0xC0}, {0x9F, 0xDF}, {0xA0, 0xE0},
      {0xAF, 0xEF}, {0xB0, 0x20}, {0xC5, 0x20}, {0xDF, 0x20}, {0xE0, 0xF0}, {0xEF, 0xFF},
      {0xF0, 0xA1}, {0xF1, 0xBF}, {0xF2, 0xAB}, {0xF3, 0xBB}, {0xF4, 0x22}, {0xF5, 0x22},
      {0xF6, 0x20}, {0xF7, 0x20}, {0xF8, 0xB0}, {0xF9, 0xB7}, {0xFA, 0xB7}, {0xFB, 0x20},
      {0xFC, 0x20}, {0xFD, 0xA4}, {0xFE, 0xB7}, {0xFF, 0x20},
  };
  for (const auto& c : cases) {
    const std::string out = Cp866ToCp1251S(std::string(1, static_cast<char>(c.In)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), c.Out) << std::hex << int(c.In);
  }
  // "Москва" in 866 becomes "Москва" in 1251.
  EXPECT_EQ(Cp866ToCp1251S("\x8C\xAE\xE1\xAA\xA2\xA0"), "\xCC\xEE\xF1\xEA\xE2\xE0");
  // The explicit length 3 is needed because a plain literal would end at the zero byte.
  EXPECT_EQ(Cp866ToCp1251S(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(SwapMem, ExchangesBytes) {
  double a = 1.5, b = -2.25;
  SwapMem(&a, &b, sizeof(double));
  EXPECT_EQ(a, -2.25);
  EXPECT_EQ(b, 1.5);
  // Only two of the three bytes are exchanged, so each array keeps its own last one. The arrays
  // have no terminator, hence the length in the string constructor.
  char x[3] = {'a', 'b', 'c'}, y[3] = {'x', 'y', 'z'};
  SwapMem(x, y, 2);
  EXPECT_EQ(std::string(x, 3), "xyc");
  EXPECT_EQ(std::string(y, 3), "abz");
  SwapMem(x, y, 0);
  EXPECT_EQ(std::string(x, 3), "xyc");
}

// Writes each message to a log shared by several forms, in the form "name:msg,wparam,lparam". It
// holds the log by reference, so the log must outlive the form.
class TRecordingForm : public IForm {
 public:
  TRecordingForm(std::vector<std::string>& Log, std::string Name)
      : Log(Log), Name(std::move(Name)) {}
  void HandleMessage(int Msg, std::uint16_t WParam, int LParam) override {
    Log.push_back(Name + ":" + std::to_string(Msg) + "," + std::to_string(WParam) + "," +
                  std::to_string(LParam));
    if (OnMessage) {
      // The callback runs once. It is taken out and cleared before the call, because the broadcast
      // restarts when a form is added. If it stayed set, b would add c again in each round and the
      // broadcast would not end.
      auto f = std::move(OnMessage);
      OnMessage = nullptr;
      f();
    }
  }
  std::function<void()> OnMessage;

 private:
  std::vector<std::string>& Log;
  std::string Name;
};

TEST(BroadcastToForms, OrderOfOwnershipAndRestartOnChange) {
  std::vector<std::string> log;
  TApplicationForms app;
  TRecordingForm a(log, "a"), b(log, "b"), c(log, "c");
  app.Add(&a);
  app.Add(&b);
  // A negative message number reaches no form.
  app.BroadcastToForms(-1, 0, 0);
  EXPECT_TRUE(log.empty());
  app.BroadcastToForms(2193, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"a:2193,0,0", "b:2193,0,0"}));

  // b opens a new form while handling the message: the round starts again from a.
  log.clear();
  // Adding c raises the count from 2 to 3, so after b the round goes back to a. Forms a and b thus
  // get the message twice and c once.
  b.OnMessage = [&] { app.Add(&c); };
  app.BroadcastToForms(7, 1, -2);
  EXPECT_EQ(log,
            (std::vector<std::string>{"a:7,1,-2", "b:7,1,-2", "a:7,1,-2", "b:7,1,-2", "c:7,1,-2"}));
}

// Unlike ShortStrToFloat, this parser refuses a trailing blank and writes the default, not a
// position, on failure.
TEST(ParseFloatDef, CommaOnlyWhenThereIsNoPoint) {
  struct Case {
    const char* Text;
    double Default;
    bool Ok;
    double Value;
  } cases[] = {
      {"12,30", 12.0, true, 12.3}, {"1.2,3", 7, false, 7},     {"", 3, false, 3},
      {"9.30 ", 1, false, 1},      {" 9.30", 1, true, 9.3},    {"-40.43", 0, true, -40.43},
      {"1,2,3", 5, false, 5},      {"abc", 2006, false, 2006},
  };
  for (const auto& c : cases) {
    double v = -999;
    EXPECT_EQ(ParseFloatDef(c.Text, v, c.Default), c.Ok) << '"' << c.Text << '"';
    EXPECT_DOUBLE_EQ(v, c.Value) << '"' << c.Text << '"';
  }
}

TEST(TextEdits, ReplaceFirstAndRemoveChar) {
  EXPECT_EQ(ReplaceFirst(":", ".", "9:30:15"), "9.30:15");
  EXPECT_EQ(ReplaceFirst(":", ".", "930"), "930");
  EXPECT_EQ(ReplaceFirst("ab", "X", "cabab"), "cXab");
  // An empty search text changes nothing.
  EXPECT_EQ(ReplaceFirst("", "X", "abc"), "abc");
  EXPECT_EQ(RemoveChar("40 . 43", ' '), "40.43");
  EXPECT_EQ(RemoveChar("   ", ' '), "");
}

TEST(TwelveHourClock, BothDirectionsWithAndWithoutTheSetting) {
  Settings s;
  struct To12 {
    double H;
    std::uint8_t PM;
    double H12;
  } to[] = {{0.25, 0, 12.25}, {0.5, 0, 12.5},    {12.5, 1, 12.5}, {13.25, 1, 1.25},
            {23.5, 1, 11.5},  {11.99, 0, 11.99}, {1.0, 0, 1.0},   {12.0, 1, 12.0}};
  for (const auto& c : to) {
    std::uint8_t pm = 9;
    double h = -1;
    HoursTo12(s, c.H, pm, h);
    EXPECT_EQ(pm, c.PM) << c.H;
    EXPECT_DOUBLE_EQ(h, c.H12) << c.H;
  }
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 0, 12.25), 0.25);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 0, 12.5), 0.5);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 1, 12.5), 12.5);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 1, 1.25), 13.25);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 1, 9.3), 21.3);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 2, 9.3), 9.3);  // only 1 means PM

  // With the setting off, 12 is neither added below 1 nor taken away from 12 up, so 0.5 stays 0.5
  // and 12.5 PM gives 24.5.
  s.Use12HourClock = 0;
  std::uint8_t pm = 9;
  double h = -1;
  HoursTo12(s, 0.5, pm, h);
  EXPECT_EQ(pm, 0);
  EXPECT_DOUBLE_EQ(h, 0.5);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 1, 12.5), 24.5);
  EXPECT_DOUBLE_EQ(HoursFrom12(s, 0, 12.5), 12.5);
}

}  // namespace
}  // namespace core
