#include "web/main_page.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "chart/forecast_charts.h"
#include "core/errors.h"
#include "web/output_file.h"
#include "web/test_support.h"

namespace web {
namespace {

using testing::FakeAtlas;
using testing::TScratchFolder;

// Holds what the pages of one test share. The calculation captures the fixture's address, so the
// fixture has to stay where it was made.
struct TPageFixture {
  explicit TPageFixture(TLocalTime Now = {1999, 12, 25, 9, 5}) : Pool(1) {
    Services.DataFolder = Folder.Path();
    Services.SiteAddress = "http://example.test";
    Services.Atlas = FakeAtlas(Folder.Path());
    Services.Engines = &Pool;
    // A fixed moment makes the form's defaults and the date in the report's file name predictable.
    Services.Clock = [Now] { return Now; };
    // Runs on an engine's thread. It records the request, so that a test can see what the page
    // sent, and returns fixed lines in place of a real report.
    Services.Calculate = [this](core::Engine&, const report::TForecastRequest& R) {
      Requests.push_back(R);
      return Lines;
    };
  }
  std::unique_ptr<TformMain> Page() { return std::make_unique<TformMain>(Services); }

  TScratchFolder Folder;
  TEnginePool Pool;
  TPageServices Services;
  // Filled on the engine's thread and read by the tests after IWButton1Click has returned; its
  // wait for the result puts the two in order.
  std::vector<report::TForecastRequest> Requests;
  // The tag and the byte B0 show that lines reach the file unchanged, neither escaped nor
  // converted.
  std::vector<std::string> Lines = {"<b>line one</b>", "line \xB0 two"};
};

TEST(MainPage, CreationShowsTodayTheDesignDefaultsAndTheRegions) {
  struct {
    int Hour, Minute;
    const char* Time;
    // Covers both ends of the 12-hour clock: hour 0 is 12 AM, the hour after noon's stroke is 12
    // PM, and minutes 7 and 5 need a leading zero.
    int AmPm;
  } clocks[] = {{0, 7, "12:07", 0}, {12, 30, "12:30", 1}, {21, 5, "9:05", 1}, {11, 59, "11:59", 0}};
  for (const auto& c : clocks) {
    TPageFixture f({1999, 12, 25, c.Hour, c.Minute});
    const auto page = f.Page();
    EXPECT_EQ(page->IWEdit3.Text, c.Time);
    EXPECT_EQ(page->IWComboBox8.ItemIndex, c.AmPm) << c.Time;
    EXPECT_EQ(page->IWEdit4.Text, "1999");
    EXPECT_EQ(page->IWComboBox1.Text(), "Dec");
    EXPECT_EQ(page->IWEdit2.Text, "25");
    EXPECT_EQ(page->Busy, 0);
  }
  TPageFixture f;
  const auto page = f.Page();
  EXPECT_EQ(page->IWEdit5.Text, "Your Name");
  EXPECT_EQ(page->IWEdit1.Text, "40.43");
  EXPECT_EQ(page->IWComboBox12.Text(), "N");
  EXPECT_EQ(page->IWEdit6.Text, "74.00");
  EXPECT_EQ(page->IWComboBox13.Text(), "W");
  EXPECT_EQ(page->IWEdit7.Text, "5");
  EXPECT_EQ(page->IWComboBox14.Text(), "W");
  // Item 1 of the intervals is the one chosen at the start, not the first.
  EXPECT_EQ(page->IWComboBox6.Text(), "from 20 to 80 year (approx. 90 pages)");
  EXPECT_EQ(page->IWComboBox6.Items.size(), 7u);
  EXPECT_EQ(page->IWComboBox2.Items, (std::vector<std::string>{"Asia", "Europe"}));
  // The regions are listed but none is chosen, so the country list below is still empty.
  EXPECT_EQ(page->IWComboBox2.ItemIndex, -1);
  EXPECT_TRUE(page->IWComboBox3.Items.empty());
  EXPECT_FALSE(page->IWURL2.Visible);
  EXPECT_FALSE(page->IWMemo1.Visible);
}

TEST(MainPage, PagesReadTheOneAtlasAndShareItsListsUntilTheyAreDestroyed) {
  TPageFixture f;
  auto a = f.Page();
  auto b = f.Page();
  EXPECT_EQ(a->AtlasFolder, f.Folder.Path());
  // One share belongs to the fixture's Services and one to each of the two pages.
  EXPECT_EQ(f.Services.Atlas.use_count(), 3);
  for (TformMain* page : {a.get(), b.get()}) {
    page->IWComboBox2.ItemIndex = 1;
    page->IWComboBox2Change();
    page->IWComboBox3.ItemIndex = 0;
    page->IWComboBox3Change();
  }
  // Addresses are compared, not contents: equal text could also come from copies, while the same
  // address proves that both pages show one list.
  EXPECT_EQ(&a->IWComboBox2.Items.List(), &b->IWComboBox2.Items.List());
  EXPECT_EQ(&a->IWComboBox3.Items.List(), &b->IWComboBox3.Items.List());
  EXPECT_EQ(&a->IWComboBox4.Items.List(), &b->IWComboBox4.Items.List());
  EXPECT_EQ(a->IWComboBox4.Items.size(), 4u);
  a.reset();
  b.reset();
  // Both pages have given back their shares, so none is left but that of the Services.
  EXPECT_EQ(f.Services.Atlas.use_count(), 1);
}

TEST(MainPage, ChoosersFillEachOtherAndANewChoiceEmptiesTheChoosersBelow) {
  TPageFixture f;
  const auto page = f.Page();
  // Calls the handler while the region chooser stands at -1.
  page->IWComboBox2Change();  // nothing selected: nothing happens
  EXPECT_TRUE(page->IWComboBox3.Items.empty());

  page->IWComboBox2.ItemIndex = 1;
  page->IWComboBox2Change();
  EXPECT_EQ(page->IWComboBox3.Items,
            (std::vector<std::string>{"Twenty Character..", "EighteenCharacters"}));
  // A new list starts without a choice, so no country is picked on the visitor's behalf.
  EXPECT_EQ(page->IWComboBox3.ItemIndex, -1);

  page->IWComboBox2.ItemIndex = 0;
  page->IWComboBox2Change();
  page->IWComboBox3.ItemIndex = 0;
  page->IWComboBox3Change();
  // Converted from DOS 866, cut before the first "@", shortened to 24 characters.
  EXPECT_EQ(page->IWComboBox4.Items,
            (std::vector<std::string>{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 55N45 37E35",
                                      "A town with a very lon..", "Nozone 10N00 10E00",
                                      "Dated 40N43 74W00"}));
  EXPECT_EQ(page->IWComboBox4.ItemIndex, -1);
  // Chooses a town, so that the change of country below has a choice to undo.
  page->IWComboBox4.ItemIndex = 0;

  page->IWComboBox3.ItemIndex = 1;
  page->IWComboBox3Change();
  EXPECT_EQ(page->IWComboBox4.Items.size(), 1u);
  EXPECT_EQ(page->IWComboBox4.ItemIndex, -1);

  // A new region must clear two levels: the chosen country and the town list that hung on it.
  page->IWComboBox2.ItemIndex = 1;
  page->IWComboBox2Change();
  EXPECT_EQ(page->IWComboBox3.ItemIndex, -1);
  EXPECT_TRUE(page->IWComboBox4.Items.empty());
}

TEST(MainPage, APostedFormFillsTheListsItsPlaceChoicesNeedWithoutTheTownsCoordinates) {
  // The page the visitor had: a region, a country and a town chosen through the handlers.
  TPageFixture f;
  const auto shown = f.Page();
  shown->IWComboBox2.ItemIndex = 0;
  shown->IWComboBox2Change();
  shown->IWComboBox3.ItemIndex = 0;
  shown->IWComboBox3Change();
  // The town is set without its change handler, so this page keeps the default coordinates; just
  // the place choosers are compared further down.
  shown->IWComboBox4.ItemIndex = 3;
  // The same choices posted to a page that shows no lists yet, with coordinates typed since.
  const auto page = f.Page();
  // An empty IW_Action says that no chooser's change sent the form, so all three place choices
  // count.
  page->ApplyFormValues({{"IWComboBox2", "0"}, {"IWComboBox3", "0"}, {"IWComboBox4", "3"},
                         {"IWEdit1", "12.34"}, {"IWEdit7", "6"}, {"IW_Action", ""}});
  // Comparing the rendered HTML checks the items and the selection of each chooser in one go.
  for (const auto& [a, b] : {std::pair{&shown->IWComboBox2, &page->IWComboBox2},
                             {&shown->IWComboBox3, &page->IWComboBox3},
                             {&shown->IWComboBox4, &page->IWComboBox4}})
    EXPECT_EQ(a->Render(), b->Render());
  // The typed latitude and zone win over those of the chosen town, because taking a post does not
  // run IWComboBox4Change.
  EXPECT_EQ(page->IWEdit1.Text, "12.34");
  EXPECT_EQ(page->IWEdit7.Text, "6");
  EXPECT_EQ(page->ReadIntake().Birth.Place, "Dated 40N43 74W00");
  // The lists are the atlas's own, and a later change works on them as on any page.
  EXPECT_EQ(&page->IWComboBox4.Items.List(), &shown->IWComboBox4.Items.List());
  // This works only if taking the post also recorded the region of the country list, since
  // IWComboBox3Change looks the towns up by that region.
  page->IWComboBox3.ItemIndex = 1;
  page->IWComboBox3Change();
  EXPECT_EQ(page->IWComboBox4.Items.size(), 1u);

  // What of a post the lists hold, each on a page that shows no lists yet. A choice the atlas
  // does not offer, or one the post's own change left behind, is not taken.
  struct {
    const char* Case;
    std::vector<std::pair<std::string, std::string>> Post;
    // Countries and Towns are the expected lengths of the two lists; Country and Town are the
    // expected choices, with -1 for none.
    std::size_t Countries;
    int Country;
    std::size_t Towns;
    int Town;
  } cases[] = {
      {"region only, as a form without the other choosers", {{"IWComboBox2", "1"}}, 0, -1, 0, -1},
      {"region, no country chosen yet",
       {{"IWComboBox2", "1"}, {"IWComboBox3", "-1"}, {"IWComboBox4", "-1"}}, 2, -1, 0, -1},
      {"country, no town chosen yet",
       {{"IWComboBox2", "0"}, {"IWComboBox3", "1"}, {"IWComboBox4", "-1"}}, 2, 1, 1, -1},
      {"a region the atlas does not have",
       {{"IWComboBox2", "2"}, {"IWComboBox3", "0"}, {"IWComboBox4", "0"}}, 0, -1, 0, -1},
      {"a country the region does not have",
       {{"IWComboBox2", "1"}, {"IWComboBox3", "2"}, {"IWComboBox4", "0"}}, 2, -1, 0, -1},
      {"a town the country does not have",
       {{"IWComboBox2", "0"}, {"IWComboBox3", "1"}, {"IWComboBox4", "1"}}, 2, 1, 1, -1},
      {"the region changed: the country and town were of the region before",
       {{"IWComboBox2", "1"}, {"IWComboBox3", "1"}, {"IWComboBox4", "0"},
        {"IW_Action", "IWComboBox2"}}, 2, -1, 0, -1},
      {"the country changed: the town was of the country before",
       {{"IWComboBox2", "0"}, {"IWComboBox3", "1"}, {"IWComboBox4", "0"},
        {"IW_Action", "IWComboBox3"}}, 2, 1, 1, -1},
      {"the town changed",
       {{"IWComboBox2", "0"}, {"IWComboBox3", "0"}, {"IWComboBox4", "2"},
        {"IW_Action", "IWComboBox4"}}, 2, 0, 4, 2},
  };
  for (const auto& c : cases) {
    // Each case needs a new page, since lists that are already loaded are not loaded again by a
    // post.
    const auto p = f.Page();
    p->ApplyFormValues(TFormValues(c.Post.begin(), c.Post.end()));
    EXPECT_EQ(p->IWComboBox3.Items.size(), c.Countries) << c.Case;
    // When the region changed, the post 1, 1, 0 loads the two countries of region 1 but drops
    // country 1, which was an index into the old list.
    EXPECT_EQ(p->IWComboBox3.ItemIndex, c.Country) << c.Case;
    EXPECT_EQ(p->IWComboBox4.Items.size(), c.Towns) << c.Case;
    EXPECT_EQ(p->IWComboBox4.ItemIndex, c.Town) << c.Case;
    // The default latitude remains even in the case where a town is taken.
    EXPECT_EQ(p->IWEdit1.Text, "40.43") << c.Case;
  }
}

TEST(MainPage, ChoosingATownFillsPlaceAndTheZoneInForceAtTheDateEnteredBefore) {
  TPageFixture f;
  const auto page = f.Page();
  page->IWComboBox2.ItemIndex = 0;
  page->IWComboBox2Change();
  page->IWComboBox3.ItemIndex = 0;
  page->IWComboBox3Change();

  // The date is entered before the town is chosen, because the handler reads it at that moment to
  // find the zone.
  page->IWEdit4.Text = "1967";
  page->IWComboBox1.ItemIndex = 5;  // June: summer time
  page->IWEdit2.Text = "15";
  page->IWComboBox4.ItemIndex = 3;
  page->IWComboBox4Change();
  // The town's 40N43 appears as degrees, a point and minutes, with the four decimals of
  // ShowSignedCoord.
  EXPECT_EQ(page->IWEdit1.Text, "40.4300");
  EXPECT_EQ(page->IWComboBox12.Text(), "N");
  EXPECT_EQ(page->IWEdit6.Text, "74.0000");
  EXPECT_EQ(page->IWComboBox13.Text(), "W");
  // Four hours west on 15 June 1967, against five for the March date further down.
  EXPECT_EQ(page->IWEdit7.Text, "4.0000");
  EXPECT_EQ(page->IWComboBox14.Text(), "W");

  // A later date does not reach the zone until a town is chosen again.
  page->IWComboBox1.ItemIndex = 2;
  // Setting the month alone runs no handler, so the zone of June is still shown.
  EXPECT_EQ(page->IWEdit7.Text, "4.0000");
  page->IWComboBox4Change();
  EXPECT_EQ(page->IWEdit7.Text, "5.0000");
  // The birth day of the change itself still has the old zone; an unreadable day reads as 1.
  page->IWComboBox1.ItemIndex = 3;
  page->IWEdit2.Text = "30";
  page->IWComboBox4Change();
  // Dates are looked up at noon: 30 April still gives 5, and 1 May, which the unreadable day "x"
  // stands for below, gives 4. The two checks close in on the change from both sides.
  EXPECT_EQ(page->IWEdit7.Text, "5.0000");
  page->IWComboBox1.ItemIndex = 4;
  page->IWEdit2.Text = "x";
  page->IWComboBox4Change();
  EXPECT_EQ(page->IWEdit7.Text, "4.0000");

  // Without a zone the zone fields stay; a line without a place changes nothing.
  page->IWComboBox4.ItemIndex = 2;
  // This town has coordinates but no zone, so the latitude changes while the zone keeps the 4 W of
  // the town before.
  page->IWComboBox4Change();
  EXPECT_EQ(page->IWEdit1.Text, "10.0000");
  EXPECT_EQ(page->IWComboBox13.Text(), "E");
  EXPECT_EQ(page->IWEdit7.Text, "4.0000");
  EXPECT_EQ(page->IWComboBox14.Text(), "W");
  page->IWComboBox4.ItemIndex = 1;
  page->IWComboBox4Change();
  // Still the latitude of the town before: no place could be read from this line, so the handler
  // returned without touching the fields.
  EXPECT_EQ(page->IWEdit1.Text, "10.0000");
}

TEST(MainPage, ShowSignedCoordFormatsTheMagnitudeAndSetsTheSide) {
  struct {
    double Value;
    const char* Text;
    // Zero and -0.0030 both fall on the second side. 123.45678 is rounded to four decimals, and
    // 12345.5 shows that a number wider than the format's 8 places is not cut.
    int Index;
  } cases[] = {{40.43, "40.4300", 0}, {-74.0, "74.0000", 1}, {0.0, "0.0000", 1},
               {-0.0030, "0.0030", 1}, {123.45678, "123.4568", 0}, {12345.5, "12345.5000", 0}};
  for (const auto& c : cases) {
    TIWEdit edit;
    TIWComboBox combo;
    combo.Items = {"N", "S"};
    TformMain::ShowSignedCoord(edit, combo, c.Value);
    EXPECT_EQ(edit.Text, c.Text);
    EXPECT_EQ(combo.ItemIndex, c.Index) << c.Value;
  }
}

TEST(MainPage, IntakeReadsThePageWithItsDefaultsAndLengths) {
  TPageFixture f;
  const auto page = f.Page();
  // A year that is not wholly a number is not read in part: "19x" gives the default 2006 and not
  // 19.
  page->IWEdit4.Text = "19x";
  page->IWComboBox1.ItemIndex = 2;
  page->IWEdit2.Text = "";
  page->IWEdit3.Text = "12:15";
  page->IWComboBox8.ItemIndex = 0;
  // Longer than the limit on names, which cuts it to 255 characters.
  page->IWEdit5.Text = std::string(300, 'n');
  page->IWEdit1.Text = "40 43";
  page->IWEdit7.Text = "5";
  // Item 0 is east, which keeps the sign, so the zone reads as +5; the longitude stays on W and
  // reads as -74.
  page->IWComboBox14.ItemIndex = 0;
  page->IWComboBox6.ItemIndex = 3;
  report::TForecastRequest r = page->ReadIntake();
  EXPECT_EQ(r.Birth.Year, 2006);
  EXPECT_EQ(r.Birth.Month, 3);
  EXPECT_EQ(r.Birth.Day, 1);
  // The time is written as hours, a point and minutes. 12:15 AM is hour 0 and 15 minutes, hence
  // 0.15 and not 0.25.
  EXPECT_NEAR(r.Birth.LocalTime, 0.15, 1e-12);
  EXPECT_EQ(r.PersonName, std::string(255, 'n'));
  // The blank is dropped when the number is read, so "40 43" becomes 4043 and not 40.43.
  EXPECT_DOUBLE_EQ(r.Birth.Latitude, 4043.0);
  EXPECT_DOUBLE_EQ(r.Birth.Longitude, -74.0);
  EXPECT_DOUBLE_EQ(r.Birth.Zone, 5.0);
  // No town is chosen, which gives an empty place.
  EXPECT_EQ(r.Birth.Place, "");
  EXPECT_EQ(r.IntervalIndex, 3);

  // Puts an item straight into the chooser, longer than any place the record takes, to show the
  // cut at 78 characters.
  page->IWComboBox4.Items = {std::string(100, 'p')};
  page->IWComboBox4.ItemIndex = 0;
  r = page->ReadIntake();
  EXPECT_EQ(r.Birth.Place, std::string(78, 'p'));

  // The latitude 40 43 is far beyond 67 degrees: equal houses from the Ascendant.
  core::Engine e;
  // Carries the intake on into a real engine, to check that the values read from the page lead to
  // the expected settings there.
  report::SetNatalRecord(e, r);
  chart::CalcNatalAndStartCharts(e, r.IntervalIndex);
  EXPECT_EQ(e.Setup.HouseSystem, 5);
  // Item 3 of the intervals, set above, stands for 500 months.
  EXPECT_EQ(e.IntervalMonths, 500);
}

TEST(MainPage, ACalculationPublishesTheReportWithItsLinkAndThreeMessages) {
  TPageFixture f;
  const auto page = f.Page();
  page->IWComboBox6.ItemIndex = 0;
  // IWButton1Click takes a lock that is held, lets go of it while it waits, and must hand it back
  // held.
  std::unique_lock lock(page->Mutex);
  page->IWButton1Click(lock);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_EQ(page->Busy, 0);
  ASSERT_EQ(f.Requests.size(), 1u);
  EXPECT_EQ(f.Requests[0].IntervalIndex, 0);

  const auto files = f.Folder.ReportFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0];
  // The page's date, then 32 hex digits of random bits.
  EXPECT_TRUE(name.starts_with("12_25_quorel_trs_") && IsReportFileName(name)) << name;
  EXPECT_EQ(name.size(), std::string_view("12_25_quorel_trs_.htm").size() + 32) << name;
  // Opened as binary so that the line ends are compared exactly as they are on the disk.
  std::ifstream in(f.Folder.Reports() + name, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each line ends with a carriage return and a line feed, the last one too.
  EXPECT_EQ(content, "<b>line one</b>\r\nline \xB0 two\r\n");

  const std::string address = "http://example.test/exe/Pardo/" + name;
  EXPECT_TRUE(page->IWURL2.Visible);
  EXPECT_EQ(page->IWURL2.URL, address);
  EXPECT_TRUE(page->IWMemo1.Visible);
  EXPECT_EQ(page->IWMemo1.Lines,
            (std::vector<std::string>{
                "Your report is ready. You can get it by clicking the link above.",
                "Also you can get it by using this link " + address,
                "It will be available on our website for one month."}));
}

TEST(MainPage, AFailedCalculationKeepsThePreviousLinkAndFreesThePage) {
  TPageFixture f;
  const auto page = f.Page();
  std::unique_lock lock(page->Mutex);
  // A first press that succeeds provides the link and the file that the failure must leave alone.
  page->IWButton1Click(lock);
  const std::string link = page->IWURL2.URL;
  const auto before = f.Folder.ReportFiles();

  // The page refers to the fixture's Services, so the new calculation takes effect on the page
  // that already exists.
  f.Services.Calculate = [](core::Engine&, const report::TForecastRequest&) -> std::vector<std::string> {
    throw core::EListError(2);
  };
  // The inner handler checks the message and throws again, so that the type is checked as well.
  // Both must survive the way from the engine's thread through the exception pointer and the
  // future.
  EXPECT_THROW(
      {
        try {
          page->IWButton1Click(lock);
        } catch (const core::EListError& e) {
          EXPECT_STREQ(e.what(), "List index out of bounds (2)");
          throw;
        }
      },
      core::EListError);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_EQ(page->Busy, 0);
  EXPECT_EQ(page->IWURL2.URL, link);
  // Three lines belong to the first report; the failure neither cleared them nor added its own.
  EXPECT_EQ(page->IWMemo1.Lines.size(), 3u);
  EXPECT_EQ(f.Folder.ReportFiles(), before);

  // A report folder that is gone: an input/output error naming it, and no link.
  std::filesystem::remove_all(f.Folder.Reports());
  // This calculation succeeds, so the error expected below cannot have come from it.
  f.Services.Calculate = [](core::Engine&, const report::TForecastRequest&) {
    return std::vector<std::string>{"x"};
  };
  try {
    page->IWButton1Click(lock);
    // Reached only when the press throws nothing, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const core::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(f.Folder.Reports()), std::string::npos) << e.what();
  }
  EXPECT_EQ(page->Busy, 0);
  EXPECT_EQ(page->IWURL2.URL, link);
}

TEST(MainPage, ABirthOutsideTheReportYearsGetsAnAlertAndNoReport) {
  TPageFixture f;
  const auto page = f.Page();
  std::unique_lock lock(page->Mutex);
  // The page shows December 25th; a day number can carry the birth into the next year too.
  for (const auto& [year, day] : {std::pair{"3001", "25"}, {"-3001", "25"}, {"2000000000", "25"},
                                  {"2147483647", "25"}, {"3000", "40"}}) {
    // December 40 of the year 3000 is 9 January 3001, so the year alone would not give it away.
    // 2147483647 is the largest 32-bit int, where adding to the year would overflow.
    page->IWEdit4.Text = year;
    page->IWEdit2.Text = day;
    try {
      page->IWButton1Click(lock);
      ADD_FAILURE() << year << " " << day << ": no alert";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), ReportYearsMessage());
    }
    // The birth is checked before the page is marked busy and before the Lock is let go, so the
    // next round can press again with the same lock.
    EXPECT_EQ(page->Busy, 0);
  }
  // None of the refused births reached the engine.
  EXPECT_TRUE(f.Requests.empty());
  EXPECT_TRUE(f.Folder.ReportFiles().empty());
  EXPECT_FALSE(page->IWURL2.Visible);

  // A year of the range calculates as it always did, with the intake as read.
  page->IWEdit4.Text = "3000";
  page->IWEdit2.Text = "25";
  page->IWButton1Click(lock);
  ASSERT_EQ(f.Requests.size(), 1u);
  EXPECT_EQ(f.Requests[0].Birth.Year, 3000);
  EXPECT_TRUE(page->IWURL2.Visible);
}

TEST(MainPage, TheNameReachesTheRequestAsOneLine) {
  TPageFixture f;
  const auto page = f.Page();
  page->IWEdit5.Text = "Ann\r\nBo\t<i>";
  // Each control character becomes one blank, so the line break of two characters leaves two. The
  // tag stays as it is, since reading the intake does not escape.
  EXPECT_EQ(page->ReadIntake().PersonName, "Ann  Bo <i>");
  // The length is that of the engine text, after the blanks took the controls' places.
  page->IWEdit5.Text = std::string(254, 'n') + "\xC2\x85x";
  // The two bytes C2 85 are a single control character in UTF-8. It becomes the blank at place
  // 255, and the "x" after it falls beyond the limit.
  EXPECT_EQ(page->ReadIntake().PersonName, std::string(254, 'n') + " ");
}

TEST(MainPage, ASecondPressWhileCalculatingReturnsAtOnceAndThePageStaysUsable) {
  TPageFixture f;
  // Two signals fix the order of events: started tells the test that the engine is inside the
  // calculation, and release keeps it there until the checks are done.
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  int calls = 0;
  f.Services.Calculate = [&](core::Engine&, const report::TForecastRequest&) {
    ++calls;
    started.set_value();
    released.wait();
    return std::vector<std::string>{"x"};
  };
  const auto page = f.Page();
  // The first press needs a thread of its own, because IWButton1Click blocks until the report is
  // there.
  std::thread first([&] {
    std::unique_lock lock(page->Mutex);
    page->IWButton1Click(lock);
  });
  started.get_future().wait();
  {
    // The page answers while the first press computes, and refuses a second one.
    std::unique_lock lock(page->Mutex);
    EXPECT_EQ(page->Busy, 1);
    // Must return without waiting: the calculation is released further down by this same thread,
    // so a wait here would never end.
    page->IWButton1Click(lock);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(page->IWURL2.Visible);
    EXPECT_FALSE(page->Render("/EXEC/x", "").empty());
  }
  // Comes after the block has given up the Mutex, which the first press needs in order to finish.
  // Joining with the lock still held would block both threads.
  release.set_value();
  first.join();
  EXPECT_EQ(page->Busy, 0);
  EXPECT_TRUE(page->IWURL2.Visible);
}

TEST(MainPage, RenderPlacesEveryControlAndShowsVisitorTextAsText) {
  TPageFixture f;
  const auto page = f.Page();
  // The quote and bracket try to end the value attribute and open a script. The accented letter is
  // missing from windows-1251, so it has to appear as the reference &#233;.
  page->IWEdit5.Text = "\"><script>x</script> & Jos\xC3\xA9";
  const std::string html = page->Render("/EXEC/abc", "");
  EXPECT_NE(html.find("charset=windows-1251"), std::string::npos);
  EXPECT_NE(html.find("<title>MyIWApp</title>"), std::string::npos);
  EXPECT_NE(html.find("action=\"/EXEC/abc\""), std::string::npos);
  EXPECT_NE(html.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt; &amp; Jos&#233;\""),
            std::string::npos);
  // The page has a script of its own, so the search is for the visitor's text right after the tag.
  EXPECT_EQ(html.find("<script>x"), std::string::npos);
  EXPECT_NE(html.find("id=\"IWEdit1\" name=\"IWEdit1\" class=\"iw\" style=\"position:absolute;"
                      "left:10px;top:232px;width:55px;height:21px;font-size:10pt;"
                      "font-weight:bold\" value=\"40.43\""),
            std::string::npos);
  EXPECT_NE(html.find("id=\"IWButton1\" name=\"IWButton1\" class=\"iw\" style=\"position:absolute;"
                      "left:18px;top:301px;width:531px;height:60px;font-size:10pt;"
                      "font-weight:bold;color:#FF0000\" value=\"Click here to calculate the "
                      "report and wait a bit (1-2 minutes)!\" title=\"Calculate Chart\""),
            std::string::npos);
  // Region chooser: the no-selection entry while none is chosen, and it sends the page.
  EXPECT_NE(html.find("onchange=\"IWChange(this)\"><option value=\"-1\" selected>-- No "
                      "Selection --</option><option value=\"0\">Asia</option>"),
            std::string::npos);
  // The link is written into the page even before there is a report, but hidden by its style.
  EXPECT_NE(html.find("id=\"IWURL2\""), std::string::npos);
  EXPECT_NE(html.find("display:none"), std::string::npos);
  // With an empty Alert the page has no alert call at all.
  EXPECT_EQ(html.find("alert("), std::string::npos);
  EXPECT_NE(page->Render("/EXEC/abc", "List index out of bounds (2)")
                .find("<script>alert(\"List index out of bounds (2)\");</script>"),
            std::string::npos);
}

TEST(MainPage, PostedValuesTakeOnlyWhatTheControlsOffer) {
  TPageFixture f;
  const auto page = f.Page();
  // Mixes values that can be taken with ones that cannot: a month beyond the list, a removed AM/PM
  // choice, an index that is not a number, and "Busy", which is a member of the page but not a
  // control.
  page->ApplyFormValues({{"IWEdit5", "\xA8 Jos&#233;"},
                         {"IWComboBox6", "6"},
                         {"IWComboBox1", "12"},
                         {"IWComboBox8", "-1"},
                         {"IWComboBox2", "1"},
                         {"IWComboBox13", "x1"},
                         {"Busy", "1"}});
  EXPECT_EQ(page->IWEdit5.Text, "\xD0\x81 Jos\xC3\xA9");
  EXPECT_EQ(page->IWComboBox6.ItemIndex, 6);
  EXPECT_EQ(page->IWComboBox1.ItemIndex, 11);  // no 13th month: kept
  EXPECT_EQ(page->IWComboBox8.ItemIndex, 0);   // a required choice cannot be undone
  // Taken although the form has no country chooser; the region's own list is there from the page's
  // creation.
  EXPECT_EQ(page->IWComboBox2.ItemIndex, 1);
  // "x1" is not read as 1 or as 0: the default W, item 1, simply stays.
  EXPECT_EQ(page->IWComboBox13.ItemIndex, 1);
  EXPECT_EQ(page->Busy, 0);
  EXPECT_EQ(page->IWEdit4.Text, "1999");  // not posted: kept
}

}  // namespace
}  // namespace web
