// Support charts: the natal chart moved to the last moment before the asked one at which a
// time function of the sky (the Sun's or a planet's longitude, a lunar phase, the Sun or the
// Moon at a house position) took its natal or a fixed value. Every Kind of scan measures its
// arcs and converted times from that chart.
#pragma once

#include "core/chart_record.h"
#include "core/engine.h"

namespace scan {

class TScan;

// A time function of the support-chart search: a value in degrees at T for the place of
// Place (its latitude and longitude), UndefinedValue when there is none.
using TSupportTimeFunction = double (*)(core::Engine& E, const core::TBirthRecord& Place,
                                        double T);

double SunLonFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double SunSiderealFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double MoonLonFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double LunationFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double HalfLunationFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double QuarterLunationFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double MercuryLonFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double MercurySiderealFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double VenusLonFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double VenusSiderealFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double SunHousePositionFunction(core::Engine& E, const core::TBirthRecord& Place, double T);
double MoonHousePositionFunction(core::Engine& E, const core::TBirthRecord& Place, double T);

struct TSupportChartKind {
  TSupportTimeFunction Function;  // null for kinds 0 and 16
  bool NatalTarget;               // the target is the function's natal value
  double Target;                  // degrees, when not natal
  double StepDays;                // coarse step
  bool Yearly;                    // SearchCrossingYearly, else SearchCrossingShort
  bool Fine;
  // How far back the coarse walk may go: a little more than the longest time the function
  // takes to come back to any value. Beyond it the target is never met (the Sun below the
  // horizon all day in a polar winter, say), and the support chart is the natal chart.
  double WalkLimitDays;
};

// Kinds 0..16; std::out_of_range for any other.
const TSupportChartKind& SupportChartKind(int Kind);

// Passes of the refinement after the first bracket; it needs about a dozen.
inline constexpr int SearchRefinementLimit = 300;

// The most recent moment at or before Start at which Function takes Target, found by walking
// back in coarse steps and refining the bracket. UndefinedValue when the walk goes further
// back than WalkLimit (centuries) or the refinement beyond SearchRefinementLimit passes, or
// when the function yields UndefinedValue.
double SearchCrossingYearly(core::Engine& E, TSupportTimeFunction Function,
                            const core::TBirthRecord& Place, bool Fine, double Target,
                            double Start, double Step, double WalkLimit);
double SearchCrossingShort(core::Engine& E, TSupportTimeFunction Function,
                           const core::TBirthRecord& Place, bool Fine, double Target,
                           double Start, double Step, double WalkLimit);

// Sets Scan.SupportChartRecord for the moment T from NatalCopy; Local is the birth record of
// the computation. When the search finds no support time the support chart is NatalCopy.
void CalcSupportChart(core::Engine& E, TScan& Scan, const core::TChartRecord& NatalCopy,
                      const core::TBirthRecord& Local, double T);

}  // namespace scan
