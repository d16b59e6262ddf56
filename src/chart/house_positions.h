// Positions on the topocentric house circles: degrees 0..360 counted from cusp 1 in the order
// of the houses, 30 per house (0 rising, 90 lower meridian, 180 setting, 270 upper meridian).
#pragma once

#include <array>

#include "core/chart_record.h"

namespace chart {

struct THouseCircleSolver {
  double Marker;     // the value of a slot without a position
  double Tolerance;  // on abs(f(x)) at the accepted root
};

inline constexpr THouseCircleSolver TopocentricSolver{core::UndefinedValue, 1e-10};
inline constexpr THouseCircleSolver MundaneSolver{1e9, 1e-8};

// The regula falsi on one bracket stops after this many steps and keeps its last x.
inline constexpr int HouseCircleIterationLimit = 10000;

// Candidate positions of the point (RA, Decl) for the sidereal angle Theta at latitude Lat
// (all degrees), filled in the order found; unused slots hold the solver's marker. Callers
// use the first.
std::array<double, 4> HouseCirclePositions(double Theta, double RA, double Decl, double Lat,
                                           const THouseCircleSolver& Solver);

// TopoHousePos of bodies 0..9 for the birth moment and place of Birth; UndefinedValue where a
// body's RA or Decl is undefined or no position is found.
void CalcTopoHousePositions(const core::TBirthRecord& Birth, const double* RA, const double* Decl,
                            double* Pos);

// The house position of the ecliptic point (Lon, Lat) at T for the place (degrees), or
// UndefinedValue when the solver finds none.
double MundanePosition(double Lon, double Lat, double T, double GeoLat, double GeoLon);

}  // namespace chart
