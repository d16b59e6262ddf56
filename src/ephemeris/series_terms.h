// The term machinery shared by the Sun series and the eight planet series (Montenbruck and
// Pfleger, Astronomy on the Personal Computer): multiples of an anomaly come from one cosine
// and sine by angle addition, and every periodic row is summed by the one routine
// AddSeriesTerm. The coefficient rows themselves are data (series_tables.h).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace ephemeris {

// One periodic row: argument IP times the body's own anomaly plus IQ times the perturber's,
// time power N (a row with N > 0 multiplies the term pair left by the row before it by T).
// DL, DB coefficients in arcseconds, DR coefficients in the series' radius unit.
struct TSeriesTerm {
  std::int8_t IP;
  std::int8_t IQ;
  std::int8_t N;
  double DLC, DLS, DRC, DRS, DBC, DBS;
};

// One row of the Moon's solar terms: multiples P, Q, R, S of l, l', F and D; CL adds to the
// longitude, CS to the latitude argument, CG to the latitude amplitude and CP to the
// parallax (all arcseconds).
struct TMoonTerm {
  std::int8_t P, Q, R, S;
  double CL, CS, CG, CP;
};

// Result of a series: ecliptic longitude L (degrees, 0 <= L < 360) and latitude B (degrees)
// of the mean ecliptic and equinox of date, radius R in AU; geometric.
struct TSeriesPosition {
  double L = 0.0;
  double B = 0.0;
  double R = 0.0;
};

// Cosine and sine of one angle.
struct TCosSin {
  double C = 1.0;
  double S = 0.0;
};

// Cosine and sine of the sum of two angles from theirs.
constexpr TCosSin AddAngles(double C1, double S1, double C2, double S2) {
  return {C1 * C2 - S1 * S2, S1 * C2 + C1 * S2};
}
constexpr TCosSin AddAngles(const TCosSin& A, const TCosSin& B) {
  return AddAngles(A.C, A.S, B.C, B.S);
}

// Working state of one series evaluation: the own and perturber harmonic tables, the term
// pair U, V and the sums DL (arcseconds), DR (radius unit), DB (arcseconds). Lives on the
// stack of one call.
struct TSeriesSum {
  static constexpr int OwnLow = -2;
  static constexpr int OwnHigh = 16;
  static constexpr int PertLow = -10;
  static constexpr int PertHigh = 2;

  explicit TSeriesSum(double TJ) : T(TJ) {}

  TCosSin& Own(int K) { return OwnTable[static_cast<std::size_t>(K - OwnLow)]; }
  TCosSin& Pert(int J) { return PertTable[static_cast<std::size_t>(J - PertLow)]; }

  // Own harmonics k = Low..High of the anomaly M (radians); entry 0 stays (1, 0).
  void FillOwn(double M, int Low, int High);
  // Perturber entry -1 = (cos M, -sin M) and the entries below it down to Low.
  void FillPerturberDown(double M, int Low);
  // Perturber entry +1 = (cos M, sin M) and the entries from 0 down to Low.
  void FillPerturberFromPlus1(double M, int Low);

  double T;
  double U = 0.0, V = 0.0;
  double DL = 0.0, DR = 0.0, DB = 0.0;
  std::array<TCosSin, OwnHigh - OwnLow + 1> OwnTable{};
  std::array<TCosSin, PertHigh - PertLow + 1> PertTable{};
};

inline void TSeriesSum::FillOwn(double M, int Low, int High) {
  Own(1) = {std::cos(M), std::sin(M)};
  for (int k = 2; k <= High; ++k) Own(k) = AddAngles(Own(k - 1), Own(1));
  for (int k = 1; k <= -Low; ++k) Own(-k) = {Own(k).C, -Own(k).S};
}

inline void TSeriesSum::FillPerturberDown(double M, int Low) {
  Pert(-1) = {std::cos(M), -std::sin(M)};
  for (int j = -1; j > Low; --j) Pert(j - 1) = AddAngles(Pert(j), Pert(-1));
}

inline void TSeriesSum::FillPerturberFromPlus1(double M, int Low) {
  const double c = std::cos(M), s = std::sin(M);
  Pert(1) = {c, s};
  for (int j = 0; j > Low; --j) Pert(j - 1) = AddAngles(Pert(j), TCosSin{c, -s});
}

inline void AddSeriesTerm(TSeriesSum& S, const TSeriesTerm& R) {
  if (R.N == 0) {
    const TCosSin a = AddAngles(S.Own(R.IP), S.Pert(R.IQ));
    S.U = a.C;
    S.V = a.S;
  } else {
    S.U *= S.T;
    S.V *= S.T;
  }
  S.DL += R.DLC * S.U + R.DLS * S.V;
  S.DR += R.DRC * S.U + R.DRS * S.V;
  S.DB += R.DBC * S.U + R.DBS * S.V;
}

// Applies the rows of one block in their published order.
inline void SumSeriesBlock(TSeriesSum& S, std::span<const TSeriesTerm> Rows) {
  for (const TSeriesTerm& r : Rows) AddSeriesTerm(S, r);
}

}  // namespace ephemeris
