// What the pages ask of the atlas. The service reads one atlas at its start and every page of
// every session reads it (through TSharedAtlas); tests give the pages a small atlas of their
// own. An atlas is not changed once made: every method is const and may run on many threads
// at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace web {

// The towns of one country.
class IAtlasCountry {
 public:
  virtual ~IAtlasCountry() = default;
  // The town lines as stored (DOS 866 text).
  virtual const std::vector<std::string>& Lines() const = 0;
  // The place of a town line (packed D.MMSS) and the zone in force at T (packed H.MM,
  // UndefinedValue when the atlas gives none); false when the line has no place.
  virtual bool GetTownData(const std::string& Line, double T, double& Latitude,
                           double& Longitude, double& Zone) const = 0;
};

class IAtlasView {
 public:
  virtual ~IAtlasView() = default;
  virtual std::vector<std::string> RegionNames() const = 0;
  // The country names of a region (0-based in RegionNames order).
  virtual std::vector<std::string> CountryNames(int Region) const = 0;
  // Country Index of a region; throws what the atlas throws for a section it cannot read.
  // The indexes are within the lists.
  virtual std::shared_ptr<const IAtlasCountry> Country(int Region, int Index) const = 0;
};

}  // namespace web
