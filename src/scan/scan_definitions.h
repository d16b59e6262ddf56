// Scan definitions: how a set of moving positions is derived from a natal chart at any
// moment (a converted time, degrees per year, the arc of one object, or a moving point), as
// read from the sections of the scan settings file. One TScan per accepted section; the list
// keeps them in file order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_builder.h"
#include "core/catalogues.h"
#include "core/chart_record.h"
#include "core/engine.h"

namespace core {
class TSpecIniFile;
}

namespace scan {

// What the rest of the system may ask of a scan definition without knowing its type.
class TScanAbstract {
 public:
  virtual ~TScanAbstract() = default;
  virtual std::string GetName() const = 0;       // at most 60 characters
  virtual std::string GetBreakName() const = 0;  // at most 21 characters
  virtual std::int32_t GetNumber() const = 0;
  virtual bool IsConverse() const = 0;
};

enum TScanKind : std::int32_t {
  TimeConversionKind = 0,
  DegreesPerYearKind = 1,
  PlanetsArcKind = 2,
  MovingPointKind = 3,
};

// A time conversion: the moment T of life for a definition whose support chart is at SupportT
// and cast for Place. Key is the progression key, Ratio the simple ratio.
using TTimeConvFunc = double (*)(core::Engine& E, const core::TBirthRecord& Place,
                                 std::int32_t Key, double SupportT, double T, double Ratio);

double TimeConvSimpleRatio(core::Engine& E, const core::TBirthRecord& Place, std::int32_t Key,
                           double SupportT, double T, double Ratio);
double TimeConvProgression(core::Engine& E, const core::TBirthRecord& Place, std::int32_t Key,
                           double SupportT, double T, double Ratio);
double TimeConvDirection(core::Engine& E, const core::TBirthRecord& Place, std::int32_t Key,
                         double SupportT, double T, double Ratio);

// "SIMPLE_RATIO", "ANALITIC_PROGRESSION" or "ANALITIC_DIRECTION" in any letter case; null for
// anything else.
TTimeConvFunc TimeConvByName(std::string_view Text);

inline constexpr int NameLength = 60;
inline constexpr int BreakNameLength = 21;
inline constexpr int SectionNameLength = 50;

// Support-chart kinds 0 (none) .. 16 (the natal moment moved by whole days).
inline constexpr std::int32_t LastSupportChartKind = 16;
// "CuspFromObj": the converted chart's own cusps, or cusps from an MC moved a degree a year.
inline constexpr std::int32_t CuspsAsCast = -1;
inline constexpr std::int32_t CuspsByDegreePerYear = 1000000;

// The parameters of one definition. Each Kind-dependent parameter has a field of its own, so
// that setting one never changes another; only the fields of the definition's Kind are read.
struct TScanParams {
  std::string Name;
  std::string Break_Name;
  std::int32_t SupportChart = 0;
  std::int32_t SupportChartUsesLocalChart = 0;
  std::int32_t Kind = 0;
  // Kinds 0 and 2.
  TTimeConvFunc TimeConv = nullptr;
  double AdditionalR = 0.0;
  std::int32_t AdditionalI = 0;
  // Kind 0.
  std::int32_t TransitCoordFrom = 0;
  std::int32_t CuspFromObj = 0;
  // Kind 1.
  double DegrPerYear = 0.0;
  std::int32_t RefProection = 0;
  // Kind 2.
  std::int32_t PlanetsArc = 0;
  // Kind 3.
  std::int32_t MPKind = 0;
  double MPBeginPoint = 0.0;
  std::int32_t MPBeginHouse = 0;
  double MPDegrPerYear = 0.0;
};

using TScanMask = std::array<std::uint16_t, core::ObjectCount>;

class TScan : public TScanAbstract {
 public:
  explicit TScan(std::int32_t Ordinal);

  std::string GetName() const override { return Params.Name; }
  std::string GetBreakName() const override { return Params.Break_Name; }
  std::int32_t GetNumber() const override { return Ordinal; }
  bool IsConverse() const override {
    return Params.Kind == TimeConversionKind && Params.AdditionalR < 0;
  }

  // True when the section was accepted; the scan then holds all its values.
  bool LoadFromIni(const core::TSpecIniFile& File, const std::string& Section);

  // The 40 positions of this definition at T for the natal chart, into Positions.Lon
  // (UndefinedValue where none is computed). Birth gives the place of the options that refer
  // to the birth record of the computation. Writes the three work charts and the engine's
  // scratch chart; one computation at a time per scan. Parts are the derived blocks that the
  // work chart computes for the other blocks of Positions (with none, it leaves out the cusps
  // that moved ones replace); the longitudes need no more than chart::cpUnmarkedMoon, since an
  // unmarked Moon keeps its longitude there.
  void CalcPositionsAt(core::Engine& E, const core::TChartRecord& Natal,
                       const core::TBirthRecord& Birth, double T,
                       chart::TChartParts Parts = chart::cpAllParts);

  std::string SectionName;
  bool Use = false;
  TScanParams Params;
  // Its ObjectFlags are the scan's object mask; Lon is the result of the last computation.
  core::TPositionSnapshot Positions;
  double ScanOrbs[2][11] = {};
  core::TNumberSet Aspects;
  core::TNumberSet Situations;
  core::TChartRecord NatalCopy;
  core::TChartRecord SupportChartRecord;
  core::TChartRecord WorkChart;
  std::int32_t Ordinal = 0;
  // The birth record of the running computation, kept apart from the caller's.
  core::TBirthRecord LocalBirth;
};

// Reads and validates the parameter keys of Section; false at the first rule that fails.
bool ReadScanParameters(const core::TSpecIniFile& File, const std::string& Section,
                        TScanParams& Params);

void DefaultScanMask(const TScanParams& Params, TScanMask& Marks);

// Any cusp (18..29), Part (35, 36), East Point (38) or Vertex (39) marked.
bool MaskHasCuspsOrPoints(const std::array<std::int16_t, core::ObjectCount>& Marks);

class TScanList {
 public:
  // Replaces the content by the accepted sections of the file, in file order. A missing file
  // gives an empty list.
  void LoadFromFile(const std::string& FileName);
  void Clear() { Scans.clear(); }
  int Count() const { return static_cast<int>(Scans.size()); }
  // The scan at a 0-based index among the accepted sections; core::EListError outside.
  TScan& Items(int Index);

 private:
  std::vector<std::unique_ptr<TScan>> Scans;
};

}  // namespace scan
