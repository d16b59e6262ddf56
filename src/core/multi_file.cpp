#include "core/multi_file.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/errors.h"
#include "core/text_utils.h"

namespace core {
namespace {

constexpr std::string_view HeaderEnd = "[$";

bool IsLineBreak(char C) {
  return C == '\n' || C == '\r';
}

// A stored (or unscrambled) line must fit the format: bounded, and no line break inside.
void CheckStorable(std::string_view Line) {
  if (Line.size() > MultiFileMaxLineLength)
    throw std::invalid_argument("line longer than " + std::to_string(MultiFileMaxLineLength) +
                                " bytes");
  for (char c : Line)
    if (IsLineBreak(c))
      throw std::invalid_argument("line would hold a line break after scrambling");
}

}  // namespace

std::string ScrambleLine(std::string_view Line) {
  std::string r(Line);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::size_t p = i + 1;
    // p * p would overflow for lines longer than 2^32; the mask only needs p mod 31.
    const std::size_t q = p % MultiFileModulus;
    r[i] = static_cast<char>(static_cast<unsigned char>(r[i]) ^ ((q * q) % MultiFileModulus));
  }
  return r;
}

std::string ScrambleText(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    const bool hasBreak = end != std::string_view::npos;
    if (!hasBreak) end = Text.size();
    std::size_t contentEnd = end;
    // The CR of a CR LF belongs to the line end and is kept as it is.
    if (hasBreak && contentEnd > start && Text[contentEnd - 1] == '\r') --contentEnd;
    const std::string line = ScrambleLine(Text.substr(start, contentEnd - start));
    CheckStorable(line);
    out += line;
    out.append(Text.substr(contentEnd, end - contentEnd));
    if (hasBreak) out += '\n';
    start = end + 1;
  }
  return out;
}

void ScrambleFile(const std::string& SourceName, const std::string& DestName) {
  std::ifstream in(SourceName, std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + SourceName + "\"");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {  // a folder, a failing disk
    throw EInOutError("Read error on file \"" + SourceName + "\"");
  }
  const std::string scrambled = ScrambleText(text);
  std::ofstream out(DestName, std::ios::binary | std::ios::trunc);
  if (!out) throw EInOutError("Cannot create file \"" + DestName + "\"");
  out.write(scrambled.data(), static_cast<std::streamsize>(scrambled.size()));
  out.close();
  if (!out) throw EInOutError("Write error on file \"" + DestName + "\"");
}

TMultiFile::TMultiFile(std::string FileName)
    : FileNameValue(std::move(FileName)), File(FileNameValue, std::ios::binary) {
  if (!File.is_open()) Fail("Cannot open file");
  std::string raw;
  while (ReadRawLine(raw)) {
    const std::size_t mark = ScrambleLine(raw).find(HeaderEnd);
    if (mark == 0) break;                                       // ends the header
    if (mark == std::string::npos) HeaderLines.push_back(raw);  // "[$" later: skipped
  }
  const long long afterHeader = RawLineNumber;
  while (ReadRawLine(raw)) {
  }
  LineCount = RawLineNumber;
  // Left on the line after the header, where a sequential reader of the header stops.
  Rewind();
  for (long long i = 0; i < afterHeader; ++i) ReadRawLine(raw);
  CurLineValue = -1;
  EndLineValue = 0;
}

void TMultiFile::Rewind() {
  if (File.rdbuf()->pubseekpos(0, std::ios::in) != std::streampos(0)) Fail("Seek error on file");
  RawLineNumber = 0;
}

void TMultiFile::Fail(const std::string& What) const {
  throw EInOutError(What + ": \"" + FileNameValue + "\"");
}

bool TMultiFile::ReadRawLine(std::string& Line) {
  Line.clear();
  std::streambuf* buf = File.rdbuf();
  bool any = false;
  for (;;) {
    int c;
    try {
      c = buf->sbumpc();
    } catch (const std::ios_base::failure&) {  // a folder, a failing disk
      Fail("Read error on file");
    }
    if (c == std::char_traits<char>::eof()) break;
    any = true;
    if (c == '\n') break;
    if (Line.size() == MultiFileMaxLineLength + 1)  // room for the CR of a CR LF
      Fail("Line " + std::to_string(RawLineNumber) + " longer than " +
           std::to_string(MultiFileMaxLineLength) + " bytes in file");
    Line += static_cast<char>(c);
  }
  if (!any) return false;
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  if (Line.size() > MultiFileMaxLineLength)
    Fail("Line " + std::to_string(RawLineNumber) + " longer than " +
         std::to_string(MultiFileMaxLineLength) + " bytes in file");
  ++RawLineNumber;
  return true;
}

void TMultiFile::GotoSection(std::string_view Key) {
  const std::string prefix = std::string(Key) + "@";
  const std::string* entry = nullptr;
  std::string clear;
  for (const std::string& raw : HeaderLines) {
    clear = ScrambleLine(raw);
    if (clear.compare(0, prefix.size(), prefix) == 0) {
      entry = &raw;
      break;
    }
  }
  if (entry == nullptr) {
    // The index and the data file are delivered together, so this is a broken pair: an empty
    // section lets the caller's read loop end at once.
    NoSection = true;
    CurLineValue = 0;
    EndLineValue = 0;
    return;
  }
  const TCharSet at = MakeCharSet("@");
  const auto bound = [&](int Word) {
    const std::string text = ExtractWord(Word, clear, at);
    int v = 0;
    if (!ShortStrToInt(text, v))
      throw EConvertError("'" + text + "' is not a valid integer value (section \"" +
                          std::string(Key) + "\" of \"" + FileNameValue + "\")");
    return v;
  };
  const int first = bound(2);
  const int end = bound(3);
  if (first < 0 || end < first || end > LineCount)
    Fail("Section \"" + std::string(Key) + "\" (lines " + std::to_string(first) + " to " +
         std::to_string(end) + ") outside the " + std::to_string(LineCount) + " lines of file");

  Rewind();
  std::string skipped;
  for (int i = 0; i < first; ++i)
    if (!ReadRawLine(skipped)) Fail("Unexpected end of file");
  NoSection = false;
  CurLineValue = first;
  EndLineValue = end;
}

std::string TMultiFile::ReadLine() {
  ++CurLineValue;
  if (NoSection) return std::string();
  std::string raw;
  if (!ReadRawLine(raw)) return std::string();
  return ScrambleLine(raw);
}

}  // namespace core
