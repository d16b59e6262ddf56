// One chart: its moment, the birth data it was cast for, which objects to compute and every
// computed value in one array laid out in named blocks (entry = block start + object number).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/constants.h"

namespace core {

inline constexpr int ObjectCount = 40;
inline constexpr int ValueCount = 628;

struct TBirthRecord {
  std::int32_t Year = 0;
  std::int32_t Month = 0;
  std::int32_t Day = 0;
  double LocalTime = 0.0;  // packed H.MMSS
  double Zone = 0.0;       // packed H.MMSS, east positive; UT = local time - zone
  std::string Place;       // at most 78 characters; nothing reads it back
  double Latitude = 0.0;   // packed D.MMSS, north positive
  double Longitude = 0.0;  // packed D.MMSS, east positive
  double Reserved = 0.0;
};

// Block starts of TChartRecord::Values.
enum : int {
  Lon = 0,
  LonNext = 40,
  HelioLon = 80,
  SidLon = 120,
  SidLonNext = 160,
  NodeRelLon = 200,
  NodeRelLonNext = 240,
  DeclLon = 280,
  DeclLonNext = 320,
  Decl = 360,
  DeclNext = 400,
  Lat = 440,
  RA = 450,
  Dist = 460,
  HelioLat = 470,
  HelioDist = 480,
  TopoHousePos = 490,
  DailyMotion = 500,
  Altitude = 510,
  Phase = 520,
  PhaseNext = 530,
  TopoMoonLon = 540,
  TopoMoonLat = 541,
  MinusAyanamsa = 546,
};

struct TChartRecord {
  double T = 0.0;  // universal time
  TBirthRecord Birth;
  std::string PersonName;  // at most 255 characters
  std::array<std::int16_t, ObjectCount> ObjectFlags{};
  std::array<double, ValueCount> Values{};
  double PrenatalEclipseT = UndefinedValue;
  double PostnatalEclipseT = UndefinedValue;
};

enum TChartValueKind : int {
  cvLon = 0,
  cvLat = 1,
  cvRA = 2,
  cvDecl = 3,
  cvHelioLon = 4,
  cvSidLon = 5,
  cvNodeRelLon = 6,
  cvTopoHousePos = 7,
  cvDeclLon = 8,
  cvPhase = 9,
  cvHelioLat = 10,
};

// The part of a chart the scanner keeps.
struct TPositionSnapshot {
  std::array<std::int16_t, ObjectCount> ObjectFlags{};
  std::array<double, 40> Lon{};
  std::array<double, 40> HelioLon{};
  std::array<double, 40> DeclLon{};
  std::array<double, 40> Decl{};
  std::array<double, 10> Lat{};
  std::array<double, 10> RA{};
  std::array<double, 10> HelioLat{};
  std::array<double, 10> TopoHousePos{};
  std::array<double, 10> Dist{};
  std::array<double, 10> Phase{};
  std::array<double, 40> SidLon{};
  std::array<double, 40> NodeRelLon{};
};

double ChartValue(const TChartRecord& Chart, int Kind, int Object);
void CopyPositionSnapshot(TPositionSnapshot& Dest, const TChartRecord& Chart);
void ClearPositionSnapshot(TPositionSnapshot& S);

// 40 values as 40 consecutive six-byte reals (240 bytes).
void DoublesToReal48(const double* Source, std::uint8_t* Dest);
void DoubleToReal48(double Value, std::uint8_t* Dest);
double Real48ToDouble(const std::uint8_t* Source);

}  // namespace core
