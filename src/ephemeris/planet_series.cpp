/*
 * Evaluates the heliocentric series of the planets Mercury to Pluto. Each function forms mean
 * anomalies, loads the planet's own multiples into a TSeriesSum, then for each perturbing planet
 * loads that planet's multiples and sums the matching table into DL, DR and DB. Terms outside the
 * tables are added by hand before the sums become degrees and AU. The order matters: a table must
 * be summed while its own perturber is loaded, and the longitude formed only when DL is complete.
 * Pluto's result also passes through PrecessFrom1950.
 */
#include "ephemeris/planet_series.h"

#include <cmath>

#include "core/errors.h"
#include "ephemeris/coordinates.h"
#include "ephemeris/series_tables.h"

namespace ephemeris {

namespace {

constexpr double TwoPi = 6.283185307;
constexpr double ArcsecPerTurn = 1296000;

// Mean anomaly in radians from a + b T revolutions.
double Anomaly(double A, double B, double T) { return TwoPi * SeriesFrac(A + B * T); }

// Cosine first, then sine, the order that the C and S members and the brace initialisers below
// rely on.
TCosSin CosSinOf(double X) { return {std::cos(X), std::sin(X)}; }

// L from the mean longitude l0 (revolutions), the own anomaly and the secular and periodic
// corrections in arcseconds.
double FinalLongitude(double L0, double Mp, double SecularArcsec, double DL) {
  // Everything is expressed in turns before the fraction is taken, so whole revolutions drop out
  // together. A correction of 12960 arcseconds, for example, is 0.01 turn or 3.6 degrees.
  return 360 * SeriesFrac(L0 + Mp / TwoPi + (SecularArcsec + DL) / ArcsecPerTurn);
}

}  // namespace

TSeriesPosition MercurySeries(double T) {
  const double M1 = Anomaly(0.4855407, 415.2014314, T);
  const double M2 = Anomaly(0.1394222, 162.5490444, T);
  const double M3 = Anomaly(0.9937861, 99.9978139, T);
  // The constants of one anomaly differ between the functions: M5 starts at 0.0558417 here and at
  // 0.0567028 in VenusSeries. Each set goes with its own tables, and sharing one would shift the
  // results.
  const double M5 = Anomaly(0.0558417, 8.4298417, T);
  const double M6 = Anomaly(0.8823333, 3.3943333, T);
  TSeriesSum s(T);
  s.FillOwn(M1, -1, 9);
  s.FillPerturberDown(M2, -5);
  SumSeriesBlock(s, tables::MercuryVenusTerms);
  s.FillPerturberDown(M3, -4);
  SumSeriesBlock(s, tables::MercuryEarthTerms);
  s.FillPerturberDown(M5, -3);
  SumSeriesBlock(s, tables::MercuryJupiterTerms);
  // Stores the angle -2 * M6 directly: the cosine is even and the sine changes sign. No other
  // multiple of M6 is prepared, so a table term using one would need its entry set here first.
  s.Pert(-2) = {std::cos(2 * M6), -std::sin(2 * M6)};
  SumSeriesBlock(s, tables::MercurySaturnTerms);
  s.DL += 2.8 + 3.2 * T;
  TSeriesPosition p;
  p.L = FinalLongitude(0.2151379, M1, (5601.7 + 1.1 * T) * T, s.DL);
  // DR counts millionths of an AU for Mercury, Venus and Mars, but hundred-thousandths from
  // Jupiter outward.
  p.R = 0.3952829 + 0.0000016 * T + s.DR * 0.000001;
  // Latitude is collected in arcseconds: at T = 0 the constant alone gives -2522.15 / 3600, about
  // -0.70 degrees.
  p.B = (-2522.15 + (-30.18 + 0.04 * T) * T + s.DB) / 3600;
  return p;
}

// Same scheme as MercurySeries, with Venus's own anomaly M2 in the own slots and five perturbers
// in turn.
TSeriesPosition VenusSeries(double T) {
  const double M1 = Anomaly(0.4861431, 415.2018375, T);
  const double M2 = Anomaly(0.1400197, 162.5494552, T);
  const double M3 = Anomaly(0.9944153, 99.9982208, T);
  const double M4 = Anomaly(0.0556297, 53.1674631, T);
  const double M5 = Anomaly(0.0567028, 8.4305083, T);
  const double M6 = Anomaly(0.8830539, 3.3947206, T);
  TSeriesSum s(T);
  s.FillOwn(M2, 0, 8);
  s.FillPerturberDown(M1, -2);
  SumSeriesBlock(s, tables::VenusMercuryTerms);
  s.FillPerturberDown(M3, -8);
  SumSeriesBlock(s, tables::VenusEarthTerms);
  s.FillPerturberDown(M4, -3);
  SumSeriesBlock(s, tables::VenusMarsTerms);
  s.FillPerturberDown(M5, -3);
  SumSeriesBlock(s, tables::VenusJupiterTerms);
  s.FillPerturberDown(M6, -1);
  SumSeriesBlock(s, tables::VenusSaturnTerms);
  // Slow terms whose arguments are given in turns, not built from the anomalies above. The first
  // advances 0.4174 turns per century, a period of about 240 years.
  s.DL += 2.74 * std::sin(TwoPi * (0.0764 + 0.4174 * T)) +
          0.27 * std::sin(TwoPi * (0.9201 + 0.3307 * T));
  s.DL += 1.9 + 1.8 * T;
  TSeriesPosition p;
  p.L = FinalLongitude(0.3654783, M2, (5071.2 + 1.1 * T) * T, s.DL);
  p.R = 0.7233482 - 0.0000002 * T + s.DR * 0.000001;
  p.B = (-67.70 + (0.04 + 0.01 * T) * T + s.DB) / 3600;
  return p;
}

TSeriesPosition MarsSeries(double T) {
  const double M2 = Anomaly(0.1382208, 162.5482542, T);
  const double M3 = Anomaly(0.9926208, 99.9970236, T);
  const double M4 = Anomaly(0.0538553, 53.1662736, T);
  const double M5 = Anomaly(0.0548944, 8.4290611, T);
  const double M6 = Anomaly(0.8811167, 3.3935250, T);
  TSeriesSum s(T);
  s.FillOwn(M4, -2, 16);
  s.FillPerturberDown(M2, -2);
  SumSeriesBlock(s, tables::MarsVenusTerms);
  s.FillPerturberDown(M3, -9);
  SumSeriesBlock(s, tables::MarsEarthTerms);
  s.FillPerturberDown(M5, -5);
  SumSeriesBlock(s, tables::MarsJupiterTerms);
  s.FillPerturberDown(M6, -4);
  SumSeriesBlock(s, tables::MarsSaturnTerms);
  // The leading term reaches 52.49 arcseconds, about 0.015 degrees, and takes some 1800 years per
  // cycle (1 / 0.0549 centuries). Over a few decades it looks like a constant offset.
  s.DL += 52.49 * std::sin(TwoPi * (0.1868 + 0.0549 * T)) +
          0.61 * std::sin(TwoPi * (0.9220 + 0.3307 * T)) +
          0.32 * std::sin(TwoPi * (0.4731 + 2.1485 * T)) +
          0.28 * std::sin(TwoPi * (0.9467 + 0.1133 * T));
  s.DL += 0.14 + 0.87 * T - 0.11 * T * T;
  TSeriesPosition p;
  p.L = FinalLongitude(0.9334591, M4, (6615.5 + 1.1 * T) * T, s.DL);
  p.R = 1.5303352 + 0.0000131 * T + s.DR * 0.000001;
  p.B = (596.32 + (-2.92 - 0.10 * T) * T + s.DB) / 3600;
  return p;
}

TSeriesPosition JupiterSeries(double T) {
  const double M5 = Anomaly(0.0565314, 8.4302963, T);
  const double M6 = Anomaly(0.8829867, 3.3947688, T);
  const double M7 = Anomaly(0.3969537, 1.1902586, T);
  TSeriesSum s(T);
  s.FillOwn(M5, -1, 5);
  s.FillPerturberDown(M6, -10);
  SumSeriesBlock(s, tables::JupiterSaturnTerms);
  s.FillPerturberDown(M7, -2);
  SumSeriesBlock(s, tables::JupiterUranusTerms);
  // This argument joins three anomalies, while a table pairs the own anomaly with one loaded
  // perturber, so its terms are written out here.
  TCosSin x = CosSinOf(2 * M5 - 6 * M6 + 3 * M7);
  s.DL += -0.8 * x.C + 8.5 * x.S;
  s.DR += -0.1 * x.C;
  // Adds one M5 by the addition theorem, giving 3 * M5 - 6 * M6 + 3 * M7 without new calls to sine
  // and cosine. The lines above must have used the old x first.
  x = AddAngles(x, s.Own(1));
  s.DL += 0.4 * x.C + 0.5 * x.S;
  s.DR += -0.7 * x.C + 0.5 * x.S;
  s.DB += -0.1 * x.C;
  TSeriesPosition p;
  p.L = FinalLongitude(0.0388910, M5, (5025.2 + 0.8 * T) * T, s.DL);
  p.R = 5.208873 + 0.000041 * T + s.DR * 0.00001;
  p.B = (227.3 - 0.3 * T + s.DB) / 3600;
  return p;
}

// M6 is the own anomaly here and M5 a perturber, the reverse of JupiterSeries, though both
// functions use the same constants for these two.
TSeriesPosition SaturnSeries(double T) {
  const double M5 = Anomaly(0.0565314, 8.4302963, T);
  const double M6 = Anomaly(0.8829867, 3.3947688, T);
  const double M7 = Anomaly(0.3969537, 1.1902586, T);
  const double M8 = Anomaly(0.7208473, 0.6068623, T);
  TSeriesSum s(T);
  s.FillOwn(M6, 0, 11);
  // This table also needs the multiple +1 of M5, hence the fill that starts at plus one instead of
  // going down from zero.
  s.FillPerturberFromPlus1(M5, -6);
  SumSeriesBlock(s, tables::SaturnJupiterTerms);
  s.FillPerturberDown(M7, -5);
  SumSeriesBlock(s, tables::SaturnUranusTerms);
  s.FillPerturberDown(M8, -2);
  SumSeriesBlock(s, tables::SaturnNeptuneTerms);
  // Three linked arguments follow: -2 * M5 - 3 * M7 combined with 5, then 6, then 7 times M6. Each
  // AddAngles advances x by one M6, so the groups of terms cannot be reordered.
  TCosSin x = CosSinOf(-2 * M5 + 5 * M6 - 3 * M7);
  s.DL += -0.8 * x.C - 0.1 * x.S;
  s.DR += -0.2 * x.C + 1.8 * x.S;
  s.DB += 0.3 * x.C + 0.5 * x.S;
  x = AddAngles(x, s.Own(1));
  // The largest of the three-planet terms, up to about 27.8 arcseconds in longitude, with
  // amplitudes that change slowly with T.
  s.DL += (2.4 - 0.7 * T) * x.C + (27.8 - 0.4 * T) * x.S;
  s.DR += 2.1 * x.C - 0.2 * x.S;
  x = AddAngles(x, s.Own(1));
  s.DL += 0.1 * x.C + 1.6 * x.S;
  s.DR += -3.6 * x.C + 0.3 * x.S;
  s.DB += -0.2 * x.C + 0.6 * x.S;
  TSeriesPosition p;
  p.L = FinalLongitude(0.2561136, M6, (5018.6 + 1.9 * T) * T, s.DL);
  p.R = 9.557584 - 0.000186 * T + s.DR * 0.00001;
  p.B = (175.1 - 10.2 * T + s.DB) / 3600;
  return p;
}

TSeriesPosition UranusSeries(double T) {
  const double M5 = Anomaly(0.0564472, 8.4302889, T);
  const double M6 = Anomaly(0.8829611, 3.3947583, T);
  const double M7 = Anomaly(0.3967117, 1.1902849, T);
  const double M8 = Anomaly(0.7216833, 0.6068528, T);
  TSeriesSum s(T);
  s.FillOwn(M7, -2, 7);
  s.FillPerturberDown(M5, -2);
  SumSeriesBlock(s, tables::UranusJupiterTerms);
  s.FillPerturberDown(M6, -4);
  SumSeriesBlock(s, tables::UranusSaturnTerms);
  s.FillPerturberDown(M8, -8);
  SumSeriesBlock(s, tables::UranusNeptuneTerms);
  // Jupiter and Saturn together: entry j stands for 2 M5 + j M6 (j = -4 .. -6).
  s.Pert(-1) = {std::cos(M6), -std::sin(M6)};
  // Entry -1 holds the angle -M6 and serves as the step: -4 is computed directly and the next two
  // follow by adding it. These lines overwrite perturber entries, so they must stay after the
  // Neptune table has been summed.
  s.Pert(-4) = CosSinOf(2 * M5 - 4 * M6);
  s.Pert(-5) = AddAngles(s.Pert(-4), s.Pert(-1));
  s.Pert(-6) = AddAngles(s.Pert(-5), s.Pert(-1));
  SumSeriesBlock(s, tables::UranusJupiterSaturnTerms);
  TSeriesPosition p;
  p.L = FinalLongitude(0.4734843, M7, (5082.3 + 34.2 * T) * T, s.DL);
  p.R = 19.211991 + (-0.000333 - 0.000005 * T) * T + s.DR * 0.00001;
  p.B = (-130.61 + (-0.54 + 0.04 * T) * T + s.DB) / 3600;
  return p;
}

// M8 is the own anomaly; at 0.6068526 turns per century one revolution takes about 165 years.
// Every perturber fits the table scheme, so no terms are added by hand.
TSeriesPosition NeptuneSeries(double T) {
  const double M5 = Anomaly(0.0563867, 8.4298907, T);
  const double M6 = Anomaly(0.8825086, 3.3957748, T);
  const double M7 = Anomaly(0.3965358, 1.1902851, T);
  const double M8 = Anomaly(0.7214906, 0.6068526, T);
  TSeriesSum s(T);
  s.FillOwn(M8, 0, 6);
  s.FillPerturberDown(M5, -2);
  SumSeriesBlock(s, tables::NeptuneJupiterTerms);
  s.FillPerturberDown(M6, -2);
  SumSeriesBlock(s, tables::NeptuneSaturnTerms);
  s.FillPerturberDown(M7, -6);
  SumSeriesBlock(s, tables::NeptuneUranusTerms);
  TSeriesPosition p;
  p.L = FinalLongitude(0.1254046, M8, (4982.8 - 21.3 * T) * T, s.DL);
  p.R = 30.072984 + (0.001234 + 0.000003 * T) * T + s.DR * 0.00001;
  p.B = (54.77 + (0.26 + 0.06 * T) * T + s.DB) / 3600;
  return p;
}

TSeriesPosition PlutoSeries(double T) {
  const double M5 = Anomaly(0.0565314, 8.4302963, T);
  const double M6 = Anomaly(0.8829867, 3.3947688, T);
  const double M9 = Anomaly(0.0385795, 0.4026667, T);
  TSeriesSum s(T);
  s.FillOwn(M9, 0, 6);
  s.FillPerturberFromPlus1(M5, -2);
  // The fill goes downward from +1, so 2 * M5 is made by adding the first multiple to itself. It
  // must be in place before the Jupiter table is summed.
  s.Pert(2) = AddAngles(s.Pert(1), s.Pert(1));
  SumSeriesBlock(s, tables::PlutoJupiterTerms);
  s.FillPerturberFromPlus1(M6, -2);
  SumSeriesBlock(s, tables::PlutoSaturnTerms);
  // The difference of the two perturbers' anomalies forms its own group. Adding M9 below gives M5
  // - M6 + M9 for the second one.
  TCosSin x = CosSinOf(M5 - M6);
  s.DL += -9.11 * x.C + 0.12 * x.S;
  s.DR += -3.4 * x.C - 3.3 * x.S;
  s.DB += 0.81 * x.C + 0.78 * x.S;
  x = AddAngles(x, s.Own(1));
  s.DL += 5.92 * x.C + 0.25 * x.S;
  s.DR += 2.3 * x.C - 3.8 * x.S;
  s.DB += -0.67 * x.C - 0.51 * x.S;
  // The series gives the ecliptic and equinox of 1950.0 (no secular term in longitude).
  const double L = FinalLongitude(0.6232469, M9, 0.0, s.DL);
  const double B = -3.909434 + s.DB / 3600;
  const TEclipticPoint d = PrecessFrom1950(L, B, T);
  TSeriesPosition p;
  p.L = d.Lon;
  p.B = d.Lat;
  // The distance does not depend on the choice of ecliptic or equinox, so it bypasses the
  // precession.
  p.R = 40.7247248 + s.DR * 0.00001;
  return p;
}

// Moves a direction from the ecliptic and equinox of 1950.0 to those of date. The vector is set up
// with its x axis along the node, tilted by the small angle pi between the two ecliptics, and read
// back as angles, with the precession p added to the longitude. L and B are in degrees, T in
// centuries from J2000.0.
TEclipticPoint PrecessFrom1950(double L, double B, double T) {
  constexpr double DegPerRad = 57.2957795;
  const double D = T + 0.5;  // centuries from 1950.0
  const double l = L / DegPerRad, b = B / DegPerRad;
  const double PI = 3.044;  // longitude of the ascending node of the ecliptic of date
  const double pi = 0.000228 * D;
  // Accumulated precession in radians: at T = 0, D is 0.5 and p is about 0.01219, or 0.70 degrees.
  const double p = (0.0243764 + 5.39E-6 * D) * D;
  const double cb = std::cos(b), sb = std::sin(b);
  // Angles run backwards from the node here (PI - l, not l - PI), which is why the result is
  // subtracted when the longitude is formed.
  const double x = cb * std::cos(PI - l);
  const double y = std::cos(pi) * cb * std::sin(PI - l) - std::sin(pi) * sb;
  const double z = std::sin(pi) * cb * std::sin(PI - l) + std::cos(pi) * sb;
  // The squared cosine of the latitude, 1 - z * z, factored to lose less precision when z is near
  // 1 or -1.
  const double q = (1 - z) * (1 + z);
  // Written as a negated comparison so that a NaN is refused too, along with a direction exactly
  // at a pole, where the division below would be by zero.
  if (!(q > 0)) throw core::EMathError("Invalid floating point operation");
  TEclipticPoint r;
  r.Lat = DegPerRad * std::atan(z / std::sqrt(q));
  const double a = x != 0 ? std::atan(y / x) : (y >= 0 ? TwoPi / 4 : -TwoPi / 4);
  r.Lon = 360 * SeriesFrac((PI + p - a) / TwoPi + (x > 0 ? 0.0 : 0.5));
  return r;
}

}  // namespace ephemeris
