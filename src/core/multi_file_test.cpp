/*
 * Checks the line scrambler and the section reader against small files built on the spot. The
 * ScrambleLine and ScrambleText tests work on strings alone; the MultiFileTest cases write a
 * scrambled file into a folder of their own, open it with TMultiFile and read sections back
 * through ReadSection. Most of those files come from WriteClear, which scrambles clear lines,
 * while WriteRaw stores bytes untouched for shapes that WriteClear would not give. Atlas is the
 * shared sample whose entries cover valid, empty, duplicate and malformed sections.
 */
#include "core/multi_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace core {
namespace {

namespace fs = std::filesystem;

TEST(ScrambleLine, PositionMasksModulo31AndSelfInverse) {
  EXPECT_EQ(ScrambleLine(""), "");
  // Masks 1, 4, 9, 16, 25, 5 (36 mod 31) ...
  EXPECT_EQ(ScrambleLine("AAAAAA"),
            std::string({'A' ^ 1, 'A' ^ 4, 'A' ^ 9, 'A' ^ 16, 'A' ^ 25, 'A' ^ 5}));
  const std::string x(40, 'x');
  const std::string s = ScrambleLine(x);
  EXPECT_EQ(s[30], 'x');                         // position 31: mask 0
  EXPECT_EQ(s[31], static_cast<char>('x' ^ 1));  // position 32: 1024 mod 31 = 1

  // The fixed seed makes a failure repeatable. Lengths run from 0 to 299 and the bytes take any
  // value, control characters included: ScrambleLine has to accept them all, as it is ScrambleText
  // that refuses unstorable lines.
  std::mt19937 rng(1);
  for (int n = 0; n < 200; ++n) {
    std::string line(rng() % 300, '\0');
    for (char& c : line) c = static_cast<char>(rng() & 0xFF);
    const std::string once = ScrambleLine(line);
    EXPECT_EQ(once.size(), line.size());
    EXPECT_EQ(ScrambleLine(once), line);
  }
}

TEST(ScrambleLine, PrintableAndHighBytesNeverBecomeLineBreaks) {
  std::string line;
  // One pass appends 224 characters, and 224 mod 31 = 7, so each character lands 7 mask positions
  // further on in the next pass. As 7 and 31 share no factor, 31 passes bring every character
  // under every mask; 62 do it twice.
  for (int p = 0; p < 62; ++p)
    for (int c = 0x20; c <= 0xFF; ++c) line += static_cast<char>(c);
  const std::string s = ScrambleLine(line);
  EXPECT_EQ(s.find('\n'), std::string::npos);
  EXPECT_EQ(s.find('\r'), std::string::npos);
}

TEST(ScrambleText, KeepsLineEndsAndRefusesLinesItCannotStore) {
  const std::string clear = "Moskva@55.45\r\nKiev@50.27\n\nlast";
  // Offsets used below: the first line fills 0 to 11 and its CR LF 12 and 13, the second fills 14
  // to 23, the two LFs stand at 24 and 25, and "last" starts at 26.
  const std::string stored = ScrambleText(clear);
  EXPECT_EQ(stored.size(), clear.size());
  EXPECT_EQ(stored.substr(12, 2), "\r\n");
  EXPECT_EQ(stored.substr(14, 0), "");
  EXPECT_EQ(stored[24], '\n');
  EXPECT_EQ(stored[25], '\n');
  EXPECT_EQ(stored.substr(0, 12), ScrambleLine("Moskva@55.45"));
  // Equal to the line scrambled alone, because the mask position restarts at 1 after each line
  // end.
  EXPECT_EQ(stored.substr(26), ScrambleLine("last"));
  EXPECT_EQ(ScrambleText(stored), clear);
  EXPECT_EQ(ScrambleText(""), "");
  EXPECT_EQ(ScrambleText("\n"), "\n");
  // A vertical tab in the first position would be stored as a line feed.
  EXPECT_THROW(ScrambleText("ok\n\x0B"), std::invalid_argument);
  // The limit is inclusive: 65536 characters are refused, 65535 are stored.
  EXPECT_THROW(ScrambleText(std::string(MultiFileMaxLineLength + 1, 'a')), std::invalid_argument);
  EXPECT_NO_THROW(ScrambleText(std::string(MultiFileMaxLineLength, 'a')));
}

class MultiFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep test processes running side by side out of each
    // other's files.
    Dir = fs::temp_directory_path() /
          ("forecast_multi_" + std::to_string(::getpid()) + "_" + info->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Writes the clear lines scrambled, as the atlas generator does, each ended by LineEnd
  // except the last when LastEnded is false.
  std::string WriteClear(const std::vector<std::string>& Lines, const std::string& LineEnd = "\n",
                         bool LastEnded = true) {
    // The whole text is joined first and scrambled once, so the chosen line ends pass through
    // ScrambleText as they do in a real file.
    std::string text;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      text += Lines[i];
      if (i + 1 < Lines.size() || LastEnded) text += LineEnd;
    }
    return WriteRaw(ScrambleText(text));
  }
  std::string WriteRaw(const std::string& Bytes) {
    // The counter gives f1.nd, f2.nd and so on, so one test can hold several files without
    // overwriting an earlier one.
    const fs::path p = Dir / ("f" + std::to_string(++Files) + ".nd");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its name is handed out. Binary mode keeps LF and CR LF exactly as given.
    std::ofstream(p, std::ios::binary) << Bytes;
    return p.string();
  }

  fs::path Dir;
  int Files = 0;
};

// Line numbers count the whole file from 0.
const std::vector<std::string> Atlas = {
    "RU@10@14",                              // 0
    "note [$ not the end",                   // 1: neither an entry nor the end
    "EMPTY@12@12",                           // 2
    "RU@0@1",                                // 3: a second entry of RU, never used
    "BAD@x@9",                               // 4
    "NEG@-1@3",                              // 5
    "REV@12@11",                             // 6
    "FAR@10@16",                             // 7: the file has 15 lines
    "MISS@10",                               // 8
    "[$HEADER END",                          // 9
    "\x8C\xAE\xE1\xAA\xA2\xA0 55.45 37.37",  // 10: DOS Cyrillic
    "Sankt-Peterburg",                       // 11
    "[$TIME]",                               // 12
    "rule 1",                                // 13
    "TAIL",                                  // 14
};

// Selects the section and reads it to its end, leaving the reader just behind the last line read,
// which callers use to read on. The cap of 100 lines bounds the loop when a garbage entry
// describes a huge section. Errors from GotoSection pass through to the caller.
std::vector<std::string> ReadSection(TMultiFile& F, std::string_view Key) {
  F.GotoSection(Key);
  std::vector<std::string> lines;
  while (!F.EndOfSection() && lines.size() < 100) lines.push_back(F.ReadLine());
  return lines;
}

TEST_F(MultiFileTest, HeaderEntriesSelectTheirLines) {
  for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
    TMultiFile f(WriteClear(Atlas, end, false));
    ASSERT_EQ(f.Header().size(), 8u);
    EXPECT_EQ(f.Header()[0], ScrambleLine("RU@10@14"));  // kept as stored
    EXPECT_EQ(f.Header()[1], ScrambleLine("EMPTY@12@12"));
    EXPECT_EQ(f.CurLine(), -1);
    EXPECT_EQ(f.EndLine(), 0);

    EXPECT_EQ(ReadSection(f, "RU"),
              (std::vector<std::string>{Atlas[10], Atlas[11], Atlas[12], Atlas[13]}));
    EXPECT_EQ(f.CurLine(), 14);
    EXPECT_EQ(f.EndLine(), 14);
    // Reading on past the section, and past the end of the file.
    EXPECT_EQ(f.ReadLine(), "TAIL");
    EXPECT_EQ(f.ReadLine(), "");
    EXPECT_EQ(f.ReadLine(), "");
    // CurLine counts reads, not lines found: 14 plus three reads is 17, although the file has only
    // 15 lines.
    EXPECT_EQ(f.CurLine(), 17);

    // An empty section, then the first section again: every selection rereads the file.
    f.GotoSection("EMPTY");
    EXPECT_TRUE(f.EndOfSection());
    EXPECT_EQ(f.ReadLine(), "[$TIME]");
    EXPECT_EQ(ReadSection(f, "RU").size(), 4u);
  }
}

TEST_F(MultiFileTest, ReadingBeforeAnySectionStartsAfterTheHeader) {
  TMultiFile f(WriteClear(Atlas));
  EXPECT_FALSE(f.EndOfSection());
  EXPECT_EQ(f.ReadLine(), Atlas[10]);
  EXPECT_EQ(f.CurLine(), 0);
}

TEST_F(MultiFileTest, UnknownKeyGivesAnEmptySection) {
  TMultiFile f(WriteClear(Atlas));
  // Each key misses for its own reason: wrong case, a mere prefix of RU, an "@" that would need
  // "RU@@", text not followed by "@", an empty key that would need an entry starting with "@", and
  // a name that occurs nowhere.
  for (const char* key : {"ru", "R", "RU@", "note [", "", "ZZ"}) {
    f.GotoSection(key);
    EXPECT_TRUE(f.EndOfSection()) << key;
    EXPECT_EQ(f.ReadLine(), "") << key;
    EXPECT_EQ(f.ReadLine(), "") << key;
    EXPECT_TRUE(f.EndOfSection()) << key;
  }
  // The reader recovers with a key that exists.
  EXPECT_EQ(ReadSection(f, "RU").front(), Atlas[10]);
}

TEST_F(MultiFileTest, MalformedEntriesFailWithTheNamedErrors) {
  const std::string name = WriteClear(Atlas);
  TMultiFile f(name);
  // Turns the outcome into a text whose prefix tells the exception class, so one string shows both
  // the class and the message.
  const auto message = [&](std::string_view Key) -> std::string {
    try {
      f.GotoSection(Key);
    } catch (const EConvertError& e) {
      return std::string("convert: ") + e.what();
    } catch (const EInOutError& e) {
      return std::string("inout: ") + e.what();
    }
    return "no error";
  };
  // BAD has "x" as its First; MISS has no second "@" and so no End.
  for (const char* key : {"BAD", "MISS"}) {
    const std::string m = message(key);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(m.rfind("convert: ", 0), 0u) << m;
    EXPECT_NE(m.find(name), std::string::npos) << m;
  }
  // NEG starts at -1, REV ends at 11 before its start at 12, and FAR ends at 16 where 15 is the
  // highest End allowed.
  for (const char* key : {"NEG", "REV", "FAR"}) {
    const std::string m = message(key);
    EXPECT_EQ(m.rfind("inout: ", 0), 0u) << m;
    EXPECT_NE(m.find(name), std::string::npos) << m;
  }
  // A failed selection must leave the reader usable for the next key.
  EXPECT_EQ(ReadSection(f, "RU").size(), 4u);
}

TEST_F(MultiFileTest, HeaderShapes) {
  {  // No line begins with "[$": every line without "[$" is a header entry.
    TMultiFile f(WriteClear({"A@1@3", "B@0@1", "xx[$yy", "C@0@0"}));
    EXPECT_EQ(f.Header().size(), 3u);
    // Sections may cover header lines too: A@1@3 returns the entry of B as ordinary text.
    EXPECT_EQ(ReadSection(f, "A"), (std::vector<std::string>{"B@0@1", "xx[$yy"}));
    EXPECT_EQ(ReadSection(f, "C"), std::vector<std::string>{});
  }
  {  // The header ends at once; the section runs to the last line.
    TMultiFile f(WriteClear({"[$", "one", "two"}, "\r\n"));
    EXPECT_TRUE(f.Header().empty());
    f.GotoSection("A");
    EXPECT_TRUE(f.EndOfSection());
  }
  {
    TMultiFile f(WriteClear({"K@2@4", "[$", "one", "two"}));
    // End may equal the line count: 4 lines, numbered 0 to 3, with End 4.
    EXPECT_EQ(ReadSection(f, "K"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(f.ReadLine(), "");
  }
  {
    TMultiFile f(WriteRaw(""));
    EXPECT_TRUE(f.Header().empty());
    f.GotoSection("K");
    EXPECT_TRUE(f.EndOfSection());
    EXPECT_EQ(f.ReadLine(), "");
  }
}

TEST_F(MultiFileTest, LineLengthsAtTheLimit) {
  const std::string longest(MultiFileMaxLineLength, 'a');
  // The CR LF does not count towards the limit, so 65535 characters plus the line end still open.
  TMultiFile ok(WriteClear({"K@2@3", "[$", longest}, "\r\n"));
  EXPECT_EQ(ReadSection(ok, "K"), std::vector<std::string>{longest});

  // One byte more: refused when the file is opened, naming it.
  const std::string name = WriteRaw(ScrambleLine("K@2@3") + "\n[$\n" + longest + "a\n");
  try {
    TMultiFile f(name);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
  // A file of no line ends at all is one overlong line.
  EXPECT_THROW(TMultiFile(WriteRaw(std::string(1 << 20, 'z'))), EInOutError);
}

TEST_F(MultiFileTest, WhatWasOpenedIsReadAfterTheFileIsReplacedOrRemoved) {
  const std::string name = WriteClear({"K@2@4", "[$", "one", "two"});
  // Being const, this reader offers Section and Line but not GotoSection or ReadLine, which move
  // the position.
  const TMultiFile f(name);
  std::ofstream(name, std::ios::binary | std::ios::trunc) << ScrambleText("K@2@3\n[$\nnew\n");
  const TMultiFile replaced(name);
  fs::remove(name);
  const TMultiFile::TSection s = f.Section("K");
  ASSERT_TRUE(s.Found);
  EXPECT_EQ(s.First, 2);
  // The file on disk said K@2@3 before it was removed; 4 can come only from the lines held since
  // opening.
  EXPECT_EQ(s.End, 4);
  EXPECT_EQ(f.Line(2), "one");
  EXPECT_EQ(f.Line(3), "two");
  EXPECT_EQ(f.Line(4), "");
  EXPECT_EQ(replaced.Section("K").End, 3);
  EXPECT_EQ(replaced.Line(2), "new");
}

TEST_F(MultiFileTest, MissingFileNamesTheFile) {
  const std::string name = (Dir / "towns.nd").string();
  try {
    TMultiFile f(name);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
  EXPECT_THROW(TMultiFile(Dir.string()), EInOutError);  // a folder is no file either
}

TEST_F(MultiFileTest, BinaryGarbageFailsCleanlyOrReadsNothing) {
  std::mt19937 rng(3);
  for (int n = 0; n < 20; ++n) {
    std::string bytes(50000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    // Every second file starts with a real key, so that the lookup finds an entry and has to parse
    // random bytes as its bounds.
    if (n % 2) bytes = ScrambleLine("RU@") + bytes;  // a header entry with a garbage tail
    // Either named error or a normal read is accepted; an exception of another type would escape
    // and fail the test.
    try {
      TMultiFile f(WriteRaw(bytes));
      const std::vector<std::string> lines = ReadSection(f, "RU");
      EXPECT_LE(lines.size(), 100u);
    } catch (const EInOutError&) {
    } catch (const EConvertError&) {
    }
  }
}

TEST_F(MultiFileTest, ScrambleFileWritesWhatTheReaderReads) {
  const fs::path clear = Dir / "towns.txt";
  std::ofstream(clear, std::ios::binary) << "RU@2@4\r\n[$\r\nMoskva\r\nKiev\r\n";
  const std::string stored = (Dir / "towns.nd").string();
  ScrambleFile(clear.string(), stored);
  TMultiFile f(stored);
  EXPECT_EQ(ReadSection(f, "RU"), (std::vector<std::string>{"Moskva", "Kiev"}));
  // Scrambling the stored file gives the clear text back.
  const std::string back = (Dir / "back.txt").string();
  ScrambleFile(stored, back);
  std::ifstream in(back, std::ios::binary);
  // Compares all bytes, so a lost CR or a changed final line end would show.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "RU@2@4\r\n[$\r\nMoskva\r\nKiev\r\n");
  try {
    ScrambleFile((Dir / "none.txt").string(), back);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("none.txt"), std::string::npos);
  }
  EXPECT_THROW(ScrambleFile(Dir.string(), back), EInOutError);
}

}  // namespace
}  // namespace core
