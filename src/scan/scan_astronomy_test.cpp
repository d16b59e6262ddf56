#include "scan/scan_astronomy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_builder.h"
#include "core/angles.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "ephemeris/spherical_astronomy.h"

namespace scan {
namespace {

constexpr double Day = core::DayInCenturies;
constexpr double Year = core::TropicalYearDays * core::DayInCenturies;
// 1975 March 10, 7:45 UT, at Prague.
const double BirthT = core::DateToCenturies(1975, 3, 10, 7.75);
constexpr double Lat = 50.0833;
constexpr double Lon = 14.4167;

double ArcError(double A, double B) { return std::fabs(core::SignedArcDiff(A, B)); }

// The single-object value builds only the block its kind reads; it must still be the value a
// full build of the same chart holds, for every kind and the objects whose blocks differ
// (the Moon, a planet, a cusp, the node, the Black Moon), and the sidereal longitude too.
TEST(PlanetValueAtTest, EveryKindAsAFullBuildHoldsIt) {
  core::Engine E;
  E.Setup.TopocentricMode = 0;
  const double T = BirthT + 3.7 * Year;
  for (int planet : {0, 1, 4, 6, 9, 18, 27, 30, 33}) {
    core::TChartRecord full;
    full.ObjectFlags.fill(0);
    full.ObjectFlags[static_cast<std::size_t>(planet)] = 1;
    full.T = T;
    full.Birth.Longitude = core::DegToDms(Lon);
    full.Birth.Latitude = core::DegToDms(Lat);
    full.Birth.Zone = 0.0;
    chart::CalcChartAt(E, full, 1);
    for (int kind = core::cvLon; kind <= core::cvHelioLat; ++kind)
      EXPECT_EQ(PlanetValueAt(E, planet, kind, T, Lon, Lat), core::ChartValue(full, kind, planet))
          << "object " << planet << ", kind " << kind;
    EXPECT_EQ(PlanetLongitudeAt(E, planet, T, Lon, Lat), full.Values[core::SidLon + planet])
        << "object " << planet;
  }
}

TEST(EquatorConversionTest, CardinalPointsAndInverse) {
  for (double L : {0.0, 90.0, 180.0, 270.0}) EXPECT_NEAR(ArcError(RAFromEcliptic(L), L), 0, 1e-12);
  for (double L = 0.5; L < 360; L += 17.25) {
    EXPECT_NEAR(EclipticFromRA(RAFromEcliptic(L)), L, 1e-10) << L;
    EXPECT_GE(RAFromEcliptic(L), 0.0);
    EXPECT_LT(RAFromEcliptic(L), 360.0);
  }
  // Of date, the true obliquity: the chart's own conversion of an ecliptic point.
  const double T = 0.75;
  for (double L : {10.0, 100.0, 200.0, 300.0})
    EXPECT_NEAR(RAFromEclipticOfDate(L, T),
                ephemeris::RAOfEclipticPoint(L, ephemeris::TrueObliquity(T)), 1e-9);
}

TEST(MCFromTimeTest, MidheavenOfSiderealTimeZeroIsAries) {
  const double T = 0.6;
  const double Longitude = -15.0 * ephemeris::LocalSiderealTime(T, 0.0);
  EXPECT_NEAR(ArcError(MCFromTime(T, Longitude), 0.0), 0, 1e-6);
  // Six sidereal hours later the MC is at 90 degrees.
  EXPECT_NEAR(ArcError(MCFromTime(T, Longitude + 90), 90.0), 0, 1e-6);
}

TEST(SiderealAngleTest, GrowsBySiderealDays) {
  const double A = SiderealAngle(0.5, 10);
  EXPECT_NEAR(SiderealAngle(0.5 + Day, 10) - A, 360.98565, 1e-4);
  EXPECT_DOUBLE_EQ(SiderealAngle(0.5, 20) - A, 10);
  EXPECT_GT(A, 360);  // not reduced
}

TEST(ProgressedTimeTest, DayForAYear) {
  core::Engine E;
  const double T = BirthT + 30 * Year;
  EXPECT_NEAR(ProgressedTime(E, DayForYearKey, BirthT, T, Lat, Lon), BirthT + 30 * Day, 1e-15);
  EXPECT_NEAR(ProgressedTimeRefined(E, DayForYearKey, BirthT, T, Lat, Lon),
              BirthT + 30 * Day / core::TropicalYearDays, 1e-15);
}

TEST(ProgressedTimeTest, KeysAtTheBirthMomentGiveTheBirthMoment) {
  core::Engine E;
  for (int Key : {MCArcKey, SunMundaneKey, SiderealAngleKey})
    EXPECT_NEAR(ProgressedTime(E, Key, BirthT, BirthT, Lat, Lon), BirthT, 1e-15) << Key;
}

TEST(ProgressedTimeTest, KeysMatchTheSunsArc) {
  core::Engine E;
  const double T = BirthT + 30.4 * Year;
  const double S0 = core::ModPos(360, ephemeris::CalcSunPosition(E, BirthT).Lon);
  const double SunArc = core::ModPos(360, ephemeris::CalcSunPosition(E, T).Lon - S0);

  const double X1 = ProgressedTime(E, MCArcKey, BirthT, T, Lat, Lon);
  EXPECT_LT(ArcError(RAArcSum(E, Lon, X1, MCFromTime(BirthT, Lon), S0), SunArc), 0.001);

  const double X2 = ProgressedTime(E, SunMundaneKey, BirthT, T, Lat, Lon);
  const double G = SunMundanePosition(E, BirthT, Lat, Lon);
  EXPECT_LT(ArcError(core::ModPos(360, G - SunMundanePosition(E, X2, Lat, Lon)), SunArc), 0.001);

  const double X3 = ProgressedTime(E, SiderealAngleKey, BirthT, T, Lat, Lon);
  EXPECT_LT(ArcError(core::ModPos(360, SiderealAngle(X3, Lon) - SiderealAngle(BirthT, Lon)),
                     SunArc),
            0.001);

  // All three are near a day for a year: within a few hours of 30.4 days after birth.
  for (double X : {X1, X2, X3}) EXPECT_NEAR((X - BirthT) / Day, 30.4, 0.3);

  // The refined direction is the key applied to its own result.
  const double P = ProgressedTime(E, SiderealAngleKey, BirthT, T, Lat, Lon);
  EXPECT_EQ(ProgressedTimeRefined(E, SiderealAngleKey, BirthT, T, Lat, Lon),
            ProgressedTime(E, SiderealAngleKey, BirthT, P, Lat, Lon));
}

TEST(ProgressedTimeTest, UnknownKeysHaveNoTime) {
  core::Engine E;
  for (int Key : {-1, 4, 255}) {
    EXPECT_EQ(ProgressedTime(E, Key, BirthT, BirthT + Year, Lat, Lon), core::UndefinedValue);
    EXPECT_EQ(ProgressedTimeRefined(E, Key, BirthT, BirthT + Year, Lat, Lon),
              core::UndefinedValue);
  }
}

TEST(ProgressedTimeTest, SecantIterationIsBounded) {
  int Calls = 0;
  // An angle that never moves: every pass sees the same difference, so there is no secant.
  const double Stuck = detail::SolveProgressedTime(
      [&](double) {
        ++Calls;
        return 10.0;
      },
      50.0, 1.0);
  EXPECT_EQ(Calls, ProgressionPassLimit);
  EXPECT_TRUE(std::isfinite(Stuck));
  EXPECT_GT(Stuck, 1.0);

  // An undefined angle ends the iteration with the estimate it has.
  Calls = 0;
  EXPECT_EQ(detail::SolveProgressedTime(
                [&](double) {
                  ++Calls;
                  return core::UndefinedValue;
                },
                50.0, 1.0),
            1.0);
  EXPECT_EQ(Calls, 1);

  // A well-behaved angle converges in a few passes.
  Calls = 0;
  const double Rate = 0.9 / (0.002777 * Day);  // degrees per century
  const double X = detail::SolveProgressedTime(
      [&](double X) {
        ++Calls;
        return core::ModPos(360, (X - 1.0) * Rate);
      },
      50.0, 1.0);
  EXPECT_NEAR((X - 1.0) * Rate, 50.0, ProgressionTolerance);
  EXPECT_LT(Calls, 10);
}

TEST(PlanetValueAtTest, SaturnIsTheEphemerisSaturnAndTheScratchChartIsReused) {
  core::Engine E;
  core::Engine Reference;
  const double T = 0.93;
  const double Saturn = PlanetValueAt(E, 6, core::cvLon, T, 0.0, 0.0);
  ephemeris::CalcSunPosition(Reference, T);
  EXPECT_NEAR(Saturn, ephemeris::CalcPlanetPosition(Reference, 6, T).Lon, 1e-9);
  const core::TChartRecord& Scratch = E.ChartSlots[core::ScratchSlot];
  EXPECT_EQ(Scratch.T, T);
  EXPECT_EQ(Scratch.ObjectFlags[6], 1);

  const double Mars = PlanetValueAt(E, 4, core::cvLon, T + Day, 10.0, 50.0);
  EXPECT_EQ(Scratch.ObjectFlags[6], 0);
  EXPECT_EQ(Scratch.ObjectFlags[4], 1);
  EXPECT_EQ(Scratch.T, T + Day);
  EXPECT_EQ(Mars, Scratch.Values[core::Lon + 4]);
  EXPECT_NEAR(core::DmsToDeg(Scratch.Birth.Latitude), 50.0, 1e-9);
  EXPECT_EQ(Scratch.Birth.Zone, 0.0);

  // No value where the kind does not apply, for objects never computed and for non-objects.
  EXPECT_EQ(PlanetValueAt(E, 18, core::cvLat, T, 0, 0), core::UndefinedValue);
  EXPECT_EQ(PlanetValueAt(E, 12, core::cvLon, T, 0, 0), core::UndefinedValue);
  EXPECT_EQ(PlanetValueAt(E, 40, core::cvLon, T, 0, 0), core::UndefinedValue);
  EXPECT_EQ(PlanetValueAt(E, -1, core::cvLon, T, 0, 0), core::UndefinedValue);
}

TEST(PlanetLongitudeAtTest, SiderealLongitudeIsNotReduced) {
  core::Engine E;
  // 2000 March 21: the Sun just past 0 Aries, behind the ayanamsa.
  const double T = core::DateToCenturies(2000, 3, 21, 12.0);
  const double Sid = PlanetLongitudeAt(E, 0, T, 0, 0);
  const core::TChartRecord& C = E.ChartSlots[core::ScratchSlot];
  EXPECT_LT(Sid, 0.0);
  EXPECT_DOUBLE_EQ(Sid, C.Values[core::Lon + 0] + C.Values[core::MinusAyanamsa]);
}

}  // namespace
}  // namespace scan
