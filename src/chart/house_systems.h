// The twelve house systems. Cusps travel in arrays indexed 1..12 (entry 0 unused): cusp 1 is
// the Ascendant, 4 the lower meridian, 7 the Descendant and 10 the Midheaven where the
// construction makes them so. CalcHouses returns some systems' cusps above 360 and every
// caller reduces them; CalcHousesFromMC reduces them itself.
#pragma once

#include <array>
#include <cstdint>

#include "core/chart_record.h"
#include "core/engine.h"
#include "core/settings.h"

namespace chart {

using TCusps = std::array<double, 13>;

// The hour angle of cusp K on the equator, counted from the lower meridian: 90 for cusp 1,
// 360 for cusp 10.
inline double CuspHourOffset(std::uint8_t K) {
  return 30.0 * K + 60.0;
}

// Cusps of Setup.HouseSystem for the moment T at geographic Lon, Lat (decimal degrees, east
// and north positive), after the polar rule on the chart's stored birth latitude. The chart
// supplies the Sun (SOLAR) and the birth moment and longitude (30-EP, 1 DAY - 12 EP).
// May ask the engine's polar chooser. KOCH beyond about 66.5 degrees of latitude throws
// core::EMathError.
void CalcHouses(core::Engine& E, const core::TChartRecord& Chart, TCusps& Cusps, double T,
                double Lon, double Lat);

// The cusps of the systems that need only the sidereal angle Th (right ascension of the
// Midheaven), the obliquity Eps and the latitude F, all degrees: 0..5, 10 and 11, returned as
// CalcHouses returns them. False, with Cusps untouched, for the systems that need a moment, the
// Sun or a given Midheaven (6..9) and for unknown systems.
bool CalcHousesFromAngle(core::THouseSystem S, double Th, double Eps, double F, TCusps& Cusps);

// Cusps of Setup.HouseSystem around the given Midheaven, each in 0..360; no polar rule.
// GeoLon is not used: the Midheaven fixes the sidereal angle.
void CalcHousesFromMC(const core::Settings& S, TCusps& Cusps, double MC, double SunLon, double T,
                      double GeoLon, double GeoLat);

// The Placidus semi-arc: the lower end (degrees) of a bracket of at most 0.001 degree around
// the first root above X0 of A sin(F x + Th) + cos x. Gives up after 1000 steps and returns
// the last x, which happens only when no root exists (the Midheaven beyond the polar circle,
// whose cusp does not depend on x).
double SemiArcRoot(double X0, double Th, double F, double A);

// Cusp K (1..6) of the topocentric (Polich-Page) system, radians 0..2 pi; Lat, Eps, Th in
// radians. Cusp K + 6 is opposite.
void TopocentricCusp(std::uint8_t K, double& Cusp, double Lat, double Eps, double Th);

}  // namespace chart
