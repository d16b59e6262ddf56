/*
 * Finds where a body stands among the houses by solving, for its hour angle, an equation of a sine
 * plus a straight line. HouseCirclePositions picks the method from tan(Lat) tan(Decl): up to pi/2
 * in size it brackets roots between the extrema of the equation, beyond that it runs Newton steps.
 * The two functions built on it turn a moment and place into a sidereal angle, take the first
 * slot, and test it for the marker before reducing it to 0..360.
 */
#include "chart/house_positions.h"

#include <cmath>
#include <utility>

#include "core/angles.h"
#include "core/constants.h"
#include "core/time_axis.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::ModPos;
using ephemeris::CosDeg;
using ephemeris::SinDeg;

constexpr double HalfPi = 1.5707963267948966;

// The quantities one solver run shares: the house-circle equation
// f(x) = sin(x + H) + C0 + C1 x and the slots found so far.
struct THouseCircle {
  double H = 0.0;
  double C0 = 0.0;
  double C1 = 0.0;
  const THouseCircleSolver* Solver = nullptr;
  std::array<double, 4> Slots{};

  double HouseCircleEquation(double x) const { return SinDeg(x + H) + C0 + C1 * x; }

  // Fills the first slot still holding the marker, so Solver and Slots must be set beforehand. The
  // shift by 90 turns the meridian-based x into a house position: x = 0, the upper meridian,
  // becomes 270.
  void StoreCirclePosition(double x) {
    for (double& slot : Slots) {
      if (slot == Solver->Marker) {
        slot = ModPos(360, x - 90.0);
        return;
      }
    }
  }

  // Regula falsi on (a, b); nothing is stored unless f changes sign strictly.
  void BracketCircleRoot(double a, double b) {
    double fa = HouseCircleEquation(a);
    double fb = HouseCircleEquation(b);
    if (fa * fb >= 0) return;
    double x = a;
    for (int i = 0; i < HouseCircleIterationLimit; ++i) {
      // fa and fb keep strictly opposite signs, so the divisor cannot be zero.
      x = (a * fb - b * fa) / (fb - fa);
      const double fx = HouseCircleEquation(x);
      if (fa * fx > 0) {
        a = x;
        fa = fx;
      } else {
        b = x;
        fb = fx;
      }
      if (std::fabs(fx) < Solver->Tolerance) break;
    }
    StoreCirclePosition(x);
  }
};

double TanTan(double Lat, double Decl) {
  return SinDeg(Lat) * SinDeg(Decl) / CosDeg(Lat) / CosDeg(Decl);
}

// f is monotone when abs(c) > pi/2 (the body is circumpolar or never rises): a fixed number of
// second-order Newton steps on B x - C - sin(x - w).
double CircumpolarPosition(double Theta, double RA, double Decl, double Lat, double c, bool Above) {
  double w = ModPos(360, RA - Theta + 270.0);
  double d = Decl;
  bool startOne;
  if (c > HalfPi) {
    // Folds w into 0..180 and flips the declination's sign with it, so k below must be taken from
    // d, not Decl.
    if (w > 180) {
      w -= 180.0;
      d = -Decl;
      startOne = true;
    } else {
      startOne = false;
    }
  } else {
    if (w > 180) {
      w -= 180.0;
      d = -Decl;
      startOne = false;
    } else {
      startOne = true;
    }
  }
  const double k = TanTan(Lat, d);
  const double B = 2.0 * k / 3.141592653589793;
  const double C = k;
  const double wr = w * core::DegToRad;
  double x;
  if (startOne) {
    // The root when sin(x - w) is replaced by x - w; abs(B) > 1 here, so 1 - B is not zero.
    x = (wr - C) / (1.0 - B);
  } else {
    x = w > 90 ? 0.0 : 3.141592653589793;
  }
  for (int i = 0; i < 10; ++i) {
    const double s = std::sin(x - wr);
    const double q = std::cos(x - wr);
    const double F = B * x - C - s;
    // D is minus the derivative of F, and abs(B) > 1 keeps it from zero. For Theta 0, RA 90, Decl
    // 40, Lat 70 the steps lead from pi to about 122.81 degrees, and to 302.81 once the 180 for
    // above is added.
    const double D = q - B;
    x = x + F / D + s * F * F / (2.0 * D * D * D);
  }
  x *= core::RadToDeg;
  if (Above) x += 180.0;
  return x;
}

}  // namespace

std::array<double, 4> HouseCirclePositions(double Theta, double RA, double Decl, double Lat,
                                           const THouseCircleSolver& Solver) {
  const double M = Solver.Marker;
  THouseCircle hc;
  hc.Solver = &Solver;
  hc.Slots = {M, M, M, M};
  hc.H = Theta - RA;
  const double c = TanTan(Lat, Decl);
  const bool above = CosDeg(Lat) * CosDeg(hc.H) * CosDeg(Decl) + SinDeg(Lat) * SinDeg(Decl) > 0;

  if (c >= -HalfPi && c <= HalfPi) {
    double lo, hi;
    // Both lines equal c at x = 90, and -c at -90 and 270, so the two halves join at the horizon.
    if (above) {
      hc.C0 = 0.0;
      hc.C1 = c / 90.0;
      lo = -90.0;
      hi = 90.0;
    } else {
      hc.C0 = 2.0 * c;
      hc.C1 = -c / 90.0;
      lo = 90.0;
      hi = 270.0;
    }
    // The extrema of f lie where cos(x + H) = -C1 180 / pi; the bound on c keeps that within
    // -1..1.
    const double A = ephemeris::ArcCos(-hc.C1 * core::RadToDeg) * core::RadToDeg;
    const double H = hc.H;
    // The largest A - H plus whole turns not above hi. For Theta 30, RA 200, Decl -5, Lat 50: H =
    // -170, A is about 93.81, r1 263.81 and r2 76.19, which lies below lo = 90 and is dropped.
    double r1 = A - H + 360.0 * core::FloorInt((H + hi) / 360.0 - A / 360.0);
    double r2 = -A - H + 360.0 * core::FloorInt((H + hi) / 360.0 + A / 360.0);
    if (!(lo < r1 && r1 <= hi)) r1 = M;
    if (!(lo < r2 && r2 <= hi)) r2 = M;
    if (r1 == M && r2 != M) {
      r1 = r2;
      r2 = M;
    }
    if (r1 != M && r2 != M && r1 > r2) std::swap(r1, r2);
    // f is monotone between neighbouring extrema, so each bracket holds at most one root; going
    // upwards fixes which one lands in slot 0.
    if (r1 == M) {
      hc.BracketCircleRoot(lo, hi);
    } else if (r2 == M) {
      hc.BracketCircleRoot(lo, r1);
      hc.BracketCircleRoot(r1, hi);
    } else {
      hc.BracketCircleRoot(lo, r1);
      hc.BracketCircleRoot(r1, r2);
      hc.BracketCircleRoot(r2, hi);
    }
    return hc.Slots;
  }

  return {CircumpolarPosition(Theta, RA, Decl, Lat, c, above), M, M, M};
}

void CalcTopoHousePositions(const core::TBirthRecord& Birth, const double* RA, const double* Decl,
                            double* Pos) {
  // Preset, so a skipped or unsolved body reads as undefined.
  for (int i = 0; i < 10; ++i) Pos[i] = core::UndefinedValue;
  // The birth record's moment and place, not the chart's T.
  const double Tb = core::BirthRecToCenturies(Birth);
  const double th = 15.0 * ephemeris::LocalSiderealTime(Tb, core::BirthRecLongitudeDeg(Birth));
  const double lat = core::BirthRecLatitudeDeg(Birth);
  for (int i = 0; i < 10; ++i) {
    if (RA[i] == core::UndefinedValue || Decl[i] == core::UndefinedValue) continue;
    const double P1 = HouseCirclePositions(th, RA[i], Decl[i], lat, TopocentricSolver)[0];
    if (P1 != core::UndefinedValue) Pos[i] = ModPos(360, P1);
  }
}

double MundanePosition(double Lon, double Lat, double T, double GeoLat, double GeoLon) {
  const double th = 15.0 * ephemeris::LocalSiderealTime(T, GeoLon);
  const ephemeris::TEquatorial eq = ephemeris::EclipticToEquatorial(Lon, Lat, T);
  const double P1 = HouseCirclePositions(th, eq.RA, eq.Decl, GeoLat, MundaneSolver)[0];
  // The marker reduced would read as a position (1e9 mod 360 = 280).
  if (P1 == MundaneSolver.Marker) return core::UndefinedValue;
  return ModPos(360, P1);
}

}  // namespace chart
