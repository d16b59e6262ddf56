// Heliocentric positions of Mercury to Pluto by the low-precision analytic series of
// Montenbruck and Pfleger, Astronomy on the Personal Computer (MER200 ... PLU200). TJ:
// ephemeris time in Julian centuries from J2000.0. Results are geometric, mean ecliptic and
// equinox of date, L in [0, 360). Pure functions.
#pragma once

#include "ephemeris/series_terms.h"
#include "ephemeris/spherical_astronomy.h"

namespace ephemeris {

TSeriesPosition MercurySeries(double TJ);
TSeriesPosition VenusSeries(double TJ);
TSeriesPosition MarsSeries(double TJ);
TSeriesPosition JupiterSeries(double TJ);
TSeriesPosition SaturnSeries(double TJ);
TSeriesPosition UranusSeries(double TJ);
TSeriesPosition NeptuneSeries(double TJ);
TSeriesPosition PlutoSeries(double TJ);

// Pluto's series is referred to the ecliptic and equinox of 1950.0; this turns its longitude
// and latitude (degrees) to those of the date TJ.
TEclipticPoint PrecessFrom1950(double L, double B, double TJ);

}  // namespace ephemeris
