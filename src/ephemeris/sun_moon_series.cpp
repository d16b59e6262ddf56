/*
 * Computes the geocentric Sun and Moon by summing periodic terms whose arguments are linear or
 * quadratic in T. Arguments are formed in turns and reduced by SeriesFrac before they become
 * radians. The Sun runs its perturber blocks through one TSeriesSum, while the Moon combines four
 * arguments in its own harmonic table. The equatorial Moon is the ecliptic result rotated as a
 * vector.
 */
#include "ephemeris/sun_moon_series.h"

#include <array>
#include <cmath>
#include <span>

#include "ephemeris/coordinates.h"
#include "ephemeris/series_tables.h"

namespace ephemeris {

namespace {

constexpr double SunTwoPi = 6.283185307;
// MOON was published with its own rounding of 2 pi and of the arcseconds per radian.
constexpr double MoonTwoPi = 6.283185308;
constexpr double MoonArcsecPerRad = 206264.81;

// Harmonics of the Moon's four fundamental arguments: Co(j, k) is the cosine of j times
// argument k (k = 0 l, 1 l', 2 F, 3 D) scaled by the argument's amplitude factor to the power j.
class TMoonHarmonics {
 public:
  static constexpr int MaxMultiple = 6;

  // AddAngles multiplies amplitudes as it adds angles, so entry j gains one more Factor at each
  // step. Top must not exceed MaxMultiple.
  void Fill(int K, double Arg, double Factor, int Top) {
    Set(1, K, {Factor * std::cos(Arg), Factor * std::sin(Arg)});
    for (int j = 2; j <= Top; ++j) Set(j, K, AddAngles(Get(j - 1, K), Get(1, K)));
  }

  // Cosine X and sine Y of p l + q l' + r F + s D.
  TCosSin Term(int P, int Q, int R, int S) const {
    // Starts from angle 0 with amplitude 1; the result's amplitude is the product of the factors,
    // each to the power of its multiple's absolute value.
    TCosSin t;
    const int m[4] = {P, Q, R, S};
    for (int k = 0; k < 4; ++k)
      if (m[k] != 0) t = AddAngles(t, Get(m[k], k));
    return t;
  }

 private:
  // The mirrored entry keeps the amplitude of the positive one: multiple -2 carries Factor
  // squared, not its inverse.
  void Set(int J, int K, TCosSin V) {
    Table[MaxMultiple + J][K] = V;
    Table[MaxMultiple - J][K] = {V.C, -V.S};
  }
  const TCosSin& Get(int J, int K) const { return Table[MaxMultiple + J][K]; }

  // Unfilled entries stay (1, 0), so a row whose multiple exceeds the Top given to Fill would
  // silently lose that argument; beyond 6 it would index outside the table.
  std::array<std::array<TCosSin, 4>, 2 * MaxMultiple + 1> Table{};
};

// The ten terms of the Moon's latitude that depend on F (coefficient in arcseconds).
struct TLatitudeTerm {
  double Coeff;
  std::int8_t P, Q, R, S;
};
constexpr std::array<TLatitudeTerm, 10> MoonLatitudeTerms = {{
    {-526.069, 0, 0, 1, -2},
    {-3.352, 0, 0, 1, -4},
    {44.297, 1, 0, 1, -2},
    {-6.000, 1, 0, 1, -4},
    {20.599, -1, 0, 1, 0},
    {-30.598, -1, 0, 1, -2},
    {-24.649, -2, 0, 1, 0},
    {-2.000, -2, 0, 1, -2},
    {-22.571, 0, 1, 1, -2},
    {10.985, 0, -1, 1, -2},
}};

}  // namespace

TSeriesPosition CalcSunEcliptic(double T) {
  const auto anomaly = [T](double a, double b) { return SunTwoPi * SeriesFrac(a + b * T); };
  const double M2 = anomaly(0.1387306, 162.5485917);
  const double M3 = anomaly(0.9931266, 99.9973604);
  const double M4 = anomaly(0.0543250, 53.1666028);
  const double M5 = anomaly(0.0551750, 8.4293972);
  const double M6 = anomaly(0.8816500, 3.3938722);
  const double D = anomaly(0.8274, 1236.8531);
  const double A = anomaly(0.3749, 1325.5524);
  const double UU = anomaly(0.2591, 1342.2278);

  TSeriesSum s(T);
  // The Sun's own harmonics are filled once and serve all four blocks, so their rows must keep IP
  // within -1..7.
  s.FillOwn(M3, -1, 7);
  s.FillPerturberDown(M2, -6);
  SumSeriesBlock(s, tables::SunVenusTerms);
  // Each fill overwrites the perturber entries of the block before, so a block must be summed
  // before the next fill. Entries below the new limit keep old values: after Mars goes down to -8,
  // a Jupiter row with IQ = -5 would still read Mars.
  s.FillPerturberDown(M4, -8);
  SumSeriesBlock(s, tables::SunMarsTerms);
  s.FillPerturberDown(M5, -4);
  SumSeriesBlock(s, tables::SunJupiterTerms);
  s.FillPerturberDown(M6, -2);
  SumSeriesBlock(s, tables::SunSaturnTerms);

  // The Earth moves about the Earth-Moon barycentre.
  s.DL += 6.45 * std::sin(D) - 0.42 * std::sin(D - A) + 0.18 * std::sin(D + A) +
          0.17 * std::sin(D - M3) - 0.06 * std::sin(D + M3);
  // DR counts millionths of an AU, so 30.76 here is about 0.00003 AU.
  s.DR += 30.76 * std::cos(D) - 3.06 * std::cos(D - A) + 0.85 * std::cos(D + A) -
          0.58 * std::cos(D + M3) + 0.57 * std::cos(D - M3);
  s.DB += 0.576 * std::sin(UU);

  // Slow terms outside the tables, with periods from about 1800 years (0.0561 turn per century)
  // down to about 40 (2.4814).
  s.DL += 6.40 * std::sin(SunTwoPi * (0.6983 + 0.0561 * T)) +
          1.87 * std::sin(SunTwoPi * (0.5764 + 0.4174 * T)) +
          0.27 * std::sin(SunTwoPi * (0.4189 + 0.3306 * T)) +
          0.20 * std::sin(SunTwoPi * (0.3581 + 2.4814 * T));

  TSeriesPosition p;
  // Summed in turns, with 1296000 arcseconds to the turn. At T = 0 the mean part is 0.7859 +
  // 0.9931, which reduces to 0.7791 turn or 280.466 degrees; DL brings it to 280.377.
  p.L = 360 * SeriesFrac(0.7859453 + M3 / SunTwoPi + ((6191.2 + 1.1 * T) * T + s.DL) / 1296000);
  p.R = 1.0001398 - 0.0000007 * T + 0.000001 * s.DR;
  p.B = s.DB / 3600;
  return p;
}

TMoonEcliptic CalcMoonEcliptic(double T) {
  const auto sine = [](double x) { return std::sin(MoonTwoPi * SeriesFrac(x)); };
  const auto turn = [](double x) { return MoonTwoPi * SeriesFrac(x); };

  // Long-periodic corrections, arcseconds.
  const double S1 = sine(0.19833 + 0.05611 * T);
  const double S2 = sine(0.27869 + 0.04508 * T);
  const double S3 = sine(0.16827 - 0.36903 * T);
  const double S4 = sine(0.34734 - 5.37261 * T);
  const double S5 = sine(0.10498 - 5.37899 * T);
  const double S6 = sine(0.42681 - 0.41855 * T);
  const double S7 = sine(0.14943 - 5.37511 * T);
  const double DL0 = 0.84 * S1 + 0.31 * S2 + 14.27 * S3 + 7.26 * S4 + 0.28 * S5 + 0.24 * S6;
  const double DL = 2.94 * S1 + 0.31 * S2 + 14.27 * S3 + 9.34 * S4 + 1.12 * S5 + 0.83 * S6;
  const double DLS = -6.40 * S1 - 1.89 * S6;
  const double DF = 0.21 * S1 + 0.31 * S2 + 14.27 * S3 - 88.70 * S4 - 15.30 * S5 + 0.24 * S6 -
                    1.86 * S7;
  // D is the Moon's mean longitude less the Sun's, so its correction is the difference of theirs;
  // for S1 that is 0.84 + 6.40 = 7.24.
  const double DD = DL0 - DLS;
  // A pure number, not arcseconds. It stays below 4e-6 and acts only through FAC, which it moves
  // by less than 0.0006.
  const double DGAM = -0.000003332 * sine(0.59734 - 5.37261 * T) -
                      0.000000539 * sine(0.35498 - 5.37899 * T) -
                      0.000000064 * sine(0.39943 - 5.37511 * T);

  const double T2 = T * T;
  // The corrections are added after the reduction, so an argument may leave 0..2 pi slightly; the
  // longitude is reduced again at the end.
  const double L0 = turn(0.60643382 + 1336.85522467 * T - 0.00000313 * T2) + DL0 / MoonArcsecPerRad;
  const double l = turn(0.37489701 + 1325.55240982 * T + 0.00002565 * T2) + DL / MoonArcsecPerRad;
  const double ls = turn(0.99312619 + 99.99735956 * T - 0.00000044 * T2) + DLS / MoonArcsecPerRad;
  const double F = turn(0.25909118 + 1342.2278298 * T - 0.00000892 * T2) + DF / MoonArcsecPerRad;
  const double D = turn(0.82736186 + 1236.85308708 * T - 0.00000397 * T2) + DD / MoonArcsecPerRad;

  const double FAC = 1.000002708 + 139.978 * DGAM;
  TMoonHarmonics h;
  h.Fill(0, l, 1.000002208, 4);
  // This factor shrinks with T, and a term with twice ls takes its square: at T = 1, 0.99501 and
  // 0.99004.
  h.Fill(1, ls, 0.997504612 - 0.002495388 * T, 3);
  h.Fill(2, F, FAC, 4);
  h.Fill(3, D, 1.0, 6);

  double DLAM = 0, DS = 0, GAM1C = 0, SINPI = 3422.7;
  const auto sumSolar = [&](std::span<const TMoonTerm> Rows) {
    // Rows are independent here, unlike those of AddSeriesTerm, where a row with N > 0 builds on
    // the one before.
    for (const TMoonTerm& r : Rows) {
      const TCosSin t = h.Term(r.P, r.Q, r.R, r.S);
      DLAM += r.CL * t.S;
      DS += r.CS * t.S;
      GAM1C += r.CG * t.C;
      SINPI += r.CP * t.C;
    }
  };
  sumSolar(tables::MoonSolar1Terms);
  sumSolar(tables::MoonSolar2Terms);
  sumSolar(tables::MoonSolar3Terms);

  double N = 0;
  for (const TLatitudeTerm& r : MoonLatitudeTerms) N += r.Coeff * h.Term(r.P, r.Q, r.R, r.S).S;

  // Planetary perturbations.
  DLAM += 0.82 * sine(0.7736 - 62.5512 * T) + 0.31 * sine(0.0466 - 125.1025 * T) +
          0.35 * sine(0.5785 - 25.1042 * T) + 0.66 * sine(0.4591 + 1335.8075 * T) +
          0.64 * sine(0.3130 - 91.5680 * T) + 1.14 * sine(0.1480 + 1331.2898 * T) +
          0.21 * sine(0.5918 + 1056.5859 * T) + 0.44 * sine(0.5784 + 1322.8595 * T) +
          0.24 * sine(0.2275 - 5.7374 * T) + 0.28 * sine(0.2965 + 2.6929 * T) +
          0.33 * sine(0.3132 + 6.3368 * T);

  TMoonEcliptic m;
  m.Lon = 360 * SeriesFrac((L0 + DLAM / MoonArcsecPerRad) / MoonTwoPi);
  const double S = F + DS / MoonArcsecPerRad;
  // FAC multiplies only the main term, because N already carries it through the F harmonic,
  // present once in each of its rows.
  m.Lat = (FAC * (18519.7 + GAM1C) * std::sin(S) - 6.24 * std::sin(3 * S) + N) / 3600;
  // One over the sine of the parallax, hence Earth radii; the starting 3422.7 alone would give
  // about 60.27.
  m.Dist = MoonArcsecPerRad / (0.999953253 * SINPI);
  return m;
}

TMoonEquatorial CalcMoonEquatorial(double T) {
  const TMoonEcliptic e = CalcMoonEcliptic(T);
  TVector3 v = PolarToCartesian(e.Dist, e.Lat, e.Lon);
  // The order matters: the nutation step works on equatorial axes, so the vector must be turned to
  // the equator first.
  RotateEclipticToEquator(T, v);
  ApplyNutationEquatorial(T, v);
  const TPolar p = CartesianToPolar(v);
  return {p.Lon, p.Lat, p.R};
}

}  // namespace ephemeris
