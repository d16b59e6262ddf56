/*
 * Checks the keys, titles, date texts and HTML of forecast events, building each event by hand so
 * that no search or ephemeris is needed. Key and title cases run from one table. The tests on
 * dates share a fixture with a fixed birth record and a report window, and most of them build
 * their expected strings with the same date formatter that the code uses. One test pins that
 * formatter to literal dates, which gives the others their footing.
 */
#include "report/events.h"

#include <gtest/gtest.h>

#include "core/time_axis.h"

namespace report {
namespace {

// Number fields not set by the caller stay 0 and the lists stay empty.
std::unique_ptr<TOneInterp> Event(int Type, int Method) {
  auto e = std::make_unique<TOneInterp>();
  e->Type = Type;
  e->Method = Method;
  return e;
}

TEST(EventKeys, KeysAndTitlesOfEveryKind) {
  // A, B and C are read according to Type: object and house or sign, moving object, natal object
  // and aspect, or a single quadrant or age index in A. Unused ones are 0.
  struct Case {
    int Type, A, B, C;
    const char* Key;
    const char* Title;
  };
  // The extra blanks before the degrees come from the padded aspect names, and \xB0 is the degree
  // sign as a single byte. Age 13 shows that the key runs out after 12 while the title does not,
  // and object 38 has a name but no key word.
  const Case cases[] = {
      {etHouse, 1, 4, 0, "@MOON_IN_4H", "Progress Moon in 4th house"},
      {etSign, 1, 4, 0, "@MOON_IN_4H", "Progress Moon in Cancer"},
      {etSign, 3, 2, 0, "@VEN_IN_2H", "Progress Venus in Taurus"},
      {etAspect, 0, 1, 3, "@SUN_90_MOON", "Progress Sun  90\xB0 natal Moon"},
      {etAspect, 27, 31, 1, "@MC_0_S", "Progress MC   0\xB0 natal South Node"},
      {etQuadrant, 3, 0, 0, "@SAT_IN_3_QUADRANT", "Transiting Saturn in 3rd Quadrant"},
      {etSaturnAge, 1, 0, 0, "@SAT_90_SAT_1", "1st Saturn Age  transit Saturn sqr. natal Saturn"},
      {etSaturnAge, 3, 0, 0, "@SAT_90_SAT_1", "3rd Saturn Age  transit Saturn sqr. natal Saturn"},
      {etSaturnAge, 4, 0, 0, "@SAT_0_SAT_2", "4th Saturn Age  transit Saturn conj. natal Saturn"},
      {etSaturnAge, 10, 0, 0, "@SAT_180_SAT_3", "10th Saturn Age  transit Saturn opp. natal Saturn"},
      {etSaturnAge, 13, 0, 0, "", "13th Saturn Age  transit Saturn sqr. natal Saturn"},
      {etHouse, 38, 3, 0, "@_IN_3H", "Progress Ep in 3rd house"},
  };
  for (const auto& c : cases) {
    // Quadrants and Saturn ages are transits, as in the search; the other kinds are progressions
    // and so get the "Progress" prefix.
    auto e = Event(c.Type, c.Type == etQuadrant || c.Type == etSaturnAge ? emTransit : emProgression);
    switch (c.Type) {
      case etHouse: e->HouseObject = c.A, e->House = c.B; break;
      case etSign: e->SignObject = c.A, e->Sign = c.B; break;
      case etAspect: e->MovingObject = c.A, e->NatalObject = c.B, e->Aspect = c.C; break;
      case etQuadrant: e->Quadrant = c.A; break;
      case etSaturnAge: e->AgeIndex = c.A; break;
    }
    EXPECT_EQ(e->GetKey(), c.Key);
    EXPECT_EQ(e->Title(), c.Title);
  }
}

// The record is noon at zone +3, which is 9:00 UT, and the window runs half a century, 50 years,
// from it. T0 and End are kept as doubles because SpanText recognises them by exact equality.
class SpanTextTest : public ::testing::Test {
 protected:
  SpanTextTest() {
    Birth.Year = 1970, Birth.Month = 3, Birth.Day = 5, Birth.LocalTime = 12.0, Birth.Zone = 3.0;
    T0 = core::BirthRecToCenturies(Birth);
    End = T0 + 0.5;
  }
  std::string D(double T) { return FormatReportDate(S, Birth, T); }
  core::Settings S;
  core::TBirthRecord Birth;
  double T0, End;
};

TEST_F(SpanTextTest, FormatReportDateIsLocalTimeInTheRecordsZone) {
  // T0 was computed from the record itself, so this also checks the way from record to time and
  // back.
  EXPECT_EQ(D(T0), "Mar.  5 1970");
  // 22:00 UT on 5 March is already 6 March at zone +3.
  EXPECT_EQ(D(core::DateToCenturies(1970, 3, 5, 22.0)), "Mar.  6 1970");
}

TEST_F(SpanTextTest, NowEndAndPeak) {
  auto e = Event(etAspect, emProgression);
  // Both ends are the very values passed as NowT and EndT, so words replace the two dates; the
  // peak matches neither and prints as a date.
  e->Intervals.Add(0, T0, End);
  e->PeakDates.Add(T0 + 0.1);
  EXPECT_EQ(e->SpanText(S, Birth, T0, End),
            "from now to the end date of the report  Peak Date: " + D(T0 + 0.1));
  e->Intervals.Add(0, End, End);  // two intervals and one peak: no peak date
  EXPECT_EQ(e->SpanText(S, Birth, T0, End),
            "from now to the end date of the report;  from the end date of the report to the end "
            "date of the report");
}

TEST_F(SpanTextTest, ThreeIntervalsAndTheCutAt255) {
  auto e = Event(etSign, emProgression);
  const double a = T0 + 0.01, b = T0 + 0.02, c = T0 + 0.03, d = T0 + 0.04, f = T0 + 0.05,
               g = T0 + 0.06;
  // None of these times equals T0 or End, so every one prints as a date, and three spans stay
  // below the cut.
  e->Intervals.Add(0, a, b);
  e->Intervals.Add(0, c, d);
  e->Intervals.Add(0, f, g);
  EXPECT_EQ(e->SpanText(S, Birth, T0, End), "from " + D(a) + " to " + D(b) + ";  from " + D(c) +
                                                " to " + D(d) + ";  from " + D(f) + " to " + D(g));
  // A span takes roughly 36 characters with its separator, so 23 of them would run to about 800
  // without the cut.
  for (int i = 0; i < 20; ++i) e->Intervals.Add(0, a, b);
  EXPECT_EQ(e->SpanText(S, Birth, T0, End).size(), 255u);
}

TEST_F(SpanTextTest, SortDateAndDateLine) {
  auto aspect = Event(etAspect, emProgression);
  // A new event starts with SortDate 0.0, which is a real date; the marker has to be set
  // explicitly to test the undated case.
  aspect->SortDate = NoSortDate;
  aspect->Intervals.Add(0, T0 + 0.2, T0 + 0.3);
  aspect->SetSortDate();  // no peak: keeps its sort date
  EXPECT_EQ(aspect->SortDate, NoSortDate);
  EXPECT_EQ(aspect->DateText(S, Birth), "");
  aspect->PeakDates.Add(T0 + 0.25);
  aspect->SetSortDate();
  EXPECT_EQ(aspect->SortDate, T0 + 0.25);

  // A house event is dated by its first interval and needs no peak.
  auto house = Event(etHouse, emProgression);
  house->Intervals.Add(0, T0 + 0.2, T0 + 0.3);
  house->SetSortDate();
  EXPECT_EQ(house->SortDate, T0 + 0.2);
  EXPECT_EQ(house->DateText(S, Birth), D(T0 + 0.2));
  EXPECT_TRUE(house->Overlaps(T0 + 0.3, T0 + 1));  // touching ends count
  EXPECT_FALSE(house->Overlaps(T0 + 0.31, T0 + 1));
}

TEST_F(SpanTextTest, CopyIsDeep) {
  auto e = Event(etAspect, emProgression);
  e->MovingObject = 4, e->NatalObject = 0, e->Aspect = 3, e->SortDate = 0.7;
  e->PeakDates.Add(0.7);
  e->Texts = {"", "</b></b>", "text", "<br>"};
  e->Intervals.Add(0, 0.6, 0.8);
  auto c = TOneInterp::CreateCopy(*e);
  // Clearing the source's lists shows that the copy holds its own intervals and peaks.
  e->Intervals.Clear();
  e->PeakDates.Clear();
  // The key is built from the copied numbers: object 4, aspect 3 and object 0 give MARS, 90 and
  // SUN.
  EXPECT_EQ(c->GetKey(), "@MARS_90_SUN");
  EXPECT_EQ(c->SortDate, 0.7);
  ASSERT_EQ(c->Intervals.Count(), 1);
  EXPECT_EQ(c->Intervals.Items(0).Second, 0.8);
  EXPECT_EQ(c->PeakCount(), 1);
  EXPECT_EQ(c->Texts, e->Texts);
}

TEST(EscapeHtml, MarkupBecomesTextAndCharacterReferencesStay) {
  EXPECT_EQ(EscapeHtml("a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  EXPECT_EQ(EscapeHtml("Zo&#235; Caf&#233;"), "Zo&#235; Caf&#233;");
  // Only a complete decimal reference passes; anything else is an ampersand of the visitor.
  EXPECT_EQ(EscapeHtml("&#38;#60; &amp; &#x41; &#; &#12 &"),
            "&#38;#60; &amp;amp; &amp;#x41; &amp;#; &amp;#12 &amp;");
}

TEST_F(SpanTextTest, ReportLines) {
  TOneInterpList events;
  // It has an interval but no texts, so nothing of it may appear in the expected lines.
  events.push_back(Event(etHouse, emProgression));  // no text: no block
  events.back()->Intervals.Add(0, T0 + 0.1, T0 + 0.2);
  events.push_back(Event(etQuadrant, emTransit));
  auto& q = *events.back();
  q.Quadrant = 2;
  q.Intervals.Add(0, T0, End);
  q.SetSortDate();
  // The empty string must vanish, while "<br>" gets the usual ending and becomes "<br><br>". The
  // markup and the bare ampersand must come through as they are.
  q.Texts = {"", "</b></b>", "Saturn text <i>markup</i> & more", "<br>"};

  std::vector<std::string> lines;
  WriteReportLines(S, lines, "80", "A <b>&\"x\"", Birth, T0, End, events);
  // T0 appears both ways in one block: the date line prints it as a date, because DateText knows
  // no "now", and the span line prints it as "now".
  const std::vector<std::string> expected = {
      "<center><b><font color=\"#FF0000\" size=\"4\">Forecast Report for 80 years of Transit and "
      "Progressions<br></font>",
      "<br>",
      "<b><i><font color=\"#0000FF\" size=\"3\">Text Written By Quorel Velder</font></i></b><br>",
      "<br>",
      "<br>",
      "<br>",
      "<br><br><b>",
      "\tforecast for A &lt;b&gt;&amp;&quot;x&quot;<br>",
      "\tforecast from " + D(T0) + " to " + D(End) + "<br>",
      "<br><br><b>",
      "<center>",
      "<b><font color=\"#FF0000\">" + D(T0) + "</font></b><br>",
      "<i><b><font color=\"#0000FF\">Transiting Saturn in 2nd Quadrant</font></b></i><br>",
      "<i><b><font color=\"#0000FF\">from now to the end date of the report</font></b></i><br>",
      "<p align=\"left\">",
      "</b></b><br>",
      "Saturn text <i>markup</i> & more<br>",
      "<br><br>",
      "<br></p>",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace report
