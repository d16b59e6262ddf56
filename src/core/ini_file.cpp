/*
 * Loads a settings file into memory once and answers every question from that copy. The
 * constructor reads the bytes under a size limit and hands them to Parse, which fills a list of
 * sections in file order and an index from folded name to list position. Lookups by name go
 * through Find, and the integer and boolean readers build on ReadString, so they share its rules
 * for missing sections and keys.
 */
#include "core/ini_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "core/number_parsing.h"
#include "core/text_utils.h"

namespace core {
namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Works on bytes without the locale. Stored names and requested names must both pass through here,
// or they would never match in the maps.
std::string Fold(std::string_view S) {
  std::string r(S);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}


}  // namespace

TBigIniFile::TBigIniFile(std::string FileName) : FileNameValue(std::move(FileName)) {
  namespace fs = std::filesystem;
  // The error code keeps these queries from throwing. A size that cannot be had is not fatal,
  // because the read loop checks the limit again.
  std::error_code ec;
  const fs::file_status status = fs::status(FileNameValue, ec);
  if (!fs::exists(status) || fs::is_directory(status)) return;  // reads as no sections
  if (fs::is_regular_file(status)) {
    const std::uintmax_t size = fs::file_size(FileNameValue, ec);
    if (!ec && size > IniMaxFileSize)
      throw EInOutError("File too large: \"" + FileNameValue + "\"");
  }
  std::ifstream in(FileNameValue, std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + FileNameValue + "\"");
  std::string text;
  char chunk[65536];
  // The last, partial chunk makes read fail while gcount is still above 0, so it is appended
  // before the next pass ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > IniMaxFileSize)
      throw EInOutError("File too large: \"" + FileNameValue + "\"");
  }
  if (in.bad()) throw EInOutError("Read error on file \"" + FileNameValue + "\"");
  Parse(text);
}

void TBigIniFile::Parse(std::string_view Text) {
  TSection* current = nullptr;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = Text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;  // neither a section nor a key
      const std::string_view name = Trim(line.substr(1, close - 1));
      const std::string folded = Fold(name);
      // Only a new name takes the next list position; for a repeated one emplace changes nothing
      // and current goes back to the first section. Sections grows only here, just before current
      // is set again, so the pointer is not used after a reallocation.
      const auto [it, added] = SectionIndex.emplace(folded, Sections.size());
      if (added) Sections.push_back(TSection{std::string(name), {}});
      current = &Sections[it->second];
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || current == nullptr) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    // emplace leaves an existing key alone, which is what makes the first value count. A line
    // "a=b=c" gives key "a" and value "b=c".
    current->Values.emplace(Fold(key), std::string(Trim(line.substr(eq + 1))));
  }
}

const TBigIniFile::TSection* TBigIniFile::Find(std::string_view Section) const {
  const auto it = SectionIndex.find(Fold(Section));
  return it == SectionIndex.end() ? nullptr : &Sections[it->second];
}

std::vector<std::string> TBigIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(Sections.size());
  for (const TSection& s : Sections) names.push_back(s.Name);
  return names;
}

bool TBigIniFile::SectionExists(std::string_view Section) const {
  return Find(Section) != nullptr;
}

std::string TBigIniFile::ReadString(std::string_view Section, std::string_view Key,
                                    std::string_view Default) const {
  const TSection* s = Find(Section);
  if (s != nullptr) {
    const auto it = s->Values.find(Fold(Key));
    if (it != s->Values.end()) return it->second;
  }
  return std::string(Default);
}

std::int32_t TBigIniFile::ReadInteger(std::string_view Section, std::string_view Key,
                                      std::int32_t Default) const {
  // The empty default makes a missing key and an empty value look alike, and both end in Default.
  const std::string text = ReadString(Section, Key, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // Prefix and eight digits make 10 characters, so v cannot overflow below. For "0x1F" it runs
    // 0, 1, 31.
    if (text.size() > 10) return Default;  // more than 32 bits
    std::uint32_t v = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const int d = core::HexDigitValue(text[i]);
      if (d < 0) return Default;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(v);
  }
  long long v;
  int failPos;
  return ParseInteger(text, v, failPos) ? static_cast<std::int32_t>(v) : Default;
}

bool TBigIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  // Default travels as 1 or 0, so unreadable text gives it back unchanged.
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

}  // namespace core
