/*
 * Checks how scan definitions are read from settings text: which sections are accepted, what
 * values and defaults the resulting scan holds, and how a list numbers and replaces its scans.
 * File-based tests write their text to a temporary file and read it back, either through a
 * TScanList, where rejection shows as a missing entry, or straight into one TScan. The mask and
 * time-conversion functions are called directly, without a file. The last test loads the settings
 * file from the source tree and ties its third section to exact parameters, so editing that data
 * can fail a test here.
 */
#include "scan/scan_definitions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "core/constants.h"
#include "core/errors.h"
#include "core/typed_ini_file.h"

namespace scan {
namespace {

// A new fixture object is made for each test, so Counter restarts at 0; the test name in the file
// name keeps the tests apart.
class ScanFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& Text) {
    // The counter separates files written within one test. FilesWithoutSectionsGiveAnEmptyList
    // needs this, because it writes two files before it loads the first.
    const std::string Name = ::testing::TempDir() + "scan_definitions_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             std::to_string(Counter++) + ".scn";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller opens it. Binary mode keeps the line ends as given.
    std::ofstream(Name, std::ios::binary) << Text;
    return Name;
  }
  // Loads a file of one section and tells whether it was accepted.
  bool Accepts(const std::string& Body) {
    TScanList List;
    List.LoadFromFile(Write("[S]\n" + Body));
    return List.Count() == 1;
  }
  // Reads the section without a list, giving the scan ordinal 1. The expectation is not fatal, so
  // after a rejection the test goes on with whatever the scan then holds.
  TScan Load(const std::string& Body) {
    const core::TSpecIniFile F(Write("[S]\n" + Body));
    TScan Scan(1);
    EXPECT_TRUE(Scan.LoadFromIni(F, "S"));
    return Scan;
  }
  int Counter = 0;
};

// A complete body for kind 0, ending in a newline so that tests can append further keys. Its
// default mask is objects 0 to 9 without cusps, which the mask test relies on.
const std::string Transit =
    "Name=Transits\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
    "TransitCoordFrom=1\nCuspFromObj=-1\n";

TEST_F(ScanFileTest, AcceptsAndRejectsSectionsByTheirKeys) {
  struct Case {
    const char* Body;
    bool Accepted;
  };
  // Most rows differ from an acceptable body in one key, so a wrong result points at one rule. A
  // kind outside 0..3, such as 7, needs no parameters of its own; that makes it the shortest body
  // for testing the name and SupportChart. Limits are tried on both sides: CuspFromObj 39 passes
  // and 40 fails, MPBeginHouse 12 passes and 13 fails.
  const Case Cases[] = {
      {"Name=Other\nKind=7\n", true},
      {"Kind=7\n", false},                  // no name
      {"Name=X\n", false},                  // no kind
      {"Name=X\nKind=-1\n", false},
      {"Name=X\nKind=0\n", false},          // no conversion
      {"Name=X\nKind=0\nTimeConv=simple_ratio\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", true},
      {"Name=X\nKind=0\nTimeConv=SIMPLE RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", false},
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\n", false},      // CuspFromObj missing
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "CuspFromObj=-1\n", false},          // TransitCoordFrom missing
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalI=0\nTransitCoordFrom=0\n"
       "CuspFromObj=-1\n", false},          // ratio missing
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1e10\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", false},
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=0\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", false},  // no time for a ratio of 0
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=-365,25\nAdditionalI=9\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", true},   // the key is not used
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=-1\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", false},
      {"Name=X\nKind=0\nTimeConv=ANALITIC_PROGRESSION\nAdditionalR=1\nAdditionalI=3\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", true},
      {"Name=X\nKind=0\nTimeConv=Analitic_Direction\nAdditionalR=1\nAdditionalI=4\n"
       "TransitCoordFrom=0\nCuspFromObj=-1\n", false},  // no such key
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=39\n", true},
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=1000000\n", true},
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=40\n", false},
      {"Name=X\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=1\nAdditionalI=0\n"
       "TransitCoordFrom=0\nCuspFromObj=-2\n", false},
      {"Name=X\nSupportChart=16\nKind=7\n", true},
      {"Name=X\nSupportChart=17\nKind=7\n", false},
      {"Name=X\nSupportChart=-1\nKind=7\n", false},
      {"Name=X\nKind=1\nDegrPerYear=1\nRefProection=0\n", true},
      {"Name=X\nKind=1\nRefProection=0\n", false},
      {"Name=X\nKind=1\nDegrPerYear=1\n", false},
      {"Name=X\nKind=2\nTimeConv=SIMPLE_RATIO\nAdditionalR=365.24\nAdditionalI=0\n"
       "PlanetsArc=0\n", true},
      {"Name=X\nKind=2\nTimeConv=SIMPLE_RATIO\nAdditionalR=365.24\nAdditionalI=0\n", false},
      {"Name=X\nKind=2\nTimeConv=SIMPLE_RATIO\nAdditionalR=365.24\nAdditionalI=0\n"
       "PlanetsArc=40\n", false},
      {"Name=X\nKind=3\nMPKind=0\nMPBeginPoint=0\nMPDegrPerYear=1\n", true},
      {"Name=X\nKind=3\nMPKind=1\nMPBeginPoint=0\nMPDegrPerYear=1\n", false},
      {"Name=X\nKind=3\nMPKind=1\nMPBeginPoint=0\nMPBeginHouse=12\nMPDegrPerYear=1\n", true},
      {"Name=X\nKind=3\nMPKind=1\nMPBeginPoint=0\nMPBeginHouse=13\nMPDegrPerYear=1\n", false},
      {"Name=X\nKind=3\nMPKind=1\nMPBeginPoint=0\nMPBeginHouse=0\nMPDegrPerYear=1\n", false},
      {"Name=X\nKind=3\nMPKind=0\nMPDegrPerYear=1\n", false},  // no start point
      {"Name=X\nKind=3\nMPKind=0\nMPBeginPoint=0\n", false},   // no rate
  };
  // The body is printed on failure, since the rows have no other label.
  for (const Case& C : Cases) EXPECT_EQ(Accepts(C.Body), C.Accepted) << C.Body;
}

TEST_F(ScanFileTest, NamesAreCutToTheirLengths) {
  const std::string Long(70, 'n');
  TScan Scan = Load("Name=" + Long + "\nKind=7\n");
  EXPECT_EQ(Scan.GetName(), std::string(60, 'n'));
  // With no Break_Name key the break name comes from Name, cut to 21 characters.
  EXPECT_EQ(Scan.GetBreakName(), std::string(21, 'n'));  // from the stored name

  // The lookup needs the full 55-character section name; only the stored SectionName is cut to 50.
  const std::string Section(55, 's');
  const core::TSpecIniFile F(Write("[" + Section + "]\nName=A\nBreak_Name=B\nKind=7\n"));
  TScan Named(4);
  ASSERT_TRUE(Named.LoadFromIni(F, Section));
  EXPECT_EQ(Named.SectionName, std::string(50, 's'));
  EXPECT_EQ(Named.GetBreakName(), "B");
  EXPECT_EQ(Named.GetNumber(), 4);
}

TEST_F(ScanFileTest, StoredKeysTakeTheirDefaults) {
  // An empty Scan_Aspects gives the default set 1 to 5. "2,5" is one number with a decimal comma,
  // filling the whole orb table, and Scan_Orb_1_10 then replaces the single cell [1][10].
  TScan Scan = Load(Transit + "Scan_Aspects=\nScan_Orb=2,5\nScan_Orb_1_10=0.5\n");
  EXPECT_TRUE(Scan.Use);
  EXPECT_EQ(Scan.Aspects, (core::TNumberSet{1, 2, 3, 4, 5}));
  EXPECT_EQ(Scan.Situations, core::TNumberSet{1});
  EXPECT_EQ(Scan.ScanOrbs[0][0], 2.5);
  EXPECT_EQ(Scan.ScanOrbs[1][9], 2.5);
  EXPECT_EQ(Scan.ScanOrbs[1][10], 0.5);

  TScan Other = Load(Transit + "Use=0\nScan_Aspects=2\nScan_Situation=3, 4\n");
  EXPECT_FALSE(Other.Use);
  EXPECT_EQ(Other.Aspects, core::TNumberSet{2});
  EXPECT_EQ(Other.Situations, (core::TNumberSet{3, 4}));
  // Without Scan_Orb the orbs are 1.0.
  EXPECT_EQ(Other.ScanOrbs[0][3], 1.0);
}

TEST_F(ScanFileTest, MaskIsReadOverTheDefaults) {
  // Two values cover objects 0 and 1 only: the 0 clears object 0, while 2 to 9 keep their default
  // marks. Objects 18 and 27 stay clear because CuspFromObj is -1.
  TScan Scan = Load(Transit + "Scan_Maska=0 1\n");
  const auto& M = Scan.Positions.ObjectFlags;
  EXPECT_EQ(M[0], 0);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(M[i], 1) << i;
  EXPECT_EQ(M[18], 0);
  EXPECT_EQ(M[27], 0);

  // For a moving point the mask key has no effect: object 0 stays marked despite its 0, and 1 to 3
  // stay clear despite their 1s.
  TScan Point = Load(
      "Name=P\nKind=3\nMPKind=0\nMPBeginPoint=10\nMPDegrPerYear=1\nScan_Maska=0,1,1,1\n");
  for (int i = 0; i < core::ObjectCount; ++i) EXPECT_EQ(Point.Positions.ObjectFlags[i], i == 0);
}

TEST(DefaultScanMaskTest, MarksByKindAndConversion) {
  struct Case {
    int Kind;
    TTimeConvFunc Conv;
    double Ratio;
    int CuspFromObj;
    std::vector<int> Marked;
  };
  const std::vector<int> Bodies = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // For a time conversion, a ratio of one tropical year or a progression drops objects 7 to 9. The
  // cusps 18 and 27 are added when CuspFromObj is not -1, and for a direction even when it is.
  const Case Cases[] = {
      {0, TimeConvSimpleRatio, 1, -1, Bodies},
      {0, TimeConvSimpleRatio, -99.5, -1, Bodies},
      {0, TimeConvSimpleRatio, core::TropicalYearDays, -1, {0, 1, 2, 3, 4, 5, 6}},
      {0, TimeConvSimpleRatio, core::TropicalYearDays, 0, {0, 1, 2, 3, 4, 5, 6, 18, 27}},
      {0, TimeConvProgression, 1, -1, {0, 1, 2, 3, 4, 5, 6}},
      {0, TimeConvDirection, 1, -1, {0, 1, 2, 3, 4, 5, 6, 18, 27}},
      {1, nullptr, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 27}},
      {2, TimeConvSimpleRatio, 1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 27}},
      {3, nullptr, 0, 0, {0}},
      {7, nullptr, 0, 0, {}},
  };
  for (const Case& C : Cases) {
    TScanParams P;
    P.Kind = C.Kind;
    P.TimeConv = C.Conv;
    P.AdditionalR = C.Ratio;
    P.CuspFromObj = C.CuspFromObj;
    // Left uninitialised: the comparison covers the whole array, so DefaultScanMask has to write
    // every entry, the zeros included.
    TScanMask M;
    DefaultScanMask(P, M);
    TScanMask Want{};
    for (int i : C.Marked) Want[i] = 1;
    EXPECT_EQ(M, Want) << "kind " << C.Kind << " ratio " << C.Ratio;
  }
}

TEST(MaskHasCuspsOrPointsTest, CuspsPartsEastPointAndVertex) {
  // One object is marked at a time, so neighbours just outside the ranges, such as 17, 30, 34 and
  // 37, are checked as well.
  for (int i = 0; i < core::ObjectCount; ++i) {
    std::array<std::int16_t, core::ObjectCount> M{};
    M[i] = 1;
    const bool Want = (i >= 18 && i <= 29) || i == 35 || i == 36 || i == 38 || i == 39;
    EXPECT_EQ(MaskHasCuspsOrPoints(M), Want) << i;
  }
  EXPECT_FALSE(MaskHasCuspsOrPoints({}));
}

TEST(TimeConvTest, NamesAndTheSimpleRatio) {
  EXPECT_EQ(TimeConvByName("Simple_Ratio"), TimeConvSimpleRatio);
  EXPECT_EQ(TimeConvByName("analitic_progression"), TimeConvProgression);
  EXPECT_EQ(TimeConvByName("ANALITIC_DIRECTION"), TimeConvDirection);
  EXPECT_EQ(TimeConvByName("ANALYTIC_DIRECTION"), nullptr);
  EXPECT_EQ(TimeConvByName(" SIMPLE_RATIO"), nullptr);
  EXPECT_EQ(TimeConvByName(""), nullptr);

  core::Engine E;
  const core::TBirthRecord Place;
  EXPECT_EQ(TimeConvSimpleRatio(E, Place, 0, 1.0, 3.0, 1.0), 3.0);
  // The elapsed time is divided by the ratio: (3 - 1) / -2 = -1, and 1 - 1 = 0, a moment before
  // the support chart.
  EXPECT_EQ(TimeConvSimpleRatio(E, Place, 0, 1.0, 3.0, -2.0), 0.0);  // converse
  // The progression keys take the place and ignore the ratio; key 0 is a day for a year.
  const double Age30 = 1.0 + 30 * core::TropicalYearDays * core::DayInCenturies;
  EXPECT_NEAR(TimeConvProgression(E, Place, 0, 1.0, Age30, 99.0), 1.0 + 30 * core::DayInCenturies,
              1e-15);
  // Direction key 0 divides once more by the days in a year, so 30 years of life become 30 /
  // 365.24 days, about two hours. The ratio of 99 would shift both results if it were used.
  EXPECT_NEAR(TimeConvDirection(E, Place, 0, 1.0, Age30, 99.0),
              1.0 + 30 * core::DayInCenturies / core::TropicalYearDays, 1e-15);
}

TEST_F(ScanFileTest, ConverseIsANegativeRatioOfATimeConversion) {
  EXPECT_FALSE(Load(Transit).IsConverse());
  EXPECT_TRUE(Load("Name=C\nKind=0\nTimeConv=SIMPLE_RATIO\nAdditionalR=-365.24\n"
                   "AdditionalI=0\nTransitCoordFrom=0\nCuspFromObj=-1\n")
                  .IsConverse());
  // The same negative ratio under kind 2 does not count as converse, since IsConverse also
  // requires kind 0.
  EXPECT_FALSE(Load("Name=C\nKind=2\nTimeConv=SIMPLE_RATIO\nAdditionalR=-365.24\n"
                    "AdditionalI=0\nPlanetsArc=0\n")
                   .IsConverse());
}

TEST_F(ScanFileTest, ListKeepsAcceptedSectionsWithTheirFilePositions) {
  TScanList List;
  // Section Two has no Kind and is rejected, but still takes up a number: Three sits at index 1
  // with ordinal 3.
  List.LoadFromFile(Write("[One]\n" + Transit + "[Two]\nName=Bad\n[Three]\nName=C\nKind=9\n"));
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Items(0).Ordinal, 1);
  EXPECT_EQ(List.Items(1).Ordinal, 3);
  EXPECT_EQ(List.Items(1).SectionName, "Three");
  // Caught by hand because the message, which carries the requested index, is compared too;
  // EXPECT_THROW checks only the type.
  try {
    List.Items(2);
    FAIL() << "no error";
  } catch (const core::EListError& Error) {
    EXPECT_STREQ(Error.what(), "List index out of bounds (2)");
  }
  EXPECT_THROW(List.Items(-1), core::EListError);

  // A second load replaces the content.
  List.LoadFromFile(Write("[Only]\nName=O\nKind=4\n"));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Items(0).GetName(), "O");
}

TEST_F(ScanFileTest, FilesWithoutSectionsGiveAnEmptyList) {
  TScanList List;
  // The three cases are an empty file, keys that precede any section header, and a file that does
  // not exist.
  for (const std::string& Name :
       {Write(""), Write("Name=X\nKind=7\n"), ::testing::TempDir() + "no_such_file.scn"}) {
    List.LoadFromFile(Name);
    EXPECT_EQ(List.Count(), 0) << Name;
  }
}

TEST(ShippedScanFileTest, EverySectionIsAcceptedAndTheThirdIsTheSecondaryProgression) {
  // FORECAST_SOURCE_DIR has to be defined by the build as a string.
  const std::string Name = std::string(FORECAST_SOURCE_DIR) + "/data/Voskaret.scn";
  const core::TSpecIniFile F(Name);
  const auto Sections = F.ReadSections();
  TScanList List;
  List.LoadFromFile(Name);
  // Fatal, because Items(2) below would throw on a shorter list.
  ASSERT_GE(List.Count(), 3);
  EXPECT_EQ(List.Count(), static_cast<int>(Sections.size()));
  std::set<int> Kinds, SupportCharts;
  for (int i = 0; i < List.Count(); ++i) {
    EXPECT_FALSE(List.Items(i).GetBreakName().empty()) << List.Items(i).SectionName;
    Kinds.insert(List.Items(i).Params.Kind);
    SupportCharts.insert(List.Items(i).Params.SupportChart);
  }
  // Compared exactly: a section of another kind would pass the loader but fail here. The
  // support-chart kinds below are only a required minimum.
  EXPECT_EQ(Kinds, (std::set<int>{0, 1, 2, 3}));
  for (int K : {0, 1, 3, 5, 16}) EXPECT_TRUE(SupportCharts.count(K)) << K;

  const TScan& Report = List.Items(2);
  const TScanParams& P = Report.Params;
  EXPECT_EQ(P.Kind, TimeConversionKind);
  EXPECT_EQ(P.TimeConv, TimeConvSimpleRatio);
  // Dividing by the days in a year turns each year of life into one day after the natal moment.
  EXPECT_DOUBLE_EQ(P.AdditionalR, core::TropicalYearDays);
  EXPECT_EQ(P.SupportChart, 0);
  // The cusps come from the support MC moved by the arc of object 0, the Sun.
  EXPECT_EQ(P.CuspFromObj, 0);
  for (int i = 0; i < core::ObjectCount; ++i) {
    // The defaults for these parameters are 0 to 6, 18 and 27; the marks on 17, 30 and 31 come
    // from the section's own mask.
    const bool Want = i <= 6 || i == 17 || i == 18 || i == 27 || i == 30 || i == 31;
    EXPECT_EQ(Report.Positions.ObjectFlags[i] != 0, Want) << i;
  }
}

}  // namespace
}  // namespace scan
