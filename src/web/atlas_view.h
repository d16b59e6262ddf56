// What the main page asks of its atlas. The page owns one atlas for the life of its session;
// the production atlas is the atlas subsystem's T_Towns behind this interface, and tests give
// the page a small atlas of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace web {

class IAtlasView {
 public:
  virtual ~IAtlasView() = default;
  virtual std::vector<std::string> RegionNames() const = 0;
  // Loads the countries of a region and returns their names.
  virtual std::vector<std::string> SelectRegion(int Index) = 0;
  // Loads the towns of a country of the last region and returns their lines as stored
  // (DOS 866 text).
  virtual std::vector<std::string> SelectCountry(int Index) = 0;
  // The town's latitude and longitude (packed D.MMSS) and the zone in force at T (packed
  // H.MM, UndefinedValue when the atlas gives none); false when the line has no place.
  virtual bool GetTownData(const std::string& Line, double T, double& Latitude,
                           double& Longitude, double& Zone) = 0;
};

// Opens the atlas of a folder ("" for the process's current folder); throws what the atlas
// throws when its files are missing.
using TAtlasFactory = std::function<std::unique_ptr<IAtlasView>(const std::string& Folder)>;

}  // namespace web
