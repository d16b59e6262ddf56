/*
 * Turns one forecast event into what the search and the report need from it: the key of its
 * interpretation text, a title, date texts and finally HTML lines. Type decides which number
 * fields count, so GetKey and Title each switch on it, and the name helpers return an empty string
 * for a number outside their tables. The search fills in peaks and intervals, fetches texts by
 * key, splits events through CreateCopy and then calls SetSortDate; WriteReportLines prints the
 * sorted list afterwards. Times are Julian centuries and become local dates only in
 * FormatReportDate.
 */
#include "report/events.h"

#include "core/angles.h"
#include "core/catalogues.h"
#include "core/date_text.h"
#include "core/text_utils.h"
#include "core/time_axis.h"

namespace report {

using core::Cut255;
using core::IntToShortStr;
using core::OrdinalSuffix;

// An object without a key word leaves a gap in the key rather than emptying it: object 38 in house
// 3 gives "@_IN_3H".
std::string_view EventKeyObjectName(int Object) {
  switch (Object) {
    case 0: return "SUN";
    case 1: return "MOON";
    case 2: return "MER";
    case 3: return "VEN";
    case 4: return "MARS";
    case 5: return "JUP";
    case 6: return "SAT";
    case 7: return "URA";
    case 8: return "NEP";
    case 9: return "PL";
    case 17: return "NEWMOON";
    case 18: return "ASC";
    case 27: return "MC";
    case 30: return "N";
    case 31: return "S";
    default: return "";
  }
}

namespace {

std::string_view ObjectName(int Object) {
  return Object >= 0 && Object < 40 ? core::ObjectNames[static_cast<std::size_t>(Object)] : "";
}

std::string_view AspectName(int Aspect) {
  return Aspect >= 1 && Aspect <= 84 ? core::AspectTable[static_cast<std::size_t>(Aspect)].Name
                                     : "";
}

// Key words exist only for aspects 1..5, the ones the search tests, while a title can name any of
// 1..84. Aspect 3 gives "90".
std::string_view AspectKeyWord(int Aspect) {
  return Aspect >= 1 && Aspect <= 5 ? EventKeyAspectNames[static_cast<std::size_t>(Aspect)] : "";
}

}  // namespace

// Copies field by field, so a field added to the class must be added here too, or the events that
// the search splits off will lose it.
std::unique_ptr<TOneInterp> TOneInterp::CreateCopy(const TOneInterp& S) {
  auto c = std::make_unique<TOneInterp>();
  c->Type = S.Type;
  c->Method = S.Method;
  c->HouseObject = S.HouseObject;
  c->House = S.House;
  c->MovingObject = S.MovingObject;
  c->NatalObject = S.NatalObject;
  c->Aspect = S.Aspect;
  c->Quadrant = S.Quadrant;
  c->SignObject = S.SignObject;
  c->Sign = S.Sign;
  c->AgeIndex = S.AgeIndex;
  c->SortDate = S.SortDate;
  c->PeakDates = S.PeakDates;
  c->Texts = S.Texts;
  for (int i = 0; i < S.Intervals.Count(); ++i) {
    const auto& iv = S.Intervals.Items(i);
    c->Intervals.Add(iv.Tag, iv.First, iv.Second);
  }
  return c;
}

bool TOneInterp::Overlaps(double From, double To) const {
  for (int i = 0; i < Intervals.Count(); ++i) {
    const auto& iv = Intervals.Items(i);
    if (core::RangesOverlap(From, To, iv.First, iv.Second)) return true;
  }
  return false;
}

// An aspect is dated by its first peak. Without one it keeps the date it has, which the search's
// split step has already set to the start of its first interval. The other kinds take that start
// here, or keep their date when they have no interval.
void TOneInterp::SetSortDate() {
  if (Type == etAspect) {
    if (PeakCount() > 0) SortDate = PeakDate(0);
  } else if (Intervals.Count() > 0) {
    SortDate = Intervals.Items(0).First;
  }
}

std::string TOneInterp::GetKey() const {
  std::string k;
  switch (Type) {
    case etHouse:
      k = "@" + std::string(EventKeyObjectName(HouseObject)) + "_IN_" + IntToShortStr(House) + "H";
      break;
    case etSign:
      // The key ends in H like a house key, so Moon in sign 4 and Moon in house 4 share the text
      // of "@MOON_IN_4H".
      k = "@" + std::string(EventKeyObjectName(SignObject)) + "_IN_" + IntToShortStr(Sign) + "H";
      break;
    case etAspect:
      k = "@" + std::string(EventKeyObjectName(MovingObject)) + "_" +
          std::string(AspectKeyWord(Aspect)) + "_" + std::string(EventKeyObjectName(NatalObject));
      break;
    case etQuadrant:
      k = "@SAT_IN_" + IntToShortStr(Quadrant) + "_QUADRANT";
      break;
    case etSaturnAge:
      // An index outside 1..12 has no entry in SaturnAgeKeys and leaves the key empty.
      if (AgeIndex >= 1 && AgeIndex <= 12) k = SaturnAgeKeys[static_cast<std::size_t>(AgeIndex)];
      break;
  }
  return Cut255(std::move(k));
}

std::string TOneInterp::Title() const {
  const std::string prefix = Method == emTransit ? "Transiting" : "Progress";
  std::string t;
  switch (Type) {
    case etHouse:
      t = prefix + " " + std::string(ObjectName(HouseObject)) + " in " + IntToShortStr(House) +
          OrdinalSuffix(House) + " house";
      break;
    case etSign:
      t = prefix + " " + std::string(ObjectName(SignObject)) + " in " +
          std::string(Sign >= 1 && Sign <= 12 ? core::SignNames[static_cast<std::size_t>(Sign)]
                                              : "");
      break;
    case etAspect:
      t = prefix + " " + std::string(ObjectName(MovingObject)) + " " +
          std::string(AspectName(Aspect)) + " natal " + std::string(ObjectName(NatalObject));
      break;
    case etQuadrant:
      t = "Transiting Saturn in " + IntToShortStr(Quadrant) + OrdinalSuffix(Quadrant) +
          " Quadrant";
      break;
    case etSaturnAge: {
      // One step is a quarter of Saturn's cycle: odd steps are squares, multiples of 4 are returns
      // to the natal place, and the remaining even steps are oppositions. Index 10 has 10 % 2 = 0
      // and 10 % 4 = 2, so it is an opposition.
      const char* aspect = AgeIndex % 2 == 1 ? "  transit Saturn sqr. natal Saturn"
                           : AgeIndex % 4 == 0 ? "  transit Saturn conj. natal Saturn"
                                               : "  transit Saturn opp. natal Saturn";
      t = IntToShortStr(AgeIndex) + OrdinalSuffix(AgeIndex) + " Saturn Age" + aspect;
      break;
    }
  }
  return Cut255(std::move(t));
}

std::string FormatReportDate(const core::Settings& S, const core::TBirthRecord& Birth, double T) {
  // Working on a copy keeps the zone of the birth record for the new date and leaves the caller's
  // record unchanged.
  core::TBirthRecord moved = Birth;
  core::CenturiesToBirthRec(moved, T);
  std::string text;
  core::FormatChartTime(S, moved, 10, 1, text);
  return text;
}

std::string TOneInterp::DateText(const core::Settings& S, const core::TBirthRecord& Birth) const {
  // NoSortDate (-1e7) falls below this limit, so an event that was never dated prints an empty
  // date.
  if (SortDate <= -100) return "";
  return FormatReportDate(S, Birth, SortDate);
}

std::string TOneInterp::SpanText(const core::Settings& S, const core::TBirthRecord& Birth,
                                 double NowT, double EndT) const {
  auto D = [&](double t) -> std::string {
    // The comparison is exact on purpose of the wording: a run still open at the last sample ends
    // at that sample's time, the same double that BuildForecastReport passes as EndT. A time even
    // slightly off prints as a date.
    if (t == NowT) return "now";
    if (t == EndT) return "the end date of the report";
    return FormatReportDate(S, Birth, t);
  };
  std::string r;
  for (int i = 0; i < Intervals.Count(); ++i) {
    const auto& iv = Intervals.Items(i);
    // Cutting after each step keeps the text within 255 characters however many intervals there
    // are; a long list simply breaks off.
    r = Cut255(r + "from " + D(iv.First) + " to " + D(iv.Second));
    if (i + 1 < Intervals.Count()) r = Cut255(r + ";  ");
  }
  // With several intervals or peaks it would be unclear which span a peak belongs to, so the peak
  // is named only when there is exactly one of each.
  if (Intervals.Count() == 1 && PeakCount() == 1) r = Cut255(r + "  Peak Date: " + D(PeakDate(0)));
  return r;
}

std::string EscapeHtml(std::string_view Text) {
  // The page hands over a character that the single-byte report cannot hold as a decimal
  // character reference (an ampersand the visitor typed arrives as "&#38;"), so such a
  // reference stays; every other ampersand is the visitor's own and is escaped.
  std::string r;
  r.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    switch (c) {
      case '&': {
        // Scans the digits after a supposed "&#". At the end of the text j may lie past it, which
        // the bounds tests below allow for.
        std::size_t j = i + 2;
        while (j < Text.size() && Text[j] >= '0' && Text[j] <= '9') ++j;
        // At least one digit and a closing semicolon are required, so "&#;" and "&#12 " are
        // escaped. For "&#38;" at i = 0, j stops at 4 and five characters are copied.
        const bool reference = i + 1 < Text.size() && Text[i + 1] == '#' && j > i + 2 &&
                               j < Text.size() && Text[j] == ';';
        if (reference) {
          r.append(Text.substr(i, j + 1 - i));
          // Leaves i on the semicolon; the loop's own increment then steps past it.
          i = j;
        } else {
          r += "&amp;";
        }
        break;
      }
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

void WriteReportLines(const core::Settings& S, std::vector<std::string>& Lines,
                      std::string_view Title, std::string_view PersonName,
                      const core::TBirthRecord& Birth, double T0, double EndT,
                      const TOneInterpList& Events) {
  Lines.push_back("<center><b><font color=\"#FF0000\" size=\"4\">Forecast Report for " +
                  std::string(Title) + " years of Transit and Progressions<br></font>");
  Lines.push_back("<br>");
  Lines.push_back(
      "<b><i><font color=\"#0000FF\" size=\"3\">Text Written By Quorel Velder</font></i></b><br>");
  Lines.push_back("<br>");
  Lines.push_back("<br>");
  Lines.push_back("<br>");
  Lines.push_back("<br><br><b>");
  Lines.push_back("\tforecast for " + EscapeHtml(PersonName) + "<br>");
  Lines.push_back("\tforecast from " + FormatReportDate(S, Birth, T0) + " to " +
                  FormatReportDate(S, Birth, EndT) + "<br>");
  Lines.push_back("<br><br><b>");
  for (const auto& e : Events) {
    // An event without texts gets no block at all, not even its date and title.
    if (e->Texts.empty()) continue;
    Lines.push_back("<center>");
    Lines.push_back("<b><font color=\"#FF0000\">" + e->DateText(S, Birth) + "</font></b><br>");
    Lines.push_back("<i><b><font color=\"#0000FF\">" + e->Title() + "</font></b></i><br>");
    Lines.push_back("<i><b><font color=\"#0000FF\">" + e->SpanText(S, Birth, T0, EndT) +
                    "</font></b></i><br>");
    Lines.push_back("<p align=\"left\">");
    // Texts carry their own HTML markup and go out unescaped, unlike the person's name; empty
    // strings produce no line.
    for (const auto& t : e->Texts)
      if (!t.empty()) Lines.push_back(t + "<br>");
    Lines.push_back("<br></p>");
  }
}

}  // namespace report
