/*
 * Checks the settings reader and the typed reader built around it against small files written for
 * each test. The fixture gives each test its own folder, Write puts exact bytes there, and the
 * test then constructs a reader on the returned path and compares what it answers. The first tests
 * cover sections, keys, integers, missing files and oversized input; the later ones cover number
 * sets, word arrays and floating-point values.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/errors.h"
#include "core/typed_ini_file.h"

namespace core {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  // The process id and the test name together keep tests that run at the same time in separate
  // processes out of each other's folders.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() /
          ("forecast_ini_" + std::to_string(::getpid()) + "_" + info->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The stream is a temporary, so it is flushed and closed at the end of its statement, before a
  // reader opens the path. Binary mode keeps the CR LF and LF ends as given.
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const fs::path p = Dir / Name;
    std::ofstream(p, std::ios::binary) << Bytes;
    return p.string();
  }

  fs::path Dir;
};

// Mixes both line ends and puts one example of each parsing rule in a single text. "[unclosed" has
// no "]" and so neither opens a section nor closes Scan1, while "[SCAN1]" reopens Scan1 after
// Scan2. The last line has no line end, so Parse must also accept text that stops there.
const char* const Sample =
    "; scan settings\r\n"
    "orphan=before any section\r\n"
    "[Scan1]\r\n"
    "Scan_Orb = 1,5 \r\n"
    "  Scan_Aspects\t=\t1, 2 ,5\r\n"
    "Name=Saturn ; transits\n"
    "   ; Scan_Orb=9 (a comment, not a key)\n"
    "Scan_Orb=2.0\n"
    "Empty=\n"
    "just some words\n"
    "=no key\n"
    "[unclosed\n"
    "\n"
    "[ Scan2 ] trailing text\n"
    "Hex=0x1F\n"
    "[SCAN1]\n"
    "Late=1\n"
    "Name=ignored repeat\n"
    "[Last]\n"
    "Key=no line end";

TEST_F(IniFileTest, SectionsInFileOrderWithTheirKeys) {
  const TBigIniFile ini(Write("a.ini", Sample));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Scan1", "Scan2", "Last"}));
  EXPECT_EQ(ini.ReadString("Scan1", "Scan_Orb", "?"), "1,5");  // blanks dropped, first wins
  EXPECT_EQ(ini.ReadString("Scan1", "Scan_Aspects", "?"), "1, 2 ,5");
  EXPECT_EQ(ini.ReadString("Scan1", "Name", "?"), "Saturn ; transits");
  EXPECT_EQ(ini.ReadString("Scan1", "Empty", "?"), "");
  EXPECT_EQ(ini.ReadString("Scan1", "Late", "?"), "1");  // the repeated section continues
  EXPECT_EQ(ini.ReadString("Scan2", "Hex", "?"), "0x1F");
  EXPECT_EQ(ini.ReadString("Last", "Key", "?"), "no line end");
  // Names compare without letter case.
  EXPECT_EQ(ini.ReadString("scan1", "SCAN_ORB", "?"), "1,5");
  EXPECT_TRUE(ini.SectionExists("LAST"));
  // What is not a key of a section is not found.
  for (const char* key : {"orphan", "just some words", "", "; Scan_Orb"})
    EXPECT_EQ(ini.ReadString("Scan1", key, "?"), "?") << key;
  EXPECT_FALSE(ini.SectionExists("unclosed"));
  EXPECT_EQ(ini.ReadString("Nowhere", "Name", "dflt"), "dflt");
}

TEST_F(IniFileTest, IntegersAndBooleans) {
  const TBigIniFile ini(Write("n.ini",
                              "[N]\n"
                              "a=42\nb=-7\nc=0x1F\nd=0XfF\ne=0xFFFFFFFF\nf=0x\ng=0x1G\n"
                              "h=12abc\ni=\nj=+5\nk=0x100000000\nl=99999999999\nm=1.5\n"
                              "n=0\no=yes\np=0x0\n"));
  // The default 99 is no value in the file, so getting it back shows that the text was refused.
  // "0x" has no digits, "0x1G" has a bad one, and "0x100000000" is 11 characters long, one over
  // the limit.
  struct Case {
    const char* Key;
    std::int32_t Value;
  } cases[] = {{"a", 42}, {"b", -7}, {"c", 31}, {"d", 255}, {"e", -1},      {"f", 99},
               {"g", 99}, {"h", 99}, {"i", 99}, {"j", 5},   {"k", 99},      {"l", 99},
               {"m", 99}, {"n", 0},  {"o", 99}, {"p", 0},   {"missing", 99}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.Key, 99), c.Value) << c.Key;
  EXPECT_TRUE(ini.ReadBool("N", "a", false));
  EXPECT_TRUE(ini.ReadBool("N", "b", false));
  // Each default is the opposite of the expected result, so the value must have come from the
  // file.
  EXPECT_FALSE(ini.ReadBool("N", "n", true));
  EXPECT_FALSE(ini.ReadBool("N", "p", true));
  EXPECT_TRUE(ini.ReadBool("N", "o", true));  // unreadable: the default
  EXPECT_FALSE(ini.ReadBool("N", "o", false));
  EXPECT_TRUE(ini.ReadBool("N", "missing", true));
}

TEST_F(IniFileTest, MissingFileOrFolderReadsAsNoSections) {
  const TBigIniFile missing((Dir / "nothing.ini").string());
  EXPECT_TRUE(missing.ReadSections().empty());
  EXPECT_EQ(missing.ReadString("S", "K", "d"), "d");
  EXPECT_EQ(missing.ReadInteger("S", "K", 3), 3);
  const TBigIniFile folder(Dir.string());
  EXPECT_TRUE(folder.ReadSections().empty());
  const TBigIniFile empty(Write("empty.ini", ""));
  EXPECT_TRUE(empty.ReadSections().empty());
}

TEST_F(IniFileTest, GarbageIsReadWithoutHarmAndHugeFilesAreRefused) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string garbage(200000, '\0');
  for (char& c : garbage) c = static_cast<char>(rng() & 0xFF);
  // The leading line feed ends the last garbage line; without it "[Real]" would not be at the
  // start of a line and would not be seen as a header.
  garbage += "\n[Real]\nKey=value\n";
  const TBigIniFile ini(Write("garbage.ini", garbage));
  EXPECT_EQ(ini.ReadString("Real", "Key", "?"), "value");

  // One byte over the limit, the smallest size that must be refused.
  const std::string big = Write("big.ini", std::string(IniMaxFileSize + 1, 'x'));
  try {
    TBigIniFile refused(big);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(big), std::string::npos) << e.what();
  }
}

// Words that are not numbers or lie outside the range are skipped one by one: "3 x 4" gives 3 and
// 4, and "207 208 300 -1" leaves only 207. The default stands in for a missing or empty value, but
// not for a text without usable numbers, which gives an empty set.
TEST_F(IniFileTest, ReadSetCollectsNumbersUpTo207) {
  const TSpecIniFile ini(Write("s.ini",
                               "[S]\n"
                               "mixed=1, 2 ,5\n"
                               "commas=1,,2\t5\n"
                               "word=Saturn\n"
                               "range=207 208 300 -1\n"
                               "partly=3 x 4\n"
                               "delims=, ,\n"
                               "empty=\n"));
  const TNumberSet def{9};
  struct Case {
    const char* Key;
    TNumberSet Expected;
  } cases[] = {
      {"mixed", {1, 2, 5}}, {"commas", {1, 2, 5}}, {"word", {}},   {"range", {207}},
      {"partly", {3, 4}},   {"delims", {}},        {"empty", def}, {"missing", def},
  };
  for (const auto& c : cases) {
    // Starts with a number that no case expects, so a set that was added to instead of replaced
    // would fail.
    TNumberSet got{100};
    ini.ReadSet("S", c.Key, def, got);
    EXPECT_EQ(got, c.Expected) << c.Key;
  }
  TNumberSet got;
  ini.ReadSet("NoSection", "mixed", def, got);
  EXPECT_EQ(got, def);
}

TEST_F(IniFileTest, ReadWordArrayReplacesLeadingSlots) {
  std::string words45;
  // Every third word is followed by a space and the others by a comma, as in "1,2,3 4,5,6 ". The
  // 45 words are five more than the 40 slots.
  for (int i = 1; i <= 45; ++i) words45 += std::to_string(i) + (i % 3 ? "," : " ");
  const TSpecIniFile ini(
      Write("w.ini", "[S]\nthree=1 0 9\nhole=1,x,9\nmany=" + words45 + "\nwide=40000,-1,70000\n"));
  std::array<std::uint16_t, 40> defaults;
  defaults.fill(7);
  // A different last default shows that the defaults reach the final slot, and 65535 shows that
  // they are stored by bit pattern.
  defaults[39] = 65535;
  std::array<std::int16_t, 40> dest;

  dest.fill(0);
  ini.ReadWordArray("S", "three", defaults, dest);
  EXPECT_EQ(dest[0], 1);
  EXPECT_EQ(dest[1], 0);
  EXPECT_EQ(dest[2], 9);
  for (int i = 3; i < 39; ++i) EXPECT_EQ(dest[i], 7) << i;
  EXPECT_EQ(dest[39], -1);  // the default's 16-bit pattern

  ini.ReadWordArray("S", "hole", defaults, dest);
  EXPECT_EQ(dest[0], 1);
  // The unreadable word keeps the default of its own slot, and the 9 after it stays in slot 2
  // instead of moving up.
  EXPECT_EQ(dest[1], 7);
  EXPECT_EQ(dest[2], 9);

  ini.ReadWordArray("S", "many", defaults, dest);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(dest[i], i + 1) << i;

  // 40000 keeps its 16-bit pattern; 70000 wraps as well.
  ini.ReadWordArray("S", "wide", defaults, dest);
  // As signed 16-bit values these are 40000 - 65536 = -25536 and, below, 70000 - 65536 = 4464.
  EXPECT_EQ(dest[0], static_cast<std::int16_t>(40000));
  EXPECT_EQ(dest[1], -1);
  EXPECT_EQ(dest[2], static_cast<std::int16_t>(70000));

  ini.ReadWordArray("S", "missing", defaults, dest);
  EXPECT_EQ(dest[0], 7);

  // Never beyond the shorter array.
  std::array<std::int16_t, 5> shortDest{};
  std::array<std::int16_t, 6> guard{};
  ini.ReadWordArray("S", "many", defaults, std::span<std::int16_t>(shortDest));
  EXPECT_EQ(shortDest[4], 5);
  // Two defaults against six slots: only the first two words are stored, and the third word, 9,
  // does not reach slot 2.
  std::array<std::uint16_t, 2> fewDefaults = {50, 51};
  ini.ReadWordArray("S", "three", fewDefaults, guard);
  EXPECT_EQ(guard[0], 1);
  EXPECT_EQ(guard[1], 0);
  EXPECT_EQ(guard[2], 0);  // no default and no word for this slot: untouched
}

TEST_F(IniFileTest, ReadFloatAcceptsADecimalComma) {
  const TSpecIniFile ini(Write("f.ini",
                               "[S]\ncomma=1,5\npoint=1.5   \ntwo=1,5,2\nempty=\n"
                               "exp=-0,25e1\nword=one\nlong=1" +
                                   std::string(299, '0') + "\n"));
  // A single comma reads as the decimal point, so "-0,25e1" is -2.5, while "1,5,2" is no number.
  // The long value is a 1 and 299 zeros; its first 255 characters are a 1 and 254 zeros, hence
  // 1e254.
  struct Case {
    const char* Key;
    double Expected;
  } cases[] = {{"comma", 1.5},
               {"point", 1.5},
               {"two", UndefinedValue},
               {"empty", UndefinedValue},
               {"exp", -2.5},
               {"word", UndefinedValue},
               {"missing", UndefinedValue},
               {"long", 1e254}};  // only the first 255 characters are read
  for (const auto& c : cases) {
    // No case expects -1, so a call that left v unwritten would fail. The result comes back both
    // in v and as the return value, and the two must agree.
    double v = -1;
    const double r = ini.ReadFloat("S", c.Key, UndefinedValue, v);
    EXPECT_DOUBLE_EQ(v, c.Expected) << c.Key;
    EXPECT_EQ(r, v) << c.Key;
  }
  double v = 0;
  EXPECT_EQ(ini.ReadFloat("S", "missing", 1.0, v), 1.0);
}

}  // namespace
}  // namespace core
