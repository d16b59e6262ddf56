// Shared by the fuzz targets: the input as a file (the parsers under test read files), and the
// check that turns a broken invariant into a crash that libFuzzer records with its input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/multi_file.h"

namespace fuzz {

// Scrambles every LF-separated line as the atlas data file stores it, whatever the bytes: unlike
// core::ScrambleText it refuses nothing, so a fuzzer can store any input.
inline std::string ScrambleEachLine(std::string_view Text) {
  std::string out;
  std::size_t start = 0;
  while (start <= Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    out += core::ScrambleLine(Text.substr(start, end - start));
    if (end < Text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

[[noreturn]] inline void Fail(const char* Expr, const char* File, int Line,
                              const std::string& Detail) {
  std::fprintf(stderr, "\n*** invariant broken at %s:%d: %s\n", File, Line, Expr);
  if (!Detail.empty()) std::fprintf(stderr, "*** %s\n", Detail.c_str());
  std::abort();
}

// A folder of this process alone: libFuzzer's -fork and -jobs run several processes of one
// target side by side, and each must read back its own input. Removed when the process ends
// normally.
inline const std::filesystem::path& ProcessFolder(std::string_view Target) {
  static const std::filesystem::path folder = [&] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("forecast-fuzz-" + std::string(Target) + "-" +
                               std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(p);
    static const std::filesystem::path removed = p;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return p;
  }();
  return folder;
}

// Writes Bytes to Name inside the process folder, replacing what the previous run left there,
// and returns the file's path.
inline std::string WriteFile(std::string_view Target, std::string_view Name,
                             std::string_view Bytes) {
  const std::filesystem::path path = ProcessFolder(Target) / std::string(Name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  out.close();
  if (!out) Fail("the input could be written", __FILE__, __LINE__, path.string());
  return path.string();
}

inline std::string_view AsText(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

}  // namespace fuzz

#define FUZZ_CHECK(Cond) \
  ((Cond) ? static_cast<void>(0) : ::fuzz::Fail(#Cond, __FILE__, __LINE__, std::string()))
#define FUZZ_CHECK_MSG(Cond, Detail) \
  ((Cond) ? static_cast<void>(0) : ::fuzz::Fail(#Cond, __FILE__, __LINE__, (Detail)))
