// Constants shared by every subsystem. The time constants are the values the engine has always
// used; they differ slightly from 1/36525 and 1/3155760000 and must stay as written.
#pragma once

namespace core {

// Marks a value that is not computed, not defined or not found. Compared with ==.
inline constexpr double UndefinedValue = 1e10;

inline constexpr double DayInCenturies = 2.737850787e-05;
inline constexpr double TropicalYearDays = 365.24219879;
inline constexpr double SecondInCenturies = 3.16880878125e-10;

inline constexpr double DegToRad = 0.017453292519943295;  // pi / 180
inline constexpr double RadToDeg = 57.29577951308232;     // 180 / pi

}  // namespace core
