// The main page's submission on any form body, as the service handles it: the posted values
// are applied, a chooser's change handler runs when the body names it, and the intake reads
// the page into the birth record; a press of the calculate button also computes the natal and
// start charts from it, unless the birth is beyond the years the service computes. Every field
// takes its value or its default, the texts keep within their lengths, the name stays on one
// line, no number is NaN or infinite, and the page shows whatever was typed without it
// becoming markup.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "chart/forecast_charts.h"
#include "core/chart_record.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/multi_file.h"
#include "fuzz_support.h"
#include "report/report_run.h"
#include "web/code_page.h"
#include "web/form_data.h"
#include "web/intake.h"
#include "web/main_page.h"
#include "web/towns_atlas.h"

namespace {

// A small atlas in the shipped format: the page's choosers work on it as on the real one.
constexpr std::string_view IndexText = "[Europe]\nIreland@IE\nRussia@RU\n[America]\nUSA@US\n";
constexpr std::string_view DataText =
    "IE@4@8\n"
    "RU@8@13\n"
    "US@13@17\n"
    "[$HEADER]\n"
    "[$COUNTRY=IE]\n"
    "Athlone 53N25 7W56@TIME_Europe/Dublin\n"
    "[$TIME]\n"
    "TIME_Europe/Dublin=0E00LM,08/01/1880 0W25ST,05/20/1916 0E35ST,09/30/1916 0E00ST\n"
    "[$COUNTRY=RU]\n"
    "\x8C\xAE\xE1\xAA\xA2\xA0 55N45 37E37@3E00ST\n"
    "Norilsk 69N20 88E13@7E00ST\n"
    "Nowhere 91N00 200E00\n"
    "[$TIME]\n"
    "[$COUNTRY=US]\n"
    "New York 5W00 40N43 74W00@TIME_America/New_York\n"
    "[$TIME]\n"
    "TIME_America/New_York=5W00ST,04/30/1967 5W00SZ,10/29/1967 5W00ST\n";

struct TFixture {
  web::TPageServices Services;
  core::Engine E;
  TFixture() {
    fuzz::WriteFile("intake", "towns.ndx", IndexText);
    fuzz::WriteFile("intake", "towns.nd", core::ScrambleText(DataText));
    Services.DataFolder = fuzz::ProcessFolder("intake").string() + "/";
    Services.SiteAddress = "http://localhost:8080";
    Services.Atlas = web::OpenTownsAtlas(Services.DataFolder);
    // A fixed clock, so that a page starts the same for every run.
    Services.Clock = [] { return web::TLocalTime{1975, 3, 10, 8, 45}; };
  }
};

constexpr int MaxSubmissions = 4;

bool Finite(double V) { return std::isfinite(V); }

void CheckRequest(const web::TformMain& Page, const report::TForecastRequest& R) {
  const core::TBirthRecord& b = R.Birth;
  FUZZ_CHECK(R.PersonName.size() <= web::PersonNameLength);
  FUZZ_CHECK(b.Place.size() <= web::PlaceLength);
  FUZZ_CHECK(b.Month >= 0 && b.Month <= 12);
  FUZZ_CHECK(R.IntervalIndex >= -1 && R.IntervalIndex <= 6);
  FUZZ_CHECK(Finite(b.LocalTime) && Finite(b.Latitude) && Finite(b.Longitude) && Finite(b.Zone));
  FUZZ_CHECK(b.Reserved == 0.0);
  // The name as typed on one line, in the engine's text, cut only where it is too long.
  const std::string name = web::EngineText(web::OneLineText(Page.IWEdit5.Text));
  for (const char c : R.PersonName) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  FUZZ_CHECK(name.starts_with(R.PersonName));
  if (name.size() <= web::PersonNameLength) FUZZ_CHECK(R.PersonName == name);
  if (Page.IWComboBox4.ItemIndex < 0) FUZZ_CHECK(b.Place.empty());
  // Reading the page changes nothing on it.
  const report::TForecastRequest again = Page.ReadIntake();
  FUZZ_CHECK(again.PersonName == R.PersonName && again.Birth.Place == b.Place &&
             again.Birth.Year == b.Year && again.Birth.Day == b.Day &&
             again.Birth.LocalTime == b.LocalTime && again.Birth.Latitude == b.Latitude &&
             again.IntervalIndex == R.IntervalIndex);
}

void CheckCharts(core::Engine& E) {
  for (const int slot : {core::NatalSlot, core::StartSlot}) {
    const core::TChartRecord& c = E.ChartSlots[slot];
    FUZZ_CHECK(Finite(c.T));
    for (int i = 0; i < core::ValueCount; ++i)
      FUZZ_CHECK_MSG(!std::isnan(c.Values[i]), "value " + std::to_string(i) + " of slot " +
                                                    std::to_string(slot) + " is NaN");
    for (int k = 0; k < core::ObjectCount; ++k) {
      const double v = c.Values[core::Lon + k];
      if (c.ObjectFlags[k] && v != core::UndefinedValue)
        FUZZ_CHECK_MSG(v >= 0 && v < 360, "object " + std::to_string(k) + ": " + std::to_string(v));
    }
  }
}

std::size_t Count(const std::string& S, char C) {
  return static_cast<std::size_t>(std::count(S.begin(), S.end(), C));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TFixture* const fixture = new TFixture;
  web::TformMain page(fixture->Services);

  // Each line of the input is one submission of the same page, so that a region, then a
  // country, then a town can be chosen before the button is pressed.
  std::string_view rest = fuzz::AsText(Data, Size);
  std::string alert;
  for (int submission = 0; submission < MaxSubmissions && !rest.empty(); ++submission) {
    const std::size_t end = rest.find('\n');
    const web::TFormValues values = web::ParseFormBody(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

    const bool press = values.contains(page.IWButton1.Name);
    page.ApplyFormValues(values);
    alert.clear();
    try {
      const auto action = values.find("IW_Action");
      const std::string changed = action == values.end() ? "" : action->second;
      if (changed == page.IWComboBox2.Name) page.IWComboBox2Change();
      else if (changed == page.IWComboBox3.Name) page.IWComboBox3Change();
      else if (changed == page.IWComboBox4.Name) page.IWComboBox4Change();
    } catch (const std::exception& e) {
      alert = e.what();  // shown as the page's alert; the session goes on
    }

    const report::TForecastRequest request = page.ReadIntake();
    CheckRequest(page, request);
    if (!press) continue;
    // A birth outside the report years is refused, as the button does.
    if (!web::BirthInReportRange(request.Birth)) {
      alert = web::ReportYearsMessage();
      continue;
    }
    report::SetNatalRecord(fixture->E, request);
    try {
      chart::CalcNatalAndStartCharts(fixture->E, request.IntervalIndex);
      CheckCharts(fixture->E);
    } catch (const core::EMathError& e) {
      alert = e.what();  // a house system that fails at the place: the request's alert
    }
  }

  // What the visitor typed adds no markup: the page has the brackets and quotes it has with
  // every edit empty.
  const std::string shown = page.Render("/EXEC/0", web::Cp1251ToUtf8(alert));
  for (web::TIWEdit* e : {&page.IWEdit5, &page.IWEdit4, &page.IWEdit2, &page.IWEdit3,
                          &page.IWEdit1, &page.IWEdit6, &page.IWEdit7})
    e->Text.clear();
  const std::string empty = page.Render("/EXEC/0", web::Cp1251ToUtf8(alert));
  FUZZ_CHECK(Count(shown, '<') == Count(empty, '<') && Count(shown, '>') == Count(empty, '>'));
  FUZZ_CHECK(Count(shown, '"') == Count(empty, '"'));
  return 0;
}
