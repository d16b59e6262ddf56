// The Sun (SUN200) and the Moon (MOON, an abridged Brown's theory; MOONEQU) after Montenbruck
// and Pfleger, Astronomy on the Personal Computer. TJ: ephemeris time in Julian centuries
// from J2000.0. Pure functions.
#pragma once

#include "ephemeris/series_terms.h"

namespace ephemeris {

// Geometric geocentric Sun, mean ecliptic and equinox of date.
TSeriesPosition CalcSunEcliptic(double TJ);

struct TMoonEcliptic {
  double Lon = 0.0;   // degrees 0..360, mean equinox of date
  double Lat = 0.0;   // degrees
  double Dist = 0.0;  // Earth radii
};
TMoonEcliptic CalcMoonEcliptic(double TJ);

struct TMoonEquatorial {
  double RA = 0.0;    // degrees 0..360, true equator and equinox of date
  double Decl = 0.0;  // degrees
  double Dist = 0.0;  // Earth radii
};
TMoonEquatorial CalcMoonEquatorial(double TJ);

}  // namespace ephemeris
