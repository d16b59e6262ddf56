/*
 * Exercises the house systems at two levels: CalcHousesFromAngle and SemiArcRoot directly with
 * given angles, and CalcHouses and CalcHousesFromMC through an engine or its settings. ChartAt
 * builds a chart from a packed place and Houses feeds it to CalcHouses with unpacked coordinates.
 * The polar tests plug a scripted chooser into the engine and read back its recorded questions,
 * the system left in Setup and the messages a recording form received.
 */
#include "chart/house_systems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chart/polar_chooser.h"
#include "core/angles.h"
#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::ModPos;

// A scripted chooser: answers as told and remembers what it was asked.
class TScriptedChooser : public IPolarChooser {
 public:
  // F is borrowed and stays null by default, which stands for a host without forms.
  explicit TScriptedChooser(TPolarAnswer A, core::TApplicationForms* F = nullptr)
      : Answer(A), FormsRegistry(F) {}
  TPolarAnswer Choose(const TPolarQuestion& Q) override {
    Asked.push_back(Q);
    return Answer;
  }
  core::TApplicationForms* Forms() override { return FormsRegistry; }

  TPolarAnswer Answer;
  core::TApplicationForms* FormsRegistry;
  std::vector<TPolarQuestion> Asked;
};

class TRecordingForm : public core::IForm {
 public:
  void HandleMessage(int Msg, std::uint16_t W, int L) override {
    Messages.push_back(Msg);
    EXPECT_EQ(W, 0);
    EXPECT_EQ(L, 0);
  }
  std::vector<int> Messages;
};

// 2000 January 1, 12 h UT, at the given packed place.
core::TChartRecord ChartAt(double PackedLat, double PackedLon) {
  core::TChartRecord c;
  c.Birth.Year = 2000;
  c.Birth.Month = 1;
  c.Birth.Day = 1;
  c.Birth.LocalTime = 12.0;
  c.Birth.Latitude = PackedLat;
  c.Birth.Longitude = PackedLon;
  // Taken from the same record, because systems 8 and 9 recompute the moment from Birth while the
  // angle-based ones use T; an unrelated T would make them disagree.
  c.T = core::BirthRecToCenturies(c.Birth);
  c.Values.fill(core::UndefinedValue);
  c.Values[core::Lon + 0] = 280.37;
  return c;
}

TCusps Houses(core::Engine& E, const core::TChartRecord& C) {
  TCusps cusps{};
  // The coordinates go in as decimal degrees, while the polar rule inside CalcHouses reads the
  // packed latitude from the chart itself.
  CalcHouses(E, C, cusps, C.T, core::BirthRecLongitudeDeg(C.Birth),
             core::BirthRecLatitudeDeg(C.Birth));
  return cusps;
}

// Differences are taken on the circle, because CalcHouses may return cusps above 360: 510 matches
// 150. Tol 0 demands the very same direction.
void ExpectSameCusps(const TCusps& A, const TCusps& B, double Tol, const char* What) {
  for (int k = 1; k <= 12; ++k)
    EXPECT_NEAR(core::SignedArcDiff(A[k], B[k]), 0.0, Tol) << What << " cusp " << k;
}

TEST(HouseSystems, TableAtTheta100Eps2344Lat50) {
  // Theta 100 puts the Midheaven at atan2(sin 100, cos 100 cos 23.44) = 99.189, shared by all rows
  // but the last: system 10 uses atan2(sin a cos Eps, cos a), which gives 100.879.
  struct Row {
    core::THouseSystem System;
    double C10, C11, C12, C1, C2, C3;
  } rows[] = {
      {1, 99.189, 134.426, 163.819, 187.185, 212.196, 243.082},
      {4, 99.189, 129.696, 158.349, 187.184, 215.897, 244.930},
      {2, 99.189, 137.184, 164.958, 187.184, 209.999, 239.622},
      {3, 99.189, 126.077, 154.945, 187.184, 220.603, 251.458},
      {0, 99.189, 134.308, 163.812, 187.184, 212.247, 243.339},
      {10, 100.879, 132.445, 161.534, 189.189, 217.591, 248.361},
  };
  for (const Row& r : rows) {
    TCusps c{};
    ASSERT_TRUE(CalcHousesFromAngle(r.System, 100.0, 23.44, 50.0, c));
    // Indexed by cusp number; the zeros are never compared, since cusps 4 to 9 are checked as
    // opposites.
    const double expected[13] = {0, r.C1, r.C2, r.C3, 0, 0, 0, 0, 0, 0, r.C10, r.C11, r.C12};
    for (int k : {10, 11, 12, 1, 2, 3}) {
      EXPECT_NEAR(ModPos(360, c[k]), expected[k], 0.0005)
          << core::HouseSystemNames[r.System] << " cusp " << k;
      const int opposite = k > 6 ? k - 6 : k + 6;
      EXPECT_NEAR(ModPos(360, c[opposite] - c[k]), 180.0, 1e-9)
          << core::HouseSystemNames[r.System] << " cusp " << opposite;
    }
  }
}

TEST(HouseSystems, PlacidusHorizonCuspsSitAtTheUpperEndOfTheirBracket) {
  TCusps placidus{}, regio{};
  CalcHousesFromAngle(1, 100.0, 23.44, 50.0, placidus);
  CalcHousesFromAngle(2, 100.0, 23.44, 50.0, regio);  // exact Ascendant
  // Cusp 1 is cusp 7 plus 180, and cusp 7 lies at right ascension Th - x. SemiArcRoot returns the
  // lower end of its bracket, so x is slightly short and the Placidus Ascendant falls at or just
  // past the exact one.
  const double d = core::SignedArcDiff(regio[1], placidus[1]);
  EXPECT_GE(d, 0.0);
  EXPECT_LE(d, 0.0015);
}

TEST(HouseSystems, WholeSignAndEqualFromTheMidheaven) {
  TCusps whole{};
  CalcHousesFromAngle(11, 100.0, 23.44, 50.0, whole);
  // 187.18 / 30 is 6.24, cut to 6, so the sign starts at 180; cusp 12 is 180 + 330.
  EXPECT_EQ(whole[1], 180.0);   // Ascendant 187.18
  EXPECT_EQ(whole[12], 510.0);  // not reduced
  for (int k = 2; k <= 12; ++k) EXPECT_EQ(whole[k] - whole[k - 1], 30.0);

  core::Engine E;
  E.Setup.HouseSystem = 6;
  const core::TChartRecord C = ChartAt(50.0, 10.0);
  const TCusps eq = Houses(E, C);
  const double eps = ephemeris::TrueObliquity(C.T);
  const double th = 15.0 * ephemeris::LocalSiderealTime(C.T, 10.0);
  const double mc = ModPos(
      360,
      ephemeris::AngleOfDeg(ephemeris::SinDeg(th), ephemeris::CosDeg(th) * ephemeris::CosDeg(eps)));
  EXPECT_NEAR(eq[10], mc, 1e-9);
  // M + 30 (1 - 10) is M - 270, the same direction as M + 90.
  EXPECT_NEAR(eq[1], ModPos(360, mc + 90), 1e-9);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_GE(eq[k], 0.0);
    EXPECT_LT(eq[k], 360.0);
  }
}

TEST(HouseSystems, SolarAndEastPointSystems) {
  core::Engine E;
  const core::TChartRecord C = ChartAt(48.30, 16.20);
  E.Setup.HouseSystem = 7;
  const TCusps solar = Houses(E, C);
  EXPECT_EQ(solar[1], 280.37);
  EXPECT_DOUBLE_EQ(solar[12], 280.37 + 330);

  E.Setup.HouseSystem = 8;
  const TCusps ep30 = Houses(E, C);
  E.Setup.HouseSystem = 9;
  const TCusps oneDay = Houses(E, C);
  EXPECT_NEAR(ep30[1], oneDay[1], 1e-9);  // both start at the East Point of the birth
  // "30-EP" divides the ecliptic from the East Point; "1 DAY - 12 EP" takes the East Points of
  // twelve moments a twelfth of a sidereal day apart, that is of sidereal angles almost
  // exactly 30 degrees apart, which the ecliptic stretches unevenly.
  const double eps = ephemeris::TrueObliquity(C.T);
  const double a = 15.0 * ephemeris::LocalSiderealTime(C.T, core::DmsToDeg(16.20));
  for (int k = 1; k <= 12; ++k) {
    EXPECT_NEAR(ep30[k], ModPos(360, ep30[1] + 30.0 * (k - 1)), 1e-9) << k;
    const double ak = a + 30.0 * (k - 1);
    const double east =
        ModPos(360, ephemeris::AngleOfDeg(ephemeris::CosDeg(ak),
                                          -ephemeris::SinDeg(ak) * ephemeris::CosDeg(eps)));
    EXPECT_NEAR(core::SignedArcDiff(east, oneDay[k]), 0.0, 0.003) << k;
    EXPECT_GE(oneDay[k], 0.0);
    EXPECT_LT(oneDay[k], 360.0);
  }
  // The East Point is the Ascendant at the equator.
  TCusps equator{};
  // At latitude 0 the tan(F) term vanishes and RegioPoint at hour angle 90 becomes the East Point
  // formula.
  CalcHousesFromAngle(2, a, eps, 0.0, equator);
  EXPECT_NEAR(core::SignedArcDiff(ep30[1], equator[1]), 0.0, 1e-9);
}

TEST(HouseSystems, FromMidheavenReproducesTheMomentsCusps) {
  const core::TChartRecord C = ChartAt(51.30, -0.07);
  const double lon = core::BirthRecLongitudeDeg(C.Birth);
  const double lat = core::BirthRecLatitudeDeg(C.Birth);
  const double eps = ephemeris::TrueObliquity(C.T);
  const double th = 15.0 * ephemeris::LocalSiderealTime(C.T, 0.0) + lon;
  const double mc = ModPos(
      360,
      ephemeris::AngleOfDeg(ephemeris::SinDeg(th), ephemeris::CosDeg(th) * ephemeris::CosDeg(eps)));
  // The SunLon of 280.0 passed below has no effect, because only system 7 reads it and that is not
  // in this list.
  for (core::THouseSystem s : {0, 1, 2, 3, 4, 5, 6, 10, 11, 9}) {
    core::Engine E;
    E.Setup.HouseSystem = s;
    const TCusps fromMoment = Houses(E, C);
    TCusps fromMC{};
    CalcHousesFromMC(E.Setup, fromMC, mc, 280.0, C.T, lon, lat);
    for (int k = 1; k <= 12; ++k) {
      EXPECT_GE(fromMC[k], 0.0);
      EXPECT_LT(fromMC[k], 360.0);
    }
    // The twelve East Points are spread from the Midheaven's sidereal angle as CalcHouses
    // spreads them from the moment.
    ExpectSameCusps(fromMoment, fromMC, s == 9 ? 1e-6 : 1e-8, core::HouseSystemNames[s].data());
  }
}

TEST(HouseSystems, FromMidheavenSpecialSystems) {
  core::Settings S;
  TCusps c{};
  S.HouseSystem = 6;
  CalcHousesFromMC(S, c, 10.0, 0.0, 0.5, 0.0, 40.0);
  EXPECT_DOUBLE_EQ(c[10], 10.0);
  EXPECT_DOUBLE_EQ(c[9], 340.0);
  S.HouseSystem = 7;
  CalcHousesFromMC(S, c, 10.0, 350.0, 0.5, 0.0, 40.0);
  EXPECT_DOUBLE_EQ(c[1], 350.0);
  EXPECT_DOUBLE_EQ(c[2], 20.0);
  S.HouseSystem = 8;
  CalcHousesFromMC(S, c, 0.0, 0.0, 0.5, 0.0, 40.0);
  EXPECT_NEAR(c[1], 90.0, 1e-9);  // the East Point of th = 0
  S.HouseSystem = 9;
  CalcHousesFromMC(S, c, 0.0, 0.0, 0.5, 0.0, 40.0);
  EXPECT_NEAR(c[1], 90.0, 1e-9);
  // Steps of about 30 degrees in sidereal angle are stretched unevenly on the ecliptic, so the
  // gaps are only required to exceed 20; a repeated or collapsed cusp would fail.
  for (int k = 1; k <= 12; ++k)
    for (int j = 1; j < k; ++j) EXPECT_GT(std::fabs(core::SignedArcDiff(c[j], c[k])), 20.0);
}

TEST(PolarRule, LatitudeIsComparedAsStored) {
  struct Case {
    double PackedLat;
    bool Polar;
  } cases[] = {{66.00, false}, {66.01, true}, {-66.30, true}, {-66.0, false}, {40.43, false}};
  for (const Case& c : cases) {
    core::Engine E;
    // A cancelling chooser leaves the system alone, so the number of questions is the outcome to
    // check. This relies on a fresh engine having PolarPolicy 0, the one value at which CalcHouses
    // asks.
    TScriptedChooser chooser({false, -1});
    E.PolarChooser = &chooser;
    E.Setup.HouseSystem = 0;
    Houses(E, ChartAt(c.PackedLat, 10.0));
    EXPECT_EQ(chooser.Asked.size(), c.Polar ? 1u : 0u) << c.PackedLat;
  }
}

TEST(PolarRule, ExemptSystemsNeverAsk) {
  for (core::THouseSystem s = 5; s <= 11; ++s) {
    core::Engine E;
    // An unwanted question would be answered with item 0, which selects system 5, so for systems 6
    // to 11 it would change Setup as well.
    TScriptedChooser chooser({true, 0});
    E.PolarChooser = &chooser;
    E.Setup.HouseSystem = s;
    Houses(E, ChartAt(80.0, 10.0));
    EXPECT_TRUE(chooser.Asked.empty()) << int(s);
    EXPECT_EQ(E.Setup.HouseSystem, s);
  }
}

TEST(PolarRule, ChooserOkWithThePreselectedItemSetsOneDayEastPoints) {
  core::Engine E;
  core::TApplicationForms forms;
  TRecordingForm form;
  forms.Add(&form);
  TScriptedChooser chooser({true, PolarChoicePreselected}, &forms);
  E.PolarChooser = &chooser;
  E.Setup.HouseSystem = 0;
  const core::TChartRecord C = ChartAt(70.0, 10.0);
  const TCusps cusps = Houses(E, C);

  ASSERT_EQ(chooser.Asked.size(), 1u);
  const TPolarQuestion& q = chooser.Asked[0];
  EXPECT_EQ(q.Caption, "House System");
  // Item 0 is system 5 and item 5 is system 10.
  EXPECT_EQ(q.Items[0], "EQUAL HOUSES ASC");
  EXPECT_EQ(q.Items[5], "MORINUS");
  EXPECT_EQ(q.Items[q.Preselected], "1 DAY - 12 EP");
  EXPECT_EQ(E.Setup.HouseSystem, 9);
  EXPECT_EQ(form.Messages, std::vector<int>{2193});

  core::Engine Ref;
  Ref.Setup.HouseSystem = 9;
  // Matching at tolerance 0 shows that the chosen system is used in the same call that asked, not
  // only from the next one on.
  ExpectSameCusps(cusps, Houses(Ref, C), 0.0, "chosen");
  // The choice stays; the exempt system is not asked about again.
  Houses(E, C);
  EXPECT_EQ(chooser.Asked.size(), 1u);
}

TEST(PolarRule, ChooserOkWithoutItemBroadcastsButKeepsTheSystem) {
  core::Engine E;
  core::TApplicationForms forms;
  TRecordingForm form;
  forms.Add(&form);
  TScriptedChooser chooser({true, -1}, &forms);
  E.PolarChooser = &chooser;
  E.Setup.HouseSystem = 2;
  Houses(E, ChartAt(70.0, 10.0));
  EXPECT_EQ(E.Setup.HouseSystem, 2);
  EXPECT_EQ(form.Messages, std::vector<int>{2193});

  // A host without forms is fine as well.
  TScriptedChooser bare({true, 0}, nullptr);
  E.PolarChooser = &bare;
  // Setup still holds system 2, which is not exempt, so this call asks again; null forms do not
  // stop item 0 from being applied.
  Houses(E, ChartAt(70.0, 10.0));
  EXPECT_EQ(E.Setup.HouseSystem, 5);
}

TEST(PolarRule, CancelOrNoChooserComputesTheRequestedSystem) {
  const core::TChartRecord C = ChartAt(70.0, 10.0);
  const double lat = core::BirthRecLatitudeDeg(C.Birth);
  // Built as CalcHouses builds it, Greenwich angle plus longitude; another order of arithmetic
  // could differ in the last bits and break the comparison at tolerance 0.
  const double th = 15.0 * ephemeris::LocalSiderealTime(C.T, 0.0) + 10.0;
  TCusps expected{};
  CalcHousesFromAngle(0, th, ephemeris::TrueObliquity(C.T), lat, expected);

  core::TApplicationForms forms;
  TRecordingForm form;
  forms.Add(&form);
  // Item 3 comes with a refusal and must be ignored.
  TScriptedChooser cancel({false, 3}, &forms);
  for (IPolarChooser* chooser :
       {static_cast<IPolarChooser*>(&cancel), static_cast<IPolarChooser*>(nullptr)}) {
    core::Engine E;
    E.PolarChooser = chooser;
    E.Setup.HouseSystem = 0;
    const TCusps cusps = Houses(E, C);
    EXPECT_EQ(E.Setup.HouseSystem, 0);
    ExpectSameCusps(cusps, expected, 0.0, "topocentric at 70");
  }
  EXPECT_TRUE(form.Messages.empty());
}

TEST(PolarRule, KochBeyondThePolarCircleEndsTheComputation) {
  core::Engine E;  // no chooser: Cancel
  E.Setup.HouseSystem = 4;
  // At this moment Theta is about 290.5, so sin(Theta) tan(70) tan(Eps) is about -1.12, outside
  // the range of ArcSin.
  EXPECT_THROW(Houses(E, ChartAt(70.0, 10.0)), core::EMathError);
}

TEST(PolarRule, PolicyOneFallsBackForThisComputationOnly) {
  core::Engine E;
  TScriptedChooser chooser({true, 0});
  E.PolarChooser = &chooser;
  E.Setup.PolarPolicy = 1;
  E.Setup.HouseSystem = 0;
  const core::TChartRecord C = ChartAt(70.0, 10.0);
  const TCusps cusps = Houses(E, C);
  EXPECT_EQ(E.Setup.HouseSystem, 0);
  EXPECT_TRUE(chooser.Asked.empty());
  core::Engine Ref;
  Ref.Setup.HouseSystem = 9;
  ExpectSameCusps(cusps, Houses(Ref, C), 0.0, "1 DAY - 12 EP");

  // Any other policy keeps the requested system without asking.
  E.Setup.PolarPolicy = 2;
  E.Setup.HouseSystem = 4;
  // System 9 would not throw here; the error shows that Koch itself was computed.
  EXPECT_THROW(Houses(E, C), core::EMathError);
  EXPECT_TRUE(chooser.Asked.empty());
}

TEST(SemiArcRoot, BracketsTheRootAndStopsWithoutOne) {
  const double A = std::tan(50 * core::DegToRad) * std::tan(23.44 * core::DegToRad);
  // The factors (K - 10) / 3 of cusps 7, 8, 9, 11 and 12; cusp 10 has factor 0 and is treated
  // below.
  for (double F : {-1.0, -2.0 / 3, -1.0 / 3, 1.0 / 3, 2.0 / 3}) {
    const double x = SemiArcRoot(0.0, 100.0, F, A);
    const auto g = [&](double v) {
      return A * ephemeris::SinDeg(F * v + 100.0) + ephemeris::CosDeg(v);
    };
    EXPECT_LE(g(x) * g(x + 0.001), 0.0) << F;
    EXPECT_GT(x, 0.0);
    EXPECT_LT(x, 180.0);
  }
  // The Midheaven beyond the polar circle: g keeps its sign and the search is cut off.
  const double Apolar = std::tan(80 * core::DegToRad) * std::tan(23.44 * core::DegToRad);
  // With F = 0, g is 2.46 sin(100) + cos x, never below 1.4, so p stays positive and the step is
  // never halved: 1000 steps of 10 degrees end at x = 10000.
  const double x = SemiArcRoot(0.0, 100.0, 0.0, Apolar);
  EXPECT_TRUE(std::isfinite(x));
  TCusps placidus{};
  CalcHousesFromAngle(1, 100.0, 23.44, 80.0, placidus);
  // x is multiplied by 0 for cusp 10, so the cut-off search does not move it.
  EXPECT_NEAR(ModPos(360, placidus[10]), 99.189, 0.0005);
  for (int k = 1; k <= 12; ++k) EXPECT_TRUE(std::isfinite(placidus[k])) << k;
}

TEST(HouseSystems, TopocentricCuspsNearThePolarCircleKeepTheHouseOrder) {
  // At 65 degrees the ecliptic can run within a tenth of a degree of the horizon next to the
  // Ascendant; cusp 12 must stay beside it, not jump to the opposite point.
  TCusps c{};
  CalcHousesFromAngle(0, 248.0, 23.44, 65.0, c);
  // Cusp 12 lies 0.086 past cusp 1 here; without the side test in TopocentricCusp it could come
  // out at 89.720, where cusp 6 belongs.
  EXPECT_NEAR(ModPos(360, c[1]), 269.634, 0.0005);
  EXPECT_NEAR(ModPos(360, c[11]), 261.010, 0.0005);
  EXPECT_NEAR(ModPos(360, c[12]), 269.720, 0.0005);
  EXPECT_NEAR(ModPos(360, c[6]), 89.720, 0.0005);
  CalcHousesFromAngle(0, 291.5, 23.44, 65.0, c);
  EXPECT_NEAR(ModPos(360, c[2]), 89.8216, 0.0005);
}

TEST(HouseSystems, EveryLatitudeWorksForTheCircleSystems) {
  for (core::THouseSystem s : {0, 2, 3, 10}) {
    for (double f : {-90.0, -89.9, -70.0, 0.0, 70.0, 89.9, 90.0}) {
      TCusps c{};
      // CalcHousesFromAngle has no polar rule, so these latitudes reach the formulas. At 90
      // degrees std::cos of the converted angle is tiny but not zero, so the topocentric tangent
      // stays finite.
      ASSERT_TRUE(CalcHousesFromAngle(s, 123.0, 23.44, f, c));
      for (int k = 1; k <= 12; ++k) EXPECT_TRUE(std::isfinite(c[k])) << int(s) << " " << f;
    }
  }
}

}  // namespace
}  // namespace chart
