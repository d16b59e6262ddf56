// The atlas of one main page: regions and countries from the plain index "towns.ndx", and
// on demand the towns and dated zone rules of one country from the scrambled sectioned file
// "towns.nd". A town line and a date give the town's place and the zone then in force.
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
  std::unique_ptr<PTString> Key;
};

// What the atlas gives the page for one town line and date; packed D.MMSS (H.MMSS), north,
// east and zones east of Greenwich positive, UndefinedValue where the line does not say.
struct TTownData {
  double Latitude = core::UndefinedValue;
  double Longitude = core::UndefinedValue;
  double Zone = core::UndefinedValue;
};

class T_Towns {
 public:
  // Opens Folder + "towns.nd" and reads Folder + "towns.ndx"; an empty Folder is the current
  // folder and a missing trailing "/" is added. EInOutError, naming the file, when either
  // cannot be read; no atlas exists then.
  explicit T_Towns(std::string Folder);

  // Rebuilds Regions and RegionNames from the index file.
  void LoadIndex();
  // Index is 0-based in RegionNames (Countries) order; EListError outside the list, which
  // leaves the lists this call clears empty.
  void SelectRegion(int Index);
  void SelectCountry(int Index);

  // Latitude and longitude of a town line and its zone at T (centuries; the page passes noon
  // of the birth date). True when the line gives the latitude (and so the longitude).
  bool GetTownData(std::string_view Line, double T, TTownData& Data) const;
  // The zone rule that a town line's second field stands for: the field itself, or the rule
  // of the first TimeRules line that carries it as a name ('' when none does).
  std::string ResolveRule(std::string_view Field) const;

  const std::vector<TRegionEntry>& RegionNames() const { return RegionNamesList; }
  const std::vector<TCountryEntry>& Countries() const { return CountriesList; }
  const std::vector<std::string>& Towns() const { return TownsList; }
  const std::vector<std::string>& TimeRules() const { return TimeRulesList; }
  const std::vector<std::unique_ptr<TRegions>>& Regions() const { return RegionsList; }
  const std::string& Folder() const { return FolderValue; }

 private:
  std::string FolderValue;
  std::unique_ptr<core::TMultiFile> DataFile;
  std::vector<std::unique_ptr<TRegions>> RegionsList;
  std::vector<TRegionEntry> RegionNamesList;
  std::vector<TCountryEntry> CountriesList;
  std::vector<std::string> TownsList;
  std::vector<std::string> TimeRulesList;
};

}  // namespace atlas
