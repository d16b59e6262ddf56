#include "atlas/towns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/multi_file.h"
#include "core/time_axis.h"

namespace atlas {
namespace {

namespace fs = std::filesystem;
using core::UndefinedValue;

using TSection = std::pair<std::string, std::vector<std::string>>;

class TownsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = fs::temp_directory_path() /
          ("forecast_atlas_" + std::to_string(::getpid()) + "_" + info->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  void WriteIndex(const std::string& Text) const {
    std::ofstream(Dir / "towns.ndx", std::ios::binary) << Text;
  }

  // The data file as the generator writes it: "KEY@First@End" header lines, then the
  // sections, every line scrambled.
  void WriteData(const std::vector<TSection>& Sections) const {
    std::vector<std::string> header, body;
    int first = static_cast<int>(Sections.size());
    for (const auto& [key, lines] : Sections) {
      const int end = first + static_cast<int>(lines.size());
      header.push_back(key + "@" + std::to_string(first) + "@" + std::to_string(end));
      body.insert(body.end(), lines.begin(), lines.end());
      first = end;
    }
    std::ofstream out(Dir / "towns.nd", std::ios::binary);
    for (const auto* part : {&header, &body})
      for (const std::string& line : *part) out << core::ScrambleLine(line) << '\n';
  }

  std::string Folder() const { return Dir.string() + "/"; }

  fs::path Dir;
};

std::vector<std::string> Names(const std::vector<TRegionEntry>& List) {
  std::vector<std::string> r;
  for (const auto& e : List) r.push_back(e.Name);
  return r;
}

std::vector<std::pair<std::string, std::string>> NamesAndKeys(const T_Towns& Atlas) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& c : Atlas.Countries()) r.emplace_back(c.Name, c.Key->Value);
  return r;
}

using TPairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(TownsTest, RegionsAndCountriesInFileOrder) {
  WriteIndex("[Asia]\nA@K1\nB@K2\n[Africa]\nC@K3\n");
  WriteData({});
  T_Towns atlas(Folder());
  EXPECT_EQ(Names(atlas.RegionNames()), (std::vector<std::string>{"Asia", "Africa"}));
  ASSERT_EQ(atlas.Regions().size(), 2u);
  EXPECT_EQ(atlas.RegionNames()[1].Region, atlas.Regions()[1].get());
  atlas.SelectRegion(0);
  EXPECT_EQ(NamesAndKeys(atlas), (TPairs{{"A", "K1"}, {"B", "K2"}}));
  atlas.SelectRegion(0);  // a second selection replaces, never appends
  EXPECT_EQ(NamesAndKeys(atlas), (TPairs{{"A", "K1"}, {"B", "K2"}}));
  atlas.SelectRegion(1);
  EXPECT_EQ(NamesAndKeys(atlas), (TPairs{{"C", "K3"}}));
}

TEST_F(TownsTest, IndexLinesThatAreNotPlainCountries) {
  const std::string longName(60, 'x');
  WriteIndex(
      "Stray@K0\n"             // before any region: ignored
      "EUROPE\n"               // also before any region
      "[ North [America] ]\n"  // brackets go, blanks stay
      "Canada@CA@extra\n"
      "Old EUROPE line@K9\n"  // read as "Albania"
      "NoKey\n"
      "\n"  // an empty country
      "[" +
      longName +
      "]\r\n"  // CR LF ends a line too
      "D@K4\r\n");
  WriteData({});
  T_Towns atlas(Folder());
  EXPECT_EQ(Names(atlas.RegionNames()),
            (std::vector<std::string>{" North America ", std::string(50, 'x')}));
  atlas.SelectRegion(0);
  EXPECT_EQ(NamesAndKeys(atlas),
            (TPairs{{"Canada", "CA"}, {"Albania", ""}, {"NoKey", ""}, {"", ""}}));
  atlas.SelectRegion(1);
  EXPECT_EQ(NamesAndKeys(atlas), (TPairs{{"D", "K4"}}));
}

TEST_F(TownsTest, CountrySectionSplitsTownsAndRules) {
  WriteIndex("[Europe]\nFull@F\nPlain@P\nEmpty@E\nUnknown@U\n");
  WriteData({
      {"F",
       {"[$COUNTRY=F]", "Alpha 1N00 1E00@A_TIME", std::string("\x03hidden"), "", "Beta 2N00 2E00",
        "[$TIME]", "A_TIME=1E00ST", "", "B_TIME=2E00ST"}},
      {"P", {"Gamma 3N00 3E00", "Delta 4N00 4E00"}},
      {"E", {}},
  });
  T_Towns atlas(Folder());
  atlas.SelectRegion(0);
  atlas.SelectCountry(0);
  EXPECT_EQ(atlas.Towns(), (std::vector<std::string>{"Alpha 1N00 1E00@A_TIME", "Beta 2N00 2E00"}));
  // After the marker every line counts, an empty one included.
  EXPECT_EQ(atlas.TimeRules(), (std::vector<std::string>{"A_TIME=1E00ST", "", "B_TIME=2E00ST"}));

  atlas.SelectCountry(1);
  EXPECT_EQ(atlas.Towns(), (std::vector<std::string>{"Gamma 3N00 3E00", "Delta 4N00 4E00"}));
  EXPECT_TRUE(atlas.TimeRules().empty());
  atlas.SelectCountry(2);
  EXPECT_TRUE(atlas.Towns().empty());
  // A key the data file does not carry reads as an empty section.
  atlas.SelectCountry(3);
  EXPECT_TRUE(atlas.Towns().empty());
  EXPECT_TRUE(atlas.TimeRules().empty());
}

TEST_F(TownsTest, IndexOutsideTheListClearsAndThrows) {
  WriteIndex("[Asia]\nA@A\n");
  WriteData({{"A", {"Town 1N00 1E00", "[$TIME]", "X_TIME=1E00ST"}}});
  T_Towns atlas(Folder());
  atlas.SelectRegion(0);
  atlas.SelectCountry(0);
  ASSERT_EQ(atlas.Towns().size(), 1u);
  try {
    atlas.SelectCountry(1);
    FAIL() << "no exception";
  } catch (const core::EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  EXPECT_TRUE(atlas.Towns().empty());
  EXPECT_TRUE(atlas.TimeRules().empty());
  EXPECT_THROW(atlas.SelectRegion(-1), core::EListError);
  EXPECT_TRUE(atlas.Countries().empty());
  EXPECT_THROW(atlas.SelectCountry(0), core::EListError);
  EXPECT_THROW(atlas.SelectRegion(1), core::EListError);
}

TEST_F(TownsTest, MissingFilesAndFolderForms) {
  // The data file is opened first, so a missing one is the error even without an index.
  try {
    T_Towns atlas(Folder());
    FAIL() << "no exception";
  } catch (const core::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("towns.nd\""), std::string::npos) << e.what();
  }
  WriteData({});
  try {
    T_Towns atlas(Folder());
    FAIL() << "no exception";
  } catch (const core::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("towns.ndx\""), std::string::npos) << e.what();
  }
  WriteIndex("[Asia]\n");
  EXPECT_EQ(T_Towns(Dir.string()).Folder(), Folder());
  EXPECT_EQ(T_Towns(Folder()).Folder(), Folder());

  // The empty folder is the current one.
  const fs::path before = fs::current_path();
  fs::current_path(Dir);
  try {
    T_Towns atlas("");
    EXPECT_EQ(atlas.Folder(), "");
    EXPECT_EQ(Names(atlas.RegionNames()), (std::vector<std::string>{"Asia"}));
  } catch (...) {
    fs::current_path(before);
    throw;
  }
  fs::current_path(before);
}

class TownDataTest : public TownsTest {
 protected:
  void SetUp() override {
    TownsTest::SetUp();
    WriteIndex("[Region]\nLand@L\n");
    WriteData({{"L",
                {"[$TIME]", "OLD_NY_TIME=1E00ST", "NY_TIME=5W00ST", "CUT_TIME=2E00ST=ignored",
                 "DST_TIME=5W00ST,04/30/1967 5W00SZ,10/29/1967 5W00ST"}}});
    Atlas = std::make_unique<T_Towns>(Folder());
    Atlas->SelectRegion(0);
    Atlas->SelectCountry(0);
  }

  TTownData Get(const std::string& Line, bool Expected = true) const {
    TTownData d;
    EXPECT_EQ(Atlas->GetTownData(Line, core::DateToCenturies(1967, 6, 15, 12.0), d), Expected)
        << Line;
    return d;
  }

  std::unique_ptr<T_Towns> Atlas;
};

TEST_F(TownDataTest, CoordinatesAndZoneWord) {
  TTownData d = Get("New York 41N20 74W0030");
  EXPECT_DOUBLE_EQ(d.Latitude, 41.20);
  EXPECT_DOUBLE_EQ(d.Longitude, -74.0030);
  EXPECT_EQ(d.Zone, UndefinedValue);  // the name is no zone word

  d = Get("New York 5W00 41N20 74W0030");
  EXPECT_DOUBLE_EQ(d.Zone, -5.0);
  d = Get("New\tYork 41N20\t74W0030");  // control characters separate words as well
  EXPECT_DOUBLE_EQ(d.Latitude, 41.20);
}

TEST_F(TownDataTest, SecondFieldRuleOrRuleName) {
  EXPECT_DOUBLE_EQ(Get("Town 41N20 74W0030@5W00ST").Zone, -5.0);
  EXPECT_DOUBLE_EQ(Get("Town 41N20 74W0030@DST_TIME").Zone, -4.0);
  EXPECT_EQ(Get("Town 41N20 74W0030@ DST _ Time@more").Zone, UndefinedValue)
      << "a name is matched in its own case";
  EXPECT_DOUBLE_EQ(Get("Town 41N20 74W0030@ DST_ TIME @more").Zone, -4.0);
  // Names are found by containment: the first line carrying NY_TIME= is OLD_NY_TIME=.
  EXPECT_DOUBLE_EQ(Get("Town 41N20 74W0030@NY_TIME").Zone, 1.0);
  EXPECT_EQ(Atlas->ResolveRule("NY_TIME"), "1E00ST");
  EXPECT_EQ(Atlas->ResolveRule("CUT_TIME"), "2E00ST");    // up to a second "="
  EXPECT_EQ(Atlas->ResolveRule(" 5W00ST "), " 5W00ST ");  // no name: the field itself
  EXPECT_EQ(Atlas->ResolveRule(""), "");

  // A name no line carries keeps the zone word; an invalid rule replaces it by nothing.
  EXPECT_DOUBLE_EQ(Get("Town 3E00 41N20 74W0030@NOWHERE_TIME").Zone, 3.0);
  EXPECT_EQ(Get("Town 3E00 41N20 74W0030@5W00ST,13/xx/1967 1E00ST").Zone, UndefinedValue);
}

TEST_F(TownDataTest, LinesWithoutAPlace) {
  TTownData d = Get("41N20 74W0030@5W00ST", false);
  EXPECT_EQ(d.Latitude, UndefinedValue);
  EXPECT_EQ(d.Longitude, UndefinedValue);
  EXPECT_EQ(d.Zone, UndefinedValue);

  // An invalid longitude leaves both coordinates undefined and the rule unused.
  d = Get("Town 5W00 41N20 74X@1E00ST", false);
  EXPECT_EQ(d.Latitude, UndefinedValue);
  EXPECT_EQ(d.Longitude, UndefinedValue);
  EXPECT_DOUBLE_EQ(d.Zone, -5.0);

  // Only 100 characters of the description are read: the longitude is cut to "74".
  d = Get(std::string(89, 'A') + " B 41N20 74W0030");
  EXPECT_DOUBLE_EQ(d.Longitude, 74.0);
}

}  // namespace
}  // namespace atlas
