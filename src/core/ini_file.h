// A small reader of settings files of sections and keys:
//
//   ; a comment
//   [Section]
//   Key = value
//
// The whole file is read once, at creation, in binary mode; a missing file (or a folder)
// reads as a file without sections, one that exists but cannot be read raises EInOutError.
// Its rules, which the scan settings file relies on:
// - Lines end with LF or CR LF.
// - Blanks (spaces and tabs) around section names, keys and values are dropped; inside a
//   value they are kept, and so is everything after the first "=", including ";" and quotes.
//   A value of blanks only reads as the empty text.
// - A line whose first non-blank character is ";" is a comment. Blank lines are ignored.
// - A line whose first non-blank character is "[" and that holds a "]" starts a section named
//   by the text between them; the rest of the line is ignored.
// - A line with an "=" and a non-blank key before it is a key line of the current section.
//   Key lines before the first section, and lines that are none of these, are ignored.
// - Section and key names compare without regard to the case of the letters A to Z, as the
//   platform's reader did; other bytes compare exactly. Names and values keep their case.
// - A repeated key in a section: the first one counts. A repeated section continues the first
//   one of that name (listed once, where it first appears); its earlier keys still count first.
// - Files larger than IniMaxFileSize are refused with EInOutError.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::uintmax_t IniMaxFileSize = 16u * 1024u * 1024u;

class TBigIniFile {
 public:
  // Reads the file. EInOutError, naming the file, when it exists but cannot be read.
  explicit TBigIniFile(std::string FileName);
  virtual ~TBigIniFile() = default;

  const std::string& FileName() const { return FileNameValue; }

  // The section names in file order, as written in their first header.
  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view Section) const;

  // The value text of Key in Section, or Default when the section or the key is missing.
  // A key with nothing after its "=" reads as the empty text.
  std::string ReadString(std::string_view Section, std::string_view Key,
                         std::string_view Default) const;
  // Decimal, or hexadecimal after "0x" or "0X" (up to eight digits, taken as a 32-bit pattern
  // so that 0xFFFFFFFF is -1); Default for a missing, empty or unreadable value.
  std::int32_t ReadInteger(std::string_view Section, std::string_view Key,
                           std::int32_t Default) const;
  // An integer that is not 0; Default when there is no readable integer.
  bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;

 private:
  struct TSection {
    std::string Name;
    std::map<std::string, std::string> Values;  // by folded key; the first one kept
  };
  const TSection* Find(std::string_view Section) const;
  void Parse(std::string_view Text);

  std::string FileNameValue;
  std::vector<TSection> Sections;                   // in file order
  std::map<std::string, std::size_t> SectionIndex;  // by folded name
};

}  // namespace core
