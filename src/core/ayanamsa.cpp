/*
 * Computes two values from data held in the program: the ayanamsa of the chosen sidereal system at
 * a time T, and a point defined by a byte formula over object longitudes. The ayanamsa table is
 * assembled at compile time from one full column and three anchor rows, and each call interpolates
 * between two of its rows. For the point, FormulaObjectSet tells which longitudes are needed, and
 * EvaluateFormula adds them up from an array the caller has filled. No state is kept between
 * calls, and an invalid column or an undefined operand gives UndefinedValue.
 */
#include "core/ayanamsa.h"

#include <string>

#include "core/angles.h"
#include "core/chart_record.h"
#include "core/constants.h"
#include "core/text_utils.h"
#include "core/time_axis.h"

namespace core {
namespace {

// T of 1 January 0 h of the years -1500, -1475, ..., 3500 (historical numbering: the step
// from -25 to 0 spans 24 years, and 1575 to 1600 loses the ten days of the reform), each
// DateToCenturies rounded to 7 decimals.
constexpr double RowKeys[AyanamsaRowCount] = {
    -33.9896372, -33.7396441, -33.4896509, -33.2396578, -32.9896372, -32.7396441, -32.4896509,
    -32.2396578, -31.9896372, -31.7396441, -31.4896509, -31.2396578, -30.9896372, -30.7396441,
    -30.4896509, -30.2396578, -29.9896372, -29.7396441, -29.4896509, -29.2396578, -28.9896372,
    -28.7396441, -28.4896509, -28.2396578, -27.9896372, -27.7396441, -27.4896509, -27.2396578,
    -26.9896372, -26.7396441, -26.4896509, -26.2396578, -25.9896372, -25.7396441, -25.4896509,
    -25.2396578, -24.9896372, -24.7396441, -24.4896509, -24.2396578, -23.9896372, -23.7396441,
    -23.4896509, -23.2396578, -22.9896372, -22.7396441, -22.4896509, -22.2396578, -21.9896372,
    -21.7396441, -21.4896509, -21.2396578, -20.9896372, -20.7396441, -20.4896509, -20.2396578,
    -19.9896372, -19.7396441, -19.4896509, -19.2396578, -18.9996578, -18.7496372, -18.4996441,
    -18.2496509, -17.9996578, -17.7496372, -17.4996441, -17.2496509, -16.9996578, -16.7496372,
    -16.4996441, -16.2496509, -15.9996578, -15.7496372, -15.4996441, -15.2496509, -14.9996578,
    -14.7496372, -14.4996441, -14.2496509, -13.9996578, -13.7496372, -13.4996441, -13.2496509,
    -12.9996578, -12.7496372, -12.4996441, -12.2496509, -11.9996578, -11.7496372, -11.4996441,
    -11.2496509, -10.9996578, -10.7496372, -10.4996441, -10.2496509, -9.9996578,  -9.7496372,
    -9.4996441,  -9.2496509,  -8.9996578,  -8.7496372,  -8.4996441,  -8.2496509,  -7.9996578,
    -7.7496372,  -7.4996441,  -7.2496509,  -6.9996578,  -6.7496372,  -6.4996441,  -6.2496509,
    -5.9996578,  -5.7496372,  -5.4996441,  -5.2496509,  -4.9996578,  -4.7496372,  -4.4996441,
    -4.2496509,  -3.9996578,  -3.7496372,  -3.4996441,  -3.2496509,  -2.9999316,  -2.7499110,
    -2.4999179,  -2.2499247,  -1.9999316,  -1.7499384,  -1.4999452,  -1.2499521,  -0.9999589,
    -0.7499658,  -0.4999726,  -0.2499795,  0.0000137,   0.2500068,   0.5000000,   0.7499932,
    0.9999863,   1.2500068,   1.5000000,   1.7499932,   1.9999863,   2.2499795,   2.4999726,
    2.7499658,   2.9999589,   3.2499521,   3.4999452,   3.7499384,   3.9999316,   4.2499247,
    4.4999179,   4.7499110,   4.9999042,   5.2499247,   5.4999179,   5.7499110,   5.9999042,
    6.2498973,   6.4998905,   6.7498836,   6.9998768,   7.2498700,   7.4998631,   7.7498563,
    7.9998494,   8.2498426,   8.4998357,   8.7498289,   8.9998220,   9.2498426,   9.4998357,
    9.7498289,   9.9998220,   10.2498152,  10.4998084,  10.7498015,  10.9997947,  11.2497878,
    11.4997810,  11.7497741,  11.9997673,  12.2497604,  12.4997536,  12.7497467,  12.9997399,
    13.2497604,  13.4997536,  13.7497467,  13.9997399,  14.2497331,  14.4997262,  14.7497194,
    14.9997125,  15.2497057,  15.4996988,  15.7496920,  15.9996851,
};

// Column 1, the system's sidereal zodiac, in full.
constexpr double Column1[AyanamsaRowCount] = {
    -24.66602, -24.32189, -23.97773, -23.63354, -23.28931, -22.94506, -22.60076, -22.25644,
    -21.91208, -21.56769, -21.22327, -20.87881, -20.53432, -20.18976, -19.84520, -19.50061,
    -19.15599, -18.81133, -18.46664, -18.12191, -17.77715, -17.43236, -17.08753, -16.74267,
    -16.39777, -16.05284, -15.70788, -15.36288, -15.01785, -14.67274, -14.32764, -13.98250,
    -13.63733, -13.29212, -12.94688, -12.60160, -12.25629, -11.91094, -11.56555, -11.22014,
    -10.87468, -10.52919, -10.18367, -9.83811,  -9.49251,  -9.14685,  -8.80118,  -8.45548,
    -8.10974,  -7.76397,  -7.41816,  -7.07231,  -6.72643,  -6.38051,  -6.03456,  -5.68857,
    -5.34254,  -4.99648,  -4.65038,  -4.30424,  -3.95807,  -3.61183,  -3.26558,  -2.91930,
    -2.57298,  -2.22663,  -1.88024,  -1.53381,  -1.18734,  -0.84084,  -0.49430,  -0.14773,
    0.19888,   0.54553,   0.89222,   1.23894,   1.58570,   1.93254,   2.27937,   2.62625,
    2.97316,   3.32010,   3.66709,   4.01411,   4.36117,   4.70826,   5.05540,   5.40257,
    5.74978,   6.09703,   6.44431,   6.79163,   7.13899,   7.48643,   7.83386,   8.18133,
    8.52885,   8.87639,   9.22398,   9.57160,   9.91927,   10.26697,  10.61470,  10.96248,
    11.31029,  11.65815,  12.00604,  12.35396,  12.70193,  13.04997,  13.39801,  13.74609,
    14.09421,  14.44237,  14.79057,  15.13880,  15.48707,  15.83538,  16.18373,  16.53211,
    16.88054,  17.22900,  17.57750,  17.92604,  18.27462,  18.62327,  18.97193,  19.32062,
    19.66935,  20.01812,  20.36693,  20.71577,  21.06448,  21.41343,  21.76241,  22.11143,
    22.46049,  22.80959,  23.15872,  23.50790,  23.85711,  24.20640,  24.55570,  24.90503,
    25.25439,  25.60380,  25.95325,  26.30273,  26.65225,  27.00160,  27.35118,  27.70079,
    28.05044,  28.40013,  28.74986,  29.09963,  29.44943,  29.79932,  30.14920,  30.49912,
    30.84908,  31.19907,  31.54911,  31.89918,  32.24929,  32.59944,  32.94963,  33.29985,
    33.65012,  34.00042,  34.35076,  34.70114,  35.05155,  35.40205,  35.75254,  36.10307,
    36.45364,  36.80424,  37.15489,  37.50557,  37.85629,  38.20705,  38.55784,  38.90868,
    39.25955,  39.61046,  39.96141,  40.31239,  40.66341,  41.01451,  41.36561,  41.71674,
    42.06792,  42.41913,  42.77037,  43.12166,  43.47298,  43.82434,  44.17574,  44.52717,
    44.87865,
};

// Columns 0, 2, 3, ..., 17 are known only at rows 0, 140 and 200.
constexpr int AnchorRows[3] = {0, 140, 200};
// Each row has 17 values because column 1 is left out: entry 0 is column 0, and entry k from 1 on
// is column k + 1.
constexpr double Anchors[3][AyanamsaColumnCount - 1] = {
    // row 0
    {-23.78268, -20.71344, -26.11205, -28.46553, -24.76260, -20.16339, -26.04427, -25.76093,
     -22.69046, -24.09046, -24.94046, -23.89046, -24.00158, -23.76467, -28.27632, -28.53085,
     -21.67092},
    // row 140
    {24.74043, 27.80969, 22.41108, 20.05760, 23.76053, 28.35974, 22.47887, 22.76220, 25.83336,
     24.43336, 23.58336, 24.63336, 24.52224, 24.75915, 20.24750, 19.99280, 26.85286},
    // row 200
    {45.76197, 48.83123, 43.43262, 41.07914, 44.78206, 49.38127, 43.50040, 43.78373, 46.85449,
     45.45449, 44.60449, 45.65449, 45.54336, 45.78028, 41.26862, 41.01410, 47.87403},
};

// Rounds half away from zero: the half is added on the side of the sign and the cast then cuts
// toward zero. For example -23.782684 scales to -2378268.4, becomes -2378268.9 and is cut to
// -2378268, giving -23.78268.
constexpr double RoundTo5Decimals(double V) {
  const double scaled = V * 1e5;
  const long long n = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  return static_cast<double>(n) / 1e5;
}

// Every column runs parallel to column 1 at a near-constant distance. The columns known only
// at rows 0, 140 and 200 are filled in by interpolating each column's distance from column 1
// linearly in T between those rows (0 to 140, then 140 to 200) and rounding the offset to
// five decimals, like every offset of the table. Only column 1 is read by the system; the
// others keep the table's shape for any other sidereal system.
constexpr std::array<TAyanamsaRow, AyanamsaRowCount> MakeAyanamsaTable() {
  std::array<TAyanamsaRow, AyanamsaRowCount> table{};
  for (int i = 0; i < AyanamsaRowCount; ++i) {
    TAyanamsaRow& row = table[i];
    row.Key = RowKeys[i];
    row.Offsets[1] = static_cast<float>(Column1[i]);
    // Row 140 belongs to the first pair, where its fraction f is 1; the second pair starts to
    // count at row 141.
    const int a = i <= AnchorRows[1] ? 0 : 1;  // the anchor pair around row i
    const int r0 = AnchorRows[a], r1 = AnchorRows[a + 1];
    // The fraction is taken from the keys and not from row numbers, since the rows are not evenly
    // spaced. Row 70 gives 17.4899931 / 34.9896235, about 0.49986, where counting rows would give
    // 0.5.
    const double f = (RowKeys[i] - RowKeys[r0]) / (RowKeys[r1] - RowKeys[r0]);
    for (int c = 0, k = 0; c < AyanamsaColumnCount; ++c) {
      // Skipping here also skips the increment of k, which keeps k in step with the anchors:
      // column 2 reads entry 1.
      if (c == 1) continue;
      // Distances from column 1 at the two anchor rows. For column 0 they are -23.78268 + 24.66602
      // = 0.88334 at row 0 and 24.74043 - 23.85711 = 0.88332 at row 140, so little is left for the
      // interpolation to change.
      const double d0 = Anchors[a][k] - Column1[r0];
      const double d1 = Anchors[a + 1][k] - Column1[r1];
      row.Offsets[c] = static_cast<float>(RoundTo5Decimals(Column1[i] + d0 + (d1 - d0) * f));
      ++k;
    }
  }
  return table;
}

}  // namespace

// With constinit the table is ready before any code runs, so initializers in other source files
// can read it whatever their order.
constinit const std::array<TAyanamsaRow, AyanamsaRowCount> AyanamsaTable = MakeAyanamsaTable();

double Ayanamsa(const Settings& S, double T) {
  const int c = S.AyanamsaColumn;
  // Must come before the table is read, because c indexes Offsets directly.
  if (c < 0 || c >= AyanamsaColumnCount) return UndefinedValue;
  // Keys rise, so the product of the two differences is zero or negative just when T lies between
  // them. T = 1.1249966 falls half way between rows 140 and 141 and gives 24.031755 in column 1.
  // The loop stops one row early because each step also reads row i + 1.
  for (int i = 0; i + 1 < AyanamsaRowCount; ++i) {
    const TAyanamsaRow& r0 = AyanamsaTable[i];
    const TAyanamsaRow& r1 = AyanamsaTable[i + 1];
    // The first bracketing pair wins: a T on a key is taken from the pair that ends there.
    if ((T - r0.Key) * (T - r1.Key) <= 0)
      return InterpolateLinear(r0.Offsets[c], r1.Offsets[c], r0.Key, r1.Key, T);
  }
  // Held constant outside the table; UndefinedValue as T lands on the last row.
  return T < AyanamsaTable.front().Key ? AyanamsaTable.front().Offsets[c]
                                       : AyanamsaTable.back().Offsets[c];
}

TNumberSet FormulaObjectSet(std::string_view Formula) {
  TNumberSet s;
  bool inside = false;  // one flag for both literal markers
  // The bytes are read as unsigned because plain char may be signed, and markers such as 254 would
  // then compare as negative numbers.
  for (const unsigned char b : Formula) {
    if (b == FormulaRate || b == FormulaConstant) {
      inside = !inside;
      continue;
    }
    // The limit is the largest number TNumberSet holds, not the last object: byte 100 enters the
    // set although EvaluateFormula rejects it.
    if (!inside && b < FormulaPlus && b <= 207) s.Include(b);
  }
  return s;
}

// Works in one pass from left to right, so a sign affects what follows it. An object named twice
// is added twice, and an empty formula gives 0.
double EvaluateFormula(std::string_view Formula, const double* Lons, double T) {
  const double T2000 = DateToCenturies(2000, 1, 1, 0.0);
  // T is not zero at the start of 2000 but about 0.9999863, hence the subtraction. The result is
  // negative for earlier dates; 1 January 2010 is 3653 days later, about 10.002 tropical years.
  const double yearsSince2000 = (T - T2000) / (TropicalYearDays * DayInCenturies);
  double sum = 0.0;
  double sign = 1.0;
  std::string constant, rate;
  // Each marker toggles its own flag, so a constant is closed by 254 and a rate by 253.
  bool constantOpen = false, rateOpen = false;
  for (const unsigned char b : Formula) {
    // Signs are tested before literal text, so a sign byte inside a literal changes the sign and
    // is not collected: 254 "1" 251 "0" 254 subtracts 10.
    if (b == FormulaPlus) {
      sign = 1.0;
    } else if (b == FormulaMinus) {
      sign = -1.0;
    } else if (b == FormulaConstant) {
      if (constantOpen) {
        double v;
        // The value is added at the closing marker with the sign in force there; a literal left
        // open adds nothing, nor does text that fails to parse. "10.30" means 10 degrees 30
        // minutes and adds 10.5.
        if (ShortStrToDouble(constant, v)) sum += DmsToDeg(v) * sign;
        // Cleared even after a failed parse, so that the next constant starts empty.
        constant.clear();
      }
      constantOpen = !constantOpen;
    } else if (b == FormulaRate) {
      if (rateOpen) {
        double v;
        // "0,30" is half a degree a year and adds about 5 degrees at the start of 2010.
        if (ShortStrToDouble(rate, v)) sum += DmsToDeg(v) * sign * yearsSince2000;
        rate.clear();
      }
      rateOpen = !rateOpen;
    } else if (!constantOpen && !rateOpen) {
      // Only object numbers occur here; any other byte cannot name a longitude and makes
      // the point as undefined as a missing operand would.
      if (b >= ObjectCount) return UndefinedValue;
      const double x = Lons[b];
      // Has to be caught before the addition, since the marker value would otherwise be summed
      // like a longitude.
      if (x == UndefinedValue) return UndefinedValue;
      sum += sign * x;
    } else {
      // When both literals are open, the character goes into both texts.
      if (constantOpen) constant += static_cast<char>(b);
      if (rateOpen) rate += static_cast<char>(b);
    }
  }
  // The sum is reduced once, at the end: 350 + 20 gives 370 and so 10, while -100 - 50 gives 210.
  return ModPos(360, sum);
}

}  // namespace core
