// The reader of the scan settings file: the settings-file reader with the three typed reads
// that the scan definitions need. Value words are separated by runs of control characters,
// blanks and commas.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/catalogues.h"
#include "core/ini_file.h"

namespace core {

class TSpecIniFile : public TBigIniFile {
 public:
  using TBigIniFile::TBigIniFile;

  // Dest := Defaults slot by slot, then its leading slots from the words of the value as
  // decimal whole numbers; a word that does not convert keeps its slot's default. Words
  // beyond either array are ignored; numbers are stored as 16-bit patterns.
  void ReadWordArray(std::string_view Section, std::string_view Key,
                     std::span<const std::uint16_t> Defaults, std::span<std::int16_t> Dest) const;

  // The numbers 0..207 listed in the value (other words ignored); Default when the value is
  // empty or missing.
  void ReadSet(std::string_view Section, std::string_view Key, const TNumberSet& Default,
               TNumberSet& Dest) const;

  // The value as a decimal number, a decimal comma allowed; Default when it does not convert.
  // The result is what is written to Value.
  double ReadFloat(std::string_view Section, std::string_view Key, double Default,
                   double& Value) const;
};

}  // namespace core
