// A read-only text file whose lines are stored scrambled and which is divided into named
// sections by an index at its head (the atlas keeps "towns.nd" this way). Each header entry
// reads Key@First@End: the section is the file lines First to End - 1, counted from 0 over
// the whole file. The header runs from the first line to the first line whose clear text
// begins with "[$".
#pragma once

#include <fstream>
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
  // Opens the file, reads the header and counts the file's lines (so that a header entry
  // pointing past the end is caught when it is selected, not read as a short section).
  // EInOutError, naming the file, when it cannot be opened or read or holds a line longer
  // than MultiFileMaxLineLength.
  explicit TMultiFile(std::string FileName);

  // Positions the reader on the first line of the section of the first header entry that
  // begins with Key and "@" (exact case), rereading the file from its first line.
  // EConvertError when that entry's First or End is not a decimal whole number; EInOutError
  // when they do not describe lines of the file (First < 0, End < First, End beyond the last
  // line). A key that no entry carries positions the reader on an empty section.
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
  // The next raw line; false at the end of the file.
  bool ReadRawLine(std::string& Line);
  void Rewind();
  [[noreturn]] void Fail(const std::string& What) const;

  std::string FileNameValue;
  std::ifstream File;
  std::vector<std::string> HeaderLines;
  int CurLineValue = -1;
  int EndLineValue = 0;
  long long LineCount = 0;      // lines of the whole file, counted at creation
  long long RawLineNumber = 0;  // file line number of the next raw read, for messages
  bool NoSection = false;       // positioned on the empty section of an unknown key
};

}  // namespace core
