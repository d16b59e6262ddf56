/*
 * Checks chart lookups, snapshots, the six-byte real and the tables and number sets from the
 * catalogues. The chart tests share a chart whose values equal their own indexes, so an expected
 * value is simply block start plus object number. The six-byte tests first fix exact byte patterns
 * for single values, then use the same conversion to check a packed run of forty.
 */
#include "core/chart_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/catalogues.h"

namespace core {
namespace {

// A read from the wrong block or offset shows up as the index that was really read. The flags
// cycle through 0, 1 and 2, so a shifted copy of them is noticed too.
TChartRecord NumberedChart() {
  TChartRecord c;
  for (int i = 0; i < ValueCount; ++i) c.Values[i] = i;
  for (int i = 0; i < ObjectCount; ++i) c.ObjectFlags[i] = static_cast<std::int16_t>(i % 3);
  return c;
}

TEST(ChartValue, ReadsTheBlockOfTheKindForAcceptedObjects) {
  const TChartRecord c = NumberedChart();
  // The cases sit on both sides of each limit: cvLat accepts 9 and refuses 10, and the
  // heliocentric longitude accepts 30 and 34 but not 31. Kinds 11, 255 and -1 lie outside the
  // enumeration and must give UndefinedValue.
  struct Case {
    int Kind, Object;
    double Expected;
  } cases[] = {
      {cvLon, 0, 0},
      {cvLon, 39, 39},
      {cvLat, 9, 449},
      {cvLat, 12, UndefinedValue},
      {cvLat, 10, UndefinedValue},
      {cvRA, 3, 453},
      {cvDecl, 9, 369},
      {cvDecl, 20, UndefinedValue},
      {cvHelioLon, 0, 80},
      {cvHelioLon, 1, UndefinedValue},
      {cvHelioLon, 30, 110},
      {cvHelioLon, 34, 114},
      {cvHelioLon, 31, UndefinedValue},
      {cvHelioLon, 10, UndefinedValue},
      {cvSidLon, 39, 159},
      {cvNodeRelLon, 5, 205},
      {cvTopoHousePos, 9, 499},
      {cvTopoHousePos, 18, UndefinedValue},
      {cvDeclLon, 21, 301},
      {cvPhase, 1, 521},
      {cvHelioLat, 2, 472},
      {cvHelioLat, 1, UndefinedValue},
      {cvHelioLat, 0, UndefinedValue},
      {11, 0, UndefinedValue},
      {255, 0, UndefinedValue},
      {-1, 0, UndefinedValue},
  };
  for (const auto& k : cases)
    EXPECT_EQ(ChartValue(c, k.Kind, k.Object), k.Expected) << k.Kind << "/" << k.Object;
}

TEST(PositionSnapshot, CopyTakesEachBlockAndClearKeepsFlagsAndLateDeclinations) {
  const TChartRecord c = NumberedChart();
  TPositionSnapshot s;
  CopyPositionSnapshot(s, c);
  EXPECT_EQ(s.ObjectFlags, c.ObjectFlags);
  for (int i = 0; i < 40; ++i) {
    // Inside the test Lon is the block start from the enumeration, while s.Lon is the snapshot's
    // array.
    EXPECT_EQ(s.Lon[i], Lon + i);
    EXPECT_EQ(s.HelioLon[i], HelioLon + i);
    EXPECT_EQ(s.DeclLon[i], DeclLon + i);
    EXPECT_EQ(s.Decl[i], Decl + i);
    EXPECT_EQ(s.SidLon[i], SidLon + i);
    EXPECT_EQ(s.NodeRelLon[i], NodeRelLon + i);
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.Lat[i], Lat + i);
    EXPECT_EQ(s.RA[i], RA + i);
    EXPECT_EQ(s.HelioLat[i], HelioLat + i);
    EXPECT_EQ(s.TopoHousePos[i], TopoHousePos + i);
    EXPECT_EQ(s.Dist[i], Dist + i);
    EXPECT_EQ(s.Phase[i], Phase + i);
  }

  ClearPositionSnapshot(s);
  // Clearing must leave the flags as the copy set them.
  EXPECT_EQ(s.ObjectFlags, c.ObjectFlags);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(s.Lon[i], UndefinedValue);
    EXPECT_EQ(s.HelioLon[i], UndefinedValue);
    EXPECT_EQ(s.DeclLon[i], UndefinedValue);
    EXPECT_EQ(s.SidLon[i], UndefinedValue);
    EXPECT_EQ(s.NodeRelLon[i], UndefinedValue);
    // For i = 9 the cleared value is expected, for i = 10 still the copied 370.
    EXPECT_EQ(s.Decl[i], i < 10 ? UndefinedValue : Decl + i) << i;
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.Lat[i], UndefinedValue);
    EXPECT_EQ(s.RA[i], UndefinedValue);
    EXPECT_EQ(s.HelioLat[i], UndefinedValue);
    EXPECT_EQ(s.TopoHousePos[i], UndefinedValue);
    EXPECT_EQ(s.Dist[i], UndefinedValue);
    EXPECT_EQ(s.Phase[i], UndefinedValue);
  }
}

using Bytes6 = std::array<std::uint8_t, 6>;

// The array starts uninitialised, which works because DoubleToReal48 writes six bytes on each of
// its paths.
Bytes6 Real48(double v) {
  Bytes6 b;
  DoubleToReal48(v, b.data());
  return b;
}

TEST(Real48, BytePatterns) {
  const double inf = std::numeric_limits<double>::infinity();
  const Bytes6 undefined = {0xA2, 0x00, 0x00, 0xF9, 0x02, 0x15};
  // The limits follow from the exponent byte. 2^127 is 0.5 * 2^128, which would need 256 and so
  // becomes the undefined pattern; 2^-128 gets exponent byte 1, and 2^-129 would get 0, which is
  // the code for zero. The value 2 - 2^-41 rounds up to 2.0, so its exponent byte is 0x82 and not
  // 0x81.
  struct Case {
    double Value;
    Bytes6 Expected;
  } cases[] = {
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.0, {0, 0, 0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0, 0, 0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {2.5, {0x82, 0, 0, 0, 0, 0x20}},
      {-360.0, {0x89, 0, 0, 0, 0, 0xB4}},
      {UndefinedValue, undefined},
      {1e39, undefined},
      {-1e39, undefined},
      {inf, undefined},
      {-inf, undefined},
      {std::numeric_limits<double>::quiet_NaN(), undefined},
      {std::ldexp(1.0, 127), undefined},
      // The largest value of the format, and one that rounds up to 2^127.
      {std::ldexp(1.0, 127) - std::ldexp(1.0, 127 - 40), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {std::ldexp(1.0, 127) - std::ldexp(1.0, 127 - 42), undefined},
      // The smallest value of the format, and the zero below it.
      {std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}},
      {std::ldexp(1.0, -129), {0, 0, 0, 0, 0, 0}},
      {1e-40, {0, 0, 0, 0, 0, 0}},
      // Rounding to 40 significant bits: a half of the last bit rounds up in magnitude.
      {1.0 + std::ldexp(1.0, -40), {0x81, 0x01, 0, 0, 0, 0}},
      {-(1.0 + std::ldexp(1.0, -40)), {0x81, 0x01, 0, 0, 0, 0x80}},
      {1.0 + std::ldexp(1.0, -41), {0x81, 0, 0, 0, 0, 0}},
      {2.0 - std::ldexp(1.0, -41), {0x82, 0, 0, 0, 0, 0}},  // carries into the exponent
  };
  for (const auto& c : cases) EXPECT_EQ(Real48(c.Value), c.Expected) << c.Value;
}

TEST(Real48, FortyValuesAreWrittenBackToBack) {
  double source[40];
  // Steps of 9.25 from -100 give both signs, and index 7 puts an undefined value between ordinary
  // ones.
  for (int i = 0; i < 40; ++i) source[i] = i == 7 ? UndefinedValue : i * 9.25 - 100;
  std::uint8_t dest[240 + 1];
  // A marker byte behind the output reveals a write that runs too far.
  dest[240] = 0x5A;  // nothing is written past the 240 bytes
  DoublesToReal48(source, dest);
  EXPECT_EQ(dest[240], 0x5A);
  for (int i = 0; i < 40; ++i) {
    const Bytes6 expected = Real48(source[i]);
    EXPECT_EQ(std::memcmp(dest + 6 * i, expected.data(), 6), 0) << i;
    // Positions survive the packing to well below a second of arc.
    EXPECT_NEAR(Real48ToDouble(dest + 6 * i), source[i], std::fabs(source[i]) * 1e-11) << i;
  }
  EXPECT_EQ(Real48ToDouble(dest + 6 * 7), UndefinedValue);
}

TEST(NumberSet, MembersAreZeroTo207) {
  TNumberSet full;
  // With the bytes filled, a false answer for 208, 255 or -1 must come from the range check and
  // not from an empty bit.
  full.Bytes.fill(0xFF);
  EXPECT_TRUE(full.Contains(0));
  EXPECT_TRUE(full.Contains(207));
  EXPECT_FALSE(full.Contains(208));
  EXPECT_FALSE(full.Contains(255));
  EXPECT_FALSE(full.Contains(-1));

  // Number n is bit n % 8 of byte n / 8: 207 is bit 7 of byte 25, hence 0x80. 208 and -4 are
  // dropped without an error.
  TNumberSet s{3, 8, 207, 208, -4};
  EXPECT_EQ(s.Bytes[0], 0x08);
  EXPECT_EQ(s.Bytes[1], 0x01);
  EXPECT_EQ(s.Bytes[25], 0x80);
  EXPECT_FALSE(s.Contains(208));
  const TNumberSet t{8, 9};
  EXPECT_EQ(s & t, TNumberSet{8});
  // The union also proves that the dropped numbers left no stray bits behind.
  EXPECT_EQ(s | t, (TNumberSet{3, 8, 9, 207}));
}

TEST(Catalogues, DefaultObjectsAndTables) {
  const TNumberSet d = DefaultObjectSet();
  // Numbers 10 to 14 are the gap in the default set.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(d.Contains(i), i <= 9 || i >= 15) << i;
  EXPECT_FALSE(d.Contains(40));
  EXPECT_EQ(AspectTable[14].Angle, 51.428571);
  // The names are compared byte for byte, padding included, with the degree sign as the single
  // byte 0xB0.
  EXPECT_EQ(AspectTable[1].Name, "  0\xB0");
  EXPECT_EQ(AspectTable[24].Name, "22.5\xB0");
  EXPECT_EQ(AspectTable[84].Name, "  \xB0");
  EXPECT_EQ(AspectTable[84].Angle, 0);
  EXPECT_EQ(SignNames[9], "Sagittarius");
  // Cusps count from 1, so cusp 1 is object 18 and cusp 12 is object 29.
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(CuspObjects[k], 17 + k);
  EXPECT_EQ(ObjectNames[19], "2-H");
  EXPECT_EQ(ObjectNames[20], "3- H");
  EXPECT_EQ(HouseSystemNames[9], "1 DAY - 12 EP");
}

}  // namespace
}  // namespace core
