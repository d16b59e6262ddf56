#include "report/forecast_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace report {
namespace {

using core::UndefinedValue;

// A natal chart with equal houses from 0 degrees Aries and nothing else defined, and a small
// grid whose positions each test writes by hand.
class SearchTest : public ::testing::Test {
 protected:
  SearchTest() {
    Natal.Values.fill(UndefinedValue);
    for (int k = 0; k < 12; ++k) Natal.Values[core::Lon + 18 + k] = 30.0 * k;
    Natal.T = 0.5;
    Table.Layout(0.6, 10, 0);  // 45 samples; the keep window ends at sample 40
    for (auto& p : Table.Positions) p.fill(UndefinedValue);
  }
  int Count() const { return static_cast<int>(Table.Times.size()); }
  void Run() { SearchForecastEvents(S, Natal, Table, 5.0, Texts, Events); }
  std::vector<const TOneInterp*> Find(int Type, int A, int B = -1, int C = -1) const {
    std::vector<const TOneInterp*> r;
    for (const auto& e : Events) {
      if (e->Type != Type) continue;
      const bool match =
          (Type == etHouse && e->HouseObject == A && e->House == B) ||
          (Type == etSign && e->SignObject == A && e->Sign == B) ||
          (Type == etAspect && e->MovingObject == A && e->NatalObject == B && e->Aspect == C) ||
          (Type == etQuadrant && e->Quadrant == A) || (Type == etSaturnAge && e->AgeIndex == A);
      if (match) r.push_back(e.get());
    }
    return r;
  }
  core::Settings S;
  core::TChartRecord Natal;
  TSampleTable Table;
  TText_Interp Texts;
  TOneInterpList Events;
};

TEST(SampleGrid, LongestInterval) {
  TSampleTable t;
  t.Layout(0.7, 1000, 0);
  ASSERT_EQ(t.Times.size(), 4005u);
  EXPECT_EQ(t.Times.front(), 0.7);
  EXPECT_DOUBLE_EQ(t.Times.back(), 0.7 + 4004 * SampleStep);
  EXPECT_DOUBLE_EQ(t.KeepEnd(), 0.7 + 4000 * SampleStep);
  TSampleTable m;
  m.Layout(0.7, 10, 2);  // two mean months of margin on each side
  EXPECT_EQ(m.Times.size(), 16u + 40u + 5u);
  EXPECT_DOUBLE_EQ(m.Times[8], 0.7);
}

TEST_F(SearchTest, HouseRunsBecomeIntervalsEndingAtTheNextSample) {
  // Sun in house 2 at samples 3..5 and from 20 to the end; in house 1 elsewhere.
  for (int i = 0; i < Count(); ++i)
    Table.Positions[i][0] = (i >= 3 && i <= 5) || i >= 20 ? 45.0 : 15.0;
  Run();
  const auto house2 = Find(etHouse, 0, 2);
  ASSERT_EQ(house2.size(), 2u);  // two stays: the event and one copy, sorted by start
  EXPECT_EQ(house2[0]->Intervals.Count(), 1);
  EXPECT_EQ(house2[0]->Intervals.Items(0).First, Table.Times[3]);
  EXPECT_EQ(house2[0]->Intervals.Items(0).Second, Table.Times[6]);
  EXPECT_EQ(house2[1]->Intervals.Items(0).First, Table.Times[20]);
  EXPECT_EQ(house2[1]->Intervals.Items(0).Second, Table.Times.back());  // held to the end
  // Sign events keep all their stays in one event: Taurus, the same longitudes.
  const auto taurus = Find(etSign, 0, 2);
  ASSERT_EQ(taurus.size(), 1u);
  EXPECT_EQ(taurus[0]->Intervals.Count(), 2);
}

TEST_F(SearchTest, ThreeStaysInAHouseAreThreeEventsButOneSignEvent) {
  for (int i = 0; i < Count(); ++i) Table.Positions[i][1] = (i / 5) % 2 == 1 ? 45.0 : 15.0;
  Run();
  EXPECT_EQ(Find(etHouse, 1, 2).size(), 4u);  // stays at 5-9, 15-19, 25-29, 35-39
  const auto sign = Find(etSign, 1, 2);
  ASSERT_EQ(sign.size(), 1u);
  EXPECT_EQ(sign[0]->Intervals.Count(), 4);
  EXPECT_EQ(sign[0]->SortDate, Table.Times[5]);
}

TEST_F(SearchTest, RunsAtTheEdgesOfTheGrid) {
  // Mercury enters house 3 only at the last sample: no interval, discarded.
  // Venus is in house 4 only in the last mean month: after the keep window, discarded.
  // Mars enters house 5 exactly at the end of the keep window: kept.
  for (int i = 0; i < Count(); ++i) {
    Table.Positions[i][2] = i == Count() - 1 ? 75.0 : 15.0;
    Table.Positions[i][3] = i >= 41 ? 105.0 : 15.0;
    Table.Positions[i][4] = i >= 40 ? 135.0 : 15.0;
  }
  Run();
  EXPECT_TRUE(Find(etHouse, 2, 3).empty());
  EXPECT_TRUE(Find(etHouse, 3, 4).empty());
  const auto mars = Find(etHouse, 4, 5);
  ASSERT_EQ(mars.size(), 1u);
  EXPECT_EQ(mars[0]->Intervals.Items(0).First, Table.KeepEnd());
}

TEST_F(SearchTest, UndefinedPositionsYieldNoEvents) {
  Natal.Values[core::Lon + 0] = 100.0;
  Run();  // every scanned position is undefined and Saturn too
  EXPECT_TRUE(Events.empty());
}

TEST_F(SearchTest, RetrogradeLoopGivesOneEventPerPeak) {
  // Progressed Mercury oscillates around a conjunction with the natal Sun at 100 degrees,
  // crossing it three times inside one run of the orb.
  Natal.Values[core::Lon + 0] = 100.0;
  const double path[] = {90, 96, 99, 101, 103, 101, 99, 98, 99, 101, 103, 104, 106, 110};
  for (int i = 0; i < Count(); ++i) Table.Positions[i][2] = i < 14 ? path[i] : 120.0;
  Run();
  const auto conj = Find(etAspect, 2, 0, 1);
  ASSERT_EQ(conj.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    ASSERT_EQ(conj[j]->Intervals.Count(), 1);
    EXPECT_EQ(conj[j]->Intervals.Items(0).First, Table.Times[1]);
    EXPECT_EQ(conj[j]->Intervals.Items(0).Second, Table.Times[12]);
    ASSERT_EQ(conj[j]->PeakCount(), 1);
    EXPECT_EQ(conj[j]->SortDate, conj[j]->PeakDate(0));
  }
  EXPECT_LT(conj[0]->SortDate, conj[1]->SortDate);
  EXPECT_LT(conj[1]->SortDate, conj[2]->SortDate);
  // The first crossing lies halfway between samples 2 (orb -1) and 3 (orb +1).
  EXPECT_DOUBLE_EQ(conj[0]->SortDate, (Table.Times[2] + Table.Times[3]) / 2);
}

TEST_F(SearchTest, AspectWithoutPerfectionKeepsItsFirstInterval) {
  Natal.Values[core::Lon + 0] = 100.0;
  for (int i = 0; i < Count(); ++i) Table.Positions[i][2] = (i / 5) % 2 == 1 ? 97.0 : 90.0;
  Run();
  const auto conj = Find(etAspect, 2, 0, 1);
  ASSERT_EQ(conj.size(), 1u);
  EXPECT_EQ(conj[0]->PeakCount(), 0);
  ASSERT_EQ(conj[0]->Intervals.Count(), 1);
  EXPECT_EQ(conj[0]->Intervals.Items(0).First, Table.Times[5]);
  EXPECT_EQ(conj[0]->SortDate, Table.Times[5]);
}

TEST_F(SearchTest, SaturnQuadrantsAndAges) {
  // Natal Saturn at 10; transiting Saturn square to it (at 100, house 4, quadrant 2) while the
  // age is near 7.25 years, then in no hard aspect at 220 (house 8, quadrant 3).
  Natal.Values[core::Lon + 6] = 10.0;
  const double year = core::TropicalYearDays * core::DayInCenturies;
  Natal.T = Table.T0 - 7.25 * year;  // the grid starts at age 7.25
  for (int i = 0; i < Count(); ++i) Table.Saturn[i] = i < 20 ? 100.0 : 220.0;
  Run();
  ASSERT_EQ(Find(etQuadrant, 2).size(), 1u);
  ASSERT_EQ(Find(etQuadrant, 3).size(), 1u);
  const auto age1 = Find(etSaturnAge, 1);
  ASSERT_EQ(age1.size(), 1u);
  EXPECT_EQ(age1[0]->Intervals.Items(0).Second, Table.Times[20]);
  EXPECT_TRUE(Find(etSaturnAge, 2).empty());  // age 14.5 lies far beyond this short grid
}

TEST_F(SearchTest, EqualSortDatesKeepCreationOrder) {
  Natal.Values[core::Lon + 0] = 15.0;
  for (int i = 0; i < Count(); ++i) {
    Table.Saturn[i] = 15.0;       // quadrant 1 from the first sample
    Table.Positions[i][0] = 15.0;  // house 1, Aries, and exactly conjunct: no peak
  }
  Run();
  ASSERT_GE(Events.size(), 4u);
  EXPECT_EQ(Events[0]->Type, etQuadrant);
  EXPECT_EQ(Events[1]->Type, etHouse);
  EXPECT_EQ(Events[2]->Type, etSign);
  EXPECT_EQ(Events[3]->Type, etAspect);
  for (const auto& e : Events) EXPECT_EQ(e->SortDate, Table.T0);
}

TEST_F(SearchTest, TextsAreAttachedByKey) {
  const auto path = std::filesystem::temp_directory_path() / "search_texts.txt";
  { std::ofstream(path) << "@SUN_IN_1H\nSun text\n"; }
  Texts.LoadFromFile(path.string());
  std::filesystem::remove(path);
  for (int i = 0; i < Count(); ++i) Table.Positions[i][0] = 15.0;
  Run();
  const auto house = Find(etHouse, 0, 1);
  ASSERT_EQ(house.size(), 1u);
  EXPECT_EQ(house[0]->Texts, (std::vector<std::string>{"", "</b></b>", "Sun text", "<br>"}));
  EXPECT_TRUE(Find(etSign, 0, 1)[0]->Texts.size() == 4);  // Aries reads the 1st house text
}

}  // namespace
}  // namespace report
