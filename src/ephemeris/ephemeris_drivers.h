// The entry points of the ephemeris: apparent geocentric positions of the Sun, the Moon and
// the planets Mercury to Pluto for a universal time T (Julian centuries from JD 2415020.0),
// by the low-precision series of Montenbruck and Pfleger; Uranus and Neptune before about
// 1600 take their longitude from the elements method of Meeus.
//
// The drivers report no failure. An arithmetic fault inside (an inverse sine pushed beyond
// -1..1, a non-finite time) throws core::EMathError; no result is ever NaN.
#pragma once

#include <cstdint>

#include "core/engine.h"
#include "core/settings.h"
#include "ephemeris/spherical_astronomy.h"

namespace ephemeris {

// Apparent, true equator and equinox of date; degrees and AU.
struct TSunPosition {
  double Lon = 0.0;
  double Lat = 0.0;
  double RA = 0.0;
  double Decl = 0.0;
  double EarthLat = 0.0;  // the Earth's heliocentric latitude: minus the series latitude
  double Dist = 0.0;      // series distance Earth to Sun
};

struct TMoonPosition {
  double Lon = 0.0;
  double Lat = 0.0;
  double RA = 0.0;
  double Decl = 0.0;
  double Dist = 0.0;       // AU
  double BlackMoon = 0.0;  // longitude of the mean lunar apogee, 0..360
};

struct TPlanetPosition {
  double HelioLon = 0.0;  // heliocentric, geometric, mean equinox of date, 0..360
  double HelioLat = 0.0;
  double HelioDist = 0.0;
  double Lon = 0.0;  // geocentric, apparent; 0..720 from the elements method (not reduced)
  double Lat = 0.0;
  double RA = 0.0;
  double Decl = 0.0;
  double Dist = 0.0;  // geocentric distance, AU
};

// Object numbers of the bodies the planet driver accepts.
inline constexpr std::uint8_t FirstPlanetBody = 2;  // Mercury
inline constexpr std::uint8_t LastPlanetBody = 9;   // Pluto

// Writes Engine.SunState, which the planets of the same moment are seen from.
TSunPosition CalcSunPosition(core::Engine& Engine, double T);

TMoonPosition CalcMoonPosition(const core::Settings& Setup, double T);

// Body 2 (Mercury) .. 9 (Pluto); another number throws std::out_of_range. Reads the Sun of
// Engine's last CalcSunPosition, which must be for the same T.
TPlanetPosition CalcPlanetPosition(core::Engine& Engine, std::uint8_t Body, double T);

// Right ascension and declination (degrees) to ecliptic Lon (0..360) and Lat with the true
// obliquity of TE (ephemeris time, centuries from JD 2415020.0).
TEclipticPoint EquatorialToEcliptic(double TE, double RA, double Decl);

}  // namespace ephemeris
