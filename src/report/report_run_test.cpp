// The longest report of a real birth with the shipped data, checked for structure and against
// an independent computation of one event.
#include "report/report_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "chart/forecast_charts.h"
#include "core/angles.h"
#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "report/forecast_search.h"
#include "scan/scan_definitions.h"

namespace report {
namespace {

// Ends in a slash because the fixture appends file names to it directly.
const std::string DataFolder = std::string(FORECAST_SOURCE_DIR) + "/data/";

// Time and coordinates are packed, so 9.30 is 9:30 and 40.43 is 40 degrees 43 minutes. The name
// carries markup characters so that the header test can see them escaped.
TForecastRequest NewYork1967() {
  TForecastRequest r;
  r.Birth.Year = 1967, r.Birth.Month = 3, r.Birth.Day = 14, r.Birth.LocalTime = 9.30;
  r.Birth.Zone = -5.0, r.Birth.Latitude = 40.43, r.Birth.Longitude = -74.00;
  r.PersonName = "Ann <b> & \"Bo\"";
  r.IntervalIndex = 0;
  return r;
}

// The long report is built once for the suite and shared through static members; the tests only
// read it, so their order does not matter.
class LongestReport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    E = new core::Engine;
    SetNatalRecord(*E, NewYork1967());
    chart::CalcNatalAndStartCharts(*E, 0);
    scan::TScanList list;
    list.LoadFromFile(DataFolder + ScanSettingsFileName);
    Texts = new TReport;
    Texts->LoadFromFile(DataFolder + TextsFileName);
    Events = new TOneInterpList;
    BuildForecastReport(*E, *Texts, "80", E->ChartSlots[0], E->ChartSlots[2], Lines, 0, 5.0,
                        E->IntervalMonths, *Events, list.Items(2));
  }
  static void TearDownTestSuite() {
    delete Events;
    delete Texts;
    delete E;
  }
  static core::Engine* E;
  static TReport* Texts;
  static TOneInterpList* Events;
  static std::vector<std::string> Lines;
};
core::Engine* LongestReport::E;
TReport* LongestReport::Texts;
TOneInterpList* LongestReport::Events;
std::vector<std::string> LongestReport::Lines;

TEST_F(LongestReport, GridAndHeader) {
  const double T0 = core::BirthRecToCenturies(E->ChartSlots[2].Birth);
  EXPECT_EQ(E->IntervalMonths, 1000);
  // The analysed interval starts half a tropical year after birth. The tolerance of 1e-9 centuries
  // is about three seconds.
  EXPECT_NEAR(T0 - E->ChartSlots[0].T, 0.5 * core::TropicalYearDays * core::DayInCenturies, 1e-9);
  EXPECT_EQ(Texts->StartT, T0);
  // With no margin the grid has 4 * 1000 + 5 = 4005 samples, so the last one has index 4004.
  EXPECT_DOUBLE_EQ(Texts->EndT, T0 + 4004 * SampleStep);
  ASSERT_GT(Lines.size(), 10u);
  EXPECT_EQ(Lines[0],
            "<center><b><font color=\"#FF0000\" size=\"4\">Forecast Report for 80 years of "
            "Transit and Progressions<br></font>");
  EXPECT_EQ(Lines[7], "\tforecast for Ann &lt;b&gt; &amp; &quot;Bo&quot;<br>");
  // Half a year after 14 March falls in mid-September; searching back from position 0 makes this a
  // prefix test that leaves the second digit of the day open.
  EXPECT_EQ(Lines[8].rfind("\tforecast from Sep.  1", 0), 0u) << Lines[8];
}

TEST_F(LongestReport, EveryEventIsDatedInsideTheWindowSortedAndHasText) {
  const double T0 = Texts->StartT;
  // The keep window closes four samples before the grid does, hence 4000 here and 4004 for EndT.
  const double keepEnd = T0 + 4000 * SampleStep;
  ASSERT_GT(Events->size(), 100u);
  int blocks = 0, aspects = 0;
  double previous = -1e9;
  for (const auto& e : *Events) {
    EXPECT_FALSE(e->Texts.empty()) << e->GetKey();  // the shipped texts cover every key
    blocks += !e->Texts.empty();
    EXPECT_GE(e->SortDate, previous);
    previous = e->SortDate;
    EXPECT_TRUE(e->Overlaps(T0, keepEnd)) << e->GetKey();
    if (e->Type == etAspect) {
      ++aspects;
      // Further peaks of an aspect become events of their own, so each aspect event holds a single
      // interval, and a peak it has must lie within it.
      ASSERT_EQ(e->Intervals.Count(), 1) << e->GetKey();
      const auto& iv = e->Intervals.Items(0);
      for (int j = 0; j < e->PeakCount(); ++j) {
        EXPECT_GE(e->PeakDate(j), iv.First) << e->GetKey();
        EXPECT_LE(e->PeakDate(j), iv.Second) << e->GetKey();
      }
    }
  }
  EXPECT_GT(aspects, 10);
  int centers = 0;
  // Only a line that is exactly this tag counts. The title line also begins with it but goes on,
  // so the total equals the number of events with text.
  for (const auto& l : Lines) centers += l == "<center>";
  EXPECT_EQ(centers, blocks);
}

// The progressed Sun of a secondary progression is the Sun one day after birth per tropical
// year of age; find its entry into a natal house by bisection and compare with the event.
TEST_F(LongestReport, ProgressedSunHouseIngressMatchesABisection) {
  const core::TChartRecord& natal = E->ChartSlots[0];
  core::Engine scratch;
  auto progressedSun = [&](double t) {
    // Times are in centuries, so dividing the age by the days of a tropical year turns each year
    // into one day: age 30 reads the Sun 30 days after birth.
    const double pt = natal.T + (t - natal.T) / core::TropicalYearDays;
    return ephemeris::CalcSunPosition(scratch, pt).Lon;
  };
  int checked = 0;
  for (const auto& e : *Events) {
    if (e->Type != etHouse || e->HouseObject != 0) continue;
    const double start = e->Intervals.Items(0).First;
    // Such an event has no entry inside the grid to bisect.
    if (start <= Texts->StartT) continue;  // already in the house at the start
    // House 1 has its cusp at offset 18, hence 17 plus the house number.
    const double cusp = natal.Values[core::Lon + 17 + e->House];
    // An interval starts at the first sample found inside the house, so the sample before it is
    // still outside and the two bracket the crossing. The assertions below confirm this: the
    // difference is negative while the Sun is short of the cusp.
    double lo = start - SampleStep, hi = start;
    ASSERT_LT(core::SignedArcDiff(cusp, progressedSun(lo)), 0) << e->House;
    ASSERT_GE(core::SignedArcDiff(cusp, progressedSun(hi)), 0) << e->House;
    // Each halving keeps lo before the cusp and hi at or past it; sixty of them shrink a quarter
    // of a month to the limit of double precision.
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (core::SignedArcDiff(cusp, progressedSun(mid)) < 0 ? lo : hi) = mid;
    }
    // The crossing lies within the sample step before the interval's start.
    EXPECT_GT(hi, start - SampleStep);
    EXPECT_LE(hi, start);
    ++checked;
  }
  // Guards against a pass in which every event was skipped.
  EXPECT_GE(checked, 1);
}

TEST(ReportRun, FewerThanThreeDefinitionsGiveTheListIndexError) {
  const auto folder = std::filesystem::temp_directory_path() / "report_run_short";
  std::filesystem::create_directories(folder);
  // The third section has no name and is not accepted, which leaves two definitions and makes
  // index 2 the first one out of bounds. The folder has no texts file either, yet the list error
  // is the one expected.
  std::ofstream(folder / ScanSettingsFileName)
      << "[A]\nName=A\nKind=7\n[B]\nName=B\nKind=7\n[C]\nKind=7\n";
  core::Engine e;
  SetNatalRecord(e, NewYork1967());
  chart::CalcNatalAndStartCharts(e, 6);
  try {
    RunForecastReport(e, folder.string());
    ADD_FAILURE() << "no error";
  } catch (const core::EListError& err) {
    EXPECT_STREQ(err.what(), "List index out of bounds (2)");
  }
  EXPECT_EQ(e.ScanList, nullptr);  // released also on failure
  std::filesystem::remove_all(folder);
}

TEST(ReportRun, MissingTextsGiveOnlyTheHeader) {
  const auto folder = std::filesystem::temp_directory_path() / "report_run_notexts";
  std::filesystem::create_directories(folder);
  // Overwriting lets the test run again over a folder left by an interrupted run.
  std::filesystem::copy_file(DataFolder + ScanSettingsFileName, folder / ScanSettingsFileName,
                             std::filesystem::copy_options::overwrite_existing);
  core::Engine e;
  TForecastRequest r = NewYork1967();
  r.IntervalIndex = 6;
  const auto lines = ComputeForecastReport(e, r, folder.string());
  // Events are still found, but without texts none of them adds a block, so the ten header lines
  // remain.
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_EQ(e.IntervalMonths, 125);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace report
