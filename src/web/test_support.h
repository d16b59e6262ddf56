// Shared fixtures of the web tests: a scratch data folder and a small atlas.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/constants.h"
#include "web/atlas_view.h"
#include "web/shared_atlas.h"

namespace web::testing {

// A fresh folder with an empty Pardo below it, removed again at the end of the test.
class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  std::string Path() const { return Dir.string() + "/"; }
  std::string Reports() const { return Path() + "Pardo/"; }
  std::vector<std::string> ReportFiles() const;  // every entry of Pardo, sorted
  void Write(const std::string& Name, const std::string& Content) const;

 private:
  std::filesystem::path Dir;
};

// Two regions of two countries each; the second region has a country with a 20-character
// name and one of 18. The first country of either region: a DOS 866 line, a line with a long
// name, a line without a zone and one whose zone changes at 1967-04-30 noon; the second: one
// plain line. GetTownData answers from a table keyed by the line. Counts the countries read.
class TFakeAtlas : public IAtlasView {
 public:
  std::vector<std::string> RegionNames() const override;
  std::vector<std::string> CountryNames(int Region) const override;
  std::shared_ptr<const IAtlasCountry> Country(int Region, int Index) const override;

  mutable std::atomic<int> CountriesRead{0};
};

// True when S is Length characters of 0-9 and a-f.
bool IsLowerHex(const std::string& S, std::size_t Length);

// The pages' atlas over a TFakeAtlas, as read from Folder.
std::shared_ptr<const TSharedAtlas> FakeAtlas(const std::string& Folder = "");

}  // namespace web::testing
