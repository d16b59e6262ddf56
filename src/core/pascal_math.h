// Rounding with the semantics the engine's formulas were written for: Trunc and Int cut
// toward zero, Frac is what Int leaves, Round goes to the nearest whole number with halves to
// the even one. Everything stays in double so that huge arguments cannot overflow an integer.
#pragma once

#include <cmath>

namespace core {

inline double Trunc(double x) { return std::trunc(x); }
inline double Int(double x) { return std::trunc(x); }
inline double Frac(double x) { return x - std::trunc(x); }
// std::nearbyint honours the current rounding mode, which is round-half-even by default and is
// never changed by this program.
inline double Round(double x) { return std::nearbyint(x); }

}  // namespace core
