/*
 * Adapts atlas::T_Towns to the interface the page uses. A selection is first made in Towns and the
 * resulting list is then read from it, so the object carries the current choice between calls. The
 * factory makes a new object at each call, so callers don't share their selections.
 */
#include "web/towns_atlas.h"

#include "atlas/towns.h"

namespace web {

namespace {

class TTownsAtlas : public IAtlasView {
 public:
  explicit TTownsAtlas(const std::string& Folder) : Towns(Folder) {}

  std::vector<std::string> RegionNames() const override {
    std::vector<std::string> r;
    for (const auto& e : Towns.RegionNames()) r.push_back(e.Name);
    return r;
  }
  std::vector<std::string> SelectRegion(int Index) override {
    Towns.SelectRegion(Index);
    std::vector<std::string> r;
    for (const auto& e : Towns.Countries()) r.push_back(e.Name);
    return r;
  }
  std::vector<std::string> SelectCountry(int Index) override {
    Towns.SelectCountry(Index);
    return Towns.Towns();
  }
  bool GetTownData(const std::string& Line, double T, double& Latitude, double& Longitude,
                   double& Zone) override {
    atlas::TTownData d;
    // The three values are copied out whether or not the town was found, so callers must go by the
    // result.
    const bool found = Towns.GetTownData(Line, T, d);
    Latitude = d.Latitude;
    Longitude = d.Longitude;
    Zone = d.Zone;
    return found;
  }

 private:
  atlas::T_Towns Towns;
};

}  // namespace

TAtlasFactory TownsAtlas() {
  return [](const std::string& Folder) -> std::unique_ptr<IAtlasView> {
    return std::make_unique<TTownsAtlas>(Folder);
  };
}

}  // namespace web
