/*
 * Exercises the drivers through the engine state they share: what the Sun driver stores, how
 * planets depend on it, and what survives a failure. Other tests pin the units, the switch between
 * the two longitude methods at TE = -3 and the exceptions. Many comparisons are exact because both
 * sides run the same code on the same inputs.
 */
#include "ephemeris/ephemeris_drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/errors.h"
#include "core/time_axis.h"
#include "ephemeris/elements_method.h"
#include "ephemeris/planet_series.h"

namespace ephemeris {
namespace {

// Leaves out the heliocentric fields, which do not depend on the Sun in the engine and are
// compared separately.
void ExpectSameGeocentric(const TPlanetPosition& A, const TPlanetPosition& B) {
  EXPECT_EQ(A.Lon, B.Lon);
  EXPECT_EQ(A.Lat, B.Lat);
  EXPECT_EQ(A.RA, B.RA);
  EXPECT_EQ(A.Decl, B.Decl);
  EXPECT_EQ(A.Dist, B.Dist);
}

TEST(EquatorialToEcliptic, EquinoxAndSolsticePoints) {
  const double TE = 0.85;
  const TEclipticPoint o = EquatorialToEcliptic(TE, 0, 0);
  EXPECT_EQ(o.Lon, 0);
  EXPECT_EQ(o.Lat, 0);
  // The summer solstice point has a declination equal to the obliquity, so it must land on the
  // ecliptic at longitude 90.
  const TEclipticPoint s = EquatorialToEcliptic(TE, 90, TrueObliquity(TE));
  EXPECT_NEAR(s.Lon, 90, 1e-12);
  EXPECT_NEAR(s.Lat, 0, 1e-12);
}

TEST(CalcSunPosition, ResultsAndRememberedSun) {
  core::Engine e;
  const double T = core::DateToCenturies(1987, 4, 10, 0.0);
  const TSunPosition p = CalcSunPosition(e, T);
  EXPECT_EQ(p.EarthLat, -e.SunState.B);
  EXPECT_EQ(p.Dist, e.SunState.R);
  EXPECT_EQ(p.Lon, e.SunState.ApparentLon);
  // The remembered longitude is the geometric one of the mean equinox: it differs from the
  // apparent one by the aberration (20.5") less the nutation in longitude (-3.8" that day).
  EXPECT_NEAR((e.SunState.L - p.Lon) * 3600, 20.5 + 3.8, 1.0);
  // Goes back from ecliptic to equatorial at the same ephemeris time. With plain T the obliquity
  // would belong to a slightly different moment.
  const TEquatorial q = EclipticToEquatorial(p.Lon, p.Lat, core::ApplyDeltaT(e.Setup, T));
  EXPECT_NEAR(q.RA, p.RA, 1e-9);
  EXPECT_NEAR(q.Decl, p.Decl, 1e-9);
}

TEST(CalcSunPosition, GeometricModeLacksTheAberration) {
  core::Engine apparent, geometric;
  geometric.Setup.ApparentPositions = 0;
  for (double T : {-0.6, 0.3, 1.05}) {
    const double d = CalcSunPosition(geometric, T).Lon - CalcSunPosition(apparent, T).Lon;
    // The remainder folds the difference into -180..180. If the two longitudes straddle 0 degrees,
    // d may be -359.9943, which becomes 0.0057 degrees or 20.5 arcseconds.
    EXPECT_NEAR(std::remainder(d, 360.0) * 3600, 20.5, 0.5) << T;
  }
}

TEST(CalcMoonPosition, BlackMoonAndUnits) {
  core::Settings s;
  // Without the time correction TE is exactly 0, so the apogee reduces to 334.329555 + 180 - 360 =
  // 154.329555.
  s.UseDeltaT = 0;
  const TMoonPosition m = CalcMoonPosition(s, 0);
  EXPECT_NEAR(m.BlackMoon, 154.329555, 1e-9);
  // 63.09648 Earth radii from the series at this moment (TJ = -1).
  EXPECT_GT(m.Dist, 0.00235);
  // 63.09648 * 4.26346e-5 is about 0.00269 AU, inside these bounds. A distance left in Earth radii
  // would be far outside.
  EXPECT_LT(m.Dist, 0.00275);
  const TEclipticPoint e = EquatorialToEcliptic(0, m.RA, m.Decl);
  EXPECT_EQ(e.Lon, m.Lon);
  EXPECT_EQ(e.Lat, m.Lat);
}

TEST(CalcPlanetPosition, SeesThePlanetFromItsOwnEnginesSun) {
  const double T = core::DateToCenturies(1995, 7, 1, 6.0);
  const double other = core::DateToCenturies(1995, 9, 1, 6.0);
  core::Engine a, b;
  CalcSunPosition(a, T);
  for (std::uint8_t body = FirstPlanetBody; body <= LastPlanetBody; ++body) {
    const TPlanetPosition first = CalcPlanetPosition(a, body, T);
    // Another visitor's Sun of another moment cannot reach this engine's planets.
    CalcSunPosition(b, other);
    ExpectSameGeocentric(CalcPlanetPosition(a, body, T), first);

    // Engine b holds a Sun two months later, so the Earth is in another place: the geocentric
    // longitude must change while the heliocentric values stay identical.
    const TPlanetPosition foreign = CalcPlanetPosition(b, body, T);
    EXPECT_NE(foreign.Lon, first.Lon) << int(body);
    EXPECT_EQ(foreign.HelioLon, first.HelioLon);
    EXPECT_EQ(foreign.HelioLat, first.HelioLat);
    EXPECT_EQ(foreign.HelioDist, first.HelioDist);
  }
}

TEST(CalcPlanetPosition, HeliocentricResultsAreTheSeries) {
  core::Engine e;
  // With the correction off, T = 1.0 gives the series time 0.0 exactly, so the heliocentric fields
  // can be compared bit for bit.
  e.Setup.UseDeltaT = 0;
  CalcSunPosition(e, 1.0);
  const TPlanetPosition p = CalcPlanetPosition(e, 5, 1.0);
  const TSeriesPosition j = JupiterSeries(0.0);
  EXPECT_EQ(p.HelioLon, j.L);
  EXPECT_EQ(p.HelioLat, j.B);
  EXPECT_EQ(p.HelioDist, j.R);
  EXPECT_NEAR(p.Dist, 4.62, 0.05);  // Jupiter from the Earth at J2000.0
}

TEST(CalcPlanetPosition, UranusAndNeptuneTakeElementsLongitudeBeforeTEMinus3) {
  core::Engine e;
  e.Setup.UseDeltaT = 0;  // TE = T
  for (std::uint8_t body : {std::uint8_t{7}, std::uint8_t{8}}) {
    // Exactly at the limit the longitude must still be the conversion of RA and Decl, which shows
    // that the series supplied it.
    CalcSunPosition(e, -3.0);
    const TPlanetPosition at = CalcPlanetPosition(e, body, -3.0);
    EXPECT_EQ(at.Lon, EquatorialToEcliptic(-3.0, at.RA, at.Decl).Lon) << int(body);

    // The next double below -3.0 is about 4.4e-16 centuries away, far less than a second. The sky
    // is the same on both sides, so a difference in longitude comes from the change of method
    // alone.
    const double before = std::nextafter(-3.0, -4.0);
    CalcSunPosition(e, before);
    const TPlanetPosition p = CalcPlanetPosition(e, body, before);
    const TElementsPlanet planet = body == 7 ? TElementsPlanet::Uranus : TElementsPlanet::Neptune;
    EXPECT_EQ(p.Lon, CalcElementsGeocentric(planet, before, e.SunState.ApparentLon, e.SunState.R));
    const TEclipticPoint series = EquatorialToEcliptic(before, p.RA, p.Decl);
    EXPECT_NE(p.Lon, series.Lon);
    EXPECT_EQ(p.Lat, series.Lat);
    // The elements longitude may exceed 360, so the difference is folded before it is compared.
    EXPECT_NEAR(std::remainder(p.Lon - series.Lon, 360.0), 0, 0.05);  // both near the truth
    EXPECT_NEAR(p.RA, at.RA, 1e-6);
    EXPECT_NEAR(p.HelioLon, at.HelioLon, 1e-6);
  }
}

TEST(Drivers, RefuseBadBodiesAndNonFiniteTimes) {
  core::Engine e;
  // A valid Sun is in place first, so a rejected body number cannot be confused with a missing
  // Sun, and there is a good state for the failed calls below to preserve.
  CalcSunPosition(e, 0.5);
  for (int body : {0, 1, 10, 255})
    EXPECT_THROW(CalcPlanetPosition(e, static_cast<std::uint8_t>(body), 0.5), std::out_of_range);

  const core::TSunState kept = e.SunState;
  for (double T : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(CalcSunPosition(e, T), core::EMathError);
    EXPECT_THROW(CalcMoonPosition(e.Setup, T), core::EMathError);
    EXPECT_THROW(CalcPlanetPosition(e, 4, T), core::EMathError);
    // The minus sign makes the infinity negative, which lies below -3 and aims body 8 at the
    // elements method; body 4 covers the series path.
    EXPECT_THROW(CalcPlanetPosition(e, 8, -T), core::EMathError);
  }
  // A failed Sun computation leaves the last good Sun in place.
  EXPECT_EQ(e.SunState.L, kept.L);
  // The apparent longitude is the last value CalcSunPosition derives, so checking it with L shows
  // that neither an early nor a late part was overwritten.
  EXPECT_EQ(e.SunState.ApparentLon, kept.ApparentLon);
}

}  // namespace
}  // namespace ephemeris
