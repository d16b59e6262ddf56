// The forecast search: sample the analysed interval every quarter of a mean month, test 1054
// candidate events at every sample, and turn the runs of qualifying samples into dated events.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogues.h"
#include "core/chart_record.h"
#include "core/engine.h"
#include "report/events.h"
#include "report/text_store.h"

namespace scan {
class TScan;
}

namespace report {

// The candidates of the search: natal houses of each Saturn quadrant, the scanned objects of
// ingress events and of aspect events, the natal objects aspected, and the Saturn age aspects.
inline const core::TNumberSet QuadrantHouses[5] = {{}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9},
                                                   {10, 11, 12}};
inline const core::TNumberSet IngressObjects = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 31};
inline constexpr std::array<int, 10> AspectMovingObjects = {0, 1, 2, 3, 4, 5, 17, 18, 27, 30};
inline constexpr std::array<int, 15> AspectNatalObjects = {0, 1, 2,  3,  4,  5,  6, 7,
                                                           8, 9, 17, 18, 27, 30, 31};
inline const core::TNumberSet SaturnAgeAspects = {1, 3, 5};

// A quarter of a mean month (a twelfth of the tropical year), in centuries.
inline constexpr double SampleStep = core::TropicalYearDays / 12.0 * core::DayInCenturies / 4.0;

// The positions of every sample, computed once and shared by all candidates.
struct TSampleTable {
  double T0 = 0.0;  // start of the keep window
  int Months = 0;
  int Margin = 0;
  std::vector<double> Times;
  std::vector<std::array<double, core::ObjectCount>> Positions;  // the scan's 40 longitudes
  std::vector<double> Saturn;  // geocentric longitude of the transiting Saturn

  int First() const { return 4 * Margin; }  // index of the sample at T0
  double KeepEnd() const { return T0 + 4 * Months * SampleStep; }
  static int SampleCount(int Months, int Margin) { return 8 * Margin + 4 * Months + 5; }
  double SampleTime(int i) const { return T0 + (i - First()) * SampleStep; }
  // Sizes the grid and fills Times; positions are left for the caller.
  void Layout(double StartT0, int MonthsCount, int MarginMonths);
};

// The search over a filled table: tests every candidate at every sample, turns its runs into
// intervals and its orb changes of sign into peaks, keeps the candidates seen in the analysed
// interval, attaches their texts, gives every further peak of an aspect and every further
// interval of a house ingress an event of its own, and sorts them stably by date. Events is
// cleared first.
void SearchForecastEvents(const core::Settings& S, const core::TChartRecord& Natal,
                          const TSampleTable& Table, double Orb, const TText_Interp& Texts,
                          TOneInterpList& Events);

// The whole search: fills the table from the scan (its positions and Saturn's at every
// sample), records the first and last sample time in the report, finds the events and writes
// the report lines.
void BuildForecastReport(core::Engine& E, TReport& Report, std::string_view Title,
                         const core::TChartRecord& Natal, const core::TChartRecord& Start,
                         std::vector<std::string>& Lines, int Margin, double Orb, int Months,
                         TOneInterpList& Events, scan::TScan& Scan);

}  // namespace report
