/*
 * Runs the chart builder against the real ephemeris, house and eclipse code. The tests start from
 * one base record, change its marks, place or settings, build, and read the value blocks. Many
 * expected values are recomputed with the same library functions the builder calls, so comparisons
 * are exact where both follow the same arithmetic and have a tolerance elsewhere. The engines are
 * local to each test, so changed settings do not reach another test.
 */
#include "chart/chart_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "chart/eclipses.h"
#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/ayanamsa.h"
#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::UndefinedValue;

double L(const core::TChartRecord& C, int Block, int I) {
  return C.Values[Block + I];
}

// Times and coordinates are packed as whole.minutes: 14.30 is 14:30 and 50.27 is 50 degrees 27
// minutes. The marks keep the record's default, which the first test relies on being empty.
core::TChartRecord KyivChart() {
  core::TChartRecord c;
  c.Birth.Year = 1990;
  c.Birth.Month = 6;
  c.Birth.Day = 15;
  c.Birth.LocalTime = 14.30;
  c.Birth.Zone = 3.0;
  c.Birth.Latitude = 50.27;
  c.Birth.Longitude = 30.31;
  return c;
}

// The marks of the forecast request: the bodies, the cusps and the North Node.
void MarkRequestObjects(core::TChartRecord& C) {
  // Clearing first makes the set exact, whatever the record had marked before.
  C.ObjectFlags.fill(0);
  for (int i = 0; i <= 9; ++i) C.ObjectFlags[i] = 1;
  for (int i = 18; i <= 30; ++i) C.ObjectFlags[i] = 1;
}

// The default parts include cpUnmarkedMoon, which is why the Moon, object 33 and the White Moon
// appear here without a mark.
TEST(BuildChart, UnmarkedChartStillHasTheLuminariesAndNodes) {
  core::Engine E;
  core::TChartRecord c = KyivChart();
  // A value that still reads 42 after the build was not touched, which separates kept entries from
  // cleared ones.
  c.Values.fill(42.0);  // leftovers of an earlier chart
  CalcChartAt(E, c, TimeFromBirth);
  EXPECT_EQ(c.T, core::BirthRecToCenturies(c.Birth));

  for (int i : {0, 1, 30, 31, 32, 33}) {
    EXPECT_NE(L(c, core::Lon, i), UndefinedValue) << i;
    EXPECT_NE(L(c, core::SidLon, i), UndefinedValue) << i;
    EXPECT_NE(L(c, core::NodeRelLon, i), UndefinedValue) << i;
  }
  // Exact equality holds because the builder adds 180 to object 33 to get 32 and, with both
  // unmarked, reduces neither.
  EXPECT_EQ(L(c, core::Lon, 32), L(c, core::Lon, 33) + 180.0);  // not reduced
  EXPECT_NEAR(L(c, core::HelioLon, 0), core::ModPos(360, L(c, core::Lon, 0) + 180), 1e-12);
  EXPECT_EQ(L(c, core::Phase, 0), 0.0);
  EXPECT_DOUBLE_EQ(L(c, core::Phase, 1),
                   core::ModPos(360, L(c, core::Lon, 1) - L(c, core::Lon, 0)));
  // The barycentre direction needs all the planets 2..9, and none is computed here.
  EXPECT_EQ(L(c, core::HelioLon, 30), UndefinedValue);
  EXPECT_NE(c.Values[core::MinusAyanamsa], UndefinedValue);
  for (int i = 2; i <= 9; ++i) {
    EXPECT_EQ(L(c, core::Lon, i), UndefinedValue) << i;
    EXPECT_EQ(L(c, core::Phase, i), UndefinedValue) << i;
    EXPECT_EQ(L(c, core::TopoHousePos, i), UndefinedValue) << i;
  }
  for (int i = 18; i <= 29; ++i) EXPECT_EQ(L(c, core::Lon, i), UndefinedValue) << i;
  for (int i = 0; i <= 9; ++i) {
    // Altitudes follow the marks even for the Sun, which is computed anyway. Daily motions come
    // only from the two builds of CalcChart.
    EXPECT_EQ(L(c, core::Altitude, i), UndefinedValue) << i;
    EXPECT_EQ(L(c, core::DailyMotion, i), UndefinedValue) << i;
  }
  EXPECT_EQ(L(c, core::DeclLon, 1), L(c, core::Lon, 1));  // a copy: the Moon is not marked
  // House positions depend on right ascension and declination, not on the mark.
  EXPECT_NE(L(c, core::TopoHousePos, 1), UndefinedValue);
  EXPECT_EQ(c.Values[core::TopoMoonLon], UndefinedValue);
  EXPECT_EQ(c.PrenatalEclipseT, UndefinedValue);
  // CalcChartAt clears the LonNext block and the first ten entries of DeclNext, so entry 9 is
  // undefined while entry 10 keeps its 42.
  EXPECT_EQ(L(c, core::LonNext, 0), UndefinedValue);
  EXPECT_EQ(L(c, core::DeclNext, 9), UndefinedValue);
  EXPECT_EQ(L(c, core::DeclNext, 10), 42.0);  // kept
  EXPECT_EQ(L(c, core::PhaseNext, 3), 42.0);
}

TEST(BuildChart, DependencyMarksLastOneBuildAndObjectsTenToFourteenGoForGood) {
  core::Engine E;
  core::TChartRecord c = KyivChart();
  c.ObjectFlags.fill(0);
  c.ObjectFlags[35] = 1;  // Part of Fortune: Ascendant and Moon
  for (int i = 10; i <= 14; ++i) c.ObjectFlags[i] = 1;
  CalcChartAt(E, c, TimeFromBirth);

  // The marks 18 and 1 that the part needed are gone again, and so are 10..14, although the caller
  // had set those.
  for (int i = 0; i < core::ObjectCount; ++i) EXPECT_EQ(c.ObjectFlags[i], i == 35 ? 1 : 0) << i;
  // The part asks for the Ascendant alone, but one house calculation delivers all twelve cusps.
  for (int i = 18; i <= 29; ++i) EXPECT_NE(L(c, core::Lon, i), UndefinedValue) << i;
  const double pof = L(c, core::Lon, 35);
  EXPECT_GE(pof, 0.0);
  EXPECT_LT(pof, 360.0);
  EXPECT_NE(L(c, core::Decl, 35), UndefinedValue);
  EXPECT_EQ(L(c, core::Decl, 18), UndefinedValue);     // the Ascendant was only a dependency
  EXPECT_EQ(L(c, core::Altitude, 1), UndefinedValue);  // so was the Moon
  EXPECT_EQ(L(c, core::DeclLon, 1), L(c, core::Lon, 1));
  for (int i = 10; i <= 14; ++i) EXPECT_EQ(L(c, core::Lon, i), UndefinedValue);

  // The parts' day and night rule: Kyiv at 14:30 in June is a day chart.
  const double asc = L(c, core::Lon, 18), moon = L(c, core::Lon, 1), sun = L(c, core::Lon, 0);
  EXPECT_NEAR(pof, core::ModPos(360, asc + moon - sun), 1e-9);
  // Rule 2 is neither of the two cases PartLongitude knows, so the part stays undefined although
  // it is marked.
  E.Setup.PartsDayNightRule = 2;
  // T still holds the moment set by the first build, so the chart is the same and only the rule
  // differs.
  CalcChartAt(E, c, BirthFromTime);
  EXPECT_EQ(L(c, core::Lon, 35), UndefinedValue);

  // Part of Saturn and the formula point bring Mars, Saturn, Sun, Moon and Mercury.
  E.Setup.PartsDayNightRule = 1;
  c.ObjectFlags.fill(0);
  c.ObjectFlags[36] = 1;
  c.ObjectFlags[34] = 1;
  CalcChartAt(E, c, BirthFromTime);
  // The default formula is Sun + Moon - Mercury, as the check of object 34 below shows. It brings
  // 0, 1 and 2, and the part brings 4 and 6.
  for (int i : {0, 1, 2, 4, 6}) EXPECT_NE(L(c, core::Lon, i), UndefinedValue) << i;
  // No dependency names these planets, so a defined value here would mean that the build adds too
  // many marks.
  for (int i : {3, 5, 7, 8, 9}) EXPECT_EQ(L(c, core::Lon, i), UndefinedValue) << i;
  // The day form is expected because the moment is still the afternoon one.
  EXPECT_NEAR(L(c, core::Lon, 36),
              core::ModPos(360, L(c, core::Lon, 18) + L(c, core::Lon, 4) - L(c, core::Lon, 6)),
              1e-9);
  EXPECT_NEAR(L(c, core::Lon, 34),
              core::ModPos(360, L(c, core::Lon, 0) + L(c, core::Lon, 1) - L(c, core::Lon, 2)),
              1e-9);
  EXPECT_EQ(L(c, core::HelioLon, 34), UndefinedValue);  // the Moon has no heliocentric place
  EXPECT_EQ(L(c, core::Altitude, 2), UndefinedValue);
  EXPECT_EQ(c.ObjectFlags[2], 0);

  // The North Node brings all ten bodies, and with them the barycentre direction: at the
  // great conjunction of 2020 Jupiter and Saturn pull it their way.
  c.Birth.Year = 2020;
  c.Birth.Month = 12;
  c.Birth.Day = 21;
  c.ObjectFlags.fill(0);
  c.ObjectFlags[30] = 1;
  CalcChartAt(E, c, TimeFromBirth);
  for (int i = 0; i <= 9; ++i) {
    EXPECT_NE(L(c, core::Lon, i), UndefinedValue) << i;
    EXPECT_EQ(c.ObjectFlags[i], 0) << i;
    EXPECT_EQ(L(c, core::Altitude, i), UndefinedValue) << i;
  }
  // Mass times distance is about 0.0077 for Jupiter and Saturn together and at most 0.0024 for
  // Uranus and Neptune. Those two can turn the sum by less than 20 degrees, so a limit of 30
  // leaves room.
  const double bary = L(c, core::HelioLon, 30);
  // Stops the test here, since an arc difference with the undefined marker would mean nothing.
  ASSERT_NE(bary, UndefinedValue);
  EXPECT_LT(std::fabs(core::SignedArcDiff(bary, L(c, core::HelioLon, 5))), 30.0);
}

TEST(BuildChart, RequestChartWithSpeeds) {
  core::Engine E;
  E.Setup.HouseSystem = 0;
  core::TChartRecord c = KyivChart();
  MarkRequestObjects(c);
  CalcChart(E, c, TimeFromBirth);
  const double T = core::BirthRecToCenturies(c.Birth);
  // The first of the two builds is made a SpeedStep later, so this checks that the record ends at
  // its own moment.
  EXPECT_EQ(c.T, T);

  // The planets have negative lower bounds because they can be retrograde; the Sun and the Moon
  // are not, so theirs stay above zero.
  struct Range {
    int Body;
    double Lo, Hi;  // degrees per day
  } ranges[] = {{0, 0.95, 1.02},  {1, 11.7, 15.4},  {2, -1.6, 2.3},   {3, -0.7, 1.3},
                {4, -0.5, 0.8},   {5, -0.14, 0.25}, {6, -0.09, 0.14}, {7, -0.05, 0.07},
                {8, -0.03, 0.04}, {9, -0.03, 0.04}};
  for (const Range& r : ranges) {
    const double v = L(c, core::DailyMotion, r.Body);
    EXPECT_GT(v, r.Lo) << r.Body;
    EXPECT_LT(v, r.Hi) << r.Body;
    // The Next block holds the longitude 40 seconds later.
    const double step = E.Setup.SpeedStep / core::DayInCenturies;
    // Reverses the builder's sum: degrees a day times the step in days must give back the arc
    // between the two stored longitudes.
    EXPECT_NEAR(core::SignedArcDiff(L(c, core::Lon, r.Body), L(c, core::LonNext, r.Body)), v * step,
                1e-12);
    EXPECT_NE(L(c, core::Altitude, r.Body), UndefinedValue);
    EXPECT_NE(L(c, core::PhaseNext, r.Body), UndefinedValue);
    EXPECT_NE(L(c, core::DeclLonNext, r.Body), UndefinedValue);
    EXPECT_NE(L(c, core::DeclLon, r.Body), L(c, core::Lon, r.Body));  // from the declination
  }
  for (int i = 18; i <= 29; ++i) {
    EXPECT_NE(L(c, core::Decl, i), UndefinedValue) << i;
    EXPECT_NE(L(c, core::LonNext, i), UndefinedValue) << i;
    EXPECT_EQ(L(c, core::HelioLon, i), 30.0 * (i - 18)) << i;  // HelioCuspMode 1
  }
  EXPECT_NE(L(c, core::HelioLon, 30), UndefinedValue);
  EXPECT_NE(c.Values[core::TopoMoonLon], UndefinedValue);
  // The Moon's parallax is at most about one degree, which is as far as its place can shift.
  EXPECT_LT(std::fabs(core::SignedArcDiff(c.Values[core::TopoMoonLon], L(c, core::Lon, 1))), 1.1);
  // The Ascendant of the chart is cusp 1 of the topocentric system at the birth moment.
  TCusps cusps{};
  // Computed from the engine's current settings, so it follows the same house system as the build.
  CalcHouses(E, c, cusps, T, core::BirthRecLongitudeDeg(c.Birth),
             core::BirthRecLatitudeDeg(c.Birth));
  EXPECT_NEAR(L(c, core::Lon, 18), core::ModPos(360, cusps[1]), 1e-12);

  // CalcChartAt on a copy keeps the slower Next blocks and clears the longitude ones.
  core::TChartRecord copy = c;
  // Three days later than 15 June the date must read 18, which shows that the birth fields are
  // rewritten from T.
  copy.T += 3 * core::DayInCenturies;
  CalcChartAt(E, copy, BirthFromTime);
  EXPECT_EQ(copy.Birth.Day, 18);
  for (int i = 0; i <= 9; ++i) {
    // These values belong to the earlier moment: CalcChartAt leaves the DeclLonNext and PhaseNext
    // blocks as the record had them.
    EXPECT_EQ(L(copy, core::DeclLonNext, i), L(c, core::DeclLonNext, i));
    EXPECT_EQ(L(copy, core::PhaseNext, i), L(c, core::PhaseNext, i));
    EXPECT_EQ(L(copy, core::LonNext, i), UndefinedValue);
    EXPECT_EQ(L(copy, core::DeclNext, i), UndefinedValue);
    EXPECT_EQ(L(copy, core::DailyMotion, i), UndefinedValue);
  }
  // Only the first ten declinations are cleared, so cusp entry 20 survives, while the sidereal
  // block is cleared for all 40 objects.
  EXPECT_EQ(L(copy, core::DeclNext, 20), L(c, core::DeclNext, 20));
  EXPECT_EQ(L(copy, core::SidLonNext, 20), UndefinedValue);
}

TEST(BuildChart, CalcChartByTimeKeepsTheMoment) {
  core::Engine E;
  core::TChartRecord c = KyivChart();
  MarkRequestObjects(c);
  // A quarter of a day is six hours, so 14:30 becomes 20:30 and the packed local time must read
  // 20.30.
  const double T = core::BirthRecToCenturies(c.Birth) + 0.25 * core::DayInCenturies;
  c.T = T;
  CalcChart(E, c, BirthFromTime);
  // Exact equality requires CalcChart to put back the saved T rather than subtract the step from
  // it.
  EXPECT_EQ(c.T, T);
  EXPECT_EQ(c.Birth.Day, 15);
  EXPECT_EQ(c.Birth.LocalTime, 20.30);
  EXPECT_NE(L(c, core::DailyMotion, 1), UndefinedValue);
}

TEST(BuildChart, PointsAndPlaceDependentValues) {
  core::Engine E;
  core::TChartRecord c = KyivChart();
  c.ObjectFlags.fill(0);
  // The Moon is marked because its altitude and its topocentric place are computed only then.
  for (int i : {1, 37, 38, 39, 32}) c.ObjectFlags[i] = 1;
  CalcChartAt(E, c, TimeFromBirth);
  const double T = c.T;
  // Rebuilt from the record's T and longitude in the same way as in the builder: sidereal hours
  // times 15.
  const double ramc = 15.0 * ephemeris::LocalSiderealTime(T, core::BirthRecLongitudeDeg(c.Birth));
  const double eps = ephemeris::TrueObliquity(T);
  EXPECT_NEAR(
      L(c, core::Lon, 38),
      core::AngleOf(ephemeris::CosDeg(ramc), -ephemeris::CosDeg(eps) * ephemeris::SinDeg(ramc)) *
          core::RadToDeg,
      1e-12);
  EXPECT_NEAR(L(c, core::Lon, 37), core::ModPos(360, ephemeris::ProserpineLongitude(T)), 1e-12);
  EXPECT_LT(L(c, core::Lon, 32), 360.0);  // marked: reduced
  // Objects 38 and 39 get a declination from their longitude, and only when marked.
  EXPECT_NE(L(c, core::Decl, 38), UndefinedValue);
  EXPECT_NE(L(c, core::Decl, 39), UndefinedValue);
  EXPECT_NE(L(c, core::Altitude, 1), UndefinedValue);
  const ephemeris::TEclipticPoint topo = ephemeris::TopocentricCorrection(
      L(c, core::Lon, 1), L(c, core::Lat, 1), core::BirthRecLatitudeDeg(c.Birth),
      core::BirthRecLongitudeDeg(c.Birth), T, L(c, core::Dist, 1));
  EXPECT_EQ(c.Values[core::TopoMoonLon], topo.Lon);
  EXPECT_EQ(c.Values[core::TopoMoonLat], topo.Lat);

  // Near the equator the Vertex drops the latitude term (0.03 packed is 0.05 degrees).
  for (double lat : {0.03, -0.03}) {
    c.Birth.Latitude = lat;
    CalcChartAt(E, c, TimeFromBirth);
    // Only the latitude changes in this loop. T and the longitude stay, so the ramc and eps
    // computed above still apply.
    EXPECT_NEAR(
        L(c, core::Lon, 39),
        core::AngleOf(-ephemeris::CosDeg(ramc), ephemeris::CosDeg(eps) * ephemeris::SinDeg(ramc)) *
            core::RadToDeg,
        1e-12);
  }

  // The White Moon by its own formula.
  E.Setup.WhiteMoonByFormula = 1;
  CalcChartAt(E, c, TimeFromBirth);
  const double days = (T - core::DateToCenturies(1800, 1, 1, 0.0)) / core::DayInCenturies;
  // With the object marked, the formula's value is reduced to the circle, so the expected value is
  // reduced too.
  EXPECT_NEAR(L(c, core::Lon, 32), core::ModPos(360, 36.13333333333 + 0.1408138 * days), 1e-9);

  // Topocentric bodies: the Moon moves by its parallax, its RA and declination stay.
  const double geoLon = L(c, core::Lon, 1), geoRA = L(c, core::RA, 1);
  // The latitude is still -0.03 from the loop above, for geoLon and for this build alike, so the
  // setting is the only difference between them.
  E.Setup.TopocentricMode = 1;
  CalcChartAt(E, c, TimeFromBirth);
  EXPECT_GT(std::fabs(core::SignedArcDiff(geoLon, L(c, core::Lon, 1))), 0.01);
  EXPECT_EQ(L(c, core::RA, 1), geoRA);
  // In this mode the separate topocentric entry is a copy; a second correction would make the two
  // differ.
  EXPECT_EQ(c.Values[core::TopoMoonLon], L(c, core::Lon, 1));
}

TEST(BuildChart, SiderealNodeRelativeAndHeliocentricCusps) {
  core::Engine E;
  core::TChartRecord c = KyivChart();
  c.Birth.Month = 4;
  c.Birth.Day = 1;  // the Sun near 11 degrees, below the ayanamsa of about 23.7
  MarkRequestObjects(c);
  E.Setup.HelioCuspMode = 2;
  CalcChartAt(E, c, TimeFromBirth);
  const double ayan = core::Ayanamsa(E.Setup, c.T);
  EXPECT_EQ(c.Values[core::MinusAyanamsa], -ayan);
  // About 11 minus 23.7 gives roughly -12.7, and the block keeps that sign.
  EXPECT_LT(L(c, core::SidLon, 0), 0.0);  // not reduced
  EXPECT_DOUBLE_EQ(L(c, core::SidLon, 0), L(c, core::Lon, 0) - ayan);
  EXPECT_DOUBLE_EQ(L(c, core::NodeRelLon, 0),
                   core::ModPos(360, L(c, core::Lon, 0) - L(c, core::Lon, 30)));
  EXPECT_EQ(L(c, core::NodeRelLon, 30), 0.0);
  // Mode 2 copies the cusps after they were reduced, so the two blocks match exactly.
  for (int i = 18; i <= 29; ++i) EXPECT_EQ(L(c, core::HelioLon, i), L(c, core::Lon, i));
  // Modes 0 and 3 both fall into the default branch. The block is emptied in each build, so the
  // cusps copied under mode 2 must be gone.
  for (std::uint8_t mode : {0, 3}) {
    E.Setup.HelioCuspMode = mode;
    CalcChartAt(E, c, TimeFromBirth);
    for (int i = 18; i <= 29; ++i) EXPECT_EQ(L(c, core::HelioLon, i), UndefinedValue);
  }
}

TEST(BuildChart, EclipsesAndPrenatalNewMoon) {
  core::Engine E;
  core::TChartRecord c = KyivChart();
  c.ObjectFlags.fill(0);
  // Only the postnatal eclipse is marked, yet the prenatal values are checked below, because one
  // search fills both.
  c.ObjectFlags[16] = 1;
  c.ObjectFlags[17] = 1;
  CalcChartAt(E, c, TimeFromBirth);
  ASSERT_NE(c.PrenatalEclipseT, UndefinedValue);
  ASSERT_NE(c.PostnatalEclipseT, UndefinedValue);
  EXPECT_LE(c.PrenatalEclipseT, c.T);
  EXPECT_GE(c.PostnatalEclipseT, c.T);
  // Object 15 is unmarked, so its longitude is stored as the search gave it and can be compared
  // exactly with the Moon at that moment.
  EXPECT_EQ(L(c, core::Lon, 15), ephemeris::CalcMoonPosition(E.Setup, c.PrenatalEclipseT).Lon);
  double t = 0.0;
  EXPECT_EQ(L(c, core::Lon, 17), CalcPrenatalNewMoon(E, c.T, t));
  // A lunation lasts about 29.5 days and stays below 30, so the last new moon cannot be further
  // back.
  EXPECT_LT(c.T - t, 30 * core::DayInCenturies);
  // The searches move the engine's remembered Sun; the planets of the next build must not see it.
  core::TChartRecord d = KyivChart();
  MarkRequestObjects(d);
  core::Engine Fresh;
  // E has just run the searches and Fresh has not. Equal longitudes show that each build computes
  // its own Sun before the planets.
  CalcChartAt(E, d, TimeFromBirth);
  core::TChartRecord f = KyivChart();
  MarkRequestObjects(f);
  CalcChartAt(Fresh, f, TimeFromBirth);
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(L(d, core::Lon, i), L(f, core::Lon, i)) << i;
}

TEST(BuildChart, FailedBuildReleasesTheLockAndTheMarks) {
  core::Engine E;  // no polar chooser: Cancel
  // House system 4 fails at latitude 70. The marked part makes the build compute houses, so the
  // exception comes while the dependency marks are still set.
  E.Setup.HouseSystem = 4;
  core::TChartRecord c = KyivChart();
  c.Birth.Latitude = 70.0;
  c.ObjectFlags.fill(0);
  c.ObjectFlags[35] = 1;
  EXPECT_THROW(CalcChart(E, c, TimeFromBirth), core::EMathError);
  // ASSERT stops the test if the lock is still held, because unlocking a mutex this thread does
  // not own is undefined behaviour.
  ASSERT_TRUE(E.ChartBusy.try_lock());
  E.ChartBusy.unlock();
  for (int i = 0; i < core::ObjectCount; ++i) EXPECT_EQ(c.ObjectFlags[i], i == 35 ? 1 : 0) << i;
  E.Setup.HouseSystem = 0;
  // The same engine and record must be usable again after the failure; system 0 works at this
  // latitude.
  EXPECT_NO_THROW(CalcChart(E, c, TimeFromBirth));
}

TEST(BuildChart, BuildsOfOneEngineFromSeveralThreadsKeepTheirSun) {
  // Each build pairs its planets with its own Sun: the lock keeps another build's Sun out.
  core::Engine Reference;
  // The four charts are 17 years apart and are first built one after another on a separate engine,
  // as references for the threads.
  std::vector<core::TChartRecord> expected(4, KyivChart());
  for (int k = 0; k < 4; ++k) {
    expected[k].Birth.Year = 1950 + 17 * k;
    MarkRequestObjects(expected[k]);
    CalcChartAt(Reference, expected[k], TimeFromBirth);
  }
  core::Engine Shared;
  std::vector<std::thread> threads;
  // Each thread writes only its own counter, so the counters need no lock, and they are checked
  // after the threads have joined.
  std::vector<int> mismatches(4, 0);
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      for (int n = 0; n < 15; ++n) {
        core::TChartRecord c = KyivChart();
        c.Birth.Year = 1950 + 17 * k;
        MarkRequestObjects(c);
        CalcChartAt(Shared, c, TimeFromBirth);
        for (int i = 0; i <= 9; ++i)
          if (L(c, core::Lon, i) != L(expected[k], core::Lon, i)) ++mismatches[k];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(mismatches[k], 0) << k;
}

TEST(DeclinationLongitude, MirrorsAtTheObliquityAndFollowsTheRightAscension) {
  const double T = 0.9;
  const double eps = ephemeris::TrueObliquity(T);
  // The inverse of the tested function for points on the ecliptic: longitude to declination.
  const auto declOf = [&](double lon) {
    return std::asin(ephemeris::SinDeg(lon) * ephemeris::SinDeg(eps)) * core::RadToDeg;
  };
  struct Case {
    double Decl, RA;
  } cases[] = {{10, 30},  {10, 150},  {-15, 200}, {-15, 340}, {28, 80},
               {28, 100}, {-27, 260}, {0, 10},    {0, 180.5}};
  for (const Case& k : cases) {
    const double r = DeclinationLongitude(k.Decl, k.RA, T);
    // Repeats the fold at the obliquity, so that the expected declination is one the ecliptic can
    // reach.
    double d = k.Decl;
    if (d > eps) d = 2 * eps - d;
    if (d < -eps) d = -2 * eps - d;
    EXPECT_NEAR(declOf(r), d, 1e-9) << k.Decl << " " << k.RA;
    // Declination 0 fits both longitude 0 and 180; the right ascension of 180.5 must select 180.
    // For 28 and 100 the result is about 125.6, not 54.4.
    const bool west = k.RA > 90 && k.RA < 270;
    EXPECT_EQ(core::ModPos(360, r) > 90 && core::ModPos(360, r) < 270, west) << r;
  }
  // The Moon at declination 28: the longitude of declination 2 eps - 28.
  EXPECT_NEAR(declOf(DeclinationLongitude(28, 100, T)), 2 * eps - 28, 1e-9);
  // A NaN passes both folds unchanged, since its comparisons are false, and the check of the
  // squared cosine then returns 0.
  EXPECT_EQ(DeclinationLongitude(std::nan(""), 10, T), 0.0);
}

}  // namespace
}  // namespace chart
