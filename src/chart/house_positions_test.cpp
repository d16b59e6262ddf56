#include "chart/house_positions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/time_axis.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::UndefinedValue;

// Distance on the circle, so that 359.9999999 counts as 0.
double CircleGap(double A, double B) {
  return std::fabs(core::SignedArcDiff(A, B));
}

TEST(HouseCirclePositions, TopocentricCuspsSitOnTheirCircles) {
  const double th = 100.0, eps = 23.44, lat = 50.0;
  for (std::uint8_t K = 1; K <= 12; ++K) {
    double cusp = 0.0;
    TopocentricCusp(K <= 6 ? K : K - 6, cusp, lat * core::DegToRad, eps * core::DegToRad,
                    th * core::DegToRad);
    double lon = cusp * core::RadToDeg + (K > 6 ? 180.0 : 0.0);
    const double ra = ephemeris::RAOfEclipticPoint(lon, eps);
    const double decl = std::asin(ephemeris::SinDeg(lon) * ephemeris::SinDeg(eps)) * core::RadToDeg;
    for (const THouseCircleSolver* s : {&TopocentricSolver, &MundaneSolver}) {
      const double p = core::ModPos(360, HouseCirclePositions(th, ra, decl, lat, *s)[0]);
      EXPECT_LT(CircleGap(p, 30.0 * (K - 1)), 1e-6) << "cusp " << int(K) << " got " << p;
    }
  }
}

TEST(HouseCirclePositions, MeridianAndHorizonPoints) {
  // Hour angle of a body of declination 10 on the horizon at latitude 50.
  const double h0 =
      std::acos(-std::tan(50 * core::DegToRad) * std::tan(10 * core::DegToRad)) * core::RadToDeg;
  struct Case {
    double Theta, RA, Decl, Lat, Expected;
  } cases[] = {
      {100, 100, 20, 50, 270},       // upper meridian, above
      {100, 280, -20, 50, 90},       // lower meridian, below
      {100, 100 + h0, 10, 50, 0},    // rising
      {100, 100 - h0, 10, 50, 180},  // setting
      {0, 0, -10, 35, 270},          // on the meridian south of the zenith
      {200, 20, 5, 35, 90},
  };
  for (const Case& c : cases) {
    const double p =
        core::ModPos(360, HouseCirclePositions(c.Theta, c.RA, c.Decl, c.Lat, TopocentricSolver)[0]);
    EXPECT_LT(CircleGap(p, c.Expected), 1e-6) << c.RA << " " << c.Decl << " got " << p;
  }
}

TEST(HouseCirclePositions, RootOnABracketEndGivesNoPosition) {
  // The equator's rising point: the only root sits exactly on the end of both brackets, whose
  // products are then zero or positive, so no slot is filled.
  for (const THouseCircleSolver* s : {&TopocentricSolver, &MundaneSolver}) {
    const auto p = HouseCirclePositions(100.0, 190.0, 0.0, 50.0, *s);
    for (double v : p) EXPECT_EQ(v, s->Marker);
  }
}

TEST(HouseCirclePositions, ReferenceValues) {
  // Circumpolar (tan lat tan d about 2.3): the Newton branch.
  for (const THouseCircleSolver* s : {&TopocentricSolver, &MundaneSolver}) {
    const auto p = HouseCirclePositions(0.0, 90.0, 40.0, 70.0, *s);
    EXPECT_NEAR(core::ModPos(360, p[0]), 302.8107, 5e-5);
    EXPECT_EQ(p[1], s->Marker);
  }
  const auto m = HouseCirclePositions(30.0, 200.0, -5.0, 50.0, MundaneSolver);
  EXPECT_NEAR(m[0], 80.6225, 5e-5);
  EXPECT_EQ(m[3], MundaneSolver.Marker);
}

TEST(HouseCirclePositions, SweepStaysInRangeAndAgreesBetweenInstances) {
  // Every point of the sky at a few latitudes, across the bracketed and the circumpolar branch.
  for (double lat : {-80.0, -50.0, 0.0, 23.0, 50.0, 66.0, 80.0}) {
    for (double ra = 0; ra < 360; ra += 15) {
      for (double d = -80; d <= 80; d += 10) {
        const double t = HouseCirclePositions(77.0, ra, d, lat, TopocentricSolver)[0];
        const double m = HouseCirclePositions(77.0, ra, d, lat, MundaneSolver)[0];
        ASSERT_TRUE(std::isfinite(t));
        if (t == UndefinedValue) {
          EXPECT_EQ(m, MundaneSolver.Marker);
          continue;
        }
        EXPECT_LT(CircleGap(t, m), 1e-5) << lat << " " << ra << " " << d;
      }
    }
  }
}

TEST(CalcTopoHousePositions, UsesTheBirthMomentAndSkipsUndefinedBodies) {
  core::TBirthRecord b;
  b.Year = 1990;
  b.Month = 6;
  b.Day = 15;
  b.LocalTime = 14.30;
  b.Zone = 2.0;
  b.Latitude = 50.27;
  b.Longitude = 30.31;
  const double Tb = core::BirthRecToCenturies(b);
  const double th = 15.0 * ephemeris::LocalSiderealTime(Tb, core::BirthRecLongitudeDeg(b));
  double ra[10], decl[10], pos[10];
  for (int i = 0; i < 10; ++i) {
    ra[i] = th + 20.0 * i;
    decl[i] = -20.0 + 4.0 * i;
  }
  ra[3] = UndefinedValue;
  decl[7] = UndefinedValue;
  CalcTopoHousePositions(b, ra, decl, pos);
  EXPECT_LT(CircleGap(pos[0], 270.0), 1e-6);  // on the upper meridian
  EXPECT_EQ(pos[3], UndefinedValue);
  EXPECT_EQ(pos[7], UndefinedValue);
  for (int i : {1, 2, 4, 5, 6, 8, 9}) {
    const double expected = HouseCirclePositions(th, ra[i], decl[i], core::BirthRecLatitudeDeg(b),
                                                 TopocentricSolver)[0];
    EXPECT_DOUBLE_EQ(pos[i], core::ModPos(360, expected));
    EXPECT_GE(pos[i], 0.0);
    EXPECT_LT(pos[i], 360.0);
  }
}

TEST(MundanePosition, EclipticPointsAtAMoment) {
  const double T = 0.9;
  const double lat = 48.0, lon = 11.0;
  const double th = 15.0 * ephemeris::LocalSiderealTime(T, lon);
  const double eps = ephemeris::TrueObliquity(T);
  // The Midheaven is at 270 and the Ascendant at 0.
  const double mc =
      ephemeris::AngleOfDeg(ephemeris::SinDeg(th), ephemeris::CosDeg(th) * ephemeris::CosDeg(eps));
  EXPECT_LT(CircleGap(MundanePosition(mc, 0.0, T, lat, lon), 270.0), 1e-5);
  TCusps c{};
  CalcHousesFromAngle(0, th, eps, lat, c);
  EXPECT_LT(CircleGap(MundanePosition(c[1], 0.0, T, lat, lon), 0.0), 1e-5);
  EXPECT_LT(CircleGap(MundanePosition(c[4], 0.0, T, lat, lon), 90.0), 1e-5);
  const double p = MundanePosition(123.0, 2.0, T, lat, lon);
  EXPECT_GE(p, 0.0);
  EXPECT_LT(p, 360.0);
}

}  // namespace
}  // namespace chart
