/*
 * Tests the choice of the atlas folder and the pages' use of an atlas already in memory. The
 * second test opens the shipped atlas from a scratch copy, deletes the copy, then drives a page
 * through region, country and town, comparing its lists with a second atlas read straight from the
 * shipped files.
 */
#include "web/towns_atlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "atlas/towns.h"
#include "core/errors.h"
#include "web/main_page.h"
#include "web/test_support.h"

namespace web {
namespace {

using testing::TScratchFolder;

const std::string Shipped = FORECAST_SOURCE_DIR "/data/";

TEST(TownsAtlas, ReadFromTheDataFolderOnlyWhenItHasItsDataFile) {
  TScratchFolder f;
  EXPECT_EQ(AtlasFolderOf(f.Path()), "");
  // An empty file is enough for the choice of folder, which looks only at whether it exists;
  // opening the atlas must then fail and name the index file with its full path.
  f.Write("towns.nd", "");
  EXPECT_EQ(AtlasFolderOf(f.Path()), f.Path());
  try {
    OpenTownsAtlas(f.Path());
    ADD_FAILURE() << "no error";
  } catch (const core::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(f.Path() + "towns.ndx"), std::string::npos) << e.what();
  }
}

// Once read, the atlas serves every page from memory: pages are made and choose a country and
// a town with the atlas files gone.
TEST(TownsAtlas, PagesChooseFromTheAtlasReadAtTheStartWithoutItsFiles) {
  TScratchFolder f;
  for (const char* file : {"towns.nd", "towns.ndx"})
    std::filesystem::copy_file(Shipped + file, f.Path() + file);
  TEnginePool pool(1);
  TPageServices services;
  services.DataFolder = f.Path();
  // The files must be in place by now: without towns.nd the folder would come back as "" and the
  // AtlasFolder check below would fail.
  services.Atlas = OpenTownsAtlas(AtlasFolderOf(f.Path()));
  services.Engines = &pool;
  // Removed after the atlas is opened and before the page is made, so a later read from this
  // folder would find nothing.
  for (const char* file : {"towns.nd", "towns.ndx"}) std::filesystem::remove(f.Path() + file);

  // The United States, as the atlas subsystem lists them.
  atlas::T_Towns reference(Shipped);
  // Looked up by name, so the test does not depend on where the shipped data lists the country.
  int region = -1, country = -1;
  for (int r = 0; r < static_cast<int>(reference.RegionNames().size()) && country < 0; ++r) {
    reference.SelectRegion(r);
    for (int c = 0; c < static_cast<int>(reference.Countries().size()); ++c)
      if (reference.Countries()[c].Name == "United States") region = r, country = c;
  }
  // Stops here if the name was not found, before -1 is used as an index.
  ASSERT_GE(country, 0);
  reference.SelectCountry(country);

  TformMain page(services);
  EXPECT_EQ(page.AtlasFolder, f.Path());
  EXPECT_EQ(page.IWComboBox2.Items.size(), reference.RegionNames().size());
  page.IWComboBox2.ItemIndex = region;
  // Setting ItemIndex is followed by the change handler, as for a visitor's choice. The order
  // matters: the region fills the list of countries, and the country that of towns.
  page.IWComboBox2Change();
  EXPECT_EQ(page.IWComboBox3.Items[static_cast<std::size_t>(country)], "United States");
  page.IWComboBox3.ItemIndex = country;
  page.IWComboBox3Change();
  ASSERT_EQ(page.IWComboBox4.Items.size(), reference.Towns().size());
  // Finds the first line with its '@' at position 24 or before, so that the text up to it can be
  // compared uncut. A line without '@' gives npos and is passed over too.
  std::size_t town = 0;
  while (reference.Towns()[town].find('@') > 24) ++town;  // one shown whole
  const std::string& line = reference.Towns()[town];
  EXPECT_EQ(page.IWComboBox4.Items[town], line.substr(0, line.find('@')));

  page.IWEdit4.Text = "1967";
  page.IWComboBox1.ItemIndex = 5;
  page.IWEdit2.Text = "15";
  page.IWComboBox4.ItemIndex = static_cast<int>(town);
  page.IWComboBox4Change();
  EXPECT_NE(page.IWEdit1.Text, "40.43");
  EXPECT_NE(page.IWEdit6.Text, "74.00");
}

}  // namespace
}  // namespace web
