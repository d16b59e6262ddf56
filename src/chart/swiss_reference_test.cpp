// Comparisons with the Swiss Ephemeris, an independent implementation of the same house
// constructions and a far more precise ephemeris.
#include <gtest/gtest.h>
#include <swephexp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "chart/chart_builder.h"
#include "chart/eclipses.h"
#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/catalogues.h"
#include "core/time_axis.h"

namespace chart {
namespace {

double CircleGap(double A, double B) {
  return std::fabs(core::SignedArcDiff(A, B));
}

constexpr double JulianDayOfTZero = 2415020.0;
double JulianDay(double T) {
  return T * 36525.0 + JulianDayOfTZero;
}
double CenturiesOf(double JD) {
  return (JD - JulianDayOfTZero) / 36525.0;
}

double SwissLongitude(double JD, int Body, bool Universal) {
  double x[6];
  char err[AS_MAXCH];
  const int flags = SEFLG_MOSEPH;
  const int r =
      Universal ? swe_calc_ut(JD, Body, flags, x, err) : swe_calc(JD, Body, flags, x, err);
  EXPECT_GE(r, 0) << err;
  return x[0];
}

struct TSystemPair {
  core::THouseSystem Ours;
  char Swiss;
  double Tolerance;  // degrees
};

TEST(SwissReference, HouseCuspsAcrossLatitudesAndSiderealAngles) {
  // Placidus keeps the lower end of a 0.001-degree semi-arc bracket; the others are exact.
  const TSystemPair pairs[] = {
      {1, 'P', 0.001}, {4, 'K', 0.001},  {2, 'R', 0.001}, {3, 'C', 0.001},
      {0, 'T', 0.001}, {10, 'M', 0.001}, {5, 'A', 0.001}, {11, 'W', 0.001},
  };
  const double eps = 23.44;
  std::printf("largest difference from the Swiss Ephemeris, latitudes -66..66:\n");
  for (const TSystemPair& p : pairs) {
    double worst = 0.0, worstLat = 0.0, worstArmc = 0.0;
    int worstCusp = 0;
    for (double lat = -66.0; lat <= 66.0; lat += 1.0) {
      for (double armc = 0.5; armc < 360.0; armc += 5.25) {
        double swiss[13], ascmc[10];
        ASSERT_EQ(swe_houses_armc(armc, lat, eps, p.Swiss, swiss, ascmc), OK);
        TCusps ours{};
        ASSERT_TRUE(CalcHousesFromAngle(p.Ours, armc, eps, lat, ours));
        for (int k = 1; k <= 12; ++k) {
          const double d = CircleGap(core::ModPos(360, ours[k]), swiss[k]);
          if (d > worst) {
            worst = d;
            worstLat = lat;
            worstArmc = armc;
            worstCusp = k;
          }
        }
      }
    }
    std::printf("  %-18s %.2e deg (cusp %d, latitude %.1f, ARMC %.2f)\n",
                core::HouseSystemNames[p.Ours].data(), worst, worstCusp, worstLat, worstArmc);
    EXPECT_LT(worst, p.Tolerance) << core::HouseSystemNames[p.Ours];
  }
}

// Albert Einstein, born 1879 March 14, 11:30 local mean time in Ulm (48 N 24, 10 E 00), from
// the birth register; local mean time is 40 minutes ahead of Greenwich.
core::TChartRecord EinsteinChart() {
  core::TChartRecord c;
  c.PersonName = "Albert Einstein";
  c.Birth.Year = 1879;
  c.Birth.Month = 3;
  c.Birth.Day = 14;
  c.Birth.LocalTime = 11.30;
  c.Birth.Zone = 0.40;
  c.Birth.Latitude = 48.24;
  c.Birth.Longitude = 10.00;
  c.Birth.Place = "Ulm";
  c.ObjectFlags.fill(0);
  for (int i = 0; i <= 9; ++i) c.ObjectFlags[i] = 1;
  for (int i = 18; i <= 30; ++i) c.ObjectFlags[i] = 1;
  return c;
}

TEST(SwissReference, NatalChartPositionsNodesAndCusps) {
  const int swissBody[10] = {SE_SUN,     SE_MOON,   SE_MERCURY, SE_VENUS,   SE_MARS,
                             SE_JUPITER, SE_SATURN, SE_URANUS,  SE_NEPTUNE, SE_PLUTO};
  // The series of Montenbruck and Pfleger: about an arc second for the Sun, a few for the
  // Moon and the inner planets, up to a minute or two for Pluto.
  const double tolerance[10] = {0.003, 0.01, 0.005, 0.005, 0.01, 0.01, 0.01, 0.01, 0.01, 0.03};
  for (core::THouseSystem system : {0, 1}) {
    core::Engine E;
    E.Setup.HouseSystem = system;
    core::TChartRecord c = EinsteinChart();
    CalcChart(E, c, TimeFromBirth);
    // The same ephemeris time on both sides, so that the delta T models do not enter.
    const double jdEt = JulianDay(core::ApplyDeltaT(E.Setup, c.T));
    const double jdUt = JulianDay(c.T);
    if (system == 0) {
      std::printf("Einstein 1879-03-14, differences from the Swiss Ephemeris (degrees):\n");
      for (int i = 0; i <= 9; ++i) {
        const double d =
            CircleGap(c.Values[core::Lon + i], SwissLongitude(jdEt, swissBody[i], false));
        std::printf("  %-8s %9.4f  %.5f\n", core::ObjectNames[i].data(), c.Values[core::Lon + i],
                    d);
        EXPECT_LT(d, tolerance[i]) << core::ObjectNames[i];
      }
      // Our true node keeps only the largest periodic term (1.5 degrees) of the Moon's orbit.
      const double trueNode =
          CircleGap(c.Values[core::Lon + 30], SwissLongitude(jdEt, SE_TRUE_NODE, false));
      E.Setup.MeanNodeMode = 1;
      core::TChartRecord m = EinsteinChart();
      CalcChartAt(E, m, TimeFromBirth);
      const double meanNode =
          CircleGap(m.Values[core::Lon + 30], SwissLongitude(jdEt, SE_MEAN_NODE, false));
      std::printf("  %-8s %9.4f  %.5f (true), %.5f (mean)\n", "Node", c.Values[core::Lon + 30],
                  trueNode, meanNode);
      EXPECT_LT(trueNode, 0.5);
      EXPECT_LT(meanNode, 0.005);
      // The South Node was not marked: it keeps its unreduced value.
      EXPECT_NEAR(core::ModPos(360, c.Values[core::Lon + 31]),
                  core::ModPos(360, c.Values[core::Lon + 30] + 180), 1e-9);
    }
    double cusps[13], ascmc[10];
    ASSERT_EQ(
        swe_houses_ex(jdUt, 0, core::BirthRecLatitudeDeg(c.Birth),
                      core::BirthRecLongitudeDeg(c.Birth), system == 0 ? 'T' : 'P', cusps, ascmc),
        OK);
    double worst = 0.0;
    for (int k = 1; k <= 12; ++k)
      worst = std::max(worst, CircleGap(c.Values[core::Lon + 17 + k], cusps[k]));
    // Our sidereal time is the mean one of Newcomb; the Swiss cusps use the apparent one.
    std::printf("  cusps %-9s largest difference %.5f\n", core::HouseSystemNames[system].data(),
                worst);
    EXPECT_LT(worst, 0.02);
  }
}

TEST(SwissReference, PrenatalNewMoonAtTheConjunction) {
  core::Engine E;
  double worst = 0.0;
  for (int year = 1870; year <= 2030; year += 8) {
    const double T = core::DateToCenturies(year, 1 + year % 12, 1 + year % 27, 0.37 * (year % 24));
    double t = 0.0;
    CalcPrenatalNewMoon(E, T, t);
    // The conjunction in longitude by the Swiss Ephemeris, by the secant method from ours.
    double a = JulianDay(t) - 0.1, b = JulianDay(t) + 0.1;
    const auto gap = [](double jd) {
      return core::SignedArcDiff(SwissLongitude(jd, SE_SUN, true),
                                 SwissLongitude(jd, SE_MOON, true));
    };
    for (int i = 0; i < 30 && std::fabs(b - a) > 1e-9; ++i) {
      const double ga = gap(a), gb = gap(b);
      if (gb == ga) break;
      const double next = b - gb * (b - a) / (gb - ga);
      a = b;
      b = next;
    }
    const double minutes = std::fabs(CenturiesOf(b) - t) / core::DayInCenturies * 1440.0;
    worst = std::max(worst, minutes);
    EXPECT_LE(t, T + 2.0 / 24.0 * core::DayInCenturies) << year;
    EXPECT_LT(minutes, 5.0) << year;
  }
  std::printf("prenatal new moon: largest difference from the Swiss conjunction %.2f minutes\n",
              worst);
}

TEST(SwissReference, EveryEclipseFoundIsASwissEclipse) {
  // The eclipses found one after another from 1950 to 2050 with the default settings (seen
  // anywhere on the grid, half the Sun's disc covered) against the Swiss list of solar
  // eclipses. A found eclipse must be one of them; central eclipses with their greatest
  // phase east of Greenwich, where the grid lies, must all be found.
  core::Engine E;
  const double T0 = core::DateToCenturies(1950, 1, 1, 0.0),
               T1 = core::DateToCenturies(2050, 1, 1, 0.0);
  std::vector<double> ours;
  for (double T = T0;;) {
    const double t = FindSolarEclipses(E, T, 0.0, 0.0).PostnatalT;
    if (t == core::UndefinedValue || t > T1) break;
    ours.push_back(t);
    T = t + core::DayInCenturies;
  }
  std::vector<bool> matched(ours.size(), false);
  int swiss = 0, central = 0, centralFound = 0;
  double worstHours = 0.0;
  char err[AS_MAXCH];
  for (double jd = JulianDay(T0);;) {
    double tret[10];
    const int kind = swe_sol_eclipse_when_glob(jd, SEFLG_MOSEPH, 0, tret, 0, err);
    ASSERT_GE(kind, 0) << err;
    if (tret[0] > JulianDay(T1)) break;
    ++swiss;
    bool found = false;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const double hours = std::fabs(JulianDay(ours[i]) - tret[0]) * 24.0;
      if (hours < 3.0) {
        matched[i] = found = true;
        worstHours = std::max(worstHours, hours);
      }
    }
    double geopos[10], attr[20];
    swe_sol_eclipse_where(tret[0], SEFLG_MOSEPH, geopos, attr, err);
    if ((kind & (SE_ECL_TOTAL | SE_ECL_ANNULAR | SE_ECL_ANNULAR_TOTAL)) && geopos[0] >= 0 &&
        geopos[0] <= 177) {
      ++central;
      if (found) ++centralFound;
    }
    jd = tret[0] + 20.0;
  }
  int unmatched = 0;
  for (bool m : matched) unmatched += m ? 0 : 1;
  std::printf(
      "eclipses 1950-2050: %zu found, %d in the Swiss list, %d of %d eastern central ones; "
      "largest offset from greatest eclipse %.2f h\n",
      ours.size(), swiss, centralFound, central, worstHours);
  EXPECT_EQ(unmatched, 0);
  EXPECT_EQ(centralFound, central);
  EXPECT_GT(ours.size(), 150u);
}

}  // namespace
}  // namespace chart
