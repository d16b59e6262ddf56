// The sectioned scrambled file on any bytes: opening either succeeds or raises the file error,
// every section its header names is read line by line to its end or refused with the error
// the format names, and a key it does not carry gives an empty section.
//
// The first byte chooses how the rest becomes the file: as stored (even) or as clear text
// that is scrambled line by line first (odd), so that the fuzzer reaches header entries and
// sections without having to guess the scrambling masks.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/multi_file.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t MaxEntries = 12;
constexpr int MaxSectionLines = 4096;

void CheckScrambling(std::string_view Text) {
  const std::string once = core::ScrambleLine(Text);
  FUZZ_CHECK(once.size() == Text.size());
  FUZZ_CHECK(core::ScrambleLine(once) == Text);
  try {
    const std::string stored = core::ScrambleText(Text);
    FUZZ_CHECK(stored.size() == Text.size());
    FUZZ_CHECK(core::ScrambleText(stored) == Text);
  } catch (const std::invalid_argument&) {
    // A line that the format cannot store: refused, as it should be.
  }
}

void ReadSection(core::TMultiFile& F, const std::string& Key) {
  try {
    F.GotoSection(Key);
  } catch (const core::EConvertError&) {
    return;  // First or End is not a number
  } catch (const core::EInOutError&) {
    return;  // the lines it names are not lines of the file
  }
  const int first = F.CurLine();
  const int end = F.EndLine();
  FUZZ_CHECK(first <= end || F.EndOfSection());
  int read = 0;
  while (!F.EndOfSection() && read < MaxSectionLines) {
    // Its stored form was one line of the file: no line feed inside.
    FUZZ_CHECK(core::ScrambleLine(F.ReadLine()).find('\n') == std::string::npos);
    ++read;
    FUZZ_CHECK(F.CurLine() == first + read);
  }
  if (read < MaxSectionLines) FUZZ_CHECK(read == std::max(0, end - first));
  // Reading past the section (and past the end of the file) is allowed and raises nothing.
  for (int i = 0; i < 3; ++i) F.ReadLine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::string_view rest = fuzz::AsText(Data + 1, Size - 1);
  CheckScrambling(rest.substr(0, rest.find('\n')));
  CheckScrambling(rest);
  const std::string bytes = (Data[0] & 1) ? fuzz::ScrambleEachLine(rest) : std::string(rest);
  const std::string path = fuzz::WriteFile("multi_file", "towns.nd", bytes);

  std::optional<core::TMultiFile> file;
  try {
    file.emplace(path);
  } catch (const core::EInOutError&) {
    return 0;  // a line too long for the format
  }
  FUZZ_CHECK(file->CurLine() == -1 && file->EndLine() == 0);

  std::size_t n = 0;
  for (const std::string& raw : file->Header()) {
    if (n++ == MaxEntries) break;
    const std::string clear = core::ScrambleLine(raw);
    FUZZ_CHECK(clear.find("[$") == std::string::npos);
    ReadSection(*file, clear.substr(0, clear.find('@')));
  }

  // A key that no entry carries: an empty section, and reads that give empty texts.
  const std::string unknown = "\x01no such key";
  for (const std::string& raw : file->Header())
    if (core::ScrambleLine(raw).starts_with(unknown + "@")) return 0;
  file->GotoSection(unknown);
  FUZZ_CHECK(file->EndOfSection());
  FUZZ_CHECK(file->ReadLine().empty());
  FUZZ_CHECK(file->EndOfSection());
  return 0;
}
