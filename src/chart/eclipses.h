// New moons and solar eclipses around a moment. New moons are placed by the formula of Meeus
// (Astronomical Formulae for Calculators, ch. 32) and refined on the Sun and Moon of the
// ephemeris; a new moon is a solar eclipse when the Moon covers at least
// Setup.EclipseMinObscuration percent of the Sun's disc, seen from the birthplace
// (EclipseVisibilityMode 0) or from some place of a grid (mode 1).
//
// Every search computes the Sun for other moments than the chart's, so it overwrites the
// engine's remembered Sun: a chart build runs it after its planets.
#pragma once

#include "core/engine.h"
#include "core/settings.h"

namespace chart {

inline constexpr double SunRadiusKm = 696000.0;
inline constexpr double MoonRadiusKm = 1738.0;
inline constexpr double KmPerAU = 149587870.0;

// The time (T) of the new moon Offset lunations from the one after T (Offset 0; -1 is
// normally the one before T).
double NewMoonTime(int Offset, double T);

// The moment near T0 at which the Sun and the Moon have the same longitude, by two linear
// interpolations over two hours and then 24 minutes.
double RefineNewMoonTime(core::Engine& E, double T0);

// The Moon's longitude at the prenatal new moon (one up to 2 hours after T counts) and its
// time; T itself when no new moon brackets T.
double CalcPrenatalNewMoon(core::Engine& E, double T, double& NewMoonT);

// The Ascendant (0..360) at T for a place in decimal degrees.
double AscendantAt(double Longitude, double Latitude, double T);

// Whether the new moon at T is a solar eclipse by the engine's settings, for the birthplace
// in decimal degrees (used by mode 0 only).
bool IsSolarEclipseVisible(core::Engine& E, double T, double Latitude, double Longitude);

struct TSolarEclipses {
  double PrenatalT = core::UndefinedValue;    // the last eclipse at or before T
  double PostnatalT = core::UndefinedValue;   // the first at or after T
  double PrenatalLon = core::UndefinedValue;  // the Moon's longitude at those times
  double PostnatalLon = core::UndefinedValue;
};

// The eclipses within EclipseSearchLimit lunations of T on either side; undefined where
// none is found.
TSolarEclipses FindSolarEclipses(core::Engine& E, double T, double Latitude, double Longitude);

// How finely a candidate is sampled: the birthplace test takes 2 TimeSteps + 1 moments
// within 1.45 hours of the new moon, the test anywhere a grid of GridLongitudes + 1 east
// longitudes by GridLatitudes + 1 latitudes. Finer from EclipseMinObscuration 95 on, where a
// coarse sampling would miss the short central phase.
struct TEclipseSampling {
  int TimeSteps;
  int GridLongitudes;
  int GridLatitudes;
};
TEclipseSampling EclipseSampling(const core::Settings& S);

// Lunations searched in each direction: 5000 at the birthplace, 200 anywhere, 0 otherwise.
int EclipseSearchLimit(const core::Settings& S);

}  // namespace chart
