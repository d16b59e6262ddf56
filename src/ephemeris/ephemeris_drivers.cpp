/*
 * Computes positions of the Sun, Moon and planets in one pattern: universal time becomes ephemeris
 * time, a series gives the place, and the mean ecliptic vector is rotated to the true equator and
 * converted back to ecliptic coordinates. The Moon's series delivers equatorial values directly
 * and skips the rotation. CalcSunPosition leaves its Sun in the engine, and CalcPlanetPosition
 * reads it, so the Sun must be computed first and for the same T.
 */
#include "ephemeris/ephemeris_drivers.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "core/angles.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/coordinates.h"
#include "ephemeris/elements_method.h"
#include "ephemeris/planet_series.h"
#include "ephemeris/sun_moon_series.h"

namespace ephemeris {

namespace {

// The lunar series measures distance in Earth radii: 60 of them make about 0.00256 AU.
constexpr double AUPerEarthRadius = 4.26346e-5;
// Uranus and Neptune take their longitude from the elements method below this TE (about 1600).
constexpr double ElementsMethodBefore = -3.0;

// Geocentric body number of CalcGeocentric for the object numbers 2..9.
constexpr std::array<TGeoBody, 8> GeoBodyOf = {TGeoBody::Mercury, TGeoBody::Venus,
                                               TGeoBody::Mars,    TGeoBody::Jupiter,
                                               TGeoBody::Saturn,  TGeoBody::Uranus,
                                               TGeoBody::Neptune, TGeoBody::Pluto};

bool Apparent(const core::Settings& S) { return S.ApparentPositions == 1; }

// A non-finite intermediate (from a non-finite or absurd time) must not reach a chart.
void RequireFinite(std::initializer_list<double> Values) {
  for (double v : Values)
    if (!std::isfinite(v)) throw core::EMathError("Invalid floating point operation");
}

// Every number outside 2..8 falls through to Pluto, so the caller must have checked the range.
// These object numbers are not the TGeoBody values: Mercury is 2 here and 1 there.
TSeriesPosition PlanetSeries(std::uint8_t Body, double TJ) {
  switch (Body) {
    case 2: return MercurySeries(TJ);
    case 3: return VenusSeries(TJ);
    case 4: return MarsSeries(TJ);
    case 5: return JupiterSeries(TJ);
    case 6: return SaturnSeries(TJ);
    case 7: return UranusSeries(TJ);
    case 8: return NeptuneSeries(TJ);
    default: return PlutoSeries(TJ);
  }
}

// Mean ecliptic vector of date -> true equatorial polar coordinates of date.
TPolar ToTrueEquatorial(double TJ, TVector3 V) {
  RotateEclipticToEquator(TJ, V);
  ApplyNutationEquatorial(TJ, V);
  return CartesianToPolar(V);
}

}  // namespace

// Rotates the direction about the equinox axis by the true obliquity, which matches coordinates
// that already contain nutation. For RA 90 and a declination equal to eps, the sine of the
// latitude is sd * ce - cd * se = 0 and the longitude comes out as 90.
TEclipticPoint EquatorialToEcliptic(double TE, double RA, double Decl) {
  const double eps = TrueObliquity(TE);
  const double sd = SinDeg(Decl), cd = CosDeg(Decl);
  const double sa = SinDeg(RA), ca = CosDeg(RA);
  const double se = SinDeg(eps), ce = CosDeg(eps);
  TEclipticPoint r;
  r.Lat = ArcSin(sd * ce - cd * sa * se) * core::RadToDeg;
  r.Lon = core::ModPos(360, AngleOfDeg(cd * sa * ce + sd * se, cd * ca));
  return r;
}

TSunPosition CalcSunPosition(core::Engine& Engine, double T) {
  const double TE = core::ApplyDeltaT(Engine.Setup, T);
  // TE counts from JD 2415020.0 and the series from J2000.0, JD 2451545.0. The difference of 36525
  // days is exactly one century.
  const double TJ = TE - 1;
  const TSeriesPosition sun = CalcSunEcliptic(TJ);
  RequireFinite({sun.L, sun.B, sun.R});

  const TVector3 g = CalcGeocentric(TJ, 0, 0, 0, sun.L, sun.B, sun.R, TGeoBody::Sun,
                                    Apparent(Engine.Setup));
  const TPolar eq = ToTrueEquatorial(TJ, g);
  const TEclipticPoint ecl = EquatorialToEcliptic(TE, eq.Lon, eq.Lat);

  TSunPosition p;
  p.RA = eq.Lon;
  p.Decl = eq.Lat;
  p.Lon = ecl.Lon;
  p.Lat = ecl.Lat;
  p.EarthLat = -sun.B;
  p.Dist = sun.R;
  RequireFinite({p.Lon, p.Lat, p.RA, p.Decl});
  // Written only once the whole computation has succeeded, so a fault never leaves a Sun
  // of two different moments behind.
  Engine.SunState = {sun.L, sun.B, sun.R, p.Lon};
  return p;
}

// Takes only the settings, because the Moon is already geocentric in its series and needs no
// remembered Sun.
TMoonPosition CalcMoonPosition(const core::Settings& Setup, double T) {
  const double TE = core::ApplyDeltaT(Setup, T);
  TMoonPosition p;
  // The mean lunar perigee turned by half a turn.
  p.BlackMoon = core::ModPos(360, 334.329555 + 4069.03503 * TE + 180);
  const TMoonEquatorial eq = CalcMoonEquatorial(TE - 1);
  p.RA = eq.RA;
  p.Decl = eq.Decl;
  p.Dist = eq.Dist * AUPerEarthRadius;
  const TEclipticPoint ecl = EquatorialToEcliptic(TE, eq.RA, eq.Decl);
  p.Lon = ecl.Lon;
  p.Lat = ecl.Lat;
  RequireFinite({p.Lon, p.Lat, p.RA, p.Decl, p.Dist, p.BlackMoon});
  return p;
}

TPlanetPosition CalcPlanetPosition(core::Engine& Engine, std::uint8_t Body, double T) {
  if (Body < FirstPlanetBody || Body > LastPlanetBody)
    throw std::out_of_range("CalcPlanetPosition: body " + std::to_string(Body) +
                            " is not a planet");
  const double TE = core::ApplyDeltaT(Engine.Setup, T);
  const double TJ = TE - 1;
  // The series longitude, latitude and distance of this Sun place the Earth for the planet. A Sun
  // of another moment would shift every geocentric result and leave the heliocentric ones
  // unchanged.
  const core::TSunState& sun = Engine.SunState;

  // The comparison is strict, so TE = -3.0 itself still uses the series.
  const bool byElements = (Body == 7 || Body == 8) && TE < ElementsMethodBefore;
  double elementsLon = 0;
  // This method wants the apparent solar longitude, unlike CalcGeocentric below, which takes the
  // uncorrected series longitude.
  if (byElements)
    elementsLon = CalcElementsGeocentric(
        Body == 7 ? TElementsPlanet::Uranus : TElementsPlanet::Neptune, TE, sun.ApparentLon, sun.R);

  const TSeriesPosition h = PlanetSeries(Body, TJ);
  RequireFinite({h.L, h.B, h.R});
  // The table starts at the first planet: body 5 reads index 3, Jupiter.
  const TVector3 g = CalcGeocentric(TJ, h.L, h.B, h.R, sun.L, sun.B, sun.R,
                                    GeoBodyOf[Body - FirstPlanetBody], Apparent(Engine.Setup));
  const TPolar eq = ToTrueEquatorial(TJ, g);
  const TEclipticPoint ecl = EquatorialToEcliptic(TE, eq.Lon, eq.Lat);

  TPlanetPosition p;
  p.HelioLon = h.L;
  p.HelioLat = h.B;
  p.HelioDist = h.R;
  // Both rotations only turn the vector, so its length is still the geocentric distance.
  p.Dist = eq.R;
  p.Decl = eq.Lat;
  p.RA = eq.Lon;
  // Only the longitude is replaced. Latitude, right ascension, declination and distance stay with
  // the series, so for early Uranus and Neptune Lon is not the exact conversion of RA and Decl.
  p.Lon = byElements ? elementsLon : ecl.Lon;
  p.Lat = ecl.Lat;
  RequireFinite({p.Lon, p.Lat, p.RA, p.Decl, p.Dist});
  return p;
}

}  // namespace ephemeris
