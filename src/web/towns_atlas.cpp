/*
 * Fits the atlas subsystem to the interfaces the pages use. OpenTownsAtlas builds one atlas over a
 * folder and shares it; each country asked for is then read from that atlas into an object that
 * owns its towns and time rules, so it can answer for a town without going back to the atlas.
 */
#include "web/towns_atlas.h"

#include <filesystem>
#include <utility>

#include "atlas/towns.h"

namespace web {

namespace {

class TTownsCountry : public IAtlasCountry {
 public:
  explicit TTownsCountry(atlas::TCountry C) : Country(std::move(C)) {}

  const std::vector<std::string>& Lines() const override { return Country.Towns; }
  bool GetTownData(const std::string& Line, double T, double& Latitude, double& Longitude,
                   double& Zone) const override {
    atlas::TTownData d;
    // The three values are copied out whether or not the town is found, so a caller must look at
    // the result before using them.
    const bool found = atlas::GetTownData(Line, T, Country.TimeRules, d);
    Latitude = d.Latitude;
    Longitude = d.Longitude;
    Zone = d.Zone;
    return found;
  }

 private:
  const atlas::TCountry Country;
};

class TTownsAtlas : public IAtlasView {
 public:
  explicit TTownsAtlas(const std::string& Folder) : Atlas(Folder) {}

  std::vector<std::string> RegionNames() const override {
    std::vector<std::string> r;
    for (const auto& e : Atlas.RegionNames()) r.push_back(e.Name);
    return r;
  }
  std::vector<std::string> CountryNames(int Region) const override {
    std::vector<std::string> r;
    for (const auto& e : Atlas.Countries(Region)) r.push_back(e.Name);
    return r;
  }
  std::shared_ptr<const IAtlasCountry> Country(int Region, int Index) const override {
    // A negative Index turns into a huge unsigned one, so at() throws std::out_of_range for it as
    // for one past the end.
    const auto& key = Atlas.Countries(Region).at(static_cast<std::size_t>(Index)).Key->Value;
    return std::make_shared<TTownsCountry>(Atlas.ReadCountry(key));
  }

 private:
  const atlas::TAtlas Atlas;
};

}  // namespace

std::string AtlasFolderOf(const std::string& DataFolder) {
  std::error_code error;
  // DataFolder must end with a slash, as the name is joined on directly. With the error code, a
  // folder that cannot be examined counts as one without the file instead of throwing.
  return std::filesystem::exists(DataFolder + "towns.nd", error) ? DataFolder : "";
}

std::shared_ptr<const TSharedAtlas> OpenTownsAtlas(const std::string& Folder) {
  auto atlas = std::make_unique<TTownsAtlas>(Folder);
  return std::make_shared<const TSharedAtlas>(std::move(atlas), Folder);
}

}  // namespace web
