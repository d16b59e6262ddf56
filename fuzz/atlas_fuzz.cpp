// The atlas on any pair of files: the index (the bytes before the first NUL of the input)
// and the data file (the bytes after it, taken as clear text and scrambled line by line, so
// that the fuzzer meets sections rather than the scrambling). Opening either works or raises
// the file error; choosing regions and countries fills the lists the page shows, or raises
// the errors the format names; every town of a chosen country gets a place and a zone that
// are defined or UndefinedValue.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "atlas/towns.h"
#include "atlas_checks.h"
#include "core/errors.h"
#include "core/multi_file.h"
#include "core/time_axis.h"
#include "fuzz_support.h"

namespace {

constexpr int MaxRegions = 6;
constexpr int MaxCountries = 6;
constexpr std::size_t MaxTowns = 16;

template <class F>
bool RaisesListError(F&& Call) {
  try {
    Call();
  } catch (const core::EListError&) {
    return true;
  }
  return false;
}

void CheckCountry(const atlas::T_Towns& Atlas) {
  for (const std::string& town : Atlas.Towns()) {
    FUZZ_CHECK(!town.empty() && static_cast<unsigned char>(town[0]) >= 4);
    FUZZ_CHECK(town != "[$TIME]" && town.find("[$COUNTRY=") == std::string::npos);
  }
  static const double dates[] = {
      core::DateToCenturies(1850, 1, 1, 12.0),
      core::DateToCenturies(1967, 6, 15, 12.0),
      core::DateToCenturies(2030, 12, 31, 12.0),
  };
  const std::size_t n = std::min(Atlas.Towns().size(), MaxTowns);
  for (std::size_t i = 0; i < n; ++i)
    for (const double t : dates) fuzz::CheckTownData(Atlas, Atlas.Towns()[i], t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view input = fuzz::AsText(Data, Size);
  const std::size_t nul = input.find('\0');
  const std::string_view index = input.substr(0, nul);
  const std::string_view data = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  fuzz::WriteFile("atlas", "towns.ndx", index);
  fuzz::WriteFile("atlas", "towns.nd", fuzz::ScrambleEachLine(data));

  std::optional<atlas::T_Towns> atlas;
  try {
    atlas.emplace(fuzz::ProcessFolder("atlas").string());
  } catch (const core::EInOutError&) {
    return 0;  // a data line too long for the format
  }
  const auto& regions = atlas->Regions();
  FUZZ_CHECK(atlas->RegionNames().size() == regions.size());
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const std::string& name = atlas->RegionNames()[i].Name;
    FUZZ_CHECK(name == regions[i]->Name && atlas->RegionNames()[i].Region == regions[i].get());
    FUZZ_CHECK(name.size() <= 50);
    FUZZ_CHECK(name.find_first_of("[]") == std::string::npos);
  }

  const int nRegions = static_cast<int>(regions.size());
  for (int r = 0; r < std::min(nRegions, MaxRegions); ++r) {
    atlas->SelectRegion(r);
    const auto& countries = atlas->Countries();
    FUZZ_CHECK(countries.size() == regions[static_cast<std::size_t>(r)]->Lines.size());
    for (const auto& c : countries) {
      FUZZ_CHECK(c.Key != nullptr);
      FUZZ_CHECK(c.Name.find('@') == std::string::npos &&
                 c.Key->Value.find('@') == std::string::npos);
    }
    const int nCountries = static_cast<int>(countries.size());
    for (int c = 0; c < std::min(nCountries, MaxCountries); ++c) {
      try {
        atlas->SelectCountry(c);
      } catch (const core::EConvertError&) {
        continue;  // a header entry whose line numbers are no numbers
      } catch (const core::EInOutError&) {
        continue;  // one whose lines are not lines of the file
      }
      CheckCountry(*atlas);
    }
    FUZZ_CHECK(RaisesListError([&] { atlas->SelectCountry(nCountries); }));
    FUZZ_CHECK(atlas->Towns().empty() && atlas->TimeRules().empty());
  }
  FUZZ_CHECK(RaisesListError([&] { atlas->SelectRegion(nRegions); }));
  FUZZ_CHECK(atlas->Countries().empty());
  return 0;
}
