// One computation context. Everything a calculation reads and writes besides its arguments
// lives here, so calculations of different visitors, each on its own Engine, run in parallel
// without seeing each other's records, settings or remembered Sun.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/chart_record.h"
#include "core/settings.h"

namespace scan {
class TScanList;
}
namespace chart {
class IPolarChooser;
}

namespace core {

// The last Sun computation of this engine's ephemeris: the planets of a moment are seen from
// the Earth of the most recent Sun computation, which must be for the same moment.
struct TSunState {
  double L = 0.0;  // geometric geocentric ecliptic longitude, degrees, mean equinox of date
  double B = 0.0;  // geometric geocentric ecliptic latitude, degrees
  double R = 0.0;  // distance, AU
  double ApparentLon = 0.0;
};

// The four refined new moons around the lunation last asked for. Charts of neighbouring
// moments (the samples of a progression) mostly fall in the same lunation, and the refined
// times depend on nothing but the lunation and the two settings kept with them.
struct TNewMoonMemo {
  bool Valid = false;
  double Lunation = 0.0;
  std::uint8_t UseDeltaT = 0;
  std::uint8_t ApparentPositions = 0;
  std::array<double, 4> Times{};
  // The Moon's longitude at each of the four times, UndefinedValue until asked for: the
  // samples of a progression ask for the same new moon some thousand times.
  std::array<double, 4> MoonLon{};
};

inline constexpr int ChartSlotCount = 6;
inline constexpr int NatalSlot = 0;
inline constexpr int StartSlot = 2;
inline constexpr int ScratchSlot = 5;

struct Engine {
  Settings Setup;
  // Slot 0 the natal chart, slot 2 the natal chart moved to the start of the analysed
  // interval, slot 5 the scanner's scratch chart; 1, 3 and 4 are unused.
  std::array<TChartRecord, ChartSlotCount> ChartSlots{};
  TSunState SunState;
  TNewMoonMemo NewMoonMemo;
  // Keeps one engine's chart builds, its remembered Sun and its records consistent. Engines
  // of different visitors never share records, so no lock spans engines.
  std::mutex ChartBusy;
  int IntervalMonths = 1000;  // mean months of the analysed interval
  // The scan definitions of the running request; the scanner owns the type.
  std::shared_ptr<scan::TScanList> ScanList;
  // Asked when a quadrant house system meets a polar latitude; none behaves as Cancel.
  chart::IPolarChooser* PolarChooser = nullptr;

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

}  // namespace core
