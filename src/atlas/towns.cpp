/*
 * Loads the region index and the data file into a TAtlas, then serves one reader's selection
 * through T_Towns. Selection goes region first, then country: SelectRegion points at one of the
 * atlas's country lists, and SelectCountry takes a key from that list and has ReadCountry split
 * its section into towns and rules. Country lists stay in the shared atlas, while the town and
 * rule lists belong to the reader.
 */
#include "atlas/towns.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/errors.h"
#include "core/text_utils.h"

namespace atlas {
namespace {

constexpr std::size_t RegionNameLength = 50;
constexpr std::string_view TimeMarker = "[$TIME]";
constexpr std::string_view CountryMarker = "[$COUNTRY=";

std::string WithSeparator(std::string Folder) {
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

[[noreturn]] void FileError(const std::string& What, const std::string& Name) {
  throw core::EInOutError(What + ": \"" + Name + "\"");
}

// The lines of a text file; LF or CR LF ends a line, and a last line without one counts.
std::vector<std::string> ReadTextLines(const std::string& Name) {
  std::error_code ec;
  // Checked separately because on some platforms a directory opens as a stream and fails only when
  // read.
  if (std::filesystem::is_directory(Name, ec)) FileError("Cannot open file", Name);
  std::ifstream in(Name, std::ios::binary);
  if (!in) FileError("Cannot open file", Name);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) FileError("Read error on file", Name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return lines;
}

// Stands in while no region is selected, so CountriesList is never null.
const std::vector<TCountryEntry> NoCountries;

bool IsTownLine(const std::string& Line) {
  // The cast makes bytes above 127 count as large values, so names starting with an accented
  // letter are kept.
  return !Line.empty() && static_cast<unsigned char>(Line[0]) >= 4 && Line != TimeMarker &&
         Line.find(CountryMarker) == std::string::npos;
}

}  // namespace

TAtlas::TAtlas(std::string Folder) : FolderValue(WithSeparator(std::move(Folder))) {
  DataFile = std::make_unique<const core::TMultiFile>(FolderValue + "towns.nd");
  LoadIndex();
}

// A region is stored when the next header arrives, and the last one after the loop. Lines before
// the first header are dropped. The second pass fills RegionNamesList and CountriesLists in the
// same order, so one index serves both.
void TAtlas::LoadIndex() {
  const std::vector<std::string> lines = ReadTextLines(FolderValue + "towns.ndx");
  const core::TCharSet brackets = core::MakeCharSet("[]");
  std::unique_ptr<TRegions> open;
  for (std::string line : lines) {
    if (line.find("EUROPE") != std::string::npos) line = "Albania";
    if (line.find('[') != std::string::npos) {
      if (open) RegionsList.push_back(std::move(open));
      open = std::make_unique<TRegions>();
      open->Name = core::RemoveCharSet(line, brackets).substr(0, RegionNameLength);
    } else if (open) {
      open->Lines.push_back(std::move(line));
    }
  }
  if (open) RegionsList.push_back(std::move(open));

  const core::TCharSet at = core::MakeCharSet("@");
  for (const auto& region : RegionsList) {
    // The raw pointer stays valid when RegionsList grows, since each region is a separate heap
    // object.
    RegionNamesList.push_back({region->Name, region.get()});
    std::vector<TCountryEntry>& countries = CountriesLists.emplace_back();
    // "Country@KEY" becomes Name "Country" and Key "KEY".
    for (const std::string& line : region->Lines)
      countries.push_back(
          {core::ExtractWord(1, line, at),
           std::make_unique<const PTString>(PTString{core::ExtractWord(2, line, at)})});
  }
}

const std::vector<TCountryEntry>& TAtlas::Countries(int Region) const {
  if (Region < 0 || Region >= static_cast<int>(CountriesLists.size()))
    throw core::EListError(Region);
  return CountriesLists[static_cast<std::size_t>(Region)];
}

TCountry TAtlas::ReadCountry(std::string_view Key) const {
  TCountry c;
  const core::TMultiFile::TSection section = DataFile->Section(Key);
  int line = section.First;
  while (line < section.End) {
    // The increment also consumes the marker, so the second loop starts on the first rule line.
    // Without a marker, TimeRules stays empty.
    std::string text = DataFile->Line(line++);
    if (text == TimeMarker) break;
    if (IsTownLine(text)) c.Towns.push_back(std::move(text));
  }
  while (line < section.End) c.TimeRules.push_back(DataFile->Line(line++));
  return c;
}

T_Towns::T_Towns(std::string Folder)
    : T_Towns(std::make_shared<const TAtlas>(std::move(Folder))) {}

// The shared pointer keeps the atlas alive for as long as CountriesList points into it.
T_Towns::T_Towns(std::shared_ptr<const TAtlas> A)
    : Atlas(std::move(A)), CountriesList(&NoCountries) {}

// Only the country list changes here; the towns and rules stay as they are until SelectCountry.
void T_Towns::SelectRegion(int Index) {
  CountriesList = &NoCountries;  // and so it stays when Index is outside the list
  CountriesList = &Atlas->Countries(Index);
}

// The lists are cleared first and filled only after ReadCountry returns, so an exception from the
// index check or the read leaves both empty. Before a region is selected, every index is out of
// range.
void T_Towns::SelectCountry(int Index) {
  TownsList.clear();
  TimeRulesList.clear();
  if (Index < 0 || Index >= static_cast<int>(CountriesList->size())) throw core::EListError(Index);
  TCountry c = Atlas->ReadCountry((*CountriesList)[static_cast<std::size_t>(Index)].Key->Value);
  TownsList = std::move(c.Towns);
  TimeRulesList = std::move(c.TimeRules);
}

}  // namespace atlas
