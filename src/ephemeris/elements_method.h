// Geocentric longitude of Uranus and Neptune from their mean elements with periodic
// perturbations, after Meeus (Astronomical Formulae for Calculators). The ephemeris uses it
// before about 1600, where the series of these two planets are not fitted. Pure functions.
#pragma once

namespace ephemeris {

enum class TElementsPlanet { Uranus, Neptune };

// Eccentric anomaly (degrees) for mean anomaly M (degrees) and eccentricity E, iterated to
// 0.00001 degree and at most 100 times.
double SolveKeplerDeg(double M, double E);

// TE: ephemeris time in Julian centuries from JD 2415020.0. SunLon: the Sun's apparent
// geocentric longitude (degrees) and SunDist its distance (AU) at the same moment.
// Result: geocentric ecliptic longitude in degrees, 0 <= x < 720, not reduced.
double CalcElementsGeocentric(TElementsPlanet Planet, double TE, double SunLon, double SunDist);

}  // namespace ephemeris
