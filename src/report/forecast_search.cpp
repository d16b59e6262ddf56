#include "report/forecast_search.h"

#include <algorithm>
#include <cmath>

#include "chart/aspects.h"
#include "chart/chart_builder.h"
#include "core/angles.h"
#include "core/catalogues.h"
#include "core/containers.h"
#include "core/time_axis.h"
#include "scan/scan_astronomy.h"
#include "scan/scan_definitions.h"

namespace report {
namespace {

using core::UndefinedValue;

constexpr int SaturnObject = 6;

class TSearch {
 public:
  TSearch(const core::Settings& S, const core::TChartRecord& Natal, const TSampleTable& Table,
          double Orb)
      : S(S), Natal(Natal), Table(Table), OrbLimit(Orb) {
    // The house and sign of every position are looked up by hundreds of candidates; find
    // them once per sample.
    const std::size_t count = Table.Times.size();
    Houses.resize(count);
    Signs.resize(count);
    SaturnHouses.resize(count);
    SaturnAges.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      for (int o = 0; o < core::ObjectCount; ++o) {
        const double p = Table.Positions[i][static_cast<std::size_t>(o)];
        const bool defined = p != UndefinedValue && IngressObjects.Contains(o);
        Houses[i][static_cast<std::size_t>(o)] =
            defined ? core::HouseOfLongitude(S, Natal, p) : 0;
        Signs[i][static_cast<std::size_t>(o)] = defined ? core::SignOfLongitude(p) : 0;
      }
      const double saturn = Table.Saturn[i];
      SaturnHouses[i] = saturn != UndefinedValue ? core::HouseOfLongitude(S, Natal, saturn) : 0;
      SaturnAges[i] = static_cast<std::uint8_t>(ComputeSaturnAge(static_cast<int>(i)));
    }
    Flags.resize(count);
  }

  // Tests one candidate over every sample and keeps it when an interval touches the window.
  // Qualifies(i) tells whether sample i satisfies the candidate.
  template <class TQualifies>
  void Test(std::unique_ptr<TOneInterp> Event, TQualifies&& Qualifies, TOneInterpList& List) {
    const int count = static_cast<int>(Table.Times.size());
    TQualifying q{Flags.data(), 1};
    for (int i = 0; i < count; ++i) {
      Flags[static_cast<std::size_t>(i)] = Qualifies(i);
      if (Flags[static_cast<std::size_t>(i)]) q.Add(i);
    }
    Keep(std::move(Event), q, List);
  }

  // The five aspects of one moving object to one natal longitude, created and kept in aspect
  // order. Most of the search's work is here: one separation per sample serves all five angles,
  // one byte per sample holds the five answers (bit a for aspect a), and an orb is measured
  // only where an aspect holds, for the peak search.
  void TestAspects(int Moving, int NatalObject, TOneInterpList& List) {
    const double natal = Natal.Values[core::Lon + NatalObject];
    const int count = static_cast<int>(Table.Times.size());
    const bool natalUsable =
        natal != UndefinedValue && std::isfinite(natal) && !std::isnan(OrbLimit);
    std::array<TQualifying, 6> qualifying;  // by aspect 1..5
    for (int a = 1; a <= 5; ++a)
      qualifying[static_cast<std::size_t>(a)] = {Flags.data(), static_cast<std::uint8_t>(1 << a)};
    for (int i = 0; i < count; ++i) {
      const double pos = Position(i, Moving);
      const bool usable = natalUsable && pos != UndefinedValue && std::isfinite(pos);
      const std::uint8_t matches = usable ? AspectMatches(chart::AspectSeparation(pos, natal)) : 0;
      Flags[static_cast<std::size_t>(i)] = matches;
      if (matches == 0) continue;
      for (int a = 1; a <= 5; ++a)
        if (matches & (1 << a)) qualifying[static_cast<std::size_t>(a)].Add(i);
    }
    for (int a = 1; a <= 5; ++a) {
      const TQualifying& q = qualifying[static_cast<std::size_t>(a)];
      // Without a qualifying sample the event has no interval and is never kept.
      if (q.Empty()) continue;
      auto e = std::make_unique<TOneInterp>();
      e->Type = etAspect, e->Method = emProgression;
      e->MovingObject = Moving, e->NatalObject = NatalObject, e->Aspect = a;
      RecordPeaks(q, Moving, natal, a, *e);
      Keep(std::move(e), q, List);
    }
  }

  bool Aspect(const core::TNumberSet& Set, double Moving, double NatalLon) const {
    return chart::AspectSetMatches(S, Set, OrbLimit, Moving, NatalLon);
  }

  double Position(int i, int Object) const {
    return Table.Positions[static_cast<std::size_t>(i)][static_cast<std::size_t>(Object)];
  }
  // 0 for an undefined position or an object without ingress events.
  int House(int i, int Object) const {
    return Houses[static_cast<std::size_t>(i)][static_cast<std::size_t>(Object)];
  }
  int Sign(int i, int Object) const {
    return Signs[static_cast<std::size_t>(i)][static_cast<std::size_t>(Object)];
  }
  int SaturnHouse(int i) const { return SaturnHouses[static_cast<std::size_t>(i)]; }
  int SaturnAge(int i) const { return SaturnAges[static_cast<std::size_t>(i)]; }

 private:
  const core::Settings& S;
  const core::TChartRecord& Natal;
  const TSampleTable& Table;
  const double OrbLimit;
  std::vector<std::array<std::uint8_t, core::ObjectCount>> Houses, Signs;
  std::vector<std::uint8_t> SaturnHouses, SaturnAges;
  // One byte per sample for the candidates under test, reused by every candidate.
  std::vector<std::uint8_t> Flags;

  // The samples that qualify for one candidate: bit Bit of their byte, and the first and the
  // last of them. Most candidates qualify over a few stretches of the interval or not at all,
  // so the walks over the samples start at the first qualifying one and end after the last.
  struct TQualifying {
    const std::uint8_t* Flags = nullptr;
    std::uint8_t Bit = 1;
    int First = 0, Last = -1;
    bool Empty() const { return Last < First; }
    void Add(int i) {
      if (Empty()) First = i;
      Last = i;
    }
    bool operator[](int i) const { return (Flags[i] & Bit) != 0; }
  };

  // Bit a set for each aspect a (1..5) that the separation (0..360) is within the orb of.
  std::uint8_t AspectMatches(double Separation) const {
    // Every aspect angle is a multiple of 30 degrees: a separation clearly farther than the
    // orb from all of them matches none, and most separations are.
    const double step = 30.0 * std::rint(Separation / 30.0);
    if (std::fabs(Separation - step) > OrbLimit + 1e-9) return 0;
    std::uint8_t matches = 0;
    for (int a = 1; a <= 5; ++a)
      if (chart::SeparationMatches(Separation, OrbLimit,
                                   core::AspectTable[static_cast<std::size_t>(a)].Angle))
        matches |= static_cast<std::uint8_t>(1 << a);
    return matches;
  }

  void Keep(std::unique_ptr<TOneInterp> Event, const TQualifying& Q, TOneInterpList& List) const {
    FlagsToIntervals(Q, *Event);
    if (Event->Overlaps(Table.T0, Table.KeepEnd())) List.push_back(std::move(Event));
  }

  // The Saturn age j (1..12) of a sample, 0 when Saturn is in no hard aspect to its natal
  // place or the age lies in no window of 7.25 j years +- 2.
  int ComputeSaturnAge(int i) const {
    const double saturn = Table.Saturn[static_cast<std::size_t>(i)];
    if (saturn == UndefinedValue) return 0;
    if (!Aspect(SaturnAgeAspects, saturn, Natal.Values[core::Lon + SaturnObject])) return 0;
    const double year = core::TropicalYearDays * core::DayInCenturies;
    const double age = (Table.Times[static_cast<std::size_t>(i)] - Natal.T) / year;
    for (int j = 1; j <= 12; ++j)
      if (std::fabs(age - 29.0 * j / 4.0) < 2) return j;
    return 0;
  }

  // The runs of qualifying samples as intervals, each from its first sample to the first that
  // no longer qualifies (or to the last sample), and the sort date at the first qualifying
  // sample of the keep window.
  void FlagsToIntervals(const TQualifying& Q, TOneInterp& E) const {
    const int count = static_cast<int>(Table.Times.size());
    E.SortDate = NoSortDate;
    if (Q.Empty()) return;
    bool open = false;
    double start = 0;
    // One sample past the last qualifying one closes the last run.
    const int end = std::min(Q.Last + 2, count);
    for (int i = Q.First; i < end; ++i) {
      const double t = Table.Times[static_cast<std::size_t>(i)];
      const bool q = Q[i];
      if (q && E.SortDate == NoSortDate && i >= Table.First()) E.SortDate = t;
      if (q && !open) {
        if (i == count - 1) break;  // a run that starts at the last sample gives no interval
        open = true;
        start = t;
      } else if (!q && open) {
        E.Intervals.Add(0, start, t);
        open = false;
      } else if (q && open && i == count - 1) {
        E.Intervals.Add(0, start, t);
      }
    }
  }

  // A peak where the signed orb changes sign between two qualifying samples in a row. The
  // orbs serve this search alone, so none is kept.
  void RecordPeaks(const TQualifying& Q, int Moving, double NatalLon, int Aspect,
                   TOneInterp& E) const {
    double previous = UndefinedValue;
    for (int i = Q.First; i <= Q.Last; ++i) {
      const double orb =
          Q[i] ? core::AspectOrb(static_cast<std::uint8_t>(Aspect), Position(i, Moving), NatalLon)
               : UndefinedValue;
      if (orb != UndefinedValue && previous != UndefinedValue && previous * orb < 0) {
        E.PeakDates.Add(core::InterpolateLinear(Table.Times[static_cast<std::size_t>(i - 1)],
                                                Table.Times[static_cast<std::size_t>(i)],
                                                previous, orb, 0.0));
      }
      previous = orb;
    }
  }
};

// The first interval of E that encloses T (ends included), or -1.
int EnclosingInterval(const TOneInterp& E, double T) {
  for (int i = 0; i < E.Intervals.Count(); ++i) {
    const auto& iv = E.Intervals.Items(i);
    if (iv.First <= T && T <= iv.Second) return i;
  }
  return -1;
}

void KeepOnlyInterval(TOneInterp& E, int Index) {
  if (Index < 0) return;
  const core::TDoubleAndDouble keep = E.Intervals.Items(Index);
  E.Intervals.Clear();
  E.Intervals.Add(keep.Tag, keep.First, keep.Second);
}

void Split(TOneInterpList& Events) {
  TOneInterpList copies;
  for (auto& ep : Events) {
    TOneInterp& E = *ep;
    if (E.PeakCount() >= 2) {
      for (int j = 1; j < E.PeakCount(); ++j) {
        auto c = TOneInterp::CreateCopy(E);
        const double peak = E.PeakDate(j);
        c->SortDate = peak;
        c->PeakDates.Clear();
        c->PeakDates.Add(peak);
        KeepOnlyInterval(*c, EnclosingInterval(E, peak));
        copies.push_back(std::move(c));
      }
    }
    if (E.Type == etAspect) {
      const bool hadPeaks = E.PeakCount() > 0;
      if (hadPeaks) {
        E.SortDate = E.PeakDate(0);
      } else if (E.Intervals.Count() > 0) {
        E.SortDate = E.Intervals.Items(0).First;
      }
      E.PeakDates.Clear();
      if (hadPeaks) E.PeakDates.Add(E.SortDate);
      KeepOnlyInterval(E, EnclosingInterval(E, E.SortDate));
    } else if (E.Type == etHouse && E.Intervals.Count() >= 2) {
      for (int j = 1; j < E.Intervals.Count(); ++j) {
        auto c = TOneInterp::CreateCopy(E);
        const auto iv = E.Intervals.Items(j);
        c->SortDate = iv.First;
        c->Intervals.Clear();
        c->Intervals.Add(iv.Tag, iv.First, iv.Second);
        copies.push_back(std::move(c));
      }
      KeepOnlyInterval(E, 0);
    }
  }
  for (auto& c : copies) Events.push_back(std::move(c));
}

}  // namespace

void TSampleTable::Layout(double StartT0, int MonthsCount, int MarginMonths) {
  T0 = StartT0;
  Months = MonthsCount;
  Margin = MarginMonths;
  const int count = SampleCount(Months, Margin);
  Times.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) Times[static_cast<std::size_t>(i)] = SampleTime(i);
  Positions.assign(static_cast<std::size_t>(count), {});
  Saturn.assign(static_cast<std::size_t>(count), UndefinedValue);
}

void SearchForecastEvents(const core::Settings& S, const core::TChartRecord& Natal,
                          const TSampleTable& Table, double Orb, const TText_Interp& Texts,
                          TOneInterpList& Events) {
  Events.clear();
  TSearch search(S, Natal, Table, Orb);
  TOneInterpList K, L, A;

  for (int q = 1; q <= 4; ++q) {
    auto e = std::make_unique<TOneInterp>();
    e->Type = etQuadrant, e->Method = emTransit, e->Quadrant = q;
    search.Test(
        std::move(e),
        [&, q](int i) {
          const int h = search.SaturnHouse(i);
          return h != 0 && QuadrantHouses[q].Contains(h);
        },
        K);
  }
  for (int j = 1; j <= 12; ++j) {
    auto e = std::make_unique<TOneInterp>();
    e->Type = etSaturnAge, e->Method = emTransit, e->AgeIndex = j;
    search.Test(std::move(e), [&, j](int i) { return search.SaturnAge(i) == j; }, K);
  }

  for (int k = 1; k <= 12; ++k) {
    for (int o = 0; o < core::ObjectCount; ++o) {
      if (!IngressObjects.Contains(o)) continue;
      auto e = std::make_unique<TOneInterp>();
      e->Type = etHouse, e->Method = emProgression, e->HouseObject = o, e->House = k;
      search.Test(std::move(e), [&, k, o](int i) { return search.House(i, o) == k; }, L);
    }
  }
  for (int s = 1; s <= 12; ++s) {
    for (int o = 0; o < core::ObjectCount; ++o) {
      if (!IngressObjects.Contains(o)) continue;
      auto e = std::make_unique<TOneInterp>();
      e->Type = etSign, e->Method = emProgression, e->SignObject = o, e->Sign = s;
      search.Test(std::move(e), [&, s, o](int i) { return search.Sign(i, o) == s; }, L);
    }
  }

  for (int p : AspectMovingObjects)
    for (int q : AspectNatalObjects) search.TestAspects(p, q, A);

  for (TOneInterpList* list : {&K, &L, &A})
    for (auto& e : *list) Texts.WriteText(e->GetKey(), e->Texts);
  for (TOneInterpList* list : {&K, &L, &A})
    for (auto& e : *list) Events.push_back(std::move(e));

  Split(Events);
  for (auto& e : Events) e->SetSortDate();
  // std::stable_sort keeps equal sort dates in creation order, as the exchange sort does.
  std::stable_sort(Events.begin(), Events.end(),
                   [](const auto& a, const auto& b) { return a->SortDate < b->SortDate; });
}

void BuildForecastReport(core::Engine& E, TReport& Report, std::string_view Title,
                         const core::TChartRecord& Natal, const core::TChartRecord& Start,
                         std::vector<std::string>& Lines, int Margin, double Orb, int Months,
                         TOneInterpList& Events, scan::TScan& Scan) {
  Lines.clear();
  Events.clear();
  TSampleTable table;
  table.Layout(core::BirthRecToCenturies(Start.Birth), Months, Margin);
  Report.StartT = table.Times.front();
  Report.EndT = table.Times.back();
  for (std::size_t i = 0; i < table.Times.size(); ++i) {
    const double t = table.Times[i];
    // The search reads the longitudes alone.
    Scan.CalcPositionsAt(E, Natal, Start.Birth, t, chart::cpUnmarkedMoon);
    table.Positions[i] = Scan.Positions.Lon;
    table.Saturn[i] = scan::PlanetValueAt(E, SaturnObject, core::cvLon, t, 0.0, 0.0);
  }
  SearchForecastEvents(E.Setup, Natal, table, Orb, Report, Events);
  WriteReportLines(E.Setup, Lines, Title, Natal.PersonName, Start.Birth, table.T0, Report.EndT,
                   Events);
}

}  // namespace report
