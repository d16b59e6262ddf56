/*
 * Turns atlas names and lines into shared UTF-8 chooser lists. Region and country lists are built
 * in the constructor, while a country's town list is made on its first request and then kept. Each
 * country has its own slot and lock, so making one list does not hold up requests for another
 * country's.
 */
#include "web/shared_atlas.h"

#include <utility>

#include "core/errors.h"
#include "core/text_utils.h"
#include "web/code_page.h"

namespace web {

namespace {

// The chooser items of atlas texts: DOS 866 lines are converted and cut before their first
// "@"; a Width above 0 shortens them with dots.
TSharedItems PageItems(const std::vector<std::string>& Bytes, bool FromDos, int Width) {
  std::vector<std::string> r;
  r.reserve(Bytes.size());
  for (const auto& b : Bytes) {
    std::string s = FromDos ? core::Cp866ToCp1251S(b) : b;
    // Without an "@", find gives npos and the whole line stays.
    if (FromDos) s = s.substr(0, s.find('@'));
    // Shortened while still one byte per character; in UTF-8 a Cyrillic letter takes two.
    if (Width > 0) s = core::ShortenWithDots(s, Width);
    r.push_back(Cp1251ToUtf8(s));
  }
  return std::make_shared<const std::vector<std::string>>(std::move(r));
}

}  // namespace

TSharedAtlas::TSharedAtlas(std::unique_ptr<const IAtlasView> A, std::string Folder)
    : Atlas(std::move(A)), FolderValue(std::move(Folder)) {
  const std::vector<std::string> regions = Atlas->RegionNames();
  Regions = PageItems(regions, false, 0);
  for (int r = 0; r < static_cast<int>(regions.size()); ++r) {
    Countries.push_back(PageItems(Atlas->CountryNames(r), false, 18));
    // One slot per country item, so an index that passes the check in Towns also fits here.
    TownSlots.push_back(std::make_unique<TTownSlot[]>(Countries.back()->size()));
  }
}

const TSharedItems& TSharedAtlas::CountryItems(int Region) const {
  if (Region < 0 || Region >= static_cast<int>(Countries.size())) throw core::EListError(Region);
  return Countries[static_cast<std::size_t>(Region)];
}

std::shared_ptr<const TTownList> TSharedAtlas::Towns(int Region, int Index) const {
  // CountryItems also rejects a bad Region, before TownSlots is indexed.
  if (Index < 0 || Index >= static_cast<int>(CountryItems(Region)->size()))
    throw core::EListError(Index);
  TTownSlot& slot = TownSlots[static_cast<std::size_t>(Region)][static_cast<std::size_t>(Index)];
  // Acquire pairs with the release store below: a reader that sees true also sees the finished
  // List, without locking.
  if (slot.Ready.load(std::memory_order_acquire)) return slot.List;
  std::lock_guard lock(slot.Making);
  // Another thread may have filled the slot while this one waited for the lock.
  if (!slot.Ready.load(std::memory_order_relaxed)) {
    auto list = std::make_shared<TTownList>();
    list->Country = Atlas->Country(Region, Index);
    list->Items = PageItems(list->Country->Lines(), true, 24);
    slot.List = std::move(list);
    // Set last: if making the list throws, the slot stays unready and the next call tries again.
    slot.Ready.store(true, std::memory_order_release);
  }
  return slot.List;
}

}  // namespace web
