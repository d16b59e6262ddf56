/*
 * Computes angles for a moment and solves for the moment after birth that corresponds to a moment
 * of life. Object values come from a chart cast for that object alone in the engine's scratch
 * slot; the Midheaven, the sidereal angle and the Sun are computed without it. For the keys that
 * compare angles, ProgressedTime takes the Sun's arc from birth to T and lets the secant solver
 * move a first guess until the key's own angle has advanced by that arc.
 */
#include "scan/scan_astronomy.h"

#include "chart/chart_builder.h"
#include "chart/house_positions.h"
#include "core/chart_record.h"
#include "core/time_axis.h"
#include "ephemeris/ephemeris_drivers.h"
#include "ephemeris/spherical_astronomy.h"

namespace scan {
namespace {

// Polar angle of (X cosine part, Y sine part) in 0..360.
double Angle(double X, double Y) { return core::ModPos(360, ephemeris::AngleOfDeg(Y, X)); }

double SunLonAt(core::Engine& E, double T) {
  return core::ModPos(360, ephemeris::CalcSunPosition(E, T).Lon);
}

// The chart every single-object value is read from: the scratch chart, cast for Planet alone
// at the universal time T (zone 0) and the given place, with the one derived block the value
// is read from.
core::TChartRecord& CastScratch(core::Engine& E, int Planet, double T, double Longitude,
                                double Latitude, chart::TChartParts Parts) {
  core::TChartRecord& C = E.ChartSlots[core::ScratchSlot];
  // The slot is reused from call to call, so the flag of the previous object must be cleared
  // first. The returned reference shows these values only until the next cast.
  C.ObjectFlags.fill(0);
  C.ObjectFlags[Planet] = 1;
  C.T = T;
  C.Birth.Longitude = core::DegToDms(Longitude);
  C.Birth.Latitude = core::DegToDms(Latitude);
  C.Birth.Zone = 0.0;
  chart::CalcChartAt(E, C, 1, Parts);
  return C;
}

}  // namespace

double PlanetValueAt(core::Engine& E, int Planet, int Kind, double T, double Longitude,
                     double Latitude) {
  if (Planet < 0 || Planet >= core::ObjectCount) return core::UndefinedValue;
  return core::ChartValue(
      CastScratch(E, Planet, T, Longitude, Latitude, chart::ChartPartsForValue(Kind)), Kind,
      Planet);
}

double PlanetLongitudeAt(core::Engine& E, int Planet, double T, double Longitude,
                         double Latitude) {
  if (Planet < 0 || Planet >= core::ObjectCount) return core::UndefinedValue;
  return CastScratch(E, Planet, T, Longitude, Latitude, chart::cpSidereal)
      .Values[core::SidLon + Planet];
}

double RAFromEcliptic(double L) {
  return Angle(ephemeris::CosDeg(L), ephemeris::SinDeg(L) * ephemeris::CosDeg(FixedObliquity));
}

double EclipticFromRA(double A) {
  return Angle(ephemeris::CosDeg(A) * ephemeris::CosDeg(FixedObliquity), ephemeris::SinDeg(A));
}

double RAFromEclipticOfDate(double L, double T) {
  const double Eps = ephemeris::TrueObliquity(T);
  return Angle(ephemeris::CosDeg(L), ephemeris::SinDeg(L) * ephemeris::CosDeg(Eps));
}

double MCFromTime(double T, double Longitude) {
  const double RAMC = 15.0 * ephemeris::LocalSiderealTime(T, Longitude);
  const double Eps = ephemeris::TrueObliquity(T);
  return Angle(ephemeris::CosDeg(RAMC) * ephemeris::CosDeg(Eps), ephemeris::SinDeg(RAMC));
}

double SiderealAngle(double T, double Longitude) {
  return 15.0 * (6.6460659 + 2400.051262 * T + 0.00002581 * T * T) + Longitude +
         360.0 * T / core::DayInCenturies;
}

double SunMundanePosition(core::Engine& E, double T, double Latitude, double Longitude) {
  return chart::MundanePosition(SunLonAt(E, T), 0.0, T, Latitude, Longitude);
}

// All four points are converted with the obliquity of X, the birth points too, so at the birth
// moment itself the terms cancel and the arc is 0.
double RAArcSum(core::Engine& E, double Longitude, double X, double MC0, double Sun0) {
  const double MCx = MCFromTime(X, Longitude);
  const double Sx = SunLonAt(E, X);
  return core::ModPos(360, RAFromEclipticOfDate(MCx, X) - RAFromEclipticOfDate(Sx, X) -
                               RAFromEclipticOfDate(MC0, X) + RAFromEclipticOfDate(Sun0, X));
}

double ProgressedTime(core::Engine& E, int Key, double BirthT, double T, double Latitude,
                      double Longitude) {
  if (Key == DayForYearKey) return BirthT + (T - BirthT) / core::TropicalYearDays;
  if (Key < MCArcKey || Key > SiderealAngleKey) return core::UndefinedValue;

  double G = 0.0;
  if (Key == MCArcKey) G = MCFromTime(BirthT, Longitude);
  if (Key == SunMundaneKey) G = SunMundanePosition(E, BirthT, Latitude, Longitude);
  if (Key == SiderealAngleKey) G = SiderealAngle(BirthT, Longitude);

  const double S0 = SunLonAt(E, BirthT);
  const double ST = SunLonAt(E, T);
  const double SunArc = core::ModPos(360, ST - S0);
  const double Divisor = Key == SiderealAngleKey ? SiderealDaysPerYear : core::TropicalYearDays;
  // The reduced arc has lost its whole years, one turn each, and the solver closes only the
  // nearest arc, so the guess must already lie in the right turn. At 30.4 years the Sun's arc is
  // about 144 degrees; the sidereal key guesses about 30.32 days, in which its angle grows by some
  // 10944 degrees, which is 30 turns and 144.
  const double FirstGuess = BirthT + (T - BirthT) / Divisor;
  if (G == core::UndefinedValue) return FirstGuess;

  return detail::SolveProgressedTime(
      [&](double X) {
        if (Key == MCArcKey) return RAArcSum(E, Longitude, X, G, S0);
        if (Key == SunMundaneKey) {
          const double P = SunMundanePosition(E, X, Latitude, Longitude);
          // The house position falls as the sky turns, from 0 at rising to 270 at the upper
          // meridian, so birth minus now gives a growing advance. An undefined position is passed
          // on unreduced so that the solver can recognise it.
          return P == core::UndefinedValue ? P : core::ModPos(360, G - P);
        }
        return core::ModPos(360, SiderealAngle(X, Longitude) - G);
      },
      SunArc, FirstGuess);
}

double ProgressedTimeRefined(core::Engine& E, int Key, double BirthT, double T,
                             double Latitude, double Longitude) {
  const double P = ProgressedTime(E, Key, BirthT, T, Latitude, Longitude);
  if (P == core::UndefinedValue) return P;
  // P takes the place of T, so the age is scaled down twice: with the day-for-a-year key thirty
  // years become thirty days, then about 0.08 of a day.
  return ProgressedTime(E, Key, BirthT, P, Latitude, Longitude);
}

}  // namespace scan
