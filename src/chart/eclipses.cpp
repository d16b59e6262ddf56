/*
 * Predicts new moons with a series formula, sharpens them against the computed Sun and Moon, and
 * decides which of them count as solar eclipses. A search steps through lunations from the chart's
 * moment, tests each formula time by comparing the two discs as seen from one place or a grid of
 * places, and refines only the hits. Times are Julian centuries from JD 2415020.0 and angles are
 * degrees unless converted on the spot. The prenatal new moon takes a separate path that keeps its
 * last results in the engine.
 */
#include "chart/eclipses.h"

#include <array>
#include <cmath>
#include <numbers>

#include "core/angles.h"
#include "core/constants.h"
#include "core/pascal_math.h"
#include "ephemeris/ephemeris_drivers.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::ModPos;
using ephemeris::CosDeg;
using ephemeris::SinDeg;

constexpr double HourInCenturies = core::DayInCenturies / 24.0;
constexpr double PrenatalNewMoonTolerance = 2.2815423225e-06;  // 2 hours

// Angular radius (degrees) of a body of the given radius at Dist AU: radius x 180/pi / km.
constexpr double SunRadiusFactor = 39877862.54110529;   // SunRadiusKm x 180/pi
constexpr double MoonRadiusFactor = 99580.06479373707;  // MoonRadiusKm x 180/pi

// Sun ahead of the Moon counted positive.
double MoonSunDifference(core::Engine& E, double t) {
  const double sun = ephemeris::CalcSunPosition(E, t).Lon;
  const double moon = ephemeris::CalcMoonPosition(E.Setup, t).Lon;
  return core::SignedArcDiff(moon, sun);
}

// Interpolates time as a function of the difference, read at both ends of the window. Differences
// of 0.6 and -0.4 over a two-hour window put the zero 60 percent of the way in, 12 minutes after
// T0.
double ZeroCrossing(core::Engine& E, double T0, double HalfWidth) {
  const double t1 = T0 - HalfWidth, t2 = T0 + HalfWidth;
  return core::InterpolateLinear(t1, t2, MoonSunDifference(E, t1), MoonSunDifference(E, t2), 0.0);
}

struct TLuminaries {
  double SunLon, SunLat, SunDist;
  double MoonLon, MoonLat, MoonDist;
};

TLuminaries LuminariesAt(core::Engine& E, double t) {
  const ephemeris::TSunPosition s = ephemeris::CalcSunPosition(E, t);
  const ephemeris::TMoonPosition m = ephemeris::CalcMoonPosition(E.Setup, t);
  return {s.Lon, s.Lat, s.Dist, m.Lon, m.Lat, m.Dist};
}

// Sees implies Contact. Separation is in degrees and is filled in even without contact, because
// VisibleAnywhere uses it to stop early.
struct TDiscTest {
  bool Contact = false;
  bool Sees = false;  // contact and at least the least obscuration
  double Separation = 0.0;
};

// The Sun's and the Moon's discs seen from one place at the moment of L.
TDiscTest DiscTest(const core::Settings& S, const TLuminaries& L, double t, double Latitude,
                   double Longitude) {
  // Small-angle radii in degrees: at 1 AU the Sun's is about 0.267. The Moon's distance is in AU
  // as well.
  const double rS = SunRadiusFactor / (L.SunDist * KmPerAU);
  const double rM = MoonRadiusFactor / (L.MoonDist * KmPerAU);
  // Only the Moon is shifted to the observer's place; the Sun keeps the position it has in L.
  const ephemeris::TEclipticPoint topo =
      ephemeris::TopocentricCorrection(L.MoonLon, L.MoonLat, Latitude, Longitude, t, L.MoonDist);
  // The cosine of the separation is the product of the cosines of the longitude and latitude
  // differences. Its absolute value below folds the angle into 0..90 degrees, so 178 would read as
  // 2: the test is meaningful only near a new moon.
  const double c = CosDeg(std::fabs(topo.Lon - L.SunLon)) * CosDeg(std::fabs(topo.Lat - L.SunLat));
  TDiscTest R;
  R.Separation = core::AngleOf(std::sqrt(1.0 - c * c), std::fabs(c)) * core::RadToDeg;
  R.Contact = rS + rM > R.Separation;
  if (R.Contact) {
    // The overlap of two discs of the Sun's radius at the distance of the centres, as a share
    // of the Sun's disc.
    const double half = R.Separation / 2.0;
    // Half the common chord. The absolute value keeps the root real when the Moon's disc is the
    // larger one and half exceeds rS just after contact.
    const double root = std::sqrt(std::fabs(rS * rS - half * half));
    const double theta = core::AngleOf(root, half);
    // Coinciding centres give theta = pi/2 and 100 percent; a separation of one solar radius gives
    // theta = pi/3 and about 39 percent. The Moon's own radius counts only in the contact test.
    const double percent =
        100.0 * 2.0 * (rS * rS * theta - half * root) / (std::numbers::pi * rS * rS);
    R.Sees = S.EclipseMinObscuration <= percent;
  }
  return R;
}

bool VisibleAtBirthplace(core::Engine& E, double T, double Latitude, double Longitude) {
  const int n = EclipseSampling(E.Setup).TimeSteps;
  for (int i = -n; i <= n; ++i) {
    // With n = 9 the samples are about 9.7 minutes apart, with n = 18 about 4.8.
    const double t = T + i * 1.45 * HourInCenturies / n;
    const TLuminaries L = LuminariesAt(E, t);
    const TDiscTest d = DiscTest(E.Setup, L, t, Latitude, Longitude);
    if (!d.Contact) continue;
    // The Sun at the Ascendant or up to 180 degrees behind it is above the horizon.
    if (d.Sees && core::SignedArcDiff(AscendantAt(Longitude, Latitude, t), L.SunLon) <= 0)
      return true;
  }
  return false;
}

bool VisibleAnywhere(core::Engine& E, double T) {
  const TEclipseSampling grid = EclipseSampling(E.Setup);
  const int nL = grid.GridLongitudes;
  const int nB = grid.GridLatitudes;
  // The whole grid is tested at the single moment T, so one pair of positions serves all places.
  const TLuminaries L = LuminariesAt(E, T);
  for (int j = 0; j <= nL; ++j) {
    const double longitude = 180.0 * j / (nL + 1);
    for (int i = 0; i <= nB; ++i) {
      const double latitude = -90.0 + 180.0 * i / (nB + 1);
      const TDiscTest d = DiscTest(E.Setup, L, T, latitude, longitude);
      if (d.Sees) return true;
      // Parallax moves the Moon by only about a degree, so a gap this wide at one place rules out
      // the whole grid. A new moon far from the node then costs one test instead of 61 x 71 =
      // 4331.
      if (d.Separation > 2.5) return false;
    }
  }
  return false;
}

}  // namespace

namespace {

// The whole lunation count from which NewMoonTime picks its lunations for T.
double LunationIndex(double T) {
  const double c = T / core::DayInCenturies / 365.2558 * 12.3685;
  // Rounds down, except that a negative whole count drops one further: 2.7 gives 2, -0.5 gives -1,
  // -1.0 gives -2.
  return c >= 0 ? core::Trunc(c) : core::Trunc(c - 1.0);
}

}  // namespace

double NewMoonTime(int Offset, double T) {
  // A count of 5 gives k = 6 for Offset 0 and k = 5 for Offset -1.
  const double k = LunationIndex(T) + 1.0 + Offset;
  const double Tk = k / 1236.85;
  const double Tk2 = Tk * Tk, Tk3 = Tk2 * Tk;
  const double M = 359.2242 + 29.10535608 * k - 0.0000333 * Tk2 - 0.00000347 * Tk3;
  const double Mp = 306.0253 + 385.81691806 * k + 0.0107306 * Tk2 + 0.00001236 * Tk3;
  const double F = 21.2964 + 390.67050646 * k - 0.0016528 * Tk2 - 0.00000239 * Tk3;
  // Periodic corrections in days. The two largest terms alone can move the mean new moon by about
  // 14 hours.
  const double corr = (0.1734 - 0.000393 * Tk) * SinDeg(M) + 0.0021 * SinDeg(2 * M) -
                      0.4068 * SinDeg(Mp) + 0.0161 * SinDeg(2 * Mp) - 0.0004 * SinDeg(3 * Mp) +
                      0.0104 * SinDeg(2 * F) - 0.0051 * SinDeg(M + Mp) - 0.0074 * SinDeg(M - Mp) +
                      0.0004 * SinDeg(2 * F + M) - 0.0004 * SinDeg(2 * F - M) -
                      0.0006 * SinDeg(2 * F + Mp) + 0.0010 * SinDeg(2 * F - Mp) +
                      0.0005 * SinDeg(M + 2 * Mp);
  const double JD = 2415020.75933 + 29.53058868 * k + 0.0001178 * Tk2 - 0.000000155 * Tk3 +
                    0.00033 * SinDeg(166.56 + 132.87 * Tk - 0.009173 * Tk2) + corr;
  return (JD - 2415020.0) / 36525.0;
}

double RefineNewMoonTime(core::Engine& E, double T0) {
  const double T1 = ZeroCrossing(E, T0, HourInCenturies);
  return ZeroCrossing(E, T1, HourInCenturies / 5.0);
}

double CalcPrenatalNewMoon(core::Engine& E, double T, double& NewMoonT) {
  core::TNewMoonMemo& memo = E.NewMoonMemo;
  const double lunation = LunationIndex(T);
  // The remembered times hold for one lunation count and these two settings. Any further setting
  // that alters the Sun or Moon must join this key, or stale times are returned.
  if (!memo.Valid || memo.Lunation != lunation || memo.UseDeltaT != E.Setup.UseDeltaT ||
      memo.ApparentPositions != E.Setup.ApparentPositions) {
    // Four new moons are kept because the lunation count is approximate and T may lie outside the
    // middle pair.
    for (int k = -2; k <= 1; ++k)
      memo.Times[static_cast<std::size_t>(k + 2)] = RefineNewMoonTime(E, NewMoonTime(k, T));
    // Longitudes belong to the old times, so they are cleared here and computed again on first
    // request.
    memo.MoonLon.fill(core::UndefinedValue);
    memo.Lunation = lunation;
    memo.UseDeltaT = E.Setup.UseDeltaT;
    memo.ApparentPositions = E.Setup.ApparentPositions;
    memo.Valid = true;
  }
  const std::array<double, 4>& N = memo.Times;
  int found = -1;
  // Must run before the bracket search: for T one hour before a new moon, the bracket would pick
  // the one a lunation earlier.
  for (int i = 0; i < 4 && found < 0; ++i)
    if (std::fabs(T - N[i]) < PrenatalNewMoonTolerance) found = i;
  for (int i = 0; i < 3 && found < 0; ++i)
    if (N[i] <= T && T < N[i + 1]) found = i;
  if (found < 0) {
    NewMoonT = T;
    return ephemeris::CalcMoonPosition(E.Setup, T).Lon;
  }
  const std::size_t f = static_cast<std::size_t>(found);
  NewMoonT = N[f];
  if (memo.MoonLon[f] == core::UndefinedValue)
    memo.MoonLon[f] = ephemeris::CalcMoonPosition(E.Setup, N[f]).Lon;
  return memo.MoonLon[f];
}

// Takes longitude before latitude, the reverse of the visibility functions. Latitude must stay
// short of the poles, where the tangent has no finite value. At the equator with ramc 0 the result
// is 90.
double AscendantAt(double Longitude, double Latitude, double T) {
  const double ramc = 15.0 * ephemeris::LocalSiderealTime(T, Longitude);
  const double eps = ephemeris::TrueObliquity(T);
  const double tanPhi = SinDeg(Latitude) / CosDeg(Latitude);
  return ModPos(360,
                core::AngleOf(CosDeg(ramc), -SinDeg(ramc) * CosDeg(eps) - tanPhi * SinDeg(eps)) *
                    core::RadToDeg);
}

bool IsSolarEclipseVisible(core::Engine& E, double T, double Latitude, double Longitude) {
  switch (E.Setup.EclipseVisibilityMode) {
    case 0:
      return VisibleAtBirthplace(E, T, Latitude, Longitude);
    case 1:
      return VisibleAnywhere(E, T);
    default:
      return false;
  }
}

TEclipseSampling EclipseSampling(const core::Settings& S) {
  if (S.EclipseMinObscuration >= 95) return {18, 120, 140};
  return {9, 60, 70};
}

// 5000 lunations reach about 404 years and 200 about 16; a single place sees eclipses far more
// rarely than the Earth as a whole. A limit of 0 goes with the modes that IsSolarEclipseVisible
// rejects.
int EclipseSearchLimit(const core::Settings& S) {
  switch (S.EclipseVisibilityMode) {
    case 0:
      return 5000;
    case 1:
      return 200;
    default:
      return 0;
  }
}

TSolarEclipses FindSolarEclipses(core::Engine& E, double T, double Latitude, double Longitude) {
  TSolarEclipses R;
  const int L = EclipseSearchLimit(E.Setup);
  if (L == 0) return R;
  // Only a candidate that passes the visibility test on the formula's time is refined.
  for (int offset = 0; offset >= -L; --offset) {
    const double t = NewMoonTime(offset, T);
    if (!IsSolarEclipseVisible(E, t, Latitude, Longitude)) continue;
    const double tr = RefineNewMoonTime(E, t);
    // The search starts at offset 0 because that new moon may already lie before T; if its refined
    // time is later than T, the loop goes on to older ones.
    if (tr <= T) {
      R.PrenatalT = tr;
      break;
    }
  }
  // Starts one lunation back for the same reason. Both comparisons include equality, so an eclipse
  // exactly at T is reported on both sides.
  for (int offset = -1; offset <= L; ++offset) {
    const double t = NewMoonTime(offset, T);
    if (!IsSolarEclipseVisible(E, t, Latitude, Longitude)) continue;
    const double tr = RefineNewMoonTime(E, t);
    if (tr >= T) {
      R.PostnatalT = tr;
      break;
    }
  }
  if (R.PrenatalT != core::UndefinedValue)
    R.PrenatalLon = ephemeris::CalcMoonPosition(E.Setup, R.PrenatalT).Lon;
  if (R.PostnatalT != core::UndefinedValue)
    R.PostnatalLon = ephemeris::CalcMoonPosition(E.Setup, R.PostnatalT).Lon;
  return R;
}

}  // namespace chart
