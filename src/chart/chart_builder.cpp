/*
 * Turns the time and place of a chart record into its blocks of values. BuildChart does the work
 * under the engine's lock: it empties the blocks, adds the marks of needed objects, then computes
 * the Sun, Moon, nodes, planets, cusps and points in an order where later steps read earlier
 * results. It then puts the caller's marks back and derives the sidereal, altitude, declination
 * and phase values from what is stored. CalcChart runs two builds a SpeedStep apart to get daily
 * motions, and CalcChartAt runs one. Both first bring T and the birth date into agreement, because
 * a build reads both.
 */
#include "chart/chart_builder.h"

#include <cmath>
#include <mutex>

#include "chart/aspects.h"
#include "chart/eclipses.h"
#include "chart/house_positions.h"
#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/ayanamsa.h"
#include "core/catalogues.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::ModPos;
using core::UndefinedValue;
using ephemeris::CosDeg;
using ephemeris::SinDeg;

using TFlags = std::array<std::int16_t, core::ObjectCount>;

// Puts the caller's marks back when the build leaves early by an exception.
class TFlagsRestorer {
 public:
  // Keeps references only, so both arrays must outlive this object. BuildChart declares the saved
  // copy before the restorer, which makes the copy the later of the two to be destroyed.
  TFlagsRestorer(TFlags& Flags, const TFlags& Saved) : Flags_(Flags), Saved_(Saved) {}
  ~TFlagsRestorer() {
    if (Armed_) Flags_ = Saved_;
  }
  // The normal path calls this midway through a build. Disarming leaves the destructor nothing to
  // do, so it acts only when an exception cuts the build short before this point.
  void Restore() {
    Flags_ = Saved_;
    Armed_ = false;
  }
  TFlagsRestorer(const TFlagsRestorer&) = delete;
  TFlagsRestorer& operator=(const TFlagsRestorer&) = delete;

 private:
  TFlags& Flags_;
  const TFlags& Saved_;
  bool Armed_ = true;
};

void Fill(core::TChartRecord& C, int Block, int Count, double Value) {
  for (int i = 0; i < Count; ++i) C.Values[Block + i] = Value;
}

// The two parts share one rule: by day Asc + A - B, by night Asc - A + B.
double PartLongitude(const core::Settings& S, const core::TChartRecord& C, double A, double B) {
  // The result may lie outside 0..360 and is reduced later in BuildChart. With Asc 100, A 40 and B
  // 280 the day formula gives -140, which becomes 220; the night formula gives 340. IsDayChart
  // reads the Sun and the cusps from the record, so both must be stored before this call.
  const double asc = C.Values[core::Lon + 18];
  switch (S.PartsDayNightRule) {
    case 0:
      return asc + A - B;
    case 1:
      return IsDayChart(S, C) ? asc + A - B : asc - A + B;
    default:
      return UndefinedValue;
  }
}

// A mode other than TimeFromBirth takes T as the given moment and rewrites the birth date from it.
void ApplyTimeMode(core::TChartRecord& C, int TimeMode) {
  if (TimeMode == TimeFromBirth)
    C.T = core::BirthRecToCenturies(C.Birth);
  else
    core::CenturiesToBirthRec(C.Birth, C.T);
}

}  // namespace

double DeclinationLongitude(double Decl, double RA, double T) {
  // With y = sin d / sin eps as the sine of the wanted longitude, the squared cosine is cos² d -
  // (sin d / tan eps)², which is x2 below. The right ascension then picks the sign of the cosine.
  // For eps 23.44, declination 10 and RA 150 the sine is about 0.437, and the negative cosine
  // gives about 154.1 instead of 25.9.
  const double eps = ephemeris::TrueObliquity(T);
  const double a = ModPos(360, RA);
  double d = Decl;
  // No point of the ecliptic has a declination beyond the obliquity, so the excess is folded back:
  // 28 with eps 23.44 becomes 18.88.
  if (d > eps) d = 2.0 * eps - d;
  if (d < -eps) d = -2.0 * eps - d;
  const double y = SinDeg(d) / SinDeg(eps);
  const double q = SinDeg(d) / (SinDeg(eps) / CosDeg(eps));
  const double x2 = CosDeg(d) * CosDeg(d) - q * q;
  // The test is written as a negation so that a NaN, for which each comparison is false, also
  // leaves here.
  if (!(x2 >= 0.0) || !std::isfinite(y)) return 0.0;
  double x = std::sqrt(x2);
  if (a > 90 && a < 270) x = -x;
  const double r = ModPos(360, core::AngleOf(y, x) * core::RadToDeg);
  return std::isfinite(r) ? r : 0.0;
}

// Kinds that read the longitudes or the drivers' own values need no extra part. None of the
// specific answers includes cpUnmarkedMoon, so a caller that wants the Moon through them has to
// mark it.
TChartParts ChartPartsForValue(int Kind) {
  switch (Kind) {
    case core::cvLon:
    case core::cvLat:
    case core::cvRA:
    case core::cvDecl:
    case core::cvHelioLon:
    case core::cvHelioLat:
      return cpNoParts;
    case core::cvSidLon:
      return cpSidereal;
    case core::cvNodeRelLon:
      return cpNodeRelative;
    case core::cvTopoHousePos:
      return cpHousePositions;
    case core::cvDeclLon:
      return cpDeclinationLongitudes;
    case core::cvPhase:
      return cpPhases;
    default:
      return cpAllParts;
  }
}

void BuildChart(core::Engine& E, core::TChartRecord& Chart, TChartParts Parts) {
  // The mutex is not recursive: a caller must not already hold ChartBusy, and nothing called
  // during a build may start another build on the same engine.
  const std::lock_guard<std::mutex> busy(E.ChartBusy);
  const core::Settings& S = E.Setup;
  auto& V = Chart.Values;
  auto& F = Chart.ObjectFlags;
  const double T = Chart.T;

  // Only the eclipse search further down sets these, so without this reset a reused record would
  // show the eclipses of its former moment.
  Chart.PrenatalEclipseT = UndefinedValue;
  Chart.PostnatalEclipseT = UndefinedValue;

  // Objects 10..14 are never computed; their marks are dropped for good.
  static const core::TNumberSet computable = core::DefaultObjectSet();
  // This runs before the marks are saved; otherwise the restore would bring the dropped marks
  // back.
  for (int i = 0; i < core::ObjectCount; ++i)
    if (!computable.Contains(i)) F[i] = 0;
  const TFlags callerFlags = F;
  TFlagsRestorer restorer(F, callerFlags);

  // These blocks have an entry for each of the ten bodies only, while the next group covers all
  // objects. The Next blocks are left to CalcChart and CalcChartAt.
  for (int block : {core::Lat, core::RA, core::Dist, core::HelioLat, core::HelioDist,
                    core::TopoHousePos, core::DailyMotion, core::Altitude, core::Phase})
    Fill(Chart, block, 10, UndefinedValue);
  for (int block :
       {core::Lon, core::HelioLon, core::SidLon, core::NodeRelLon, core::DeclLon, core::Decl})
    Fill(Chart, block, core::ObjectCount, UndefinedValue);

  // Dependencies, in this order.
  if (F[35]) F[18] = F[1] = 1;
  // Neither part has to ask for the Sun, which is computed in each build. Mark 18 is enough for
  // the day and night test too, since one house calculation gives all twelve cusps.
  if (F[36]) F[4] = F[6] = F[18] = 1;
  // The formula may name the North Node, so its objects are added before mark 30 is looked at.
  if (F[34]) {
    const core::TNumberSet needed = core::FormulaObjectSet(S.PictureFormula);
    for (int i = 0; i < core::ObjectCount; ++i)
      if (needed.Contains(i)) F[i] = 1;
  }
  // The North Node's heliocentric entry holds the barycentre direction, which needs each of the
  // planets 2..9.
  if (F[30])
    for (int i = 0; i <= 9; ++i) F[i] = 1;

  // The record packs degrees and minutes as degrees.minutes, so 50.27 becomes 50.45 here.
  const double birthLat = core::BirthRecLatitudeDeg(Chart.Birth);
  const double birthLon = core::BirthRecLongitudeDeg(Chart.Birth);
  const double eps = ephemeris::TrueObliquity(T);
  // The sidereal angle of the birthplace; only the points and the altitudes need it, and the
  // single-object builds of the scanner seldom do.
  double ramcValue = UndefinedValue;
  const auto ramc = [&] {
    if (ramcValue == UndefinedValue) ramcValue = 15.0 * ephemeris::LocalSiderealTime(T, birthLon);
    return ramcValue;
  };

  // The Sun first: the planets of this build are seen from it.
  const ephemeris::TSunPosition sun = ephemeris::CalcSunPosition(E, T);
  V[core::Lon + 0] = sun.Lon;
  V[core::Lat + 0] = sun.Lat;
  V[core::RA + 0] = sun.RA;
  V[core::Decl + 0] = sun.Decl;
  // Entry 0 of the heliocentric blocks describes the Earth, not the Sun. The barycentre sum below
  // depends on this when it takes the Earth's distance from there.
  V[core::HelioLat + 0] = sun.EarthLat;
  V[core::HelioDist + 0] = sun.Dist;
  V[core::Dist + 0] = sun.Dist;
  V[core::HelioLon + 0] = ModPos(360, sun.Lon + 180.0);  // the Earth seen from the Sun

  // The Moon costs more than the Sun and a planet together.
  if (F[1] || F[32] || F[33] || (Parts & cpUnmarkedMoon)) {
    const ephemeris::TMoonPosition moon = ephemeris::CalcMoonPosition(S, T);
    V[core::Lon + 1] = moon.Lon;
    V[core::Lat + 1] = moon.Lat;
    V[core::Dist + 1] = moon.Dist;
    V[core::RA + 1] = moon.RA;
    V[core::Decl + 1] = moon.Decl;
    V[core::Lon + 33] = moon.BlackMoon;
    V[core::Lon + 32] = moon.BlackMoon + 180.0;
  }

  // The mean ascending node of Meeus (Astronomical Algorithms, first edition) on centuries
  // from J2000.0 without delta T; the true node by its largest periodic term.
  {
    // The polynomials are not reduced to a circle. P = -0.1 gives about 318.46, but P = 0.2 gives
    // about -261.78, which stands for 98.22.
    const double P = T - 1.0000000127;
    const double P2 = P * P, P3 = P2 * P, P4 = P3 * P;
    double node = 125.044555 - 1934.1361849 * P + 0.0020762 * P2 + P3 / 467410.0 - P4 / 60616000.0;
    // Mode 0 gives the true node by adding a correction of at most 1.6 degrees; any other mode
    // leaves the mean node.
    if (S.MeanNodeMode == 0) {
      const double Q = core::ApplyDeltaT(S, T);
      const double Q2 = Q * Q, Q3 = Q2 * Q;
      const double D = 350.737486 + 445267.1142 * Q - 0.001436 * Q2 + 0.0000019 * Q3;
      const double Fm = 11.250889 + 483202.0251 * Q - 0.003211 * Q2 - 0.0000003 * Q3;
      node -= 1.6 * SinDeg(2.0 * D - 2.0 * Fm);
    }
    V[core::Lon + 30] = node;
    V[core::Lon + 31] = node + 180.0;
  }

  // Replaces the value that came with the Moon, and only for a marked object 32. The rate makes a
  // full circle in about 2557 days, or seven years.
  if (S.WhiteMoonByFormula == 1 && F[32]) {
    const double days = (T - core::DateToCenturies(1800, 1, 1, 0.0)) / core::DayInCenturies;
    V[core::Lon + 32] = 36.13333333333 + 0.1408138 * days;
  }

  // The planet driver works from the Sun that CalcSunPosition left in the engine, so no step that
  // computes the Sun for another moment may come between that call and this loop.
  for (std::uint8_t b = ephemeris::FirstPlanetBody; b <= ephemeris::LastPlanetBody; ++b) {
    if (!F[b]) continue;
    const ephemeris::TPlanetPosition p = ephemeris::CalcPlanetPosition(E, b, T);
    V[core::HelioLon + b] = p.HelioLon;
    V[core::HelioLat + b] = p.HelioLat;
    V[core::HelioDist + b] = p.HelioDist;
    V[core::Lon + b] = p.Lon;
    V[core::Lat + b] = p.Lat;
    V[core::Dist + b] = p.Dist;
    V[core::RA + b] = p.RA;
    V[core::Decl + b] = p.Decl;
  }

  if (S.TopocentricMode != 0) {
    for (int i = 0; i <= 9; ++i) {
      // The marks still include the dependencies here, so a body that only a part or the formula
      // needs is shifted as well. Right ascension and declination stay geocentric.
      if (!F[i] || V[core::Lon + i] == UndefinedValue || V[core::Lat + i] == UndefinedValue ||
          V[core::Dist + i] == UndefinedValue)
        continue;
      const ephemeris::TEclipticPoint topo = ephemeris::TopocentricCorrection(
          V[core::Lon + i], V[core::Lat + i], birthLat, birthLon, T, V[core::Dist + i]);
      V[core::Lon + i] = topo.Lon;
      V[core::Lat + i] = topo.Lat;
    }
  }

  V[core::TopoMoonLon] = UndefinedValue;
  V[core::TopoMoonLat] = UndefinedValue;
  // With the mode on, a marked Moon has already been shifted by the loop above; correcting it
  // again would count its parallax twice.
  if (S.TopocentricMode != 0) {
    V[core::TopoMoonLon] = V[core::Lon + 1];
    V[core::TopoMoonLat] = V[core::Lat + 1];
  } else if (F[1]) {
    const ephemeris::TEclipticPoint topo = ephemeris::TopocentricCorrection(
        V[core::Lon + 1], V[core::Lat + 1], birthLat, birthLon, T, V[core::Dist + 1]);
    V[core::TopoMoonLon] = topo.Lon;
    V[core::TopoMoonLat] = topo.Lat;
  }

  if (F[37]) V[core::Lon + 37] = ephemeris::ProserpineLongitude(T);

  // A mark on any one cusp, or on a part, is enough to compute the whole set.
  bool wantHouses = F[35] || F[36];
  for (int i = 18; i <= 29; ++i) wantHouses = wantHouses || F[i];
  if (wantHouses) {
    // The cusps are numbered from 1, so cusp 1 goes to object 18, the Ascendant. CalcHouses may
    // throw, and then the lock and the marks are released by their destructors.
    TCusps cusps{};
    CalcHouses(E, Chart, cusps, T, birthLon, birthLat);
    for (int k = 1; k <= 12; ++k)
      V[core::Lon + 17 + k] = cusps[k] == UndefinedValue ? UndefinedValue : ModPos(360, cusps[k]);
  }

  // The parts come after the cusps and after the topocentric shift, so they use the same
  // longitudes the record shows.
  if (F[35]) V[core::Lon + 35] = PartLongitude(S, Chart, V[core::Lon + 1], V[core::Lon + 0]);
  if (F[36]) V[core::Lon + 36] = PartLongitude(S, Chart, V[core::Lon + 4], V[core::Lon + 6]);

  // This is the ascendant formula for latitude zero, where the term with the tangent of the
  // latitude drops out.
  if (F[38])
    V[core::Lon + 38] =
        core::AngleOf(CosDeg(ramc()), -CosDeg(eps) * SinDeg(ramc())) * core::RadToDeg;
  if (F[39]) {
    double x = CosDeg(eps) * SinDeg(ramc());
    // The cotangent of the latitude is already about 573 at 0.1 degrees and has no value at the
    // equator, so closer to it the term is left out.
    if (std::fabs(birthLat) >= 0.1) x -= SinDeg(eps) * CosDeg(birthLat) / SinDeg(birthLat);
    V[core::Lon + 39] = core::AngleOf(-CosDeg(ramc()), x) * core::RadToDeg;
  }

  // The searches compute the Sun for other moments, so they follow the planets.
  if (F[17]) {
    double newMoonT = 0.0;
    V[core::Lon + 17] = CalcPrenatalNewMoon(E, T, newMoonT);
  }
  if (F[15] || F[16]) {
    // One search serves both marks, so marking either 15 or 16 fills both longitudes and both
    // moments.
    const TSolarEclipses ecl = FindSolarEclipses(E, T, birthLat, birthLon);
    Chart.PrenatalEclipseT = ecl.PrenatalT;
    Chart.PostnatalEclipseT = ecl.PostnatalT;
    V[core::Lon + 15] = ecl.PrenatalLon;
    V[core::Lon + 16] = ecl.PostnatalLon;
  }

  // Objects computed while unmarked (nodes, White Moon) keep their unreduced values.
  for (int i = 0; i < core::ObjectCount; ++i)
    if (i != 34 && F[i] && V[core::Lon + i] != UndefinedValue)
      V[core::Lon + i] = ModPos(360, V[core::Lon + i]);

  // Mode 2 copies the cusps after their reduction to the circle; cusps that were not computed are
  // copied as undefined.
  switch (S.HelioCuspMode) {
    case 1:
      for (int k = 0; k < 12; ++k) V[core::HelioLon + 18 + k] = 30.0 * k;
      break;
    case 2:
      for (int k = 0; k < 12; ++k) V[core::HelioLon + 18 + k] = V[core::Lon + 18 + k];
      break;
    default:
      break;  // they stay undefined
  }

  // From here on the caller's marks alone.
  restorer.Restore();

  // The direction of the centre of mass of the Sun, the Earth and the eight planets as seen
  // from the Sun, kept at the North Node's entry of the heliocentric block.
  {
    // The test looks at the values and not at the marks, so planets computed only as dependencies
    // count too.
    bool all = true;
    for (int b = 2; b <= 9; ++b) all = all && V[core::HelioLon + b] != UndefinedValue;
    if (all) {
      // The Sun sits at the origin with mass 1 and adds nothing to X or Y. Latitudes are ignored.
      double mass = 1.0;
      for (double m : BarycentreMasses) mass += m;
      const double earthR = V[core::HelioDist + 0];
      const double earthL = V[core::Lon + 0] + 180.0;
      double X = BarycentreMasses[0] * earthR * CosDeg(earthL);
      double Y = BarycentreMasses[0] * earthR * SinDeg(earthL);
      for (int b = 2; b <= 9; ++b) {
        // The mass table starts with the Earth, so planet b has entry b - 1: Mercury, object 2,
        // takes entry 1.
        X += BarycentreMasses[b - 1] * V[core::HelioDist + b] * CosDeg(V[core::HelioLon + b]);
        Y += BarycentreMasses[b - 1] * V[core::HelioDist + b] * SinDeg(V[core::HelioLon + b]);
      }
      V[core::HelioLon + 30] = core::AngleOf(Y / mass, X / mass) * core::RadToDeg;
    } else {
      V[core::HelioLon + 30] = UndefinedValue;
    }
  }

  if (F[34]) {
    // Passing the start of a block lets object numbers index it directly, so one formula serves
    // both views. The heliocentric one may name entry 30, which is why the barycentre is stored
    // first.
    V[core::Lon + 34] = core::EvaluateFormula(S.PictureFormula, V.data() + core::Lon, T);
    V[core::HelioLon + 34] = core::EvaluateFormula(S.PictureFormula, V.data() + core::HelioLon, T);
  }

  // An ayanamsa column outside the table has no offset and leaves the sidereal block empty.
  const double ayanamsa = (Parts & cpSidereal) ? core::Ayanamsa(S, T) : UndefinedValue;
  // The marker has to be passed on as it is: negated, it would look like a real offset.
  V[core::MinusAyanamsa] = ayanamsa == UndefinedValue ? UndefinedValue : -ayanamsa;
  for (int i = 0; i < core::ObjectCount; ++i) {
    const double l = V[core::Lon + i];
    if (l == UndefinedValue) continue;
    // The sidereal longitude is not reduced: 11 with an ayanamsa of 23.7 is stored as -12.7. The
    // longitude from the node is reduced to the circle.
    if (ayanamsa != UndefinedValue) V[core::SidLon + i] = l - ayanamsa;
    if (Parts & cpNodeRelative) V[core::NodeRelLon + i] = ModPos(360, l - V[core::Lon + 30]);
  }

  for (int i = 0; i <= 9 && (Parts & cpAltitudes); ++i) {
    if (!F[i] || V[core::Lon + i] == UndefinedValue || V[core::Decl + i] == UndefinedValue ||
        V[core::RA + i] == UndefinedValue)
      continue;
    const double d = V[core::Decl + i];
    try {
      // The arc cosine gives the zenith distance, with ramc minus right ascension as the hour
      // angle. On the meridian at latitude 50 a body of declination 20 is 30 degrees from the
      // zenith, so its altitude is 60.
      V[core::Altitude + i] = 90.0 - ephemeris::ArcCos(SinDeg(d) * SinDeg(birthLat) +
                                                       CosDeg(d) * CosDeg(birthLat) *
                                                           CosDeg(ramc() - V[core::RA + i])) *
                                         core::RadToDeg;
    } catch (const core::EMathError&) {
      V[core::Altitude + i] = UndefinedValue;
    }
  }

  // Works from right ascension and declination whatever the marks, so an unmarked but computed Sun
  // or Moon also gets a house position.
  if (Parts & cpHousePositions)
    CalcTopoHousePositions(Chart.Birth, V.data() + core::RA, V.data() + core::Decl,
                           V.data() + core::TopoHousePos);

  if (Parts & cpDeclinationLongitudes) {
    // The copy comes first: points, and bodies that are unmarked or lack a declination, keep their
    // plain longitude in this block.
    for (int i = 0; i < core::ObjectCount; ++i) V[core::DeclLon + i] = V[core::Lon + i];
    for (int i = 0; i <= 9; ++i)
      if (F[i] && V[core::Lon + i] != UndefinedValue && V[core::Decl + i] != UndefinedValue)
        V[core::DeclLon + i] = DeclinationLongitude(V[core::Decl + i], V[core::RA + i], T);
  }

  // These points are taken to lie on the ecliptic, so the longitude alone gives the declination: 0
  // degrees gives 0, 90 gives eps.
  for (int i : {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 35, 36, 38, 39}) {
    if (!F[i] || V[core::Lon + i] == UndefinedValue) continue;
    try {
      V[core::Decl + i] =
          ephemeris::ArcSin(SinDeg(V[core::Lon + i]) * SinDeg(eps)) * core::RadToDeg;
    } catch (const core::EMathError&) {
      V[core::Decl + i] = UndefinedValue;
    }
  }

  if (Parts & cpPhases) CalcChartPhases(Chart);
}

// The later moment is built first, so the second build leaves the record at its own moment. T0 is
// kept and put back as it was, because adding and subtracting the step could change its last
// digits.
void CalcChart(core::Engine& E, core::TChartRecord& Chart, int TimeMode) {
  const double T0 = Chart.T;
  const double step = E.Setup.SpeedStep;
  if (TimeMode == TimeFromBirth) {
    Chart.T = core::BirthRecToCenturies(Chart.Birth) + step;
  } else {
    Chart.T = T0 + step;
    core::CenturiesToBirthRec(Chart.Birth, Chart.T);
  }
  BuildChart(E, Chart);

  auto& V = Chart.Values;
  struct TKept {
    int From, To, Count;
  };
  constexpr TKept kept[] = {
      {core::Lon, core::LonNext, 40},         {core::Decl, core::DeclNext, 40},
      {core::SidLon, core::SidLonNext, 40},   {core::NodeRelLon, core::NodeRelLonNext, 40},
      {core::DeclLon, core::DeclLonNext, 40}, {core::Phase, core::PhaseNext, 10},
  };
  // The second build clears and refills the same array, so the later values must be copied out
  // before it.
  const std::array<double, core::ValueCount> later = V;

  if (TimeMode == TimeFromBirth) {
    Chart.T = core::BirthRecToCenturies(Chart.Birth);
  } else {
    Chart.T = T0;
    core::CenturiesToBirthRec(Chart.Birth, Chart.T);
  }
  BuildChart(E, Chart);

  for (int i = 0; i <= 9; ++i) {
    const double now = V[core::Lon + i], then = later[core::Lon + i];
    if (!Chart.ObjectFlags[i] || now == UndefinedValue || then == UndefinedValue) continue;
    // The signed difference takes the short way round, so 359.99 to 0.01 counts as +0.02. With a
    // step of 40 seconds, 1/2160 of a day, a Moon that moves 0.0061 degrees gets about 13.2
    // degrees a day.
    V[core::DailyMotion + i] = core::SignedArcDiff(now, then) * core::DayInCenturies / step;
  }
  for (const TKept& k : kept)
    for (int i = 0; i < k.Count; ++i) V[k.To + i] = later[k.From + i];
}

void CalcChartAt(core::Engine& E, core::TChartRecord& Chart, int TimeMode, TChartParts Parts) {
  ApplyTimeMode(Chart, TimeMode);
  BuildChart(E, Chart, Parts);
  Fill(Chart, core::LonNext, 40, UndefinedValue);
  Fill(Chart, core::SidLonNext, 40, UndefinedValue);
  Fill(Chart, core::NodeRelLonNext, 40, UndefinedValue);
  Fill(Chart, core::DeclNext, 10, UndefinedValue);
}

}  // namespace chart
