// Spherical astronomy shared by the ephemeris, the chart calculation and the scanner: degree
// trigonometry, the two inverse functions with their exact special cases, sidereal time,
// the true obliquity, ecliptic to equatorial conversion and the topocentric correction.
// Every function is pure. T is universal time in Julian centuries from JD 2415020.0; nothing
// here adds delta T.
#pragma once

namespace ephemeris {

double SinDeg(double X);
double CosDeg(double X);

// Radians. The argument is not clamped: outside -1..1 the square root of a negative number
// is an arithmetic fault and throws core::EMathError, for the callers that guard to catch.
double ArcSin(double X);
double ArcCos(double X);

// Polar angle in degrees 0..360 of the point with sine part Y and cosine part X.
double AngleOfDeg(double Y, double X);

// Hours 0 <= h < 24 for geographic longitude Lon (degrees, east positive).
double LocalSiderealTime(double T, double Lon);

// Degrees; includes the nutation in obliquity driven by the lunar node.
double TrueObliquity(double T);

struct TEquatorial {
  double RA = 0.0;    // degrees 0..360
  double Decl = 0.0;  // degrees -90..90
};
// Ecliptic Lon, Lat (degrees) to right ascension and declination with the true obliquity of T.
TEquatorial EclipticToEquatorial(double Lon, double Lat, double T);

// Right ascension (degrees 0..360) of the ecliptic point Lon (latitude 0) for obliquity Eps.
double RAOfEclipticPoint(double Lon, double Eps);

struct TEclipticPoint {
  double Lon = 0.0;  // degrees 0..360
  double Lat = 0.0;  // degrees -90..90
};
// Parallax of a body at Dist AU seen by an observer at GeoLat, GeoLon (degrees) on a
// spherical Earth of unit radius. Dist and the cosine part x must not be zero; a zero
// divisor throws core::EMathError.
TEclipticPoint TopocentricCorrection(double Lon, double Lat, double GeoLat, double GeoLon,
                                     double T, double Dist);

// Longitude of the hypothetical point Proserpine, degrees, not reduced modulo 360.
double ProserpineLongitude(double T);

}  // namespace ephemeris
