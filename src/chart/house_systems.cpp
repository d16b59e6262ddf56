#include "chart/house_systems.h"

#include <cmath>

#include "chart/polar_chooser.h"
#include "core/angles.h"
#include "core/constants.h"
#include "core/pascal_math.h"
#include "core/time_axis.h"
#include "ephemeris/spherical_astronomy.h"

namespace chart {
namespace {

using core::ModPos;
using ephemeris::AngleOfDeg;
using ephemeris::CosDeg;
using ephemeris::SinDeg;

enum : core::THouseSystem {
  Topocentric = 0,
  Placidus = 1,
  Regiomontanus = 2,
  Campanus = 3,
  Koch = 4,
  EqualAsc = 5,
  EqualMC = 6,
  Solar = 7,
  EastPoint30 = 8,
  OneDayEastPoints = 9,
  Morinus = 10,
  WholeSign = 11,
};

double TanDeg(double X) {
  return SinDeg(X) / CosDeg(X);
}

// The ecliptic point cut by the house circle of hour angle H through the north and south
// points of the horizon; R(90) is the Ascendant.
double RegioPoint(double Th, double Eps, double F, double H) {
  return AngleOfDeg(SinDeg(Th + H),
                    CosDeg(Th + H) * CosDeg(Eps) - SinDeg(Eps) * SinDeg(H) * TanDeg(F));
}

// The ecliptic longitude of right ascension A; EclipticOfRA(th) is the Midheaven.
double EclipticOfRA(double A, double Eps) {
  return AngleOfDeg(SinDeg(A), CosDeg(A) * CosDeg(Eps));
}

// The East Point of the sidereal angle A: the ecliptic longitude rising on the equator's
// eastern point.
double EastPointOf(double A, double Eps) {
  return ModPos(360, AngleOfDeg(CosDeg(A), -SinDeg(A) * CosDeg(Eps)));
}

// One step of "1 DAY - 12 EP": a twelfth of one day shortened by one tropical year's share,
// that is a twelfth of a sidereal day.
constexpr double EastPointStepCenturies =
    (1.0 - 1.0 / core::TropicalYearDays) * core::DayInCenturies / 12.0;

void FillFromFirst(TCusps& Cusps, double First) {
  Cusps[1] = First;
  for (int K = 2; K <= 12; ++K) Cusps[K] = First + 30.0 * (K - 1);
}

void FillUndefined(TCusps& Cusps) {
  for (int K = 1; K <= 12; ++K) Cusps[K] = core::UndefinedValue;
}

}  // namespace

bool CalcHousesFromAngle(core::THouseSystem S, double Th, double Eps, double F, TCusps& Cusps) {
  switch (S) {
    case Topocentric:
      for (std::uint8_t K = 1; K <= 6; ++K) {
        double c = 0.0;
        TopocentricCusp(K, c, F * core::DegToRad, Eps * core::DegToRad, Th * core::DegToRad);
        Cusps[K] = c * core::RadToDeg;
        Cusps[K + 6] = Cusps[K] + 180.0;
      }
      return true;
    case Placidus: {
      const double A = TanDeg(F) * TanDeg(Eps);
      for (int K = 7; K <= 12; ++K) {
        const double Fr = (K - 10) / 3.0;
        const double x = SemiArcRoot(0.0, Th, Fr, A);
        Cusps[K] = EclipticOfRA(Th + Fr * x, Eps);
      }
      for (int K = 7; K <= 12; ++K) Cusps[K - 6] = Cusps[K] + 180.0;
      return true;
    }
    case Regiomontanus:
      for (std::uint8_t K = 1; K <= 12; ++K) Cusps[K] = RegioPoint(Th, Eps, F, CuspHourOffset(K));
      return true;
    case Campanus:
      for (std::uint8_t K = 1; K <= 12; ++K) {
        const double H = CuspHourOffset(K);
        const double Hp = AngleOfDeg(CosDeg(F) * SinDeg(H), CosDeg(H));
        Cusps[K] = RegioPoint(Th, Eps, F, Hp);
      }
      return true;
    case Koch: {
      // The ascensional difference of the Midheaven degree; out of range beyond about 66.5
      // degrees of latitude, where ArcSin ends the computation.
      const double D = ephemeris::ArcSin(SinDeg(Th) * TanDeg(F) * TanDeg(Eps)) * core::RadToDeg;
      for (int K = 1; K <= 12; ++K) {
        const double H = ModPos(360, 30.0 * K + 60.0);
        double g, s;
        if (H >= 0 && H < 180) {
          g = H / 90.0 - 1.0;
          s = 1.0;
        } else {
          g = H / 90.0 - 3.0;
          s = -1.0;
        }
        const double P = Th + H + g * D;
        Cusps[K] = AngleOfDeg(SinDeg(P), CosDeg(P) * CosDeg(Eps) - s * TanDeg(F) * SinDeg(Eps));
      }
      return true;
    }
    case EqualAsc:
      Cusps[1] = RegioPoint(Th, Eps, F, 90.0);
      for (int K = 2; K <= 12; ++K) Cusps[K] = Cusps[1] + 30.0 * (K - 1);
      return true;
    case Morinus:
      for (std::uint8_t K = 1; K <= 12; ++K) {
        const double a = Th + CuspHourOffset(K);
        Cusps[K] = AngleOfDeg(SinDeg(a) * CosDeg(Eps), CosDeg(a));
      }
      return true;
    case WholeSign:
      Cusps[1] = core::Trunc(RegioPoint(Th, Eps, F, 90.0) / 30.0) * 30.0;
      for (int K = 2; K <= 12; ++K) Cusps[K] = Cusps[1] + 30.0 * (K - 1);
      return true;
    default:
      return false;
  }
}

double SemiArcRoot(double X0, double Th, double F, double A) {
  const auto g = [&](double x) { return A * SinDeg(F * x + Th) + CosDeg(x); };
  double x = X0;
  double step = 10.0;
  double p = 1.0;
  for (int i = 0; i < 1000 && (p > 0 || step > 0.0005); ++i) {
    p = g(x) * g(x + step);
    x += step;
    if (p < 0) {
      x -= step;
      step /= 2.0;
    }
  }
  return x;
}

void TopocentricCusp(std::uint8_t K, double& Cusp, double Lat, double Eps, double Th) {
  constexpr double c = 0.5235987755982989;  // pi / 6
  const double t = std::sin(Lat) / std::cos(Lat) * (1.0 - (K - 1) / 3.0);
  const double r = std::sqrt(t * t + 1.0);
  // Frame: x toward right ascension Th + 90, y toward Th + 180, z the celestial pole.
  const double Nx = std::sin((K - 1) * c) / r, Ny = -std::cos((K - 1) * c) / r, Nz = t / r;
  const double Ex = -std::sin(Eps) * std::cos(Th), Ey = std::sin(Eps) * std::sin(Th),
               Ez = std::cos(Eps);
  double Cx = Ey * Nz - Ez * Ny, Cy = Ez * Nx - Ex * Nz, Cz = Ex * Ny - Ey * Nx;
  // The cusp is the eastern intersection of house circle K, the Ascendant of the circle taken
  // as a horizon: on the side of the equator point 90 degrees east of the circle's meridian.
  // For cusps 2..6 this is the intersection below the real horizon as long as the cusp does
  // not lie next to it; near the polar circle, where the ecliptic runs close to the horizon,
  // only this test keeps the cusps in the order of the houses.
  const double a = (K - 1) * c;
  const bool flip = Cx * std::cos(a) + Cy * std::sin(a) < 0;
  if (flip) {
    Cx = -Cx;
    Cy = -Cy;
    Cz = -Cz;
  }
  const double sinPart =
      Cx * std::cos(Th) * std::cos(Eps) - Cy * std::sin(Th) * std::cos(Eps) + Cz * std::sin(Eps);
  const double cosPart = -Cx * std::sin(Th) - Cy * std::cos(Th);
  Cusp = core::AngleOf(sinPart, cosPart);
}

void CalcHouses(core::Engine& E, const core::TChartRecord& Chart, TCusps& Cusps, double T,
                double Lon, double Lat) {
  core::THouseSystem S = E.Setup.HouseSystem;
  // The stored D.MMSS value is compared as it stands: 66.00 is not polar, 66.01 is.
  if (std::fabs(Chart.Birth.Latitude) > E.Setup.PolarLatitude &&
      !(S >= EqualAsc && S <= WholeSign)) {
    if (E.Setup.PolarPolicy == 0) {
      AskPolarHouseSystem(E);
      S = E.Setup.HouseSystem;
    } else if (E.Setup.PolarPolicy == 1) {
      S = OneDayEastPoints;
    }
  }

  const double th = 15.0 * ephemeris::LocalSiderealTime(T, 0.0) + Lon;
  const double eps = ephemeris::TrueObliquity(T);
  const double f = Lat;
  if (CalcHousesFromAngle(S, th, eps, f, Cusps)) return;

  switch (S) {
    case EqualMC: {
      const double M = ModPos(360, EclipticOfRA(15.0 * ephemeris::LocalSiderealTime(T, Lon), eps));
      for (int K = 1; K <= 12; ++K) Cusps[K] = ModPos(360, M + 30.0 * (K - 10));
      return;
    }
    case Solar:
      FillFromFirst(Cusps, Chart.Values[core::Lon + 0]);
      return;
    case EastPoint30: {
      const double Tb = core::BirthRecToCenturies(Chart.Birth);
      const double Lb = core::DmsToDeg(Chart.Birth.Longitude);
      const double E0 = EastPointOf(15.0 * ephemeris::LocalSiderealTime(Tb, Lb), eps);
      for (int K = 1; K <= 12; ++K) Cusps[K] = ModPos(360, E0 + 30.0 * (K - 1));
      return;
    }
    case OneDayEastPoints: {
      const double Tb = core::BirthRecToCenturies(Chart.Birth);
      const double Lb = core::DmsToDeg(Chart.Birth.Longitude);
      for (int K = 1; K <= 12; ++K) {
        const double Tk = Tb + EastPointStepCenturies * (K - 1);
        Cusps[K] = EastPointOf(15.0 * ephemeris::LocalSiderealTime(Tk, Lb), eps);
      }
      return;
    }
    default:
      FillUndefined(Cusps);
      return;
  }
}

void CalcHousesFromMC(const core::Settings& S, TCusps& Cusps, double MC, double SunLon, double T,
                      double /*GeoLon*/, double GeoLat) {
  const double eps = ephemeris::TrueObliquity(T);
  const double th = ephemeris::RAOfEclipticPoint(MC, eps);
  const core::THouseSystem system = S.HouseSystem;
  if (!CalcHousesFromAngle(system, th, eps, GeoLat, Cusps)) {
    switch (system) {
      case EqualMC:
        for (int K = 1; K <= 12; ++K) Cusps[K] = MC + 30.0 * (K - 10);
        break;
      case Solar:
        FillFromFirst(Cusps, SunLon);
        break;
      case EastPoint30: {
        const double E0 = EastPointOf(th, eps);
        for (int K = 1; K <= 12; ++K) Cusps[K] = E0 + 30.0 * (K - 1);
        break;
      }
      case OneDayEastPoints: {
        // A Midheaven carries no moment, so the twelve moments of CalcHouses become twelve
        // sidereal angles from th, each the advance of the sidereal time over one step.
        const double dT = EastPointStepCenturies;
        for (int K = 1; K <= 12; ++K) {
          const double Tk = dT * (K - 1);
          const double advance =
              15.0 * (2400.051262 * Tk + 0.00002581 * (2.0 * T * Tk + Tk * Tk)) +
              360.0 * 36525.0 * Tk;  // the universal time of day, as the calendar counts it
          Cusps[K] = EastPointOf(th + advance, eps);
        }
        break;
      }
      default:
        FillUndefined(Cusps);
        return;
    }
  }
  for (int K = 1; K <= 12; ++K) Cusps[K] = ModPos(360, Cusps[K]);
}

}  // namespace chart
