// The scan settings loader on any file: every accepted definition holds the values its Kind
// needs (no rejecting default, no NaN, numbers in the ranges the computations define), the
// list keeps file order, and the positions of a loaded definition at one moment are finite
// numbers or UndefinedValue, those of its marked objects degrees 0..360.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_builder.h"
#include "core/chart_record.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/typed_ini_file.h"
#include "core/constants.h"
#include "fuzz_support.h"
#include "scan/scan_definitions.h"

namespace {

// Positions cost chart builds: only the first few definitions of an input are computed.
constexpr int MaxComputed = 2;

bool Defined(double V) { return std::isfinite(V) && V != core::UndefinedValue; }

struct TFixture {
  core::Engine E;
  core::TChartRecord Natal;
  TFixture() {
    Natal.Birth.Year = 1975;
    Natal.Birth.Month = 3;
    Natal.Birth.Day = 10;
    Natal.Birth.LocalTime = 8.45;
    Natal.Birth.Zone = 1.0;
    Natal.Birth.Latitude = 50.05;
    Natal.Birth.Longitude = 14.25;
    Natal.PersonName = "Fuzz";
    for (int i = 0; i <= 9; ++i) Natal.ObjectFlags[i] = 1;
    for (int i = 18; i <= 30; ++i) Natal.ObjectFlags[i] = 1;
    chart::CalcChart(E, Natal, chart::TimeFromBirth);
  }
};

void CheckParams(const scan::TScan& S) {
  const scan::TScanParams& P = S.Params;
  FUZZ_CHECK(!P.Name.empty() && P.Name.size() <= scan::NameLength);
  FUZZ_CHECK(P.Break_Name.size() <= scan::BreakNameLength);
  FUZZ_CHECK(S.SectionName.size() <= scan::SectionNameLength);
  FUZZ_CHECK(S.GetName() == P.Name && S.GetBreakName() == P.Break_Name &&
             S.GetNumber() == S.Ordinal);
  FUZZ_CHECK(P.Kind != -1);
  FUZZ_CHECK(P.SupportChart >= 0 && P.SupportChart <= scan::LastSupportChartKind);
  switch (P.Kind) {
    case scan::TimeConversionKind:
    case scan::PlanetsArcKind:
      FUZZ_CHECK(P.TimeConv != nullptr);
      FUZZ_CHECK(Defined(P.AdditionalR));
      FUZZ_CHECK(P.AdditionalI != -1);
      if (P.TimeConv == scan::TimeConvSimpleRatio) FUZZ_CHECK(P.AdditionalR != 0);
      if (P.Kind == scan::TimeConversionKind) {
        FUZZ_CHECK(P.TransitCoordFrom != -1);
        FUZZ_CHECK(P.CuspFromObj == scan::CuspsAsCast ||
                   P.CuspFromObj == scan::CuspsByDegreePerYear ||
                   (P.CuspFromObj >= 0 && P.CuspFromObj < core::ObjectCount));
      } else {
        FUZZ_CHECK(P.PlanetsArc >= 0 && P.PlanetsArc < core::ObjectCount);
      }
      break;
    case scan::DegreesPerYearKind:
      FUZZ_CHECK(Defined(P.DegrPerYear));
      FUZZ_CHECK(P.RefProection != -1);
      break;
    case scan::MovingPointKind:
      FUZZ_CHECK(P.MPKind != -1);
      FUZZ_CHECK(Defined(P.MPBeginPoint) && Defined(P.MPDegrPerYear));
      if (P.MPKind == 1) FUZZ_CHECK(P.MPBeginHouse >= 1 && P.MPBeginHouse <= 12);
      for (int i = 0; i < core::ObjectCount; ++i)
        FUZZ_CHECK(S.Positions.ObjectFlags[i] == (i == 0 ? 1 : 0));
      break;
    default:
      break;
  }
  for (const auto& row : S.ScanOrbs)
    for (double orb : row) FUZZ_CHECK(std::isfinite(orb));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TFixture* const fixture = new TFixture;
  const std::string path =
      fuzz::WriteFile("scan_settings", "Voskaret.scn", fuzz::AsText(Data, Size));

  const std::vector<std::string> sections = core::TSpecIniFile(path).ReadSections();
  scan::TScanList list;
  list.LoadFromFile(path);
  FUZZ_CHECK(list.Count() <= static_cast<int>(sections.size()));

  int previous = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const scan::TScan& s = list.Items(i);
    FUZZ_CHECK(s.Ordinal > previous && s.Ordinal <= static_cast<int>(sections.size()));
    previous = s.Ordinal;
    FUZZ_CHECK(sections[static_cast<std::size_t>(s.Ordinal) - 1].starts_with(s.SectionName));
    CheckParams(s);
  }
  for (const int outside : {-1, list.Count()}) {
    bool raised = false;
    try {
      list.Items(outside);
    } catch (const core::EListError&) {
      raised = true;
    }
    FUZZ_CHECK(raised);
  }

  // Thirty years after birth, as a report run asks.
  const double t = fixture->Natal.T + 30 * core::TropicalYearDays * core::DayInCenturies;
  for (int i = 0; i < list.Count() && i < MaxComputed; ++i) {
    scan::TScan& s = list.Items(i);
    try {
      s.CalcPositionsAt(fixture->E, fixture->Natal, fixture->Natal.Birth, t);
    } catch (const core::EMathError&) {
      continue;  // a house system that fails at the place: the request shows the alert
    }
    // The chart builder reduces the marked objects only; what it computed on the way for
    // unmarked ones (the nodes, White and Black Moon) keeps its value as computed.
    for (int k = 0; k < core::ObjectCount; ++k) {
      const double v = s.Positions.Lon[k];
      const bool marked = s.Positions.ObjectFlags[k] != 0;
      FUZZ_CHECK_MSG(v == core::UndefinedValue ||
                         (std::isfinite(v) && (!marked || (v >= 0 && v < 360))),
                     "object " + std::to_string(k) + " of \"" + s.SectionName + "\": " +
                         std::to_string(v));
    }
  }
  return 0;
}
