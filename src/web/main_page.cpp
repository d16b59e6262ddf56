/*
 * Builds the birth data form, fills its controls from the clock, the atlas and posted values, and
 * turns a press of the button into a published report. Choices run downwards: a region gives the
 * country list, a country the town list, a town the coordinates and zone, and a change higher up
 * empties what lies below. A calculation copies the fields into a request, runs on an engine's
 * thread without the page's Mutex, and comes back through EndCalculation, which needs that Mutex
 * again. Busy joins the two halves: StartCalculation sets it and EndCalculation clears it, so a
 * page has one calculation at a time.
 */
#include "web/main_page.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <future>
#include <stdexcept>

#include "core/constants.h"
#include "core/number_parsing.h"
#include "core/text_utils.h"
#include "core/time_axis.h"
#include "web/code_page.h"
#include "web/output_file.h"

namespace web {

namespace {

constexpr const char* Red = "#FF0000";
constexpr const char* Blue = "#0000FF";
constexpr const char* Black = "#000000";

constexpr const char* DiskFullMessage =
    "The report cannot be saved now: the server's disk is nearly full. Please try again later.";

void Place(TControl& C, const char* Name, int Left, int Top, int Width, int Height) {
  // The name is also the key of the posted form: PostChoice and ApplyFormValues look values up by
  // it, and ApplyPlaceChoices compares IW_Action with it.
  C.Name = Name;
  C.Left = Left;
  C.Top = Top;
  C.Width = Width;
  C.Height = Height;
}

TIWLabel Label(const char* Name, int Left, int Top, const char* Caption, const char* Color,
               bool Bold) {
  TIWLabel l;
  Place(l, Name, Left, Top, 0, 0);
  l.Caption = Caption;
  // A null Color leaves the label's own default in place.
  if (Color != nullptr) l.Color = Color;
  l.Bold = Bold;
  return l;
}

// An ItemIndex of -1 means that nothing is chosen yet, as for the place choosers, whose lists come
// later from the atlas.
void Chooser(TIWComboBox& C, const char* Name, int Left, int Top, int Width, int Height,
             std::vector<std::string> Items, int ItemIndex) {
  Place(C, Name, Left, Top, Width, Height);
  C.Bold = true;
  C.Items = std::move(Items);
  C.ItemIndex = ItemIndex;
}

// A field missing from the post leaves the choice as it was. What is posted goes through the
// control's Post, which keeps the old choice for an index outside the list: "12" for the month
// changes nothing.
void PostChoice(TIWComboBox& C, const TFormValues& Values) {
  const auto it = Values.find(C.Name);
  if (it != Values.end()) C.Post(it->second);
}

void Edit(TIWEdit& E, const char* Name, int Left, int Top, int Width, int Height,
          const char* Text) {
  Place(E, Name, Left, Top, Width, Height);
  E.Bold = true;
  E.Text = Text;
}

}  // namespace

// localtime_r writes into the caller's own struct, which matters because the clock is also read on
// engine threads, when a report gets its file name. The C fields count years from 1900 and months
// from 0, so 99 and 11 become 1999 and 12.
TLocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

// Services is kept by reference and must outlive the page. The controls are placed first because
// InitForm then overwrites some of their design values, such as the year "2006" and the time
// "9:00", with those of the clock.
TformMain::TformMain(const TPageServices& S) : Services(S) {
  PlaceControls();
  IWAppFormCreate();
}

TformMain::~TformMain() { IWAppFormDestroy(); }

void TformMain::PlaceControls() {
  Place(IWRectangle1, "IWRectangle1", 2, 32, 554, 32);
  IWRectangle1.Text = "Forecast Report for 80 years of Transit and Progressions";
  IWRectangle1.Color = Red;
  IWRectangle1.Bold = true;
  IWRectangle1.FontSize = 12;
  IWRectangle1.Centred = true;
  Place(IWRectangle3, "IWRectangle3", 19, 66, 487, 32);
  IWRectangle3.Text = "Text by Quorel Velder";
  IWRectangle3.Color = Red;
  IWRectangle3.Bold = true;
  IWRectangle3.FontSize = 12;
  IWRectangle3.Centred = true;

  IWLabel9 = Label("IWLabel9", 113, 111,
                   "---------------- Your Birth Data -----------------------", nullptr, true);
  Edit(IWEdit5, "IWEdit5", 14, 132, 343, 23, "Your Name");
  IWEdit5.Color = Black;
  Edit(IWEdit4, "IWEdit4", 13, 165, 61, 23, "2006");
  Chooser(IWComboBox1, "IWComboBox1", 100, 165, 74, 21,
          {"Jan", "Feb", "Mar", "Apr", "May", "June", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}, 0);
  Edit(IWEdit2, "IWEdit2", 187, 166, 38, 23, "1");
  IWLabel2 = Label("IWLabel2", 268, 169, "Time (HH:MM)", Blue, false);
  Edit(IWEdit3, "IWEdit3", 359, 166, 60, 21, "9:00");
  Chooser(IWComboBox8, "IWComboBox8", 423, 166, 63, 21, {"AM", "PM"}, 0);

  IWLabel3 = Label("IWLabel3", 10, 205, "Region", Blue, false);
  Chooser(IWComboBox2, "IWComboBox2", 55, 203, 114, 21, {}, -1);
  // A change of this chooser sends the form at once, so that the server can fill the list of the
  // next one.
  IWComboBox2.SubmitOnChange = true;
  IWLabel4 = Label("IWLabel4", 205, 205, "Country", Blue, false);
  Chooser(IWComboBox3, "IWComboBox3", 254, 203, 125, 21, {}, -1);
  IWComboBox3.SubmitOnChange = true;
  IWLabel5 = Label("IWLabel5", 415, 203, "Town", Blue, false);
  Chooser(IWComboBox4, "IWComboBox4", 452, 202, 121, 21, {}, -1);
  IWComboBox4.SubmitOnChange = true;

  Edit(IWEdit1, "IWEdit1", 10, 232, 55, 21, "40.43");
  Chooser(IWComboBox12, "IWComboBox12", 76, 232, 41, 21, {"N", "S"}, 0);
  IWLabel6 = Label("IWLabel6", 120, 234, "deg.min", Blue, false);
  Edit(IWEdit6, "IWEdit6", 195, 232, 55, 21, "74.00");
  Chooser(IWComboBox13, "IWComboBox13", 261, 232, 42, 21, {"E", "W"}, 1);
  IWLabel1 = Label("IWLabel1", 321, 235, "Time Zone", Blue, false);
  Edit(IWEdit7, "IWEdit7", 395, 232, 52, 21, "5");
  Chooser(IWComboBox14, "IWComboBox14", 458, 232, 48, 21, {"E", "W"}, 1);

  IWLabel8 = Label("IWLabel8", 83, 272, "Analysed interval", nullptr, true);
  std::vector<std::string> intervals;
  for (const auto& t : IntervalTexts) intervals.emplace_back(t);
  Chooser(IWComboBox6, "IWComboBox6", 235, 269, 329, 21, std::move(intervals), 1);

  Place(IWButton1, "IWButton1", 18, 301, 531, 60);
  IWButton1.Caption = "Click here to calculate the report and wait a bit (1-2 minutes)!";
  IWButton1.Hint = "Calculate Chart";
  IWButton1.Color = Red;
  IWButton1.Bold = true;

  Place(IWURL2, "IWURL2", 31, 373, 584, 42);
  IWURL2.Caption = "Click here to get your report!";
  IWURL2.Color = Red;
  IWURL2.Bold = true;
  IWURL2.FontSize = 18;
  IWURL2.NewWindow = true;
  // The link and the memo stay hidden until EndCalculation has a report to show.
  IWURL2.Visible = false;

  Place(IWMemo1, "IWMemo1", 6, 417, 547, 117);
  IWMemo1.Bold = true;
  IWMemo1.Visible = false;
}

void TformMain::IWAppFormCreate() {
  Busy = 0;
  InitForm();
}

void TformMain::InitForm() {
  const TLocalTime now = Services.Clock();
  IWEdit4.Text = std::to_string(now.Year);
  // Chooser items count from 0 and months from 1, so December, 12, is item 11.
  IWComboBox1.ItemIndex = now.Month - 1;
  IWEdit2.Text = std::to_string(now.Day);

  std::uint8_t pm;
  double h12;
  // Splits the 24-hour clock into a 12-hour value and a flag that serves directly as the item of
  // the AM/PM chooser. Hour 0 gives 12 and AM, hour 21 gives 9 and PM.
  core::HoursTo12(core::Settings{}, now.Hour, pm, h12);
  IWComboBox8.ItemIndex = pm;
  // Minutes below 10 get a leading zero: 21:05 shows as "9:05", not "9:5".
  IWEdit3.Text = std::to_string(static_cast<int>(h12)) + (now.Minute < 10 ? ":0" : ":") +
                 std::to_string(now.Minute);

  // The chart records live in the engines of the pool, one set per engine, for the life of
  // the service; a page has nothing to allocate.

  // The service read its atlas at the start, from the data folder when it has "towns.nd" and
  // else from the current folder; the page only refers to it, with the region list.
  if (!Services.Atlas) throw std::runtime_error("No atlas");
  // The page holds its own share of the atlas, given back in IWAppFormDestroy.
  Atlas = Services.Atlas;
  AtlasFolder = Atlas->Folder();

  IWComboBox2.Items = Atlas->RegionItems();
  IWComboBox2.ItemIndex = -1;
}

void TformMain::IWAppFormDestroy() {
  Towns.reset();
  Atlas.reset();
}

// Everything below the region is emptied before the atlas is asked. If CountryItems throws, the
// page is left with empty lists and CountriesRegion at -1, not with countries of the region
// before.
void TformMain::IWComboBox2Change() {
  if (IWComboBox2.ItemIndex < 0) return;
  IWComboBox3.Items.clear();
  IWComboBox3.ItemIndex = -1;
  IWComboBox4.Items.clear();
  IWComboBox4.ItemIndex = -1;
  Towns.reset();
  CountriesRegion = -1;
  IWComboBox3.Items = Atlas->CountryItems(IWComboBox2.ItemIndex);
  CountriesRegion = IWComboBox2.ItemIndex;
}

void TformMain::IWComboBox3Change() {
  if (IWComboBox3.ItemIndex < 0) return;
  IWComboBox4.Items.clear();
  IWComboBox4.ItemIndex = -1;
  Towns.reset();
  // The country's index counts within the list on show, so it goes with CountriesRegion, the
  // region that list was made for, and not with the region chooser's present choice.
  Towns = Atlas->Towns(CountriesRegion, IWComboBox3.ItemIndex);
  IWComboBox4.Items = Towns->Items;
}

void TformMain::IWComboBox4Change() {
  if (IWComboBox3.ItemIndex < 0 || IWComboBox4.ItemIndex < 0) return;
  // The item's index picks a line of the country below, so it must lie within those lines; without
  // a town list there is nothing to look up.
  if (!Towns || IWComboBox4.ItemIndex >= static_cast<int>(Towns->Country->Lines().size())) return;
  // The zone of a town depends on the date, so the birth date on the page is read now, at noon. An
  // unreadable year counts as 2006 and an unreadable day as 1. Changing the date later does not
  // come back here until a town is chosen again.
  const double t = core::DateToCenturies(ReadWholeNumber(EngineText(IWEdit4.Text), 2006),
                                         IWComboBox1.ItemIndex + 1,
                                         ReadWholeNumber(EngineText(IWEdit2.Text), 1), 12.0);
  double latitude, longitude, zone;
  const IAtlasCountry& country = *Towns->Country;
  if (!country.GetTownData(country.Lines()[static_cast<std::size_t>(IWComboBox4.ItemIndex)], t,
                           latitude, longitude, zone))
    return;
  ShowSignedCoord(IWEdit1, IWComboBox12, latitude);
  ShowSignedCoord(IWEdit6, IWComboBox13, longitude);
  // A town without a known zone still fills the coordinates, while the zone fields keep what they
  // had.
  if (zone != core::UndefinedValue) ShowSignedCoord(IWEdit7, IWComboBox14, zone);
}

// Splits a signed value into its size and a side: -74.0 gives "74.0000" and item 1 (W or S). Zero
// also takes item 1, since item 0 is for values above zero. ReadSignedCoord joins the two again in
// ReadIntake.
void TformMain::ShowSignedCoord(TIWEdit& Edit, TIWComboBox& Combo, double Value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%8.4f", std::fabs(Value));
  // printf uses the decimal sign of the C locale, so a comma is turned into a point. The width of
  // 8 pads short numbers with blanks on the left, and these are removed.
  Edit.Text = core::RemoveChar(core::ReplaceFirst(",", ".", buffer), ' ');
  Combo.ItemIndex = Value > 0 ? 0 : 1;
}

report::TForecastRequest TformMain::ReadIntake() const {
  report::TForecastRequest in;
  core::TBirthRecord& b = in.Birth;
  b.Year = ReadWholeNumber(EngineText(IWEdit4.Text), 2006);
  b.Month = IWComboBox1.ItemIndex + 1;
  b.Day = ReadWholeNumber(EngineText(IWEdit2.Text), 1);
  b.LocalTime = ReadBirthTime(core::Settings{}, EngineText(IWEdit3.Text), IWComboBox8.ItemIndex);
  // Line breaks and tabs become blanks before the text is cut, so the length limit applies to the
  // name as the engine gets it.
  in.PersonName = EngineTextPrefix(OneLineText(IWEdit5.Text), PersonNameLength);
  b.Latitude = ReadSignedCoord(IWEdit1, IWComboBox12);
  b.Longitude = ReadSignedCoord(IWEdit6, IWComboBox13);
  b.Zone = ReadSignedCoord(IWEdit7, IWComboBox14);
  b.Reserved = 0.0;
  b.Place = EngineTextPrefix(IWComboBox4.Text(), PlaceLength);
  in.IntervalIndex = IWComboBox6.ItemIndex;
  return in;
}

std::string TformMain::MakeOutputFileName(std::string_view Prefix, std::string_view Ext) {
  const TLocalTime today = Services.Clock();
  // The qualifier is needed: inside the class the plain name would find this member and not the
  // function of the namespace.
  return web::MakeOutputFileName(today.Month, today.Day, Prefix, Ext);
}

bool TformMain::StartCalculation(const std::string& Turn, TCalculationDone Done) {
  // A busy page is reported by false, not by an exception, and none of its fields are read.
  if (Busy != 0) return false;
  report::TForecastRequest intake = ReadIntake();
  // This check and the two after it throw before Busy is set, so a refused press leaves nothing to
  // undo.
  if (!BirthInReportRange(intake.Birth)) throw std::runtime_error(ReportYearsMessage());
  if (Services.Engines == nullptr || !Services.Calculate)
    throw std::runtime_error("No calculation engine");
  // Asked before the engine runs, so that a press that cannot be saved costs no engine time.
  if (DiskNearlyFull(ReportFolder(Services.DataFolder), Services.MinFreeDiskBytes))
    throw std::runtime_error(DiskFullMessage);
  // From here on the page counts as calculating until EndCalculation, or the handler below when
  // nothing was queued, clears the mark.
  Busy = 1;
  try {
    // The job runs without the page's Mutex. It therefore works on its own copy of the intake and
    // on Services and does not touch the controls, which the visitor may be changing meanwhile. It
    // holds a bare pointer to the page, so the page must exist until the job has run or been
    // dropped.
    Services.Engines->Post(Turn, [this, intake = std::move(intake), Done = std::move(Done)](
                               core::Engine& E) {
      std::string name;
      std::exception_ptr error;
      try {
        const std::vector<std::string> lines = Services.Calculate(E, intake);
        name = PublishReportFile(ReportFolder(Services.DataFolder), lines,
                                 [this] { return MakeOutputFileName("quorel_trs_", ".htm"); });
      } catch (...) {
        // The error is carried to Done instead of leaving the job on the engine's thread. The name
        // is then still empty, because it is assigned after publishing has succeeded.
        error = std::current_exception();
      }
      Done(std::move(name), error);
    });
  } catch (...) {
    // Not queued (no memory for it): the page stays free for the next press.
    Busy = 0;
    throw;
  }
  return true;
}

void TformMain::EndCalculation(const std::string* Name) {
  Busy = 0;
  // After a failure the link and messages of the report before stay as they were.
  if (Name == nullptr) return;
  IWURL2.Visible = true;
  IWURL2.URL = Services.SiteAddress + std::string(ReportPath) + *Name;
  // Cleared first, so that the memo holds the three lines of this report however often the button
  // is pressed.
  IWMemo1.Lines.clear();
  IWMemo1.Lines.push_back("Your report is ready. You can get it by clicking the link above.");
  IWMemo1.Lines.push_back("Also you can get it by using this link " + IWURL2.URL);
  IWMemo1.Lines.push_back("It will be available on our website for one month.");
  IWMemo1.Visible = true;
}

void TformMain::IWButton1Click(std::unique_lock<std::mutex>& Lock) {
  // Done owns the promise: a pool that drops the job breaks it instead of leaving this thread
  // waiting.
  auto done = std::make_shared<std::promise<std::string>>();
  // TCalculationDone is a std::function, which needs a callable that can be copied, and a promise
  // cannot be; hence the shared pointer. The future is taken now because the pointer moves into
  // the callback next.
  std::future<std::string> result = done->get_future();
  // A host that waits has no visitor's address to take turns by.
  const bool started = StartCalculation("", [done = std::move(done)](std::string Name,
                                                                     std::exception_ptr Error) {
    if (Error) done->set_exception(Error);
    else done->set_value(std::move(Name));
  });
  // The page was already calculating, so no job will ever fulfil this promise, and the Lock stays
  // held as the caller expects.
  if (!started) return;
  // The wait must happen without the Mutex, or the page could not answer other events while the
  // engine works.
  Lock.unlock();
  std::string name;
  try {
    name = result.get();
  } catch (...) {
    // Taken again before the page is touched, and so that the caller finds the Lock held when the
    // exception arrives.
    Lock.lock();
    EndCalculation(nullptr);
    throw;
  }
  Lock.lock();
  EndCalculation(&name);
}

void TformMain::ApplyFormValues(const TFormValues& Values) {
  for (TIWEdit* e : {&IWEdit5, &IWEdit4, &IWEdit2, &IWEdit3, &IWEdit1, &IWEdit6, &IWEdit7}) {
    const auto it = Values.find(e->Name);
    // The post arrives as windows-1251 bytes, with character references for what that set lacks,
    // and is kept as UTF-8: the byte A8 becomes D0 81.
    if (it != Values.end()) e->Text = DecodeFormText(it->second);
  }
  for (TIWComboBox* c : {&IWComboBox1, &IWComboBox8, &IWComboBox12, &IWComboBox13,
                         &IWComboBox14, &IWComboBox6})
    PostChoice(*c, Values);
  // The place choosers come apart from the others because their lists may have to be loaded before
  // a posted index can be taken.
  ApplyPlaceChoices(Values);
}

// A form whose place choosers come without their lists (a page of an ended session, taken up by
// a new one) gets the lists from the atlas, as the change handlers made them, so that the page
// shows the choices as they were. The town's coordinates are not filled in: the visitor may
// have typed others since. The choosers after the one whose change sent the form carry the
// choices of the list before, which are not the visitor's any more.
void TformMain::ApplyPlaceChoices(const TFormValues& Values) {
  const auto action = Values.find("IW_Action");
  const std::string changed = action == Values.end() ? "" : action->second;
  // The order is region, country, town, as each posted index has a meaning only in the list that
  // the choice before it brings.
  PostChoice(IWComboBox2, Values);
  // Lists are loaded just for a form that has a country chooser and a page that has none yet. A
  // region index the atlas lacks was refused above, leaves -1 and ends the chain here.
  if (Values.contains(IWComboBox3.Name) && IWComboBox2.ItemIndex >= 0 && CountriesRegion < 0) {
    IWComboBox3.Items = Atlas->CountryItems(IWComboBox2.ItemIndex);
    CountriesRegion = IWComboBox2.ItemIndex;
  }
  if (changed == IWComboBox2.Name) return;
  PostChoice(IWComboBox3, Values);
  if (Values.contains(IWComboBox4.Name) && IWComboBox3.ItemIndex >= 0 && CountriesRegion >= 0 &&
      !Towns) {
    try {
      Towns = Atlas->Towns(CountriesRegion, IWComboBox3.ItemIndex);
      IWComboBox4.Items = Towns->Items;
    } catch (const std::exception&) {
      // Left empty: choosing the country again shows the atlas's error as its alert.
    }
  }
  if (changed == IWComboBox3.Name) return;
  PostChoice(IWComboBox4, Values);
}

// The page and the form both name windows-1251, so the bytes posted back are in the set that
// DecodeFormText reads.
std::string TformMain::Render(const std::string& Action, const std::string& Alert) const {
  std::string h =
      "<!DOCTYPE html>\n<html><head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
      "<title>" + std::string(AppName) + "</title>\n"
      "<style>body{margin:0}.iw{margin:0;box-sizing:border-box;white-space:nowrap}"
      "textarea.iw{white-space:pre-wrap}</style>\n"
      "<script>function IWChange(c){var f=c.form;f.elements['IW_Action'].value=c.name;"
      "f.submit();}</script>\n"
      "</head><body>\n";
  h += "<form id=\"IWForm\" method=\"post\" action=\"" + HtmlText(Action) +
       "\" accept-charset=\"windows-1251\" style=\"position:relative;width:" +
       std::to_string(PageWidth) + "px;height:" + std::to_string(PageHeight) + "px;margin:0\">\n";
  // IWChange writes the changed chooser's name here before it submits; otherwise the value is
  // empty. ApplyPlaceChoices reads it to tell which choices below are out of date.
  h += "<input type=\"hidden\" name=\"IW_Action\" value=\"\">\n";
  h += IWRectangle1.Render() + IWRectangle3.Render() + IWLabel9.Render();
  h += IWEdit5.Render() + IWEdit4.Render() + IWComboBox1.Render() + IWEdit2.Render() +
       IWLabel2.Render() + IWEdit3.Render() + IWComboBox8.Render();
  h += IWLabel3.Render() + IWComboBox2.Render() + IWLabel4.Render() + IWComboBox3.Render() +
       IWLabel5.Render() + IWComboBox4.Render();
  h += IWEdit1.Render() + IWComboBox12.Render() + IWLabel6.Render() + IWEdit6.Render() +
       IWComboBox13.Render() + IWLabel1.Render() + IWEdit7.Render() + IWComboBox14.Render();
  h += IWLabel8.Render() + IWComboBox6.Render() + IWButton1.Render() + IWURL2.Render() +
       IWMemo1.Render();
  h += "</form>\n";
  // The alert text may come from an exception, so it is written as a quoted script literal and not
  // pasted in raw.
  if (!Alert.empty()) h += "<script>alert(" + JsStringLiteral(Alert) + ");</script>\n";
  h += "</body></html>\n";
  return h;
}

}  // namespace web
