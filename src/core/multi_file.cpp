#include "core/multi_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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

TMultiFile::TMultiFile(std::string FileName) : FileNameValue(std::move(FileName)) {
  ReadWholeFile();
  long long afterHeader = LineCount();
  for (long long i = 0; i < LineCount(); ++i) {
    const std::string clear = Line(i);
    const std::size_t mark = clear.find(HeaderEnd);
    if (mark == 0) {  // ends the header
      afterHeader = i + 1;
      break;
    }
    if (mark == std::string::npos)  // "[$" later: skipped
      HeaderLines.push_back(Text.substr(Lines[i].Begin, Lines[i].Length));
  }
  // Left on the line after the header, where a sequential reader of the header stops.
  NextLine = afterHeader;
  CurLineValue = -1;
  EndLineValue = 0;
}

void TMultiFile::ReadWholeFile() {
  struct TDescriptor {  // closed however the reading ends
    int Fd;
    ~TDescriptor() {
      if (Fd >= 0) ::close(Fd);
    }
  } file{::open(FileNameValue.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.Fd < 0) Fail("Cannot open file");
  const int fd = file.Fd;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    Text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  constexpr std::size_t Chunk = 64 * 1024;
  std::size_t lineBegin = 0;
  const auto tooLong = [&] {
    Fail("Line " + std::to_string(Lines.size()) + " longer than " +
         std::to_string(MultiFileMaxLineLength) + " bytes in file");
  };
  const auto endLine = [&](std::size_t Stop) {
    std::size_t length = Stop - lineBegin;
    if (length > 0 && Text[Stop - 1] == '\r') --length;
    if (length > MultiFileMaxLineLength) tooLong();
    Lines.push_back({lineBegin, length});
  };
  for (;;) {
    const std::size_t old = Text.size();
    Text.resize(old + Chunk);
    const ssize_t n = ::read(fd, Text.data() + old, Chunk);
    if (n < 0 && errno == EINTR) {
      Text.resize(old);
      continue;
    }
    if (n < 0) Fail("Read error on file");  // a folder, a failing disk
    Text.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
    for (std::size_t at = old; (at = Text.find('\n', at)) != std::string::npos; ++at) {
      endLine(at);
      lineBegin = at + 1;
    }
    // A line that cannot end within the limit is refused before the rest of the file is read
    // (room for the CR of a CR LF).
    if (Text.size() - lineBegin > MultiFileMaxLineLength + 1) tooLong();
  }
  if (lineBegin < Text.size()) endLine(Text.size());  // a last line without a line end
  Text.shrink_to_fit();
  Lines.shrink_to_fit();
}

void TMultiFile::Fail(const std::string& What) const {
  throw EInOutError(What + ": \"" + FileNameValue + "\"");
}

std::string TMultiFile::Line(long long Index) const {
  if (Index < 0 || Index >= LineCount()) return std::string();
  const TLineSpan& span = Lines[static_cast<std::size_t>(Index)];
  return ScrambleLine(std::string_view(Text).substr(span.Begin, span.Length));
}

TMultiFile::TSection TMultiFile::Section(std::string_view Key) const {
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
  // The index and the data file are delivered together, so an unknown key is a broken pair:
  // an empty section lets the caller's read loop end at once.
  if (entry == nullptr) return {};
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
  if (first < 0 || end < first || end > LineCount())
    Fail("Section \"" + std::string(Key) + "\" (lines " + std::to_string(first) + " to " +
         std::to_string(end) + ") outside the " + std::to_string(LineCount()) + " lines of file");
  return {first, end, true};
}

void TMultiFile::GotoSection(std::string_view Key) {
  const TSection s = Section(Key);
  NoSection = !s.Found;
  CurLineValue = s.First;
  EndLineValue = s.End;
  if (s.Found) NextLine = s.First;
}

std::string TMultiFile::ReadLine() {
  ++CurLineValue;
  if (NoSection) return std::string();
  return Line(NextLine++);
}

}  // namespace core
