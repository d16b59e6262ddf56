// Every behaviour switch of the engine with its initial value. One Settings lives in each
// Engine, so the two settings that a calculation writes (HouseSystem, TopocentricMode) never
// leak into another visitor's calculation.
#pragma once

#include <cstdint>
#include <string>

#include "core/constants.h"

namespace core {

using THouseSystem = std::uint8_t;

struct Settings {
  THouseSystem HouseSystem = 1;          // system of the next cusp computation
  std::uint8_t PolarPolicy = 0;          // 0 ask the polar chooser, 1 use "1 DAY - 12 EP"
  double PolarLatitude = 66.0;           // compared with the absolute packed latitude
  std::uint8_t UseDeltaT = 1;            // 1: ephemeris time is T plus delta T
  std::int32_t AyanamsaColumn = 1;       // 0-based column of the ayanamsa table
  std::uint8_t HouseOfPointMode = 0;     // 0 by arcs between cusps, 1 by sign of the cusps
  std::uint8_t ApparentPositions = 1;    // 1 light time and aberration applied
  std::uint8_t TopocentricMode = 0;      // 1 topocentric correction of bodies 0..9
  std::uint8_t MeanNodeMode = 0;         // 0 true node, 1 mean node
  std::uint8_t PartsDayNightRule = 1;    // 1 reversed at night, 0 day formula, other: none
  std::uint8_t WhiteMoonByFormula = 0;   // 0 Black Moon + 180, 1 own linear formula
  double ParallelOrb = 1.0 / 6.0;        // degrees, parallels and contra-parallels
  std::uint8_t EclipseVisibilityMode = 1;  // 1 anywhere on Earth, 0 visible at the birthplace
  std::uint8_t EclipseMinObscuration = 50; // percent
  std::uint8_t HelioCuspMode = 1;        // 0 none, 1 the values 0, 30, ..., 330, 2 copies
  // Bytes 0, 250, 1, 251, 2: Sun + Moon - Mercury.
  std::string PictureFormula = std::string("\x00\xFA\x01\xFB\x02", 5);
  std::int32_t EphemerisSource = 0;      // only the analytic series exist
  double SpeedStep = 1.2675235125e-08;   // 40 seconds in centuries
  std::uint8_t TimeText12Hour = 1;       // date texts show 12-hour times with " AM"/" PM"
  std::uint8_t DateTextOrder = 1;        // 0 day first, 1 month first, other: no text
  std::uint8_t Use12HourClock = 1;       // an hour below 1 on the 12-hour clock shows as 12
};

}  // namespace core
