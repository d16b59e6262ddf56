// Forecast events: one dated finding of the search with its key, title, date texts and the
// HTML lines of the report file.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/chart_record.h"
#include "core/containers.h"
#include "core/settings.h"

namespace report {

enum TEventType : int {
  etHouse = 1,     // scanned object in a natal house
  etAspect = 2,    // scanned object in aspect to a natal object
  etQuadrant = 5,  // transiting Saturn in a quadrant of the natal houses
  etSign = 6,      // scanned object in a sign
  etSaturnAge = 7, // transiting Saturn in hard aspect to natal Saturn near 7.25-year steps
};

enum TEventMethod : int { emTransit = 0, emProgression = 1 };

inline constexpr double NoSortDate = -1e7;

// Key words of the objects that have interpretation texts; every other object has none.
std::string_view EventKeyObjectName(int Object);
inline constexpr std::array<std::string_view, 6> EventKeyAspectNames = {"", "0", "60", "90",
                                                                        "120", "180"};
// Indexed 1..12; the two squares of one Saturn cycle share a key.
inline constexpr std::array<std::string_view, 13> SaturnAgeKeys = {
    "",
    "@SAT_90_SAT_1", "@SAT_180_SAT_1", "@SAT_90_SAT_1", "@SAT_0_SAT_2",
    "@SAT_90_SAT_2", "@SAT_180_SAT_2", "@SAT_90_SAT_2", "@SAT_0_SAT_3",
    "@SAT_90_SAT_3", "@SAT_180_SAT_3", "@SAT_90_SAT_3", "@SAT_0_SAT_4",
};

class TOneInterp {
 public:
  TOneInterp() = default;
  // The kind, numbers and sort date of Source with copies of its lists.
  static std::unique_ptr<TOneInterp> CreateCopy(const TOneInterp& Source);

  int PeakCount() const { return PeakDates.Count(); }
  double PeakDate(int j) const { return PeakDates.Get(j); }
  bool Overlaps(double From, double To) const;
  void SetSortDate();
  std::string GetKey() const;
  std::string Title() const;
  std::string DateText(const core::Settings& S, const core::TBirthRecord& Birth) const;
  std::string SpanText(const core::Settings& S, const core::TBirthRecord& Birth, double NowT,
                       double EndT) const;

  int Type = 0;
  int Method = 0;
  int HouseObject = 0, House = 0;
  int MovingObject = 0, NatalObject = 0, Aspect = 0;
  int Quadrant = 0;
  int SignObject = 0, Sign = 0;
  int AgeIndex = 0;
  core::TVoskDoubleList PeakDates;
  std::vector<std::string> Texts;
  core::TVoskDoubleAndDoubleList Intervals;
  double SortDate = 0.0;
};

using TOneInterpList = std::vector<std::unique_ptr<TOneInterp>>;

// The record moved to T in its own zone, as "Mon  D Y" in local time.
std::string FormatReportDate(const core::Settings& S, const core::TBirthRecord& Birth, double T);

// Visitor text made safe for the report: & < > " become entities, decimal character
// references stay.
std::string EscapeHtml(std::string_view Text);

// Appends the report's lines for the events in their order.
void WriteReportLines(const core::Settings& S, std::vector<std::string>& Lines,
                      std::string_view Title, std::string_view PersonName,
                      const core::TBirthRecord& Birth, double T0, double EndT,
                      const TOneInterpList& Events);

}  // namespace report
