// A read-only text file whose lines are stored scrambled and which is divided into named
// sections by an index at its head (the atlas keeps "towns.nd" this way). Each header entry
// reads Key@First@End: the section is the file lines First to End - 1, counted from 0 over
// the whole file. The header runs from the first line to the first line whose clear text
// begins with "[$".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Character p of a line (p = 1 first) is stored XOR ((p * p) mod 31). Every mask is below 32,
// so a printable or high-byte character never becomes a line break when scrambled, and the
// transform is its own inverse.
inline constexpr unsigned MultiFileModulus = 31;

// A stored line longer than this is not a line of this file family.
inline constexpr std::size_t MultiFileMaxLineLength = 65535;

// Scrambles one line, or unscrambles a scrambled one; the length is kept.
std::string ScrambleLine(std::string_view Line);

// Scrambles (or unscrambles) every line of a whole text, keeping its LF or CR LF line ends
// as they are. Throws std::invalid_argument when a line could not be stored: longer than
// MultiFileMaxLineLength, or a control character that the transform would turn into a line
// break.
std::string ScrambleText(std::string_view Text);

// ScrambleText from one file to another, both in binary mode; EInOutError names the file that
// cannot be read or written, std::invalid_argument a line that could not be stored.
void ScrambleFile(const std::string& SourceName, const std::string& DestName);

class TMultiFile {
 public:
  // Reads the whole file and its header. The lines are kept in memory and the file is closed
  // again: one reader can then serve many readers of its sections at once (Section and Line
  // are const), and a file replaced later changes nothing of what it reads. EInOutError,
  // naming the file, when it cannot be opened or read or holds a line longer than
  // MultiFileMaxLineLength.
  explicit TMultiFile(std::string FileName);

  // The lines of a section: file lines First to End - 1; Found is false for a key that no
  // header entry carries, whose section is empty.
  struct TSection {
    int First = 0;
    int End = 0;
    bool Found = false;
  };
  // The section of the first header entry that begins with Key and "@" (exact case).
  // EConvertError when that entry's First or End is not a decimal whole number; EInOutError
  // when they do not describe lines of the file (First < 0, End < First, End beyond the last
  // line).
  TSection Section(std::string_view Key) const;
  // The clear text of file line Index (from 0); an empty text outside the file.
  std::string Line(long long Index) const;
  long long LineCount() const { return static_cast<long long>(Lines.size()); }

  // Positions the reader on the first line of the section of Key, as Section finds it. A key
  // that no entry carries positions the reader on an empty section.
  void GotoSection(std::string_view Key);

  // The clear text of the next line; CurLine grows by one. Past the end of the file, and in
  // the empty section of an unknown key, an empty text. Lines end with LF or CR LF.
  std::string ReadLine();

  bool EndOfSection() const { return CurLineValue >= EndLineValue; }

  const std::string& FileName() const { return FileNameValue; }
  const std::vector<std::string>& Header() const { return HeaderLines; }  // as stored
  int CurLine() const { return CurLineValue; }
  int EndLine() const { return EndLineValue; }

 private:
  struct TLineSpan {
    std::size_t Begin = 0;
    std::size_t Length = 0;  // without the line end
  };
  void ReadWholeFile();
  [[noreturn]] void Fail(const std::string& What) const;

  std::string FileNameValue;
  std::string Text;              // the file as stored
  std::vector<TLineSpan> Lines;  // every line of Text
  std::vector<std::string> HeaderLines;
  int CurLineValue = -1;
  int EndLineValue = 0;
  long long NextLine = 0;   // file line number of the next read
  bool NoSection = false;   // positioned on the empty section of an unknown key
};

}  // namespace core
