/*
 * Turns mean orbital elements into a geocentric longitude. The polynomials are evaluated at T,
 * Perturb supplies periodic corrections to them, SolveKeplerDeg gives the eccentric anomaly, and
 * the resulting heliocentric place is combined with the Sun's longitude and distance. Nothing is
 * kept between calls, and angles stay in degrees without being reduced to one turn.
 */
#include "ephemeris/elements_method.h"

#include <cmath>

#include "core/constants.h"
#include "core/errors.h"
#include "ephemeris/spherical_astronomy.h"

namespace ephemeris {

namespace {

constexpr int KeplerMaxIterations = 100;
constexpr double KeplerTolerance = 0.00001;  // degrees

// Coefficients are listed from the lowest power up and evaluated by Horner's rule. Omitted ones
// are zero, so {19.21814} is a constant.
struct TPoly {
  double C0, C1 = 0, C2 = 0, C3 = 0;
  double At(double T) const { return C0 + (C1 + (C2 + C3 * T) * T) * T; }
};

struct TElements {
  TPoly L, A, E, I, Node, M;
};

// The rows follow the member order of TElements, so neither may be reordered alone. Angles are in
// degrees and rates per century: 429.86 degrees per century in the first row is one turn in about
// 84 years.
constexpr TElements UranusElements = {
    {244.19747, 429.863546, 0.000316, -0.0000006},
    {19.21814},
    {0.0463444, -0.00002658, 0.000000077, 0},
    {0.772464, 0.0006253, 0.0000395, 0},
    {73.477111, 0.4986678, 0.0013117, 0},
    {72.64878, 428.37911, 0.000079, 0},
};

constexpr TElements NeptuneElements = {
    {84.457994, 219.885914, 0.0003205, -0.0000006},
    {30.10957},
    {0.00899704, 0.00000633, -0.000000002, 0},
    {1.779242, -0.0095436, -0.0000091, 0},
    {130.681389, 1.098935, 0.00024987, -0.000004718},
    {37.73063, 218.46134, -0.00007, 0},
};

// Perturbations: A to the mean longitude and anomaly, B (times e) to the anomaly, de, da to
// the elements, dl, db to the heliocentric longitude and latitude, dr to the radius.
struct TPerturbations {
  double A = 0, B = 0, de = 0, da = 0, dl = 0, db = 0, dr = 0;
};

// The base angles grow without reduction, which is harmless because they are used only inside
// sines and cosines. H moves slowly: 2 * 218.4901 - 428.4677 is about 8.51 degrees per century,
// one cycle in roughly 4200 years. Its terms therefore act almost as a constant offset over a
// lifetime, up to about 0.86 degrees in A for Uranus.
TPerturbations Perturb(TElementsPlanet Planet, double T) {
  const double u = T / 5 + 0.1;
  const double P = 237.47555 + 3034.9061 * T;
  const double Q = 265.9165 + 1222.1139 * T;
  const double S = 243.51721 + 428.4677 * T;
  const double W = 2 * P - 6 * Q + 3 * S;
  const double G = 83.76922 + 218.4901 * T;
  const double H = 2 * G - S;
  const auto sn = SinDeg;
  const auto cs = CosDeg;
  TPerturbations p;
  if (Planet == TElementsPlanet::Uranus) {
    const double zeta = S - P, eta = S - Q, theta = G - S;
    p.A = 0.001 * ((864.319 - 1.583 * u) * sn(H) + (82.222 - 6.833 * u) * cs(H) +
                   36.017 * sn(2 * H) - 3.019 * cs(2 * H) + 8.122 * sn(W));
    p.B = 0.120303 * sn(H) + (0.019472 - 0.000947 * u) * cs(H) + 0.006197 * sn(2 * H);
    p.de = 0.0000001 * ((-3349 + 163 * u) * sn(H) + 20981 * cs(H) + 1311 * cs(2 * H));
    p.da = -0.003825 * cs(H);
    p.dl = 0.001 * ((-38.581 + 2.031 * u - 1.910 * u * u) * cs(S + eta) +
                    (10.122 - 0.988 * u) * sn(S + eta) +
                    (34.964 - 1.038 * u + 0.868 * u * u) * cs(2 * S + eta) +
                    5.594 * sn(S + 3 * theta) - 14.808 * sn(zeta) - 5.794 * sn(eta) +
                    2.347 * cs(eta) + 9.872 * sn(theta) + 8.803 * sn(2 * theta) -
                    4.308 * sn(3 * theta));
    p.db = 0.000001 * ((458 * sn(eta) - 642 * cs(eta) - 517 * cs(4 * theta)) * sn(S) -
                       (853 * cs(eta) + 347 * sn(eta) + 517 * sn(4 * eta)) * cs(S) +
                       403 * (cs(2 * theta) * sn(2 * S) + sn(2 * theta) * cs(2 * S)));
    p.dr = 0.000001 * (-25948 + 4985 * cs(zeta) - 1230 * cs(S) + 3354 * cs(eta) +
                       904 * cs(2 * theta) + 894 * (cs(theta) - cs(3 * theta)) +
                       (5795 * cs(S) - 1165 * sn(S) + 1388 * cs(2 * S)) * sn(eta) +
                       (1351 * cs(S) + 5702 * sn(S) + 1388 * sn(2 * S)) * cs(eta));
  } else {
    const double zeta = G - P, eta = G - Q, theta = G - S;
    p.A = (-0.589833 + 0.001089 * u) * sn(H) + (-0.056094 + 0.004658 * u) * cs(H) -
          0.024286 * sn(2 * H);
    p.B = 0.001 * (24.039 * sn(H) - 25.303 * cs(H) + 6.206 * sn(2 * H) - 5.992 * cs(2 * H));
    p.de = 0.0000001 * (4389 * sn(H) + 4262 * cs(H) + 1129 * sn(2 * H) + 1089 * cs(2 * H));
    p.da = 0.000001 * (8189 * cs(H) - 817 * sn(H) + 781 * cs(2 * H));
    p.dl = 0.001 * (-9.556 * sn(zeta) - 5.178 * sn(eta) + 2.572 * sn(2 * theta) -
                    2.972 * cs(2 * theta) * sn(G) - 2.833 * sn(2 * theta) * cs(G));
    p.db = 0.000336 * cs(2 * theta) * sn(G) + 0.000364 * sn(2 * theta) * cs(G);
    p.dr = 0.000001 * (-40596 + 4992 * cs(zeta) + 2744 * cs(eta) + 2044 * cs(theta) +
                       1051 * cs(2 * theta));
  }
  return p;
}

}  // namespace

double SolveKeplerDeg(double M, double E) {
  double e0 = M;
  double e1 = M;
  for (int i = 0; i < KeplerMaxIterations; ++i) {
    e1 = M + core::RadToDeg * E * SinDeg(e0);
    // The test must come before e0 is overwritten; afterwards the difference would be zero and the
    // loop would stop after one pass.
    const bool settled = std::fabs(e0 - e1) <= KeplerTolerance;
    e0 = e1;
    if (settled) break;
  }
  return e1;
}

double CalcElementsGeocentric(TElementsPlanet Planet, double T, double SunLon, double SunDist) {
  const TElements& el = Planet == TElementsPlanet::Uranus ? UranusElements : NeptuneElements;
  double L = el.L.At(T);
  double a = el.A.At(T);
  double e = el.E.At(T);
  const double i = el.I.At(T);
  const double node = el.Node.At(T);
  double M = el.M.At(T);

  const TPerturbations p = Perturb(Planet, T);
  L += p.A;
  // This must run before e receives its own correction. The division matters: 0.12 / 0.0463 turns
  // a small B for Uranus into about 2.6 degrees of anomaly.
  M += p.A - p.B / e;  // B is given times the unperturbed eccentricity
  a += p.da;
  e += p.de;

  const double E = SolveKeplerDeg(M, e);
  // True anomaly from the half-angle relation, with sine and cosine passed separately so that the
  // quadrant survives. It needs e below 1.
  const double v = 2 * AngleOfDeg(std::sqrt((1 + e) / (1 - e)) * SinDeg(E / 2), CosDeg(E / 2));
  const double r = a * (1 - e * CosDeg(E)) + p.dr;
  // L - M is the longitude of the perihelion, so w is the angle from the node along the orbit. The
  // correction A cancels in that difference and acts only through v, whereas B also shifts the
  // perihelion.
  const double w = L + v - M - node;
  const double l = AngleOfDeg(CosDeg(i) * SinDeg(w), CosDeg(w)) + node + p.dl;
  const double b = ArcSin(SinDeg(w) * SinDeg(i)) * 180 / 3.141592653589793 + p.db;

  // N and D are the planet's ecliptic components across and along the Sun's direction, and the
  // Sun's distance adds only to D. With r = 19, b = 0 and l 90 degrees ahead of the Sun, N is 19
  // and D is SunDist, which puts the planet about 87 degrees from the Sun.
  const double N = r * CosDeg(b) * SinDeg(l - SunLon);
  const double D = r * CosDeg(b) * CosDeg(l - SunLon) + SunDist;
  const double x = AngleOfDeg(N, D) + SunLon;
  // One test at the end is enough for T, since a NaN from any earlier step carries through to x.
  if (!std::isfinite(x)) throw core::EMathError("Invalid floating point operation");
  return x;
}

}  // namespace ephemeris
