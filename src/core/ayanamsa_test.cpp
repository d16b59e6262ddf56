#include "core/ayanamsa.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "core/pascal_math.h"
#include "core/time_axis.h"

namespace core {
namespace {

double Column(int Row, int Col) {
  return AyanamsaTable[Row].Offsets[Col];
}
double Key(int Row) {
  return AyanamsaTable[Row].Key;
}

TEST(AyanamsaTable, KeysAreNewYearsDaysEveryTwentyFiveYears) {
  for (int i = 0; i < AyanamsaRowCount; ++i) {
    const double t = DateToCenturies(-1500 + 25 * i, 1, 1, 0.0);
    EXPECT_NEAR(Key(i), Round(t * 1e7) / 1e7, 1e-12) << i;
    if (i > 0) {
      EXPECT_GT(Key(i), Key(i - 1)) << i;
    }
  }
  EXPECT_EQ(Key(0), -33.9896372);
  EXPECT_EQ(Key(140), 0.9999863);
  EXPECT_EQ(Key(200), 15.9996851);
  // No year 0, and the ten days of the reform.
  EXPECT_NEAR(Key(60) - Key(59), 0.24, 1e-9);
  EXPECT_NEAR(Key(124) - Key(123), (25 * 365 + 6 - 10) / 36525.0, 2e-7);
}

TEST(AyanamsaTable, OtherColumnsRunParallelToColumnOne) {
  EXPECT_FLOAT_EQ(Column(0, 1), -24.66602f);
  EXPECT_FLOAT_EQ(Column(141, 1), 24.20640f);
  EXPECT_FLOAT_EQ(Column(200, 1), 44.87865f);
  // The given rows come out exactly.
  EXPECT_FLOAT_EQ(Column(0, 0), -23.78268f);
  EXPECT_FLOAT_EQ(Column(0, 17), -21.67092f);
  EXPECT_FLOAT_EQ(Column(140, 2), 27.80969f);
  EXPECT_FLOAT_EQ(Column(140, 16), 19.99280f);
  EXPECT_FLOAT_EQ(Column(200, 0), 45.76197f);
  EXPECT_FLOAT_EQ(Column(200, 17), 47.87403f);
  // Between them each column's distance from column 1 moves linearly in T.
  for (int c = 0; c < AyanamsaColumnCount; ++c) {
    if (c == 1) continue;
    for (int i = 0; i < AyanamsaRowCount; ++i) {
      const int r0 = i <= 140 ? 0 : 140, r1 = i <= 140 ? 140 : 200;
      const double d0 = Column(r0, c) - Column(r0, 1), d1 = Column(r1, c) - Column(r1, 1);
      const double d = d0 + (d1 - d0) * (Key(i) - Key(r0)) / (Key(r1) - Key(r0));
      ASSERT_NEAR(Column(i, c) - Column(i, 1), d, 1.5e-5) << "row " << i << " column " << c;
    }
  }
}

TEST(Ayanamsa, AtBetweenAndBeyondTheRows) {
  Settings s;
  struct Case {
    double T, Expected, Tolerance;
  } cases[] = {
      {0.9999863, 23.85711, 1e-5},     // row 140 exactly
      {1.1249966, 24.031755, 1e-5},    // half way from row 140 to 141
      {-33.9896372, -24.66602, 1e-5},  // the first key
      {15.9996851, 44.87865, 1e-5},    // the last key
      {-40, -24.66602, 1e-5},          // held before the table
      {20, 44.87865, 1e-5},            // and after it
      {UndefinedValue, 44.87865, 1e-5},
      {(-19.2396578 + -18.9996578) / 2, (-4.30424 + -3.95807) / 2, 1e-5},  // the 24-year step
  };
  for (const auto& c : cases) EXPECT_NEAR(Ayanamsa(s, c.T), c.Expected, c.Tolerance) << c.T;
  // Continuous across a key and rising through the whole table.
  EXPECT_NEAR(Ayanamsa(s, 0.9999863 - 1e-9), Ayanamsa(s, 0.9999863 + 1e-9), 1e-6);
  for (double t = -33.98; t < 15.98; t += 0.01)
    EXPECT_LT(Ayanamsa(s, t), Ayanamsa(s, t + 0.01)) << t;
}

TEST(Ayanamsa, ReadsTheColumnOfTheSetting) {
  Settings s;
  s.AyanamsaColumn = 0;
  EXPECT_NEAR(Ayanamsa(s, 0.9999863), 24.74043, 1e-5);
  EXPECT_NEAR(Ayanamsa(s, -50), -23.78268, 1e-5);
  s.AyanamsaColumn = 17;
  EXPECT_NEAR(Ayanamsa(s, 30), 47.87403, 1e-5);
  s.AyanamsaColumn = 18;
  EXPECT_EQ(Ayanamsa(s, 1.0), UndefinedValue);
  s.AyanamsaColumn = -1;
  EXPECT_EQ(Ayanamsa(s, 1.0), UndefinedValue);
}

std::string Bytes(std::initializer_list<int> B) {
  std::string s;
  for (int b : B) s += static_cast<char>(b);
  return s;
}

std::array<double, 40> Lons(double Sun, double Moon, double Mercury) {
  std::array<double, 40> l;
  l.fill(UndefinedValue);
  l[0] = Sun;
  l[1] = Moon;
  l[2] = Mercury;
  l[3] = 100;  // Venus
  l[4] = 50;   // Mars
  return l;
}

TEST(Formula, PictureFormulaSunPlusMoonMinusMercury) {
  const Settings s;
  const double T = 0.9;
  EXPECT_NEAR(EvaluateFormula(s.PictureFormula, Lons(10, 20, 5).data(), T), 25, 1e-12);
  EXPECT_NEAR(EvaluateFormula(s.PictureFormula, Lons(350, 20, 0).data(), T), 10, 1e-12);
  EXPECT_EQ(EvaluateFormula(s.PictureFormula, Lons(10, 20, UndefinedValue).data(), T),
            UndefinedValue);
  EXPECT_EQ(FormulaObjectSet(s.PictureFormula), (TNumberSet{0, 1, 2}));
}

TEST(Formula, SignsAndConstantLiterals) {
  const auto l = Lons(10, 20, 5);
  struct Case {
    std::string Formula;
    double Expected;
  } cases[] = {
      {Bytes({251, 3, 4}), 210},                                   // minus stays: -100 - 50
      {Bytes({3, 251, 4, 250, 0}), 60},                            // 100 - 50 + 10
      {Bytes({0, 254}) + "10" + Bytes({254}), 20},                 // Sun + 10
      {Bytes({0, 254}) + "10.30" + Bytes({254}), 20.5},            // packed D.MM
      {Bytes({0, 254}) + "0,3030" + Bytes({254}), 10.5083333333},  // comma, 30' 30"
      {Bytes({0, 251, 254}) + "20" + Bytes({254}), 350},           // minus applies to the literal
      {Bytes({0, 254}) + "1x" + Bytes({254}), 10},                 // does not parse: adds nothing
      {Bytes({0, 254}) + "5", 10},                                 // never closed: adds nothing
      {Bytes({0, 254, 1, 254}), 10},  // an object byte inside is a character
      {Bytes({0, 254}) + "1" + Bytes({251}) + "0" + Bytes({254}), 0},  // sign bytes are not text
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(EvaluateFormula(c.Formula, l.data(), 0.9), c.Expected, 1e-9) << c.Expected;
  // A byte that names no object cannot be evaluated.
  EXPECT_EQ(EvaluateFormula(Bytes({0, 100}), l.data(), 0.9), UndefinedValue);
  EXPECT_EQ(EvaluateFormula(Bytes({0, 252}), l.data(), 0.9), UndefinedValue);
}

TEST(Formula, RateLiteralsScaleWithTropicalYearsSince2000) {
  const auto l = Lons(10, 20, 5);
  const std::string rate = Bytes({253}) + "1.0" + Bytes({253});
  const double t2010 = DateToCenturies(2010, 1, 1, 0.0);
  const double t1990 = DateToCenturies(1990, 1, 1, 0.0);
  const double t2000 = DateToCenturies(2000, 1, 1, 0.0);
  EXPECT_NEAR(EvaluateFormula(rate, l.data(), t2010), 10.0, 0.01);
  EXPECT_NEAR(EvaluateFormula(rate, l.data(), t1990), 350.0, 0.01);  // -10, reduced
  EXPECT_NEAR(EvaluateFormula(rate, l.data(), t2000), 0.0, 1e-12);
  EXPECT_NEAR(EvaluateFormula(Bytes({251}) + rate, l.data(), t2010), 350.0, 0.01);
  // Both kinds in one formula: Sun + 1 degree + 0.5 degree a year.
  const std::string both = Bytes({0, 254}) + "1" + Bytes({254, 253}) + "0,30" + Bytes({253});
  EXPECT_NEAR(EvaluateFormula(both, l.data(), t2010), 16.0, 0.01);
  // Exactly: 3653 days at one degree per tropical year.
  EXPECT_NEAR(EvaluateFormula(rate, l.data(), t2010), 3653 / TropicalYearDays, 1e-6);
}

TEST(Formula, ObjectSetSkipsLiteralsAndMarkers) {
  EXPECT_EQ(FormulaObjectSet(Bytes({0, 254}) + "10" + Bytes({254})), TNumberSet{0});
  EXPECT_EQ(FormulaObjectSet(Bytes({254, 5, 254, 6})), TNumberSet{6});
  // One flag for both markers: 254 opens, 253 closes.
  EXPECT_EQ(FormulaObjectSet(Bytes({254, 7, 253, 8})), TNumberSet{8});
  EXPECT_EQ(FormulaObjectSet(Bytes({251, 3, 4, 250, 39})), (TNumberSet{3, 4, 39}));
  // Numbers up to 207 are taken as written; 208..249 and the other markers are not members.
  EXPECT_EQ(FormulaObjectSet(Bytes({100, 207, 208, 249, 252, 255})), (TNumberSet{100, 207}));
  EXPECT_TRUE(FormulaObjectSet("").Empty());
}

}  // namespace
}  // namespace core
