/*
 * Reads scan definitions from an ini file, one scan per section, and supplies the time conversions
 * they can name. TScanList::LoadFromFile offers each section to a new TScan; LoadFromIni has
 * ReadScanParameters check the values that depend on the kind, then reads orbs, aspects,
 * situations and the object mask. The parameters must come first, because DefaultScanMask derives
 * the mask's defaults from them. A refused section is dropped without an error, and the rest still
 * load.
 */
#include "scan/scan_definitions.h"

#include <cmath>

#include "core/errors.h"
#include "core/typed_ini_file.h"
#include "core/time_axis.h"
#include "scan/scan_astronomy.h"

namespace scan {
namespace {

constexpr double MissingFloat = core::UndefinedValue;

// A float key that must be given: its default, an explicit 1e10, and a value that is no
// finite number (which would carry NaN into every position) all count as missing.
bool ReadRequiredFloat(const core::TSpecIniFile& F, const std::string& Section, const char* Key,
                       double& Value) {
  F.ReadFloat(Section, Key, MissingFloat, Value);
  return Value != MissingFloat && std::isfinite(Value);
}

bool IsAnalitic(TTimeConvFunc F) { return F == TimeConvProgression || F == TimeConvDirection; }

bool IsObjectNumber(std::int32_t N) { return N >= 0 && N < core::ObjectCount; }

}  // namespace

double TimeConvSimpleRatio(core::Engine&, const core::TBirthRecord&, std::int32_t,
                           double SupportT, double T, double Ratio) {
  // With a ratio of 10, twenty days after the support moment become two. The division relies on
  // ReadScanParameters having refused a ratio of 0.
  return SupportT + (T - SupportT) / Ratio;
}

double TimeConvProgression(core::Engine& E, const core::TBirthRecord& Place, std::int32_t Key,
                           double SupportT, double T, double) {
  return ProgressedTime(E, Key, SupportT, T, core::BirthRecLatitudeDeg(Place),
                        core::BirthRecLongitudeDeg(Place));
}

double TimeConvDirection(core::Engine& E, const core::TBirthRecord& Place, std::int32_t Key,
                         double SupportT, double T, double) {
  return ProgressedTimeRefined(E, Key, SupportT, T, core::BirthRecLatitudeDeg(Place),
                               core::BirthRecLongitudeDeg(Place));
}

TTimeConvFunc TimeConvByName(std::string_view Text) {
  std::string Upper(Text);
  // Only ASCII letters are folded, so the match does not depend on the locale. An unknown or empty
  // name ends in nullptr, which makes the section fail.
  for (char& c : Upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (Upper == "SIMPLE_RATIO") return TimeConvSimpleRatio;
  if (Upper == "ANALITIC_PROGRESSION") return TimeConvProgression;
  if (Upper == "ANALITIC_DIRECTION") return TimeConvDirection;
  return nullptr;
}

// Besides the rejections of the file format, a section is refused whose values no
// computation defines: a support-chart kind outside 0..16, an object or house number outside
// its range, a progression key outside 0..3 and a simple ratio of 0.
bool ReadScanParameters(const core::TSpecIniFile& F, const std::string& S, TScanParams& P) {
  // P is filled as the keys are read, so after a false return it holds a partial definition.
  // Break_Name falls back to the Name already cut to NameLength.
  P.Name = F.ReadString(S, "Name", "").substr(0, NameLength);
  P.Break_Name = F.ReadString(S, "Break_Name", P.Name).substr(0, BreakNameLength);
  P.SupportChart = F.ReadInteger(S, "SupportChart", 0);
  P.SupportChartUsesLocalChart = F.ReadInteger(S, "SupportChartUsesLocalChart", 0);
  if (P.Name.empty()) return false;
  if (P.SupportChart < 0 || P.SupportChart > LastSupportChartKind) return false;

  P.Kind = F.ReadInteger(S, "Kind", -1);
  // The default -1 stands for a missing key here and for most integers below, so a section that
  // writes -1 itself is refused in the same way.
  if (P.Kind == -1) return false;

  if (P.Kind == TimeConversionKind || P.Kind == PlanetsArcKind) {
    P.TimeConv = TimeConvByName(F.ReadString(S, "TimeConv", ""));
    if (!P.TimeConv) return false;
    // AdditionalR and AdditionalI are both required whichever conversion is named, but each is
    // checked for range only where it matters: the ratio for SIMPLE_RATIO, the progression key for
    // the two ANALITIC conversions.
    if (!ReadRequiredFloat(F, S, "AdditionalR", P.AdditionalR)) return false;
    if (P.TimeConv == TimeConvSimpleRatio && P.AdditionalR == 0) return false;
    P.AdditionalI = F.ReadInteger(S, "AdditionalI", -1);
    if (P.AdditionalI == -1) return false;
    if (IsAnalitic(P.TimeConv) && (P.AdditionalI < 0 || P.AdditionalI > SiderealAngleKey))
      return false;
  }
  switch (P.Kind) {
    case TimeConversionKind:
      P.TransitCoordFrom = F.ReadInteger(S, "TransitCoordFrom", -1);
      if (P.TransitCoordFrom == -1) return false;
      // Missing is marked by -1000 here instead of -1, and the two named cusp modes are accepted
      // beside the object numbers.
      P.CuspFromObj = F.ReadInteger(S, "CuspFromObj", -1000);
      if (P.CuspFromObj == -1000) return false;
      if (P.CuspFromObj != CuspsAsCast && P.CuspFromObj != CuspsByDegreePerYear &&
          !IsObjectNumber(P.CuspFromObj))
        return false;
      break;
    case DegreesPerYearKind:
      if (!ReadRequiredFloat(F, S, "DegrPerYear", P.DegrPerYear)) return false;
      P.RefProection = F.ReadInteger(S, "RefProection", -1);
      if (P.RefProection == -1) return false;
      break;
    case PlanetsArcKind:
      P.PlanetsArc = F.ReadInteger(S, "PlanetsArc", -1);
      if (P.PlanetsArc == -1) return false;
      if (!IsObjectNumber(P.PlanetsArc)) return false;
      break;
    case MovingPointKind:
      P.MPKind = F.ReadInteger(S, "MPKind", -1);
      if (P.MPKind == -1) return false;
      if (!ReadRequiredFloat(F, S, "MPBeginPoint", P.MPBeginPoint)) return false;
      P.MPBeginHouse = F.ReadInteger(S, "MPBeginHouse", -1);
      // The starting house matters only when MPKind is 1; for other values a missing house stays
      // at -1 and the section is still accepted.
      if (P.MPKind == 1 && (P.MPBeginHouse < 1 || P.MPBeginHouse > 12)) return false;
      if (!ReadRequiredFloat(F, S, "MPDegrPerYear", P.MPDegrPerYear)) return false;
      break;
    default:
      // A kind that no case names is accepted with just the common keys read, and DefaultScanMask
      // then marks nothing for it.
      break;
  }
  return true;
}

void DefaultScanMask(const TScanParams& P, TScanMask& Marks) {
  Marks.fill(0);
  auto Mark = [&](int From, int To) {
    for (int i = From; i <= To; ++i) Marks[i] = 1;
  };
  switch (P.Kind) {
    case TimeConversionKind:
      Mark(0, 6);
      // A ratio under 100 in size adds objects 7 to 9 to the default: a ratio of 1 marks 0 to 9,
      // one of 365 marks 0 to 6 only.
      if (P.TimeConv == TimeConvSimpleRatio && std::fabs(P.AdditionalR) < 100) Mark(7, 9);
      if (P.CuspFromObj != CuspsAsCast || P.TimeConv == TimeConvDirection) {
        Marks[18] = 1;
        Marks[27] = 1;
      }
      break;
    case DegreesPerYearKind:
    case PlanetsArcKind:
      Mark(0, 9);
      Marks[18] = 1;
      Marks[27] = 1;
      break;
    case MovingPointKind:
      Marks[0] = 1;
      break;
    default:
      break;
  }
}

// Object 37 lies between the tested numbers but does not count, nor do 30 to 34, so the tests
// cannot be merged into one range.
bool MaskHasCuspsOrPoints(const std::array<std::int16_t, core::ObjectCount>& Marks) {
  for (int i = 18; i <= 29; ++i)
    if (Marks[i]) return true;
  return Marks[35] || Marks[36] || Marks[38] || Marks[39];
}

TScan::TScan(std::int32_t Ord) : Ordinal(Ord) {}

bool TScan::LoadFromIni(const core::TSpecIniFile& F, const std::string& Section) {
  SectionName = Section.substr(0, SectionNameLength);
  if (!ReadScanParameters(F, Section, Params)) return false;
  // A scan with Use off still loads and stays in the list; the flag is only stored here.
  Use = F.ReadBool(Section, "Use", true);
  double Orb = 1.0;
  F.ReadFloat(Section, "Scan_Orb", 1.0, Orb);
  // Each orb falls back in two steps: Scan_Orb_1_3 takes Scan_Orb when its own key is absent, and
  // Scan_Orb takes 1.0.
  for (int i = 0; i <= 1; ++i)
    for (int n = 0; n <= 10; ++n)
      F.ReadFloat(Section, "Scan_Orb_" + std::to_string(i) + "_" + std::to_string(n), Orb,
                  ScanOrbs[i][n]);
  F.ReadSet(Section, "Scan_Aspects", core::TNumberSet{1, 2, 3, 4, 5}, Aspects);
  F.ReadSet(Section, "Scan_Situation", core::TNumberSet{1}, Situations);
  TScanMask Defaults;
  DefaultScanMask(Params, Defaults);
  F.ReadWordArray(Section, "Scan_Maska", Defaults, Positions.ObjectFlags);
  // For a moving point the mask is forced to object 0 alone, whatever Scan_Maska said.
  if (Params.Kind == MovingPointKind) {
    Positions.ObjectFlags.fill(0);
    Positions.ObjectFlags[0] = 1;
  }
  return true;
}

void TScanList::LoadFromFile(const std::string& FileName) {
  Clear();
  const core::TSpecIniFile F(FileName);
  const std::vector<std::string> Sections = F.ReadSections();
  for (std::size_t i = 0; i < Sections.size(); ++i) {
    // The ordinal counts sections, refused ones included: if the second of three is refused, the
    // list holds ordinals 1 and 3 at indexes 0 and 1. An ordinal is therefore no index for Items.
    auto Scan = std::make_unique<TScan>(static_cast<std::int32_t>(i + 1));
    if (Scan->LoadFromIni(F, Sections[i])) Scans.push_back(std::move(Scan));
  }
}

TScan& TScanList::Items(int Index) {
  if (Index < 0 || Index >= Count()) throw core::EListError(Index);
  // The list keeps ownership, so the reference must not be used after a Clear or another
  // LoadFromFile.
  return *Scans[static_cast<std::size_t>(Index)];
}

}  // namespace scan
