/*
 * Checks a scan's positions by recomputing them another way: from a second engine, from the
 * ephemeris called directly, or from the natal longitudes plus a known arc. The helpers build a
 * natal chart and a scan of one kind, a test narrows the mask if it needs to, and CalcPositionsAt
 * leaves its results in the scan's Positions and, where a support chart is used, in
 * SupportChartRecord. Since each call overwrites those results, a test copies what it wants to
 * compare later. The last tests call the crossing searches directly with synthetic functions, to
 * pin their bounds and their accuracy.
 */
#include "scan/scan_positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "chart/chart_builder.h"
#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "scan/scan_astronomy.h"
#include "scan/scan_definitions.h"

namespace scan {
namespace {

// Has to be a value equal to itself, not a NaN, because the tests compare longitudes with it
// through EXPECT_EQ.
constexpr double U = core::UndefinedValue;
// Chart times count in centuries, so each span added to a T below is first turned into a fraction
// of a century.
constexpr double Day = core::DayInCenturies;
constexpr double Second = core::DayInCenturies / 86400;
constexpr double Year = core::TropicalYearDays * core::DayInCenturies;
constexpr double ArcSecond = 1.0 / 3600;

// Measures the gap around the circle, so 359.9999 and 0.0001 count as close and an expected value
// may lie outside 0 to 360.
double ArcError(double A, double B) { return std::fabs(core::SignedArcDiff(A, B)); }

// Date and clock time are the same for each place; latitude, longitude and zone are what differ.
// The coordinates are in the record's own form, which BirthRecLatitudeDeg and BirthRecLongitudeDeg
// turn into degrees.
core::TBirthRecord Place(double Latitude, double Longitude, double Zone) {
  core::TBirthRecord B;
  B.Year = 1975;
  B.Month = 3;
  B.Day = 10;
  B.LocalTime = 8.45;
  B.Zone = Zone;
  B.Latitude = Latitude;
  B.Longitude = Longitude;
  B.Place = "Prague";
  return B;
}

// The natal chart as the request computes it: bodies, cusps and the node, with speeds.
core::TChartRecord Natal(core::Engine& E, const core::TBirthRecord& Birth) {
  core::TChartRecord C;
  C.Birth = Birth;
  C.PersonName = "Test";
  for (int i = 0; i <= 9; ++i) C.ObjectFlags[i] = 1;
  for (int i = 18; i <= 30; ++i) C.ObjectFlags[i] = 1;
  // Changes the caller's engine, so later scans with E use this house system too. A second engine
  // that has to give the same cusps must copy the setting from E.
  E.Setup.HouseSystem = 0;
  chart::CalcChart(E, C, chart::TimeFromBirth);
  return C;
}

// Clears the old marks first, so the listed objects replace the default mask instead of adding to
// it.
void SetMask(TScan& Scan, std::initializer_list<int> Objects) {
  Scan.Positions.ObjectFlags.fill(0);
  for (int i : Objects) Scan.Positions.ObjectFlags[i] = 1;
}

// Ratio divides the time elapsed since birth: 1 gives the sky of the moment itself, and
// TropicalYearDays turns a year of life into a day of sky.
TScan TimeConversion(double Ratio, int CuspFromObj, int TransitCoordFrom = 0) {
  TScan S(1);
  S.Params.Name = "t";
  S.Params.Kind = TimeConversionKind;
  S.Params.TimeConv = TimeConvSimpleRatio;
  S.Params.AdditionalR = Ratio;
  S.Params.CuspFromObj = CuspFromObj;
  S.Params.TransitCoordFrom = TransitCoordFrom;
  TScanMask M;
  // Takes Params as its input, so it comes after the fields above are set.
  DefaultScanMask(S.Params, M);
  for (int i = 0; i < core::ObjectCount; ++i) S.Positions.ObjectFlags[i] = M[i];
  return S;
}

// With a Rate of 0 nothing is added to the support chart, so Positions shows that chart unmoved;
// the return tests depend on this.
TScan DegreesPerYear(double Rate, int Projection, int SupportChart) {
  TScan S(1);
  S.Params.Name = "d";
  S.Params.Kind = DegreesPerYearKind;
  S.Params.DegrPerYear = Rate;
  S.Params.RefProection = Projection;
  S.Params.SupportChart = SupportChart;
  TScanMask M;
  DefaultScanMask(S.Params, M);
  for (int i = 0; i < core::ObjectCount; ++i) S.Positions.ObjectFlags[i] = M[i];
  return S;
}

class ScanPositionsTest : public ::testing::Test {
 protected:
  core::Engine E;
  const core::TBirthRecord Birth = Place(50.05, 14.25, 1.0);
  // Members are initialised in the order they are declared, and this one uses E and Birth, so it
  // must stay below both.
  const core::TChartRecord N = Natal(E, Birth);
  double NatalLon(int i) const { return N.Values[core::Lon + i]; }
};

TEST_F(ScanPositionsTest, TransitsAreTheChartOfTheMomentForTheGivenPlace) {
  TScan S = TimeConversion(1, CuspsAsCast, 1);
  SetMask(S, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 27});
  const core::TBirthRecord Elsewhere = Place(40.43, -74.0, -5.0);
  const double T = N.T + 33.3 * Year;
  S.CalcPositionsAt(E, N, Elsewhere, T);

  core::Engine Other;
  // Natal set the house system on E alone; without this copy the two engines could cast different
  // cusps.
  Other.Setup.HouseSystem = E.Setup.HouseSystem;
  core::TChartRecord R;
  R.Birth = Elsewhere;
  R.ObjectFlags = S.Positions.ObjectFlags;
  R.T = T;
  chart::CalcChartAt(Other, R, chart::BirthFromTime);
  for (int i = 0; i < core::ObjectCount; ++i)
    EXPECT_EQ(S.Positions.Lon[i], R.Values[core::Lon + i]) << i;
  // Two undefined values would also compare equal in the loop above, so this proves that a cusp
  // was really computed.
  EXPECT_NE(S.Positions.Lon[18], U);

  // The natal place when the definition casts for the support chart.
  TScan AtHome = TimeConversion(1, CuspsAsCast, 0);
  // A cusp depends on the place of the chart, so object 18 alone shows which place was used.
  SetMask(AtHome, {18});
  AtHome.CalcPositionsAt(E, N, Elsewhere, T);
  R.Birth = Birth;
  chart::CalcChartAt(Other, R, chart::BirthFromTime);
  EXPECT_EQ(AtHome.Positions.Lon[18], R.Values[core::Lon + 18]);
}

TEST_F(ScanPositionsTest, SecondaryProgressionIsTheSkyOneDayPerYearAfterBirth) {
  TScan S = TimeConversion(core::TropicalYearDays, 0);
  SetMask(S, {0, 1, 2, 3, 4, 5, 6, 17, 18, 27, 30});
  const double T = N.T + 30 * Year;
  S.CalcPositionsAt(E, N, Birth, T);

  core::Engine Ephemeris;
  // 30 years divided by the ratio TropicalYearDays leave 30 days, because Year is TropicalYearDays
  // times Day.
  const double Tp = N.T + 30 * Day;
  const double Sun = ephemeris::CalcSunPosition(Ephemeris, Tp).Lon;
  EXPECT_NEAR(S.Positions.Lon[0], Sun, 1e-9);
  EXPECT_NEAR(S.Positions.Lon[1], ephemeris::CalcMoonPosition(Ephemeris.Setup, Tp).Lon, 1e-9);
  for (int Body = 2; Body <= 6; ++Body)
    EXPECT_NEAR(S.Positions.Lon[Body], ephemeris::CalcPlanetPosition(Ephemeris, Body, Tp).Lon,
                1e-9)
        << Body;
  EXPECT_NE(S.Positions.Lon[17], U);
  EXPECT_NE(S.Positions.Lon[30], U);

  // The angles move by the progressed Sun's arc.
  const double Arc = core::SignedArcDiff(NatalLon(0), Sun);
  // The Sun moves between about 0.95 and 1.02 degrees a day, so 30 days give 28.6 to 30.6 degrees,
  // inside the tolerance.
  EXPECT_NEAR(Arc, 30, 1.5);
  EXPECT_NEAR(ArcError(S.Positions.Lon[27], NatalLon(27) + Arc), 0, 1e-9);
  chart::TCusps Cusps{};
  chart::CalcHousesFromMC(E.Setup, Cusps, core::ModPos(360, NatalLon(27) + Arc), NatalLon(0), N.T,
                          core::BirthRecLongitudeDeg(Birth), core::BirthRecLatitudeDeg(Birth));
  // Cusp h is object 17 + h: 18 is the first cusp and 27 the tenth, the MC whose move produced the
  // others.
  for (int h = 1; h <= 12; ++h) EXPECT_EQ(S.Positions.Lon[17 + h], Cusps[h]) << h;
}

TEST_F(ScanPositionsTest, ShippedReportDefinitionGivesEveryObjectTheReportReads) {
  TScanList List;
  List.LoadFromFile(std::string(FORECAST_SOURCE_DIR) + "/data/Voskaret.scn");
  TScan& S = List.Items(2);
  for (double Age : {0.5, 20.0, 55.3, 80.2}) {
    S.CalcPositionsAt(E, N, Birth, N.T + Age * Year);
    // The ingress objects (bodies and both nodes) and the moving objects of the aspects.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 18, 27, 30, 31}) {
      EXPECT_GE(S.Positions.Lon[i], 0.0) << i << " at " << Age;
      EXPECT_LT(S.Positions.Lon[i], 360.0) << i << " at " << Age;
    }
  }
}

// The search asks for the longitudes alone; every definition shipped, with its own mask and
// with one that leaves the Moon and the node unmarked, and the time conversions also with
// their angles moved by the arc of the MC or of the Moon, must give the Lon block of a full
// computation.
TEST_F(ScanPositionsTest, LongitudesAloneAreTheLongitudesOfAFullComputation) {
  TScanList List;
  List.LoadFromFile(std::string(FORECAST_SOURCE_DIR) + "/data/Voskaret.scn");
  for (int k = 0; k < List.Count(); ++k) {
    // A reference into the list, not a copy, so changes to the mask and to CuspFromObj stay in the
    // definition until they are put back at the end of the loop.
    TScan& S = List.Items(k);
    const auto Mask = S.Positions.ObjectFlags;
    const int CuspFrom = S.Params.CuspFromObj;
    std::vector<int> CuspFroms = {CuspFrom};
    if (S.Params.Kind == TimeConversionKind) CuspFroms.insert(CuspFroms.end(), {27, 1});
    for (int From : CuspFroms) {
      S.Params.CuspFromObj = From;
      for (bool WithoutMoon : {false, true}) {
        // Needed on each pass, since the pass without the Moon leaves objects 1 and 30 cleared and
        // the next source of cusps starts with the full mask again.
        S.Positions.ObjectFlags = Mask;
        if (WithoutMoon) S.Positions.ObjectFlags[1] = S.Positions.ObjectFlags[30] = 0;
        for (double Age : {0.5, 37.9}) {
          const double T = N.T + Age * Year;
          S.CalcPositionsAt(E, N, Birth, T);
          // Copied because the next call writes its longitudes into the same Positions.
          const core::TPositionSnapshot Full = S.Positions;
          S.CalcPositionsAt(E, N, Birth, T, chart::cpUnmarkedMoon);
          for (int i = 0; i < core::ObjectCount; ++i)
            EXPECT_EQ(S.Positions.Lon[i], Full.Lon[i])
                << S.SectionName << " cusps from " << From
                << (WithoutMoon ? " without the Moon" : "") << ", object " << i;
        }
      }
    }
    S.Params.CuspFromObj = CuspFrom;
    S.Positions.ObjectFlags = Mask;
  }
}

TEST_F(ScanPositionsTest, CuspsFromAnMCMovedADegreeAYear) {
  // The ratio still governs the bodies, but here the MC gains one degree per year of life, so 25
  // years add 25 degrees whatever arc the Sun has made.
  TScan S = TimeConversion(core::TropicalYearDays, CuspsByDegreePerYear);
  const double T = N.T + 25 * Year;
  S.CalcPositionsAt(E, N, Birth, T);
  chart::TCusps Cusps{};
  chart::CalcHousesFromMC(E.Setup, Cusps, core::ModPos(360, NatalLon(27) + 25), NatalLon(0), N.T,
                          core::BirthRecLongitudeDeg(Birth), core::BirthRecLatitudeDeg(Birth));
  for (int h = 1; h <= 12; ++h) EXPECT_NEAR(S.Positions.Lon[17 + h], Cusps[h], 1e-9) << h;
}

TEST_F(ScanPositionsTest, PartOfFortuneByDayAndByNight) {
  TScan S = TimeConversion(1, CuspsAsCast);
  // Only object 35 is marked, yet the test reads objects 0, 1 and the cusps as well: the scan has
  // to fill in what the Part of Fortune is built from.
  SetMask(S, {35});
  int Day = 0, Night = 0;
  // Eight moments three hours apart span a whole turn of the sky, so the Sun is met both above and
  // below the horizon. The local Day hides the constant of that name, hence core::DayInCenturies
  // in the call.
  for (double Hours = 0; Hours < 24; Hours += 3) {
    S.CalcPositionsAt(E, N, Birth, N.T + 10 * Year + Hours / 24 * core::DayInCenturies);
    const auto& L = S.Positions.Lon;
    ASSERT_NE(L[18], U);
    const int House = core::HouseOfLongitudeInArray(E.Setup, L.data(), L[0]);
    const bool IsDay = House >= 7 && House <= 12;
    (IsDay ? Day : Night)++;
    // Sun and Moon change places at night. With object 18 at 100, the Moon at 200 and the Sun at
    // 350, day gives -50, which is 310, and night gives 250.
    const double Want = IsDay ? L[18] + L[1] - L[0] : L[18] - L[1] + L[0];
    EXPECT_NEAR(ArcError(L[35], Want), 0, 1e-9) << Hours;
  }
  EXPECT_GT(Day, 0);
  EXPECT_GT(Night, 0);
}

TEST_F(ScanPositionsTest, DegreesPerYearAlongTheEclipticAndTheEquator) {
  const double T = N.T + 10.5 * Year;
  TScan Ecliptic = DegreesPerYear(1, 0, 0);
  Ecliptic.Positions.ObjectFlags[38] = 1;  // the East Point, which the natal chart lacks
  Ecliptic.CalcPositionsAt(E, N, Birth, T);

  // Recasts the natal chart with object 38 marked, because N holds no value for it to compare
  // with.
  core::TChartRecord WithEastPoint = N;
  WithEastPoint.ObjectFlags[38] = 1;
  core::Engine Other;
  Other.Setup.HouseSystem = E.Setup.HouseSystem;
  chart::CalcChartAt(Other, WithEastPoint, chart::BirthFromTime);
  ASSERT_NE(WithEastPoint.Values[core::Lon + 38], U);

  for (int i = 0; i < core::ObjectCount; ++i) {
    const bool Marked = Ecliptic.Positions.ObjectFlags[i] != 0;
    // An unmarked object must stay undefined even where the natal chart has a longitude for it.
    if (!Marked) {
      EXPECT_EQ(Ecliptic.Positions.Lon[i], U) << i;
      continue;
    }
    EXPECT_NEAR(ArcError(Ecliptic.Positions.Lon[i], WithEastPoint.Values[core::Lon + i] + 10.5),
                0, 1e-9)
        << i;
  }
  EXPECT_EQ(Ecliptic.NatalCopy.ObjectFlags, N.ObjectFlags);  // the copy's marks are put back

  TScan Equator = DegreesPerYear(1, 1, 0);
  Equator.CalcPositionsAt(E, N, Birth, T);
  // Here the 10.5 degrees are added in right ascension and the sum is taken back to the ecliptic,
  // so the arc in longitude differs from object to object.
  for (int i : {0, 5, 18, 27})
    EXPECT_NEAR(Equator.Positions.Lon[i], EclipticFromRA(RAFromEcliptic(NatalLon(i)) + 10.5),
                1e-9)
        << i;

  // A projection other than 0 and 1 gives no positions at all, rather than falling back to the
  // ecliptic.
  TScan Unknown = DegreesPerYear(1, 2, 0);
  Unknown.CalcPositionsAt(E, N, Birth, T);
  for (double L : Unknown.Positions.Lon) EXPECT_EQ(L, U);
}

TEST_F(ScanPositionsTest, SolarReturnIsTheLastReturnOfTheSun) {
  TScan S = DegreesPerYear(0, 0, 1);
  const double T = N.T + 40.3 * Year;
  S.CalcPositionsAt(E, N, Birth, T);
  const double Ts = S.SupportChartRecord.T;
  EXPECT_LT(ArcError(S.Positions.Lon[0], NatalLon(0)), ArcSecond);
  EXPECT_LT(Ts, T - 30 * Second);
  EXPECT_GT(Ts, T - Year);
  // The whole return chart, objects outside the mask included.
  EXPECT_EQ(S.Positions.Lon[20], S.SupportChartRecord.Values[core::Lon + 20]);
  EXPECT_NE(S.Positions.Lon[20], U);

  // Ten seconds after an exact return that return is too recent: the one before serves.
  S.CalcPositionsAt(E, N, Birth, Ts + 10 * Second);
  // Ts still holds the first return while the record now holds the one before it. Intervals
  // between returns vary by minutes, well inside 0.1 day.
  EXPECT_NEAR((Ts - S.SupportChartRecord.T) / Day, core::TropicalYearDays, 0.1);
  EXPECT_LT(ArcError(S.Positions.Lon[0], NatalLon(0)), ArcSecond);
}

TEST_F(ScanPositionsTest, LunarReturnIsTheLastReturnOfTheMoon) {
  TScan S = DegreesPerYear(0, 0, 3);
  const double T = N.T + 22.7 * Year;
  S.CalcPositionsAt(E, N, Birth, T);
  const double Ts = S.SupportChartRecord.T;
  EXPECT_LT(ArcError(S.Positions.Lon[1], NatalLon(1)), ArcSecond);
  EXPECT_LT(Ts, T);
  // The Moon takes about 27.3 days to come back to a longitude, give or take some hours, so an
  // older time would mean that a return had been passed over.
  EXPECT_GT(Ts, T - 27.6 * Day);
}

TEST_F(ScanPositionsTest, SupportChartsOfTheOtherFunctions) {
  const double T = N.T + 12.2 * Year;
  struct Case {
    int Kind;
    double MaxDays;  // the function's longest period
  };
  // Kinds 1, 3 and 16 have tests of their own, and kind 0 is the natal chart used by the
  // degrees-per-year tests.
  for (Case C : {Case{2, 366}, Case{4, 30}, Case{5, 30}, Case{6, 430}, Case{7, 430},
                 Case{8, 430}, Case{9, 430}, Case{10, 15}, Case{11, 7.5}, Case{12, 1.05},
                 Case{13, 1.05}, Case{14, 1.1}, Case{15, 1.1}}) {
    TScan S = DegreesPerYear(0, 0, C.Kind);
    S.CalcPositionsAt(E, N, Birth, T);
    const double Ts = S.SupportChartRecord.T;
    EXPECT_LT(Ts, T) << C.Kind;
    EXPECT_GT(Ts, T - C.MaxDays * Day) << C.Kind;
    const TSupportChartKind& K = SupportChartKind(C.Kind);
    const double Target = K.NatalTarget ? K.Function(E, N.Birth, N.T) : K.Target;
    // A function that turns once a day runs about 360 / 86400 = 0.0042 degree a second, so 0.01
    // allows it a little over two seconds of error.
    EXPECT_LT(ArcError(K.Function(E, N.Birth, Ts), Target), 0.01) << C.Kind;
  }
}

TEST_F(ScanPositionsTest, WholeDaysAfterBirth) {
  TScan S = DegreesPerYear(0, 0, LastSupportChartKind);
  S.CalcPositionsAt(E, N, Birth, N.T + 2.5 * Day);
  // This kind has no function to search with: 2.5 days are cut to 2 whole days, which is also why
  // the clock time below stays that of birth.
  EXPECT_NEAR(S.SupportChartRecord.T, N.T + 2 * Day, 1e-15);
  EXPECT_EQ(S.SupportChartRecord.Birth.LocalTime, N.Birth.LocalTime);
  EXPECT_EQ(S.Positions.Lon[0], S.SupportChartRecord.Values[core::Lon + 0]);
}

TEST_F(ScanPositionsTest, SupportChartTakesTheGivenPlaceWhenAsked) {
  TScan S = DegreesPerYear(0, 0, 1);
  S.Params.SupportChartUsesLocalChart = 1;
  const core::TBirthRecord Elsewhere = Place(-33.52, 151.13, 10.0);
  S.CalcPositionsAt(E, N, Elsewhere, N.T + 5.5 * Year);
  EXPECT_EQ(S.SupportChartRecord.Birth.Latitude, Elsewhere.Latitude);
  EXPECT_EQ(S.SupportChartRecord.Birth.Longitude, Elsewhere.Longitude);
  // Only the coordinates come from the given place; the zone remains the natal 1.0, not the 10.0
  // of Elsewhere.
  EXPECT_EQ(S.SupportChartRecord.Birth.Zone, Birth.Zone);
}

TEST_F(ScanPositionsTest, PlanetsArcMovesMarkedObjectsByOneArc) {
  TScan S(1);
  S.Params.Kind = PlanetsArcKind;
  S.Params.TimeConv = TimeConvSimpleRatio;
  S.Params.AdditionalR = core::TropicalYearDays;
  // Object 0, the Sun, supplies the arc: its longitude at the converted time less its natal
  // longitude, added alike to each marked object.
  S.Params.PlanetsArc = 0;
  SetMask(S, {0, 1, 2, 4, 27});
  S.CalcPositionsAt(E, N, Birth, N.T + 30 * Year);

  core::Engine Ephemeris;
  const double Arc =
      core::SignedArcDiff(NatalLon(0), ephemeris::CalcSunPosition(Ephemeris, N.T + 30 * Day).Lon);
  for (int i : {0, 1, 2, 4, 27})
    EXPECT_NEAR(ArcError(S.Positions.Lon[i], NatalLon(i) + Arc), 0, 1e-9) << i;
  EXPECT_EQ(S.Positions.Lon[3], U);
  EXPECT_EQ(S.Positions.Lon[18], U);
}

TEST_F(ScanPositionsTest, MovingPoints) {
  TScan Zodiac(1);
  Zodiac.Params.Kind = MovingPointKind;
  Zodiac.Params.MPKind = 0;
  Zodiac.Params.MPBeginPoint = 350;
  Zodiac.Params.MPDegrPerYear = 4;
  SetMask(Zodiac, {0});
  Zodiac.CalcPositionsAt(E, N, Birth, N.T);
  EXPECT_DOUBLE_EQ(Zodiac.Positions.Lon[0], 350);
  Zodiac.CalcPositionsAt(E, N, Birth, N.T + 7 * Year);
  // 350 + 7 * 4 = 378, which is 18 after a full turn is taken off.
  EXPECT_NEAR(Zodiac.Positions.Lon[0], 18, 1e-9);
  for (int i = 1; i < core::ObjectCount; ++i) EXPECT_EQ(Zodiac.Positions.Lon[i], U) << i;

  // Through the houses: from the start of house 4, 30 degrees of house space a house.
  TScan House = Zodiac;
  // The copy keeps the kind, the mask and the begin point of 350; the last has no effect here,
  // since the point starts at cusp 4, object 21.
  House.Params.MPKind = 1;
  House.Params.MPBeginHouse = 4;
  House.Params.MPDegrPerYear = 10;
  House.CalcPositionsAt(E, N, Birth, N.T);
  EXPECT_NEAR(ArcError(House.Positions.Lon[0], NatalLon(21)), 0, 1e-9);
  House.CalcPositionsAt(E, N, Birth, N.T + 3 * Year);
  // 3 years at 10 degrees make 30, exactly one house of house space however wide the house is in
  // longitude, so the point stands on cusp 5, object 22.
  EXPECT_NEAR(ArcError(House.Positions.Lon[0], NatalLon(22)), 0, 1e-9);

  House.Params.MPKind = 2;
  House.CalcPositionsAt(E, N, Birth, N.T + 3 * Year);
  EXPECT_EQ(House.Positions.Lon[0], U);
}

TEST_F(ScanPositionsTest, RatesBeyondTheDoubleRangeGiveNoPositions) {
  // 50 years are half a century, so 0.5 / 1e-320 and 50 * 1e308 both pass the largest double,
  // about 1.8e308. Such a result must end as undefined, not as an infinity or a NaN.
  TScan Ratio = TimeConversion(1e-320, CuspsAsCast);  // the converted time overflows
  TScan Rate = DegreesPerYear(1e308, 0, 0);           // the arc overflows
  for (TScan* S : {&Ratio, &Rate}) {
    S->CalcPositionsAt(E, N, Birth, N.T + 50 * Year);
    for (double L : S->Positions.Lon) EXPECT_EQ(L, U);
  }
}

TEST_F(ScanPositionsTest, OtherKindsYieldNoPositions) {
  TScan S(1);
  S.Params.Kind = 7;
  SetMask(S, {0, 1, 2});
  S.CalcPositionsAt(E, N, Birth, N.T + Year);
  for (double L : S.Positions.Lon) EXPECT_EQ(L, U);
}

// Synthetic time functions for the bounds of the search.
int Evaluations = 0;
// Never reaches the target of 10 used below, so only the walk limit can end the search.
double Constant(core::Engine&, const core::TBirthRecord&, double) {
  ++Evaluations;
  return 100;
}
double Undefined(core::Engine&, const core::TBirthRecord&, double) {
  ++Evaluations;
  return U;
}
// Brackets the target only between the first two samples of a search from 1.0 by 0.001.
double BracketsOnce(core::Engine&, const core::TBirthRecord&, double T) {
  ++Evaluations;
  if (T == 1.0) return 0;
  // Compared exactly, so it matches only if the search forms its second sample as Start - Step.
  // The target 10 lies between 0 and 20, but any time tried inside the bracket gives 50, so
  // refinement can't close in on it.
  if (T == 1.0 - 0.001) return 20;
  return 50;
}

TEST(SearchCrossingTest, BoundsEndTheSearchWithoutATime) {
  core::Engine E;
  const core::TBirthRecord P;
  const double Step = 2 * Day;
  // The counter is shared by the synthetic functions and must be reset before each search that is
  // counted.
  Evaluations = 0;
  EXPECT_EQ(SearchCrossingShort(E, Constant, P, false, 10, 1.0, Step, 32 * Day), U);
  EXPECT_EQ(Evaluations, 17);  // 16 steps back, one sample more than steps
  Evaluations = 0;
  EXPECT_EQ(SearchCrossingYearly(E, Constant, P, false, 10, 1.0, 30 * Day, 400 * Day), U);
  // 400 / 30 is 13.3, so 13 whole steps fit within the limit, and the sample at the start makes
  // 14.
  EXPECT_EQ(Evaluations, 14);

  Evaluations = 0;
  EXPECT_EQ(SearchCrossingShort(E, Undefined, P, false, 10, 1.0, Step, 32 * Day), U);
  // An undefined value ends the search at once instead of being walked past up to the limit.
  EXPECT_LE(Evaluations, 2);

  for (bool Yearly : {false, true}) {
    Evaluations = 0;
    const double Ts =
        Yearly ? SearchCrossingYearly(E, BracketsOnce, P, false, 10, 1.0, 0.001, 1.0)
               : SearchCrossingShort(E, BracketsOnce, P, false, 10, 1.0, 0.001, 1.0);
    EXPECT_EQ(Ts, U);
    EXPECT_GT(Evaluations, SearchRefinementLimit);
    // Holds the cost of a pass to fewer than three evaluations on average, up to the limit of
    // SearchRefinementLimit passes.
    EXPECT_LT(Evaluations, 3 * SearchRefinementLimit);
  }
}

TEST(SearchCrossingTest, RefinesToTheTolerance) {
  core::Engine E;
  const core::TBirthRecord P;
  // A value rising 1 degree per day from 0 at T = 0.5: the crossing of 37 is 37 days later.
  auto Linear = [](core::Engine&, const core::TBirthRecord&, double T) {
    return core::ModPos(360, (T - 0.5) / core::DayInCenturies);
  };
  const double Start = 0.5 + 100 * Day;
  // The walk samples days 100, 70, 40 and 10; the last two enclose 37, and refinement has to bring
  // that 30-day bracket down to within a second.
  const double Yearly = SearchCrossingYearly(E, Linear, P, false, 37, Start, 30 * Day, 400 * Day);
  EXPECT_NEAR((Yearly - 0.5) / Day, 37, 1.0 / 86400);
  const double Short = SearchCrossingShort(E, Linear, P, true, 37, Start, 2 * Day, 400 * Day);
  EXPECT_NEAR((Short - 0.5) / Day, 37, 1.0 / 86400);
  // The most recent crossing: one turn later, 397 days after T = 0.5, is found first.
  const double Later =
      SearchCrossingYearly(E, Linear, P, false, 37, 0.5 + 500 * Day, 30 * Day, 400 * Day);
  EXPECT_NEAR((Later - 0.5) / Day, 397, 1.0 / 86400);
}

TEST(SupportChartTest, WithoutASupportTimeTheNatalChartServes) {
  // A polar winter: at 78 degrees north in December the Sun never rises.
  core::Engine E;
  core::TBirthRecord B = Place(78.13, 15.38, 1.0);
  // Set before Natal is called, because it derives the chart's time from these fields.
  B.Month = 12;
  B.Day = 15;
  const core::TChartRecord N = Natal(E, B);
  TScan S = DegreesPerYear(0, 0, 12);
  S.CalcPositionsAt(E, N, B, N.T + 3 * Day);
  // Exact equality, because the fallback is the natal chart itself and not one recast for a nearby
  // time.
  EXPECT_EQ(S.SupportChartRecord.T, N.T);
  EXPECT_EQ(S.Positions.Lon[0], N.Values[core::Lon + 0]);
}

}  // namespace
}  // namespace scan
