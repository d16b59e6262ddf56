#include "chart/eclipses.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/angles.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

constexpr double Hour = core::DayInCenturies / 24.0;
constexpr double Minute = Hour / 60.0;

double MoonSunGap(core::Engine& E, double T) {
  const double sun = ephemeris::CalcSunPosition(E, T).Lon;
  return core::SignedArcDiff(ephemeris::CalcMoonPosition(E.Setup, T).Lon, sun);
}

TEST(NewMoonTime, PicksLunationsAroundT) {
  for (double T = -3.0; T <= 2.0; T += 0.0731) {
    const double before = NewMoonTime(-1, T);
    const double after = NewMoonTime(0, T);
    EXPECT_NEAR((after - before) / core::DayInCenturies, 29.53, 0.6) << T;
    // The formula's lunation count is approximate: "normally" the pair brackets T.
    EXPECT_LT(before, T + 2.0 * core::DayInCenturies) << T;
    EXPECT_GT(after, T - 2.0 * core::DayInCenturies) << T;
  }
  // The formula itself: lunation 0 is the new moon of 1900 January 0.
  EXPECT_NEAR(NewMoonTime(0, -1e-9) * 36525.0 + 2415020.0, 2415021.08, 0.01);
}

TEST(NewMoonTime, NegativeWholeLunationCountStepsBackOnceMore) {
  // Find a T whose lunation count c is exactly -1: k0 is then c - 1 = -2.
  double T = -365.2558 / 12.3685 * core::DayInCenturies;
  for (int i = 0; i < 64 && T / core::DayInCenturies / 365.2558 * 12.3685 != -1.0; ++i) {
    const double c = T / core::DayInCenturies / 365.2558 * 12.3685;
    T = std::nextafter(T, c < -1.0 ? 0.0 : -1.0);
  }
  ASSERT_EQ(T / core::DayInCenturies / 365.2558 * 12.3685, -1.0);
  // c = -1 gives k = -1 + Offset; a minute later c is above -1 and k = 0 + Offset.
  EXPECT_EQ(NewMoonTime(1, T), NewMoonTime(0, T + Minute));
  EXPECT_EQ(NewMoonTime(0, T), NewMoonTime(-1, T + Minute));
}

TEST(RefineNewMoonTime, SunAndMoonMeet) {
  core::Engine E;
  for (double T : {-0.5, 0.3, 0.9, 1.07}) {
    const double t = RefineNewMoonTime(E, NewMoonTime(0, T));
    EXPECT_LT(std::fabs(MoonSunGap(E, t)), 2e-4) << T;
    EXPECT_LT(std::fabs(t - NewMoonTime(0, T)), 12 * Hour) << T;
  }
}

TEST(CalcPrenatalNewMoon, TwoHoursAfterTStillCount) {
  core::Engine E;
  const double N = RefineNewMoonTime(E, NewMoonTime(0, 0.9));
  double t = 0.0;
  CalcPrenatalNewMoon(E, N - 1.0 * Hour, t);
  EXPECT_NEAR(t, N, 1e-12);
  CalcPrenatalNewMoon(E, N - 3.0 * Hour, t);
  EXPECT_NEAR((N - t) / core::DayInCenturies, 29.5, 0.8);
  const double lon = CalcPrenatalNewMoon(E, N + 10 * core::DayInCenturies, t);
  EXPECT_NEAR(t, N, 1e-12);
  EXPECT_DOUBLE_EQ(lon, ephemeris::CalcMoonPosition(E.Setup, N).Lon);
}

// One engine remembers the new moons of a lunation and their Moon; every answer must be the
// one of an engine asked for the first time, across lunations and a change of delta T.
TEST(CalcPrenatalNewMoon, RememberedAnswersAreFreshAnswers) {
  core::Engine E;
  for (std::uint8_t useDeltaT : {1, 0}) {
    E.Setup.UseDeltaT = useDeltaT;
    for (double T = 0.65; T < 0.65 + 100 * core::DayInCenturies; T += 0.37 * core::DayInCenturies) {
      core::Engine fresh;
      fresh.Setup.UseDeltaT = useDeltaT;
      double freshT = 0.0, memoT = 0.0;
      const double freshLon = CalcPrenatalNewMoon(fresh, T, freshT);
      EXPECT_EQ(CalcPrenatalNewMoon(E, T, memoT), freshLon) << T;
      EXPECT_EQ(memoT, freshT) << T;
    }
  }
}

TEST(AscendantAt, EquatorGivesTheEastPoint) {
  for (double T : {0.1, 0.55, 1.2}) {
    const double ramc = 15.0 * ephemeris::LocalSiderealTime(T, 30.0);
    const double eps = ephemeris::TrueObliquity(T);
    const double east =
        core::ModPos(360, ephemeris::AngleOfDeg(ephemeris::CosDeg(ramc),
                                                -ephemeris::SinDeg(ramc) * ephemeris::CosDeg(eps)));
    EXPECT_NEAR(AscendantAt(30.0, 0.0, T), east, 1e-9);
  }
}

TEST(EclipseSampling, SwitchesAtNinetyFivePercent) {
  core::Settings S;
  S.EclipseMinObscuration = 94;
  TEclipseSampling s = EclipseSampling(S);
  EXPECT_EQ(2 * s.TimeSteps + 1, 19);
  EXPECT_EQ((s.GridLongitudes + 1) * (s.GridLatitudes + 1), 61 * 71);
  S.EclipseMinObscuration = 95;
  s = EclipseSampling(S);
  EXPECT_EQ(2 * s.TimeSteps + 1, 37);
  EXPECT_EQ((s.GridLongitudes + 1) * (s.GridLatitudes + 1), 121 * 141);
  EXPECT_EQ(EclipseSearchLimit(S), 200);
  S.EclipseVisibilityMode = 0;
  EXPECT_EQ(EclipseSearchLimit(S), 5000);
  S.EclipseVisibilityMode = 2;
  EXPECT_EQ(EclipseSearchLimit(S), 0);
}

struct TKnownEclipse {
  int Year, Month, Day;
  double ConjunctionUT;  // hours, the Sun-Moon conjunction in longitude
};

// Total 1999 August 11 (Europe), total 2017 August 21 (North America), total 2006 March 29
// (Africa, Turkey), annular 2010 January 15 (Africa, India, China).
constexpr TKnownEclipse KnownEclipses[] = {
    {1999, 8, 11, 11.14},
    {2017, 8, 21, 18.50},
    {2006, 3, 29, 10.25},
    {2010, 1, 15, 7.2},
};

TEST(FindSolarEclipses, FindsWellKnownEclipsesAnywhere) {
  core::Engine E;
  for (const TKnownEclipse& k : KnownEclipses) {
    const double Tk = core::DateToCenturies(k.Year, k.Month, k.Day, k.ConjunctionUT);
    const TSolarEclipses after = FindSolarEclipses(E, Tk - 10 * core::DayInCenturies, 0, 0);
    EXPECT_NEAR(after.PostnatalT, Tk, 20 * Minute) << k.Year;
    const TSolarEclipses before = FindSolarEclipses(E, Tk + 10 * core::DayInCenturies, 0, 0);
    EXPECT_NEAR(before.PrenatalT, Tk, 20 * Minute) << k.Year;
    EXPECT_NEAR(core::SignedArcDiff(before.PrenatalLon,
                                    ephemeris::CalcSunPosition(E, before.PrenatalT).Lon),
                0.0, 0.01);
    // The eclipses around it lie at least five lunations away.
    EXPECT_GT(before.PostnatalT - Tk, 140 * core::DayInCenturies) << k.Year;
    EXPECT_LT(after.PrenatalT, Tk - 140 * core::DayInCenturies) << k.Year;
  }
}

TEST(FindSolarEclipses, ARefinedEclipseAtTIsBothPrenatalAndPostnatal) {
  core::Engine E;
  const double Tk = core::DateToCenturies(1999, 8, 11, 11.14);
  const double t = FindSolarEclipses(E, Tk + 3 * core::DayInCenturies, 0, 0).PrenatalT;
  const TSolarEclipses both = FindSolarEclipses(E, t, 0, 0);
  EXPECT_EQ(both.PrenatalT, t);
  EXPECT_EQ(both.PostnatalT, t);
  EXPECT_EQ(both.PrenatalLon, both.PostnatalLon);
}

TEST(IsSolarEclipseVisible, AtTheBirthplaceTheSunMustBeUp) {
  core::Engine E;
  E.Setup.EclipseVisibilityMode = 0;
  const double t1999 = NewMoonTime(0, core::DateToCenturies(1999, 8, 5, 0.0));
  const double t2017 = NewMoonTime(0, core::DateToCenturies(2017, 8, 15, 0.0));
  EXPECT_TRUE(IsSolarEclipseVisible(E, t1999, 48.14, 11.58));     // Munich, total nearby
  EXPECT_FALSE(IsSolarEclipseVisible(E, t1999, -33.87, 151.21));  // Sydney, night
  EXPECT_TRUE(IsSolarEclipseVisible(E, t2017, 36.16, -86.78));    // Nashville, total
  EXPECT_FALSE(IsSolarEclipseVisible(E, t2017, 48.14, 11.58));    // Munich: Sun set
  E.Setup.EclipseMinObscuration = 95;
  EXPECT_TRUE(IsSolarEclipseVisible(E, t2017, 36.16, -86.78));
  EXPECT_FALSE(IsSolarEclipseVisible(E, t2017, 40.71, -74.0));  // New York: about 70 %

  // A new moon far from the node: no eclipse in either mode.
  const double far = NewMoonTime(0, core::DateToCenturies(1999, 9, 1, 0.0));
  EXPECT_FALSE(IsSolarEclipseVisible(E, far, 48.14, 11.58));
  E.Setup.EclipseVisibilityMode = 1;
  EXPECT_FALSE(IsSolarEclipseVisible(E, far, 0, 0));
  EXPECT_TRUE(IsSolarEclipseVisible(E, t1999, 0, 0));
  E.Setup.EclipseVisibilityMode = 7;
  EXPECT_FALSE(IsSolarEclipseVisible(E, t1999, 48.14, 11.58));
  const TSolarEclipses none = FindSolarEclipses(E, t1999, 48.14, 11.58);
  EXPECT_EQ(none.PrenatalT, core::UndefinedValue);
  EXPECT_EQ(none.PostnatalLon, core::UndefinedValue);
}

TEST(FindSolarEclipses, AtTheBirthplace) {
  core::Engine E;
  E.Setup.EclipseVisibilityMode = 0;
  // Munich saw 1999 August 11; the eclipse before it seen there with half the disc covered
  // lies years back.
  const double Tk = core::DateToCenturies(1999, 8, 11, 11.14);
  const TSolarEclipses r = FindSolarEclipses(E, Tk + 30 * core::DayInCenturies, 48.14, 11.58);
  EXPECT_NEAR(r.PrenatalT, Tk, 20 * Minute);
  const TSolarEclipses s = FindSolarEclipses(E, Tk - core::DayInCenturies, 48.14, 11.58);
  EXPECT_NEAR(s.PostnatalT, Tk, 20 * Minute);
  EXPECT_LT(s.PrenatalT, Tk - 365 * core::DayInCenturies);
}

}  // namespace
}  // namespace chart
