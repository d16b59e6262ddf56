/*
 * Gives the web tests a temporary folder on disk and an atlas whose answers are fixed in the code.
 * FakeAtlas wraps a TFakeAtlas in the TSharedAtlas that pages use; the atlas makes a new country
 * object on each call, and that object answers by how the town line begins.
 */
#include "web/test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <utility>

#include "core/time_axis.h"

namespace web::testing {

TScratchFolder::TScratchFolder() {
  std::random_device rd;
  // Two random numbers in the name keep tests that run at the same time out of each other's
  // folders.
  Dir = std::filesystem::temp_directory_path() /
        ("web_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
  // Also makes the missing parents, so Dir itself comes to exist here.
  std::filesystem::create_directories(Dir / "Pardo");
}

TScratchFolder::~TScratchFolder() {
  std::error_code ec;
  // The overload with an error code does not throw on a file system error, which a destructor must
  // not let out.
  std::filesystem::remove_all(Dir, ec);
}

std::vector<std::string> TScratchFolder::ReportFiles() const {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(Dir / "Pardo"))
    r.push_back(e.path().filename().string());
  // A directory iterator promises no order, so tests can compare the list only once it is sorted.
  std::sort(r.begin(), r.end());
  return r;
}

void TScratchFolder::Write(const std::string& Name, const std::string& Content) const {
  std::ofstream f(Dir / Name, std::ios::binary);
  f << Content;
  // A failed open leaves the stream failed too, so a Name below a folder that does not exist ends
  // here.
  if (!f) throw std::runtime_error("cannot write " + Name);
}

namespace {

class TFakeCountry : public IAtlasCountry {
 public:
  explicit TFakeCountry(std::vector<std::string> L) : TownLines(std::move(L)) {}
  const std::vector<std::string>& Lines() const override { return TownLines; }
  bool GetTownData(const std::string& Line, double T, double& Latitude, double& Longitude,
                   double& Zone) const override {
    // Set first so that a "Nozone" line succeeds with its zone still undefined, and an "A town"
    // line fails with all three undefined.
    Latitude = Longitude = Zone = core::UndefinedValue;
    if (Line.starts_with("Nozone")) {
      Latitude = 10.0;
      Longitude = 10.0;
      return true;
    }
    if (Line.starts_with("Dated")) {
      Latitude = 40.43;
      Longitude = -74.0;
      // The comparison is strict: at noon exactly the zone is still -5, and just after it -4.
      Zone = T > core::DateToCenturies(1967, 4, 30, 12.0) ? -4.0 : -5.0;
      return true;
    }
    if (Line.starts_with("Plain")) {
      Latitude = 40.43;
      Longitude = -74.0;
      Zone = -5.0;
      return true;
    }
    if (Line.starts_with("A town")) return false;
    // Every other line, the DOS 866 one included. Minutes stand as hundredths and east is
    // positive: 55N45 37E35 gives 55.45 and 37.35.
    Latitude = 55.45;
    Longitude = 37.35;
    Zone = 3.0;
    return true;
  }

 private:
  const std::vector<std::string> TownLines;
};

}  // namespace

std::vector<std::string> TFakeAtlas::RegionNames() const { return {"Asia", "Europe"}; }

std::vector<std::string> TFakeAtlas::CountryNames(int Region) const {
  if (Region == 0) return {"Countryland", "Otherland"};
  return {"Twenty Characters XY", "EighteenCharacters"};
}

std::shared_ptr<const IAtlasCountry> TFakeAtlas::Country(int, int Index) const {
  // Counted before Index is looked at, so each call adds one, even for a country already read.
  ++CountriesRead;
  if (Index != 0)
    return std::make_shared<TFakeCountry>(std::vector<std::string>{"Plain 40N43 74W00@5W00ST"});
  return std::make_shared<TFakeCountry>(std::vector<std::string>{
      // "Москва" in DOS 866, then its fields.
      "\x8C\xAE\xE1\xAA\xA2\xA0 55N45 37E35@3E00ST",
      "A town with a very long name indeed 41N20 74W0030@5W00ST",
      "Nozone 10N00 10E00",
      "Dated 40N43 74W00@DATED",
  });
}

bool IsLowerHex(const std::string& S, std::size_t Length) {
  return S.size() == Length && std::all_of(S.begin(), S.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::shared_ptr<const TSharedAtlas> FakeAtlas(const std::string& Folder) {
  return std::make_shared<const TSharedAtlas>(std::make_unique<TFakeAtlas>(), Folder);
}

}  // namespace web::testing
