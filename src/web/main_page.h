// The main page of a visitor session: the birth data form with its atlas choosers, the
// calculate button, and the link and messages of the last report. One page per session. Its
// events run under Mutex: the service runs a session's requests one at a time anyway, so it
// never waits for it; a host that blocks in IWButton1Click lets go of it while the engine
// computes, so the page keeps answering (and refusing a second press).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/controls.h"
#include "web/engine_pool.h"
#include "web/form_data.h"
#include "report/report_run.h"
#include "web/intake.h"
#include "web/output_file.h"
#include "web/shared_atlas.h"

namespace web {

struct TLocalTime {
  int Year = 2006, Month = 1, Day = 1;
  int Hour = 0, Minute = 0;
};
using TClock = std::function<TLocalTime()>;
TLocalTime LocalNow();

// The engine's part of a request: natal record, natal and start charts and report run for
// what the intake read. Returns the report's lines.
using TCalculation =
    std::function<std::vector<std::string>(core::Engine&, const report::TForecastRequest&)>;

// What every page of the service shares.
struct TPageServices {
  std::string DataFolder;   // ends with "/"
  std::string SiteAddress;  // scheme and host, no trailing "/"
  std::shared_ptr<const TSharedAtlas> Atlas;  // read once, at the service's start
  TCalculation Calculate;
  TEnginePool* Engines = nullptr;
  TClock Clock = LocalNow;
  std::int64_t MinFreeDiskBytes = DefaultDiskFloor;  // see DiskNearlyFull
};

// The application's name, which its page carries as title; the server controller names the
// application by it too.
inline constexpr std::string_view AppName = "MyIWApp";

inline constexpr std::string_view ReportFolderName = "Pardo";
inline constexpr std::string_view ReportPath = "/exe/Pardo/";
// The report folder of a data folder (which ends with "/"), with its "/".
inline std::string ReportFolder(const std::string& DataFolder) {
  return DataFolder + std::string(ReportFolderName) + "/";
}

class TformMain {
 public:
  static constexpr int PageWidth = 750;
  static constexpr int PageHeight = 732;

  // Runs the create handler, which opens and reads no file; throws when there is no atlas.
  explicit TformMain(const TPageServices& Services);
  // Runs the destroy handler.
  ~TformMain();
  TformMain(const TformMain&) = delete;
  TformMain& operator=(const TformMain&) = delete;

  void IWAppFormCreate();
  void InitForm();
  void IWAppFormDestroy();
  void IWComboBox2Change();
  void IWComboBox3Change();
  void IWComboBox4Change();

  // The calculate request. Called with Lock (on Mutex) held; lets go of it while the engine
  // computes and holds it again when it returns, also by an exception.
  void IWButton1Click(std::unique_lock<std::mutex>& Lock);

  // The same request for a host that keeps no thread waiting. StartCalculation (under Mutex)
  // reads the intake, marks the page busy and queues the calculation on the engine pool in the
  // turn Turn (the visitor's address); false when the page is already calculating. Done then
  // runs on an engine's thread with the name of the published report, or with the error that
  // ended the calculation; the host takes Mutex and calls EndCalculation, which shows the link
  // of Name, or only frees the page when Name is null (the calculation failed). A job the pool
  // drops never calls Done.
  using TCalculationDone = std::function<void(std::string Name, std::exception_ptr Error)>;
  bool StartCalculation(const std::string& Turn, TCalculationDone Done);
  void EndCalculation(const std::string* Name);

  static void ShowSignedCoord(TIWEdit& Edit, TIWComboBox& Combo, double Value);

  // The intake: the page's fields as a birth record, name and interval.
  report::TForecastRequest ReadIntake() const;

  // The page layer: takes the posted values of the edits and choosers (filling the place
  // choosers' lists that the posted choices need and the page has not shown yet), and renders
  // the page (with an alert when Alert is not empty) for a form that posts to Action.
  void ApplyFormValues(const TFormValues& Values);
  std::string Render(const std::string& Action, const std::string& Alert) const;

  std::mutex Mutex;

  std::uint8_t Busy = 0;
  std::shared_ptr<const TSharedAtlas> Atlas;  // the service's, shared by every page
  std::string AtlasFolder;

  TIWRectangle IWRectangle1, IWRectangle3;
  TIWLabel IWLabel9, IWLabel2, IWLabel3, IWLabel4, IWLabel5, IWLabel6, IWLabel1, IWLabel8;
  TIWEdit IWEdit5, IWEdit4, IWEdit2, IWEdit3, IWEdit1, IWEdit6, IWEdit7;
  TIWComboBox IWComboBox1, IWComboBox8, IWComboBox2, IWComboBox3, IWComboBox4, IWComboBox12,
      IWComboBox13, IWComboBox14, IWComboBox6;
  TIWButton IWButton1;
  TIWURL IWURL2;
  TIWMemo IWMemo1;

 private:
  void PlaceControls();
  void ApplyPlaceChoices(const TFormValues& Values);
  std::string MakeOutputFileName(std::string_view Prefix, std::string_view Ext);

  const TPageServices& Services;
  // The choices behind the lists shown: the region whose countries IWComboBox3 offers, and
  // the country whose towns IWComboBox4 offers (the atlas's lines behind its items).
  int CountriesRegion = -1;
  std::shared_ptr<const TTownList> Towns;
};

}  // namespace web
