// Values of the chart that come from the engine's own data rather than the ephemeris: the
// ayanamsa (the offset of a sidereal zodiac from the tropical one) and the formula point,
// object 34 "Picture", defined by a short byte formula over other objects' longitudes.
#pragma once

#include <array>
#include <string_view>

#include "core/catalogues.h"
#include "core/settings.h"

namespace core {

inline constexpr int AyanamsaRowCount = 201;
inline constexpr int AyanamsaColumnCount = 18;

// One row: a time T (1 January 0 h of a year, rounded to 7 decimals) and the offset in degrees
// of each of the 18 sidereal systems, known by column number only.
struct TAyanamsaRow {
  double Key;
  std::array<float, AyanamsaColumnCount> Offsets;
};

// Rows in increasing order of T, every 25 years from -1500 to 3500.
extern const std::array<TAyanamsaRow, AyanamsaRowCount> AyanamsaTable;

// The offset of column S.AyanamsaColumn at T, interpolated between rows and held at the end
// values outside the table. A column outside 0..17 gives UndefinedValue.
double Ayanamsa(const Settings& S, double T);

// Formula bytes: 0..39 an object whose longitude is added with the current sign; 250 plus,
// 251 minus (the sign stays until changed and starts as plus); 254 ... 254 a constant angle
// and 253 ... 253 a rate in degrees per tropical year since 2000 January 1 0 h, both written
// as packed D.MMSS text with "," or "." as the decimal point.
inline constexpr unsigned char FormulaPlus = 250;
inline constexpr unsigned char FormulaMinus = 251;
inline constexpr unsigned char FormulaRate = 253;
inline constexpr unsigned char FormulaConstant = 254;

// The objects a formula names (what the chart builder must compute for it).
TNumberSet FormulaObjectSet(std::string_view Formula);

// The formula point in [0, 360) for the 40 longitudes Lons at T, or UndefinedValue when an
// operand is undefined.
double EvaluateFormula(std::string_view Formula, const double* Lons, double T);

}  // namespace core
