// The scanner's small astronomy: one value of one object at a moment (through the engine's
// scratch chart), the ecliptic and equator conversions of the arcs laid off along the
// equator, the angles that the progression keys compare, and the progression keys that turn a
// moment of life into the moment after birth whose sky corresponds to it.
//
// Moments are T (Julian centuries from JD 2415020.0, universal time); angles are degrees;
// places are decimal degrees, north and east positive.
#pragma once

#include <cmath>

#include "core/angles.h"
#include "core/constants.h"
#include "core/engine.h"

namespace scan {

// The obliquity of the ecliptic under EclipticFromRA and RAFromEcliptic: one fixed value, so
// that an arc laid off along the equator maps back to the same ecliptic point at any moment.
inline constexpr double FixedObliquity = 23.44578375;

// Progression keys (the scan key "AdditionalI").
enum TProgressionKey : int {
  DayForYearKey = 0,      // one day after birth per tropical year of age
  MCArcKey = 1,           // the Midheaven's right-ascension arc less the Sun's
  SunMundaneKey = 2,      // the Sun's house position
  SiderealAngleKey = 3,   // the sidereal angle
};

// First-guess divisor of the sidereal-angle key: sidereal days per tropical year.
inline constexpr double SiderealDaysPerYear = 366.2422;
// The key iteration stops when the chosen angle is this close (degrees) to the Sun's arc.
inline constexpr double ProgressionTolerance = 0.0002;
// The secant iteration converges in a handful of passes; a definition whose angle never
// reaches the Sun's arc (a place where the Sun's house position jumps) would otherwise walk
// for ever, so it stops here with its last estimate.
inline constexpr int ProgressionPassLimit = 50;

// One value (a core::TChartValueKind) of object Planet (0..39) at T for the place, computed
// in the engine's scratch chart core::ScratchSlot, which it overwrites with the longitudes and
// the one derived block that Kind reads (chart::ChartPartsForValue). UndefinedValue where
// the kind does not exist for the object, the chart does not compute it, or Planet is not an
// object number.
double PlanetValueAt(core::Engine& E, int Planet, int Kind, double T, double Longitude,
                     double Latitude);

// The sidereal longitude of Planet at T, as the chart keeps it: not reduced into 0..360.
double PlanetLongitudeAt(core::Engine& E, int Planet, double T, double Longitude,
                         double Latitude);

double RAFromEcliptic(double Longitude);
double EclipticFromRA(double RA);
double RAFromEclipticOfDate(double Longitude, double T);

// The ecliptic longitude of the Midheaven at T for the geographic longitude, 0..360.
double MCFromTime(double T, double Longitude);

// A sidereal angle that grows by about 361 degrees a day, not reduced; only differences of
// two values have a meaning.
double SiderealAngle(double T, double Longitude);

// The house position (0 rising, 270 upper meridian) of the point on the ecliptic under the
// apparent Sun at T; UndefinedValue when none exists for the place. Computes the Sun.
double SunMundanePosition(core::Engine& E, double T, double Latitude, double Longitude);

// The Midheaven's advance in right ascension from the birth moment (MC0, Sun0) to X, less the
// Sun's; 0..360. Computes the Sun.
double RAArcSum(core::Engine& E, double Longitude, double X, double MC0, double Sun0);

// The progressed moment of T for a birth at BirthT under Key (0..3); UndefinedValue for any
// other key.
double ProgressedTime(core::Engine& E, int Key, double BirthT, double T, double Latitude,
                      double Longitude);

// The key applied to its own result.
double ProgressedTimeRefined(core::Engine& E, int Key, double BirthT, double T,
                             double Latitude, double Longitude);

namespace detail {

// The secant iteration of the keys 1..3. Advance(X) is the chosen angle's advance since birth
// at X (UndefinedValue when it has none); the iteration moves X from FirstGuess until that
// advance equals SunArc within ProgressionTolerance. It returns its last X when the advance
// is undefined or after ProgressionPassLimit passes; when two passes see the same difference
// the secant has no slope and the previous one is kept.
template <class AdvanceFunc>
double SolveProgressedTime(const AdvanceFunc& Advance, double SunArc, double FirstGuess) {
  double X = FirstGuess;
  double Slope = 0.002777 * core::DayInCenturies;  // centuries per degree, about a day per year
  double PreviousD = 0.0;
  double PreviousStep = 0.0;
  for (int Pass = 0; Pass < ProgressionPassLimit; ++Pass) {
    const double A = Advance(X);
    if (A == core::UndefinedValue) return X;
    const double D = core::SignedArcDiff(A, SunArc);
    if (Pass > 0 && PreviousD != D) {
      const double Secant = PreviousStep / (PreviousD - D);
      if (std::isfinite(Secant)) Slope = Secant;
    }
    PreviousD = D;
    const double Step = D * Slope;
    if (!std::isfinite(X + Step)) return X;
    X += Step;
    PreviousStep = Step;
    if (std::fabs(D) <= ProgressionTolerance) return X;
  }
  return X;
}

}  // namespace detail

}  // namespace scan
