/*
 * Checks what CalcNatalAndStartCharts leaves in an engine whose natal slot holds one fixed birth.
 * Intake writes that birth, with a latitude chosen by the test, before each call, because the call
 * takes its input from the slot. One test follows the latitude to the resulting house system; the
 * other compares the start slot with the natal one for several index values.
 */
#include "chart/forecast_charts.h"

#include <gtest/gtest.h>

#include "core/angles.h"
#include "core/constants.h"
#include "core/time_axis.h"

namespace chart {
namespace {

// What the request's intake leaves in slot 0.
void Intake(core::Engine& E, double PackedLatitude) {
  core::TChartRecord& c = E.ChartSlots[core::NatalSlot];
  c = core::TChartRecord{};
  c.PersonName = "Test Person";
  c.Birth.Year = 1975;
  c.Birth.Month = 11;
  c.Birth.Day = 3;
  c.Birth.LocalTime = 7.45;
  c.Birth.Zone = -5.0;
  c.Birth.Latitude = PackedLatitude;
  c.Birth.Longitude = -73.59;
  c.ObjectFlags.fill(0);
  for (int i = 0; i <= 9; ++i) c.ObjectFlags[i] = 1;
  for (int i = 18; i <= 30; ++i) c.ObjectFlags[i] = 1;
}

TEST(CalcNatalAndStartCharts, HouseSystemByLatitude) {
  // The limit is exclusive and ignores the sign: 67.00 keeps system 0, while 67.01 and -67.01 give
  // 5.
  struct Case {
    double PackedLatitude;
    int HouseSystem;
  } cases[] = {{40.43, 0}, {67.00, 0}, {66.30, 0}, {67.01, 5}, {-67.01, 5}, {4043.0, 5}};
  for (const Case& k : cases) {
    core::Engine E;  // no polar chooser: between 66 and 67 the topocentric houses stay
    // Set to 1 beforehand so that the later check for 0 shows the call clearing it.
    E.Setup.TopocentricMode = 1;
    Intake(E, k.PackedLatitude);
    CalcNatalAndStartCharts(E, 1);
    EXPECT_EQ(E.Setup.HouseSystem, k.HouseSystem) << k.PackedLatitude;
    EXPECT_EQ(E.Setup.TopocentricMode, 0);
    const core::TChartRecord& natal = E.ChartSlots[core::NatalSlot];
    EXPECT_NE(natal.Values[core::Lon + 18], core::UndefinedValue) << k.PackedLatitude;
    if (k.HouseSystem == 5) {
      EXPECT_NEAR(core::SignedArcDiff(natal.Values[core::Lon + 18], natal.Values[core::Lon + 19]),
                  30.0, 1e-9);
    }
  }
}

TEST(CalcNatalAndStartCharts, NatalChartWithSpeedsAndTheMovedStartChart) {
  struct Case {
    int Index;
    double Years;
  } cases[] = {{0, 0.5}, {1, 20}, {3, 40}, {6, 70}, {7, 0}, {-1, 0}};
  for (const Case& k : cases) {
    core::Engine E;
    Intake(E, 40.43);
    // Copied by value, so the comparisons below use the input and not what the call leaves in the
    // slot.
    const core::TBirthRecord birth = E.ChartSlots[core::NatalSlot].Birth;
    CalcNatalAndStartCharts(E, k.Index);
    const core::TChartRecord& natal = E.ChartSlots[core::NatalSlot];
    const core::TChartRecord& start = E.ChartSlots[core::StartSlot];
    const double T0 = core::BirthRecToCenturies(birth);
    EXPECT_EQ(natal.T, T0);
    for (int i = 0; i <= 9; ++i)
      EXPECT_NE(natal.Values[core::DailyMotion + i], core::UndefinedValue);
    // The start chart keeps the natal T and values while its birth record moves, so after a
    // nonzero shift its T and Birth name different moments.
    EXPECT_EQ(start.T, natal.T);
    EXPECT_EQ(start.Values, natal.Values);
    EXPECT_EQ(start.PersonName, "Test Person");
    EXPECT_EQ(start.Birth.Zone, birth.Zone);
    const double moved = core::BirthRecToCenturies(start.Birth);
    // Centuries to days to tropical years; the tolerance of 1e-6 year is about 32 seconds.
    EXPECT_NEAR((moved - T0) / core::DayInCenturies / core::TropicalYearDays, k.Years, 1e-6)
        << k.Index;
  }
  // Index 3: forty tropical years after 1975 November 3, 7:45.
  core::Engine E;
  Intake(E, 40.43);
  CalcNatalAndStartCharts(E, 3);
  const core::TBirthRecord& b = E.ChartSlots[core::StartSlot].Birth;
  EXPECT_EQ(b.Year, 2015);
  EXPECT_EQ(b.Month, 11);
  EXPECT_EQ(b.Day, 3);
}

}  // namespace
}  // namespace chart
