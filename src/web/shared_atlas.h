// The atlas as every page shows it. The chooser items of the regions and countries are made
// when the service starts, those of a country's towns when the first page chooses it; each
// list is made once, and the pages that show it refer to it, so that a page keeps only its
// choices.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/atlas_view.h"

namespace web {

// A chooser's items as the page shows them (UTF-8), shared by every page that shows them.
using TSharedItems = std::shared_ptr<const std::vector<std::string>>;

// One country's towns: the atlas's lines, and the town chooser's items made from them (each
// line converted from DOS 866, cut before its first "@" and shortened to 24 characters).
struct TTownList {
  std::shared_ptr<const IAtlasCountry> Country;
  TSharedItems Items;
};

class TSharedAtlas {
 public:
  // Folder: where Atlas was read from.
  TSharedAtlas(std::unique_ptr<const IAtlasView> Atlas, std::string Folder);
  TSharedAtlas(const TSharedAtlas&) = delete;
  TSharedAtlas& operator=(const TSharedAtlas&) = delete;

  const std::string& Folder() const { return FolderValue; }
  // The region names.
  const TSharedItems& RegionItems() const { return Regions; }
  // The country names of a region, shortened to 18 characters; EListError outside the list.
  const TSharedItems& CountryItems(int Region) const;
  // The towns of country Index of a region, made on the first call; EListError outside the
  // lists, and what the atlas throws (tried again by the next call). Safe from any number of
  // threads: a list once made is read without a lock, and only the callers that wait for the
  // same country's list to be made wait for each other.
  std::shared_ptr<const TTownList> Towns(int Region, int Index) const;

 private:
  struct TTownSlot {
    std::mutex Making;
    std::atomic<bool> Ready{false};
    std::shared_ptr<const TTownList> List;  // set once, before Ready
  };

  std::unique_ptr<const IAtlasView> Atlas;
  std::string FolderValue;
  TSharedItems Regions;
  std::vector<TSharedItems> Countries;                  // per region
  // Per region, one per country: what changes after construction, each slot once.
  std::vector<std::unique_ptr<TTownSlot[]>> TownSlots;
};

}  // namespace web
