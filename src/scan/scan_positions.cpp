#include "scan/scan_positions.h"

#include <array>
#include <cmath>

#include "chart/chart_builder.h"
#include "chart/house_systems.h"
#include "core/angles.h"
#include "core/catalogues.h"
#include "core/pascal_math.h"
#include "core/time_axis.h"
#include "scan/scan_astronomy.h"
#include "scan/scan_definitions.h"

namespace scan {
namespace {

constexpr double U = core::UndefinedValue;
// One tropical year in centuries.
constexpr double Year = core::TropicalYearDays * core::DayInCenturies;

double ValueAt(core::Engine& E, int Object, int Kind, const core::TBirthRecord& Place, double T) {
  return PlanetValueAt(E, Object, Kind, T, core::BirthRecLongitudeDeg(Place),
                       core::BirthRecLatitudeDeg(Place));
}

double SiderealAt(core::Engine& E, int Object, const core::TBirthRecord& Place, double T) {
  return PlanetLongitudeAt(E, Object, T, core::BirthRecLongitudeDeg(Place),
                           core::BirthRecLatitudeDeg(Place));
}

// (Moon - Sun) times Multiple, 0..360. Every build computes the Sun, and without the
// topocentric correction an unmarked Sun is the marked one, so one build gives both.
double Elongation(core::Engine& E, const core::TBirthRecord& Place, double T, double Multiple) {
  const double Moon = ValueAt(E, 1, core::cvLon, Place, T);
  const double Sun = E.Setup.TopocentricMode == 0
                         ? E.ChartSlots[core::ScratchSlot].Values[core::Lon + 0]
                         : ValueAt(E, 0, core::cvLon, Place, T);
  if (Moon == U || Sun == U) return U;
  return core::ModPos(360, Multiple * Moon - Multiple * Sun);
}

double HousePosition(core::Engine& E, int Object, const core::TBirthRecord& Place, double T) {
  const double P = ValueAt(E, Object, core::cvTopoHousePos, Place, T);
  return P == U ? U : core::ModPos(360, P);
}

constexpr double HalfHourDays = 1.0 / 48.0;
// The Sun comes back to a longitude after a year; a lunar longitude or phase after at most a
// synodic month (29.8 days); a house position after a solar or lunar day (24 h 50 min).
constexpr double SunWalkDays = 400.0;
constexpr double MoonWalkDays = 32.0;
constexpr double HouseWalkDays = 26.0 / 24.0;
// Mercury and Venus keep close to the Sun; the longest gap between two passes of either
// through one longitude is 411 days (the ephemeris sampled daily over 1500..2500).
constexpr double MercuryWalkDays = 430.0;
constexpr double VenusWalkDays = 430.0;

const std::array<TSupportChartKind, LastSupportChartKind + 1> Kinds = {{
    {nullptr, false, 0, 0, false, false, 0},
    {SunLonFunction, true, 0, 30, true, false, SunWalkDays},
    {SunSiderealFunction, true, 0, 30, true, false, SunWalkDays},
    {MoonLonFunction, true, 0, 2, false, false, MoonWalkDays},
    {LunationFunction, true, 0, 2, false, false, MoonWalkDays},
    {LunationFunction, false, 0, 2, false, false, MoonWalkDays},
    {MercuryLonFunction, true, 0, 2, false, false, MercuryWalkDays},
    {MercurySiderealFunction, true, 0, 2, false, false, MercuryWalkDays},
    {VenusLonFunction, true, 0, 2, false, false, VenusWalkDays},
    {VenusSiderealFunction, true, 0, 2, false, false, VenusWalkDays},
    {HalfLunationFunction, false, 0, 1, false, false, MoonWalkDays},
    {QuarterLunationFunction, false, 0, 1, false, false, MoonWalkDays},
    {SunHousePositionFunction, false, 0, HalfHourDays, false, true, HouseWalkDays},
    {SunHousePositionFunction, false, 270, HalfHourDays, false, true, HouseWalkDays},
    {MoonHousePositionFunction, false, 0, HalfHourDays, false, true, HouseWalkDays},
    {MoonHousePositionFunction, false, 270, HalfHourDays, false, true, HouseWalkDays},
    {nullptr, false, 0, 0, false, false, 0},
}};

// The walk back and the refinement that both searches share; Yearly selects the refinement.
double SearchCrossing(core::Engine& E, TSupportTimeFunction F, const core::TBirthRecord& Place,
                      double Target, double Start, double Step, double WalkLimit,
                      double Tolerance, bool Yearly) {
  // The coarse pairs that fit into the walk, counted so that rounding cannot drop the last.
  const double Steps = std::floor(WalkLimit / Step + 1e-9);
  double Walked = 1;
  bool Bracketed = false;
  int Passes = 0;
  double V1 = F(E, Place, Start);
  for (;;) {
    const double V0 = F(E, Place, Start - Step);
    if (V1 == U || V0 == U) return U;
    if (core::IsBetweenArc(V1, Target, V0)) {
      const double Estimate = core::InterpolateArcLin(Start, Start - Step, V1, V0, Target);
      Bracketed = true;
      if (Yearly) {
        if (Step < Tolerance) return Estimate;
        Step /= 5;
        Start = Estimate + Step;
      } else {
        Start = Estimate + Step;
        if (Step < Tolerance) return Estimate;
        Step /= 2.7;
      }
      if (++Passes > SearchRefinementLimit) return U;
      V1 = F(E, Place, Start);
    } else {
      if (Bracketed ? ++Passes > SearchRefinementLimit : ++Walked > Steps) return U;
      // Walking back, the lower sample becomes the upper one of the next pair.
      Start -= Step;
      V1 = V0;
    }
  }
}

// Sets the flag of every requested object that the chart builder can compute and that the
// natal copy lacks; true when one was added.
bool AddFlags(core::TChartRecord& Chart, const std::array<std::int16_t, core::ObjectCount>& Mask,
              int Extra) {
  static const core::TNumberSet Computable = core::DefaultObjectSet();
  bool Added = false;
  auto Add = [&](int i) {
    if (i >= 0 && i < core::ObjectCount && Chart.ObjectFlags[i] == 0 && Computable.Contains(i)) {
      Chart.ObjectFlags[i] = 1;
      Added = true;
    }
  };
  for (int i = 0; i < core::ObjectCount; ++i)
    if (Mask[i]) Add(i);
  Add(Extra);
  return Added;
}

}  // namespace

double SunLonFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return ValueAt(E, 0, core::cvLon, P, T);
}
double SunSiderealFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return SiderealAt(E, 0, P, T);
}
double MoonLonFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return ValueAt(E, 1, core::cvLon, P, T);
}
double LunationFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return Elongation(E, P, T, 1);
}
double HalfLunationFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return Elongation(E, P, T, 2);
}
double QuarterLunationFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return Elongation(E, P, T, 4);
}
double MercuryLonFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return ValueAt(E, 2, core::cvLon, P, T);
}
double MercurySiderealFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return SiderealAt(E, 2, P, T);
}
double VenusLonFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return ValueAt(E, 3, core::cvLon, P, T);
}
double VenusSiderealFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return SiderealAt(E, 3, P, T);
}
double SunHousePositionFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return HousePosition(E, 0, P, T);
}
double MoonHousePositionFunction(core::Engine& E, const core::TBirthRecord& P, double T) {
  return HousePosition(E, 1, P, T);
}

const TSupportChartKind& SupportChartKind(int Kind) {
  return Kinds.at(static_cast<std::size_t>(Kind));
}

double SearchCrossingYearly(core::Engine& E, TSupportTimeFunction F,
                            const core::TBirthRecord& Place, bool Fine, double Target,
                            double Start, double Step, double WalkLimit) {
  const double Tolerance = Fine ? core::DayInCenturies / 43200 : core::DayInCenturies / 86400;
  return SearchCrossing(E, F, Place, Target, Start, Step, WalkLimit, Tolerance, true);
}

double SearchCrossingShort(core::Engine& E, TSupportTimeFunction F,
                           const core::TBirthRecord& Place, bool Fine, double Target,
                           double Start, double Step, double WalkLimit) {
  const double Tolerance = Fine ? core::DayInCenturies / 86400 : core::DayInCenturies / 14400;
  return SearchCrossing(E, F, Place, Target, Start, Step, WalkLimit, Tolerance, false);
}

void CalcSupportChart(core::Engine& E, TScan& Scan, const core::TChartRecord& NatalCopy,
                      const core::TBirthRecord& Local, double T) {
  const int K = Scan.Params.SupportChart;
  core::TChartRecord& Support = Scan.SupportChartRecord;
  if (K < 1 || K > LastSupportChartKind) return;  // kind 0: the caller's chart stays
  if (K == LastSupportChartKind) {
    Support = NatalCopy;
    const double Days = core::Trunc((T - NatalCopy.T) / core::DayInCenturies);
    Support.T = NatalCopy.T + Days * core::DayInCenturies;
    chart::CalcChartAt(E, Support, 1);
    return;
  }

  const TSupportChartKind& D = Kinds[static_cast<std::size_t>(K)];
  const bool UsesLocal = Scan.Params.SupportChartUsesLocalChart == 1;
  const core::TBirthRecord& Place = (K <= 2 && UsesLocal) ? Local : NatalCopy.Birth;
  double Target = D.Target;
  if (K == 1) {
    Target = NatalCopy.Values[core::Lon + 0];
  } else if (D.NatalTarget) {
    Target = D.Function(E, NatalCopy.Birth, NatalCopy.T);
  }
  double Ts = U;
  if (Target != U) {
    const double Start = T - core::DayInCenturies / 2880;  // 30 seconds before the moment
    const double Step = D.StepDays * core::DayInCenturies;
    const double Limit = D.WalkLimitDays * core::DayInCenturies;
    Ts = D.Yearly ? SearchCrossingYearly(E, D.Function, Place, D.Fine, Target, Start, Step, Limit)
                  : SearchCrossingShort(E, D.Function, Place, D.Fine, Target, Start, Step, Limit);
  }
  // Local may be a part of the support chart itself.
  const double LocalLatitude = Local.Latitude;
  const double LocalLongitude = Local.Longitude;
  Support = NatalCopy;
  if (Ts == U) return;  // no support time: the natal chart serves
  if (UsesLocal) {
    Support.Birth.Latitude = LocalLatitude;
    Support.Birth.Longitude = LocalLongitude;
  }
  Support.T = Ts;
  chart::CalcChartAt(E, Support, 1);
}

void TScan::CalcPositionsAt(core::Engine& E, const core::TChartRecord& Natal,
                            const core::TBirthRecord& Birth, double T, chart::TChartParts Parts) {
  LocalBirth = Birth;
  const core::TBirthRecord& Local = LocalBirth;
  const double NatalT = Natal.T;
  NatalCopy = Natal;
  SupportChartRecord = Natal;
  const auto Mask = Positions.ObjectFlags;
  const TScanParams& P = Params;

  // Kinds 1 to 3 extend the natal copy by the objects they move. The support chart is then
  // found once, from the extended copy; a search from the copy as given would find the same
  // moment and be thrown away.
  const auto NatalFlags = NatalCopy.ObjectFlags;
  bool Extended = false;
  if (P.Kind == DegreesPerYearKind) {
    Extended = AddFlags(NatalCopy, Mask, -1);
  } else if (P.Kind == PlanetsArcKind) {
    Extended = AddFlags(NatalCopy, Mask, P.PlanetsArc);
  } else if (P.Kind == MovingPointKind && P.MPKind == 1) {
    Extended = AddFlags(NatalCopy, {}, 17 + P.MPBeginHouse);
  }
  if (Extended) {
    chart::CalcChartAt(E, NatalCopy, 1);
    if (P.SupportChart == 0) SupportChartRecord = NatalCopy;
  }
  CalcSupportChart(E, *this, NatalCopy, Local, T);
  NatalCopy.ObjectFlags = NatalFlags;

  core::ClearPositionSnapshot(Positions);
  auto& L = Positions.Lon;
  const core::TChartRecord& S = SupportChartRecord;

  switch (P.Kind) {
    case TimeConversionKind: {
      WorkChart.ObjectFlags = Mask;
      if (Mask[35]) WorkChart.ObjectFlags[18] = WorkChart.ObjectFlags[1] = 1;
      if (Mask[36])
        WorkChart.ObjectFlags[4] = WorkChart.ObjectFlags[6] = WorkChart.ObjectFlags[18] = 1;
      const double Tp = P.TimeConv(E, S.Birth, P.AdditionalI, S.T, T, P.AdditionalR);
      if (Tp == U || !std::isfinite(Tp)) return;
      const bool CuspsOrPoints = MaskHasCuspsOrPoints(Mask);
      if (CuspsOrPoints) {
        if (P.CuspFromObj != CuspsAsCast && P.CuspFromObj != CuspsByDegreePerYear)
          WorkChart.ObjectFlags[P.CuspFromObj] = 1;
        WorkChart.ObjectFlags[27] = 1;
      }
      // Moved cusps replace the converted chart's own longitudes; when no derived block is
      // asked for, nothing else reads them, and the work chart casts only the one the arc may
      // be measured on.
      if (P.CuspFromObj != CuspsAsCast && (Parts & ~chart::cpUnmarkedMoon) == 0)
        for (int h = 18; h <= 29; ++h)
          if (h != P.CuspFromObj) WorkChart.ObjectFlags[h] = 0;
      WorkChart.Birth =
          (P.TransitCoordFrom == 1 && P.CuspFromObj == CuspsAsCast) ? Local : S.Birth;
      WorkChart.T = Tp;
      chart::CalcChartAt(E, WorkChart, 1, Parts);
      core::CopyPositionSnapshot(Positions, WorkChart);
      Positions.ObjectFlags = Mask;

      if (CuspsOrPoints && P.CuspFromObj != CuspsAsCast) {
        double Arc = U;
        if (P.CuspFromObj == CuspsByDegreePerYear) {
          Arc = (T - NatalT) / Year;
        } else {
          const double From = S.Values[core::Lon + P.CuspFromObj];
          const double To = WorkChart.Values[core::Lon + P.CuspFromObj];
          if (From != U && To != U) Arc = core::SignedArcDiff(From, To);
        }
        const double MC = S.Values[core::Lon + 27];
        // Without an arc or a support MC there are no moved cusps; the cusps of the
        // converted chart would pass for them.
        if (Arc == U || MC == U) {
          for (int h = 1; h <= 12; ++h) L[17 + h] = U;
        } else {
          chart::TCusps Cusps{};
          chart::CalcHousesFromMC(E.Setup, Cusps, core::ModPos(360, MC + Arc),
                                  S.Values[core::Lon + 0], S.T, core::BirthRecLongitudeDeg(S.Birth),
                                  core::BirthRecLatitudeDeg(S.Birth));
          for (int h = 1; h <= 12; ++h) L[17 + h] = Cusps[h];
        }
      }

      // The Parts follow the moved Ascendant. A Part whose operands are undefined has none.
      auto Part = [&](int Index, double Plus, double Minus) {
        const int Rule = E.Setup.PartsDayNightRule;
        if (Rule != 0 && Rule != 1) return;
        const double Asc = L[18];
        if (Asc == U || Plus == U || Minus == U || L[0] == U) {
          L[Index] = U;
          return;
        }
        const int House = Rule == 1 ? core::HouseOfLongitudeInArray(E.Setup, L.data(), L[0]) : 7;
        L[Index] = House >= 7 && House <= 12 ? core::ModPos(360, Asc + Plus - Minus)
                                             : core::ModPos(360, Asc - Plus + Minus);
      };
      if (Mask[35]) Part(35, L[1], L[0]);
      if (Mask[36]) Part(36, L[4], L[6]);
      break;
    }

    case DegreesPerYearKind: {
      const double Arc = (T - S.T) * P.DegrPerYear / Year;
      if (!std::isfinite(Arc)) break;  // a rate beyond any reason: no positions
      for (int i = 0; i < core::ObjectCount; ++i) {
        const double From = S.Values[core::Lon + i];
        if (!Mask[i] || NatalCopy.Values[core::Lon + i] == U || From == U) continue;
        if (P.RefProection == 0) L[i] = core::ModPos(360, From + Arc);
        if (P.RefProection == 1) L[i] = EclipticFromRA(RAFromEcliptic(From) + Arc);
      }
      if (P.DegrPerYear == 0 && P.SupportChart != 0) {
        core::CopyPositionSnapshot(Positions, S);
        Positions.ObjectFlags = Mask;
      }
      break;
    }

    case PlanetsArcKind: {
      const int Obj = P.PlanetsArc;
      WorkChart.ObjectFlags.fill(0);
      WorkChart.ObjectFlags[Obj] = 1;
      const double Tp = P.TimeConv(E, S.Birth, P.AdditionalI, S.T, T, P.AdditionalR);
      if (Tp == U || !std::isfinite(Tp)) return;
      WorkChart.Birth = NatalCopy.Birth;
      WorkChart.T = Tp;
      chart::CalcChartAt(E, WorkChart, 1, Parts);
      const double From = S.Values[core::Lon + Obj];
      const double To = WorkChart.Values[core::Lon + Obj];
      if (From == U || To == U) return;
      const double Arc = core::SignedArcDiff(From, To);
      for (int i = 0; i < core::ObjectCount; ++i) {
        const double V = S.Values[core::Lon + i];
        if (Mask[i] && NatalCopy.Values[core::Lon + i] != U && V != U)
          L[i] = core::ModPos(360, V + Arc);
      }
      break;
    }

    case MovingPointKind: {
      const double Arc = (T - S.T) * P.MPDegrPerYear / Year;
      if (!std::isfinite(Arc)) break;
      if (P.MPKind == 0) L[0] = core::ModPos(360, P.MPBeginPoint + Arc);
      if (P.MPKind == 1)
        L[0] = core::ZodiacToHouseLongitude(S, core::ModPos(360, (P.MPBeginHouse - 1) * 30 + Arc));
      break;
    }

    default:
      break;  // no positions
  }
}

}  // namespace scan
