// The atlas: regions and countries from the plain index "towns.ndx", and the towns and dated
// zone rules of each country from the scrambled sectioned file "towns.nd". A town line and a
// date give the town's place and the zone then in force.
//
// Index lines: "[Region]" opens a region; every other line is "Country@KEY" of the region
// opened last. A section of "towns.nd": town lines, "[$TIME]", then "NAME=rule" lines.
// Town line: "Name [zone word] 40N43 74W00@rule or rule name".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/multi_file.h"

namespace atlas {

struct TRegions {
  std::string Name;                // at most 50 characters
  std::vector<std::string> Lines;  // the region's country lines as read
};

// A country's section key in "towns.nd".
struct PTString {
  std::string Value;
};

struct TRegionEntry {
  std::string Name;
  const TRegions* Region = nullptr;  // owned by the atlas's Regions
};

struct TCountryEntry {
  std::string Name;
  std::unique_ptr<const PTString> Key;  // never null
};

// What the atlas gives the page for one town line and date; packed D.MMSS (H.MMSS), north,
// east and zones east of Greenwich positive, UndefinedValue where the line does not say.
struct TTownData {
  double Latitude = core::UndefinedValue;
  double Longitude = core::UndefinedValue;
  double Zone = core::UndefinedValue;
};

// A country's section of "towns.nd": its town lines as stored (clear text) and its zone-rule
// lines.
struct TCountry {
  std::vector<std::string> Towns;
  std::vector<std::string> TimeRules;
};

// Latitude and longitude of a town line and its zone at T (centuries; the page passes noon
// of the birth date), with the zone-rule lines of the town's country. True when the line
// gives the latitude (and so the longitude).
bool GetTownData(std::string_view Line, double T, const std::vector<std::string>& TimeRules,
                 TTownData& Data);
// The zone rule that a town line's second field stands for: the field itself, or the rule
// of the first TimeRules line that carries it as a name ('' when none does).
std::string ResolveRule(std::string_view Field, const std::vector<std::string>& TimeRules);

// The atlas of a folder, read once: the regions and countries of the index and the whole data
// file, kept in memory. It is never changed afterwards, so any number of pages on any number of
// threads read one atlas at once, and no file is opened or read again: a restarted service is
// what reads a replaced atlas.
class TAtlas {
 public:
  // Opens Folder + "towns.nd" and reads Folder + "towns.ndx"; an empty Folder is the current
  // folder and a missing trailing "/" is added. EInOutError, naming the file, when either
  // cannot be read; no atlas exists then.
  explicit TAtlas(std::string Folder);

  const std::vector<std::unique_ptr<TRegions>>& Regions() const { return RegionsList; }
  const std::vector<TRegionEntry>& RegionNames() const { return RegionNamesList; }
  // The countries of region Region (0-based in RegionNames order), from the region's country
  // lines; EListError outside the list.
  const std::vector<TCountryEntry>& Countries(int Region) const;
  // The section of a country key: the town lines up to "[$TIME]" (lines that are no towns
  // left out), then every line after it. A key the data file does not carry gives an empty
  // country; EConvertError or EInOutError for a header entry that names no lines of the file.
  TCountry ReadCountry(std::string_view Key) const;
  const std::string& Folder() const { return FolderValue; }

 private:
  // Builds Regions, RegionNames and the countries of every region from the index file.
  void LoadIndex();

  std::string FolderValue;
  std::unique_ptr<const core::TMultiFile> DataFile;
  std::vector<std::unique_ptr<TRegions>> RegionsList;
  std::vector<TRegionEntry> RegionNamesList;
  std::vector<std::vector<TCountryEntry>> CountriesLists;  // per region
};

// The atlas as one reader uses it: the lists of the region and the country it selected last.
// The regions and countries are those of the atlas, shared with every other reader; only the
// selection is its own.
class T_Towns {
 public:
  // An atlas of its own, read from Folder as TAtlas reads it.
  explicit T_Towns(std::string Folder);
  explicit T_Towns(std::shared_ptr<const TAtlas> Atlas);

  // Index is 0-based in RegionNames (Countries) order; EListError outside the list, which
  // leaves the lists this call clears empty.
  void SelectRegion(int Index);
  void SelectCountry(int Index);

  // As the free functions, with the zone rules of the selected country.
  bool GetTownData(std::string_view Line, double T, TTownData& Data) const {
    return atlas::GetTownData(Line, T, TimeRulesList, Data);
  }
  std::string ResolveRule(std::string_view Field) const {
    return atlas::ResolveRule(Field, TimeRulesList);
  }

  const std::vector<TRegionEntry>& RegionNames() const { return Atlas->RegionNames(); }
  const std::vector<TCountryEntry>& Countries() const { return *CountriesList; }
  const std::vector<std::string>& Towns() const { return TownsList; }
  const std::vector<std::string>& TimeRules() const { return TimeRulesList; }
  const std::vector<std::unique_ptr<TRegions>>& Regions() const { return Atlas->Regions(); }
  const std::string& Folder() const { return Atlas->Folder(); }

 private:
  std::shared_ptr<const TAtlas> Atlas;
  const std::vector<TCountryEntry>* CountriesList;  // the atlas's, or NoCountries
  std::vector<std::string> TownsList;
  std::vector<std::string> TimeRulesList;
};

}  // namespace atlas
