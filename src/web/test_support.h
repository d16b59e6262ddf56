// Shared fixtures of the web tests: a scratch data folder, a small atlas, and inflating.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/constants.h"
#include "web/atlas_view.h"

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

// Two regions; the second has a country with a 20-character name and one of 18. The first
// country's towns: a DOS 866 line, a line with a long name, and a line without a zone.
// GetTownData answers from a table keyed by the line; the zone of "Dated" changes at
// 1967-04-30 noon.
class TFakeAtlas : public IAtlasView {
 public:
  explicit TFakeAtlas(std::atomic<int>* Destroyed = nullptr) : DestroyedCount(Destroyed) {}
  ~TFakeAtlas() override {
    if (DestroyedCount != nullptr) ++*DestroyedCount;
  }
  std::vector<std::string> RegionNames() const override;
  std::vector<std::string> SelectRegion(int Index) override;
  std::vector<std::string> SelectCountry(int Index) override;
  bool GetTownData(const std::string& Line, double T, double& Latitude, double& Longitude,
                   double& Zone) override;

  int Region = -1;

 private:
  std::atomic<int>* DestroyedCount;
};

// The data of one whole gzip member, or "<error>" when Gz is not exactly one valid member
// (bad header or data, wrong check value or length, a cut end, bytes after it).
std::string Gunzip(const std::string& Gz);

// True when S is Length characters of 0-9 and a-f.
bool IsLowerHex(const std::string& S, std::size_t Length);

TAtlasFactory FakeAtlasFactory(std::atomic<int>* Destroyed = nullptr,
                               std::string* OpenedFolder = nullptr);

}  // namespace web::testing
