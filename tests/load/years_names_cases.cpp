// Birth years and report names against a running server: a birth far from our era is refused
// at once instead of holding an engine and hundreds of megabytes; a day whose short names of
// earlier versions are all taken still gets its reports, and those old reports are still
// served; and a probe of every short name of today finds none of today's reports.

#include <ctime>

#include "load_cases.h"
#include "web/intake.h"

namespace load {

namespace {

// Today's month and day as the server names its reports (both run in the same zone).
std::pair<int, int> Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_mon + 1, tm.tm_mday};
}

std::string ShortName(int Month, int Day, int Number) {
  return std::to_string(Month) + "_" + std::to_string(Day) + "_quorel_trs_" +
         std::to_string(Number) + ".htm";
}

// A name as the service makes it now: the date, then 32 lowercase hex digits.
bool LongName(const std::string& Name) {
  const std::size_t at = Name.find("_quorel_trs_");
  if (at == std::string::npos || !web::IsReportFileName(Name)) return false;
  const std::string hex = Name.substr(at + 12, Name.size() - at - 12 - 4);
  return hex.size() == 32 && hex.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string Seconds(double S) {
  char t[32];
  std::snprintf(t, sizeof t, "%.2f s", S);
  return t;
}

// A refused press costs a page and its alert, nothing like one calculation (hundreds of MiB).
constexpr long RefusalGrowthKb = 8 * 1024;

void FarYears(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  const fs::path data = MakeDataFolder(Root, "years", Shipped);
  TServer server(Binary, data, {});
  TVisitor v(server.Port);
  std::string why;
  if (!server.Started() || !v.Open(why)) {
    Record("years: far births refused", false, "no server: " + why);
    return;
  }
  // Year, day of December: far years either way, one beyond each end, and a day number that
  // carries the last year into the next.
  const std::pair<const char*, const char*> births[] = {
      {"2000000000", "10"}, {"1000000", "10"}, {"-331716", "10"},
      {"-3001", "10"},      {"3001", "10"},    {"3000", "40"}};
  int refused = 0;
  double slowest = 0;
  std::string odd;
  TMemoryWatch memory(server);
  for (const auto& [year, day] : births) {
    auto press = StandardPress();
    press["IWEdit4"] = year;
    press["IWComboBox1"] = "11";
    press["IWEdit2"] = day;
    press["IWComboBox6"] = "0";  // the longest interval
    const auto t0 = Clock::now();
    const bool answered = v.Submit(press, why);
    slowest = std::max(slowest, SecondsSince(t0));
    const std::string alert = answered ? AlertOf(v.Page) : why;
    if (answered && alert == web::ReportYearsMessage() && ReportNameOf(v.Page).empty())
      ++refused;
    else if (odd.empty())
      odd = std::string("; ") + year + " Dec " + day + ": \"" + alert + "\"";
  }
  memory.Stop();
  const std::size_t files = ReportsIn(data / "Pardo").size();
  // The refusal shows in what the presses left: no report, no engine's memory. The time of
  // the slowest answer is a figure.
  Record("years: far births refused",
         refused == static_cast<int>(std::size(births)) && files == 0 &&
             memory.Growth() < RefusalGrowthKb,
         std::to_string(refused) + " of " + std::to_string(std::size(births)) +
             " presses refused (\"" + web::ReportYearsMessage() + "\"), slowest answer in " +
             Seconds(slowest) + ", " + std::to_string(files) + " reports written; " +
             memory.Text() + odd);

  // Both ends of the range are computed, as an ordinary birth is.
  const std::pair<const char*, const char*> ends[] = {{"-3000", "0"}, {"3000", "11"}};
  std::string seen;
  bool made = true;
  for (const auto& [year, month] : ends) {
    auto press = StandardPress();
    press["IWEdit4"] = year;
    press["IWComboBox1"] = month;
    press["IWEdit2"] = std::string(month) == "0" ? "1" : "31";
    press["IWComboBox6"] = "0";
    const auto t0 = Clock::now();
    std::string report;
    const bool ok = v.Submit(press, why) && AlertOf(v.Page).empty() &&
                    !ReportNameOf(v.Page).empty() && v.Report(ReportNameOf(v.Page), report, why) &&
                    ReportComplete(report);
    const double s = SecondsSince(t0);
    made = made && ok;
    seen += std::string(seen.empty() ? "" : "; ") + year + ": " +
            (ok ? "report of " + std::to_string(report.size()) + " bytes in " + Seconds(s)
                : "no report: \"" + AlertOf(v.Page) + why + "\"");
  }
  Record("years: both ends computed", made, seen);
}

void FullDayOfShortNames(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  constexpr int Short = 9000;
  constexpr int Presses = 4;
  const fs::path data = MakeDataFolder(Root, "names-full", Shipped);
  const auto [month, day] = Today();
  auto earlier = [](int I) { return "<p>report " + std::to_string(I) + " of an earlier day</p>\r\n"; };
  for (int i = 0; i < Short; ++i) {
    std::ofstream out(data / "Pardo" / ShortName(month, day, i), std::ios::binary);
    out << earlier(i);
  }
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record("names: a day of short names", false, "no server: " + server.Ending());
    return;
  }
  int made = 0;
  std::string why, odd;
  for (int i = 0; i < Presses; ++i) {
    TVisitor v(server.Port);
    std::string report;
    if (!v.Open(why) || !v.Submit(StandardPress(), why)) {
      odd = "; press " + std::to_string(i) + ": " + why;
      continue;
    }
    const std::string name = ReportNameOf(v.Page);
    if (LongName(name) && v.Report(name, report, why) && ReportComplete(report)) ++made;
    else if (odd.empty()) odd = "; press " + std::to_string(i) + ": \"" + AlertOf(v.Page) + "\" " + name;
  }
  TVisitor old(server.Port);
  std::string oldReport;
  const bool oldServed = old.Report(ShortName(month, day, 417), oldReport, why) &&
                         oldReport == earlier(417);
  int kept = 0;
  for (int i = 0; i < Short; ++i)
    kept += ReadFile(data / "Pardo" / ShortName(month, day, i)) == earlier(i) ? 1 : 0;
  const std::size_t files = ReportsIn(data / "Pardo").size();
  Record("names: a day of short names",
         made == Presses && oldServed && kept == Short && files == Short + Presses,
         std::to_string(Short) + " short names of today taken beforehand: " + std::to_string(made) +
             " of " + std::to_string(Presses) + " presses got a report, an old report " +
             (oldServed ? "served" : "not served: " + why) + ", " + std::to_string(kept) +
             " old reports unchanged, " + std::to_string(files) + " files" + odd);
}

void ProbeOfShortNames(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  constexpr int Presses = 4;
  const fs::path data = MakeDataFolder(Root, "names-probe", Shipped);
  TServer server(Binary, data, {});
  if (!server.Started()) {
    Record("names: a probe finds none", false, "no server: " + server.Ending());
    return;
  }
  std::vector<std::string> names;
  std::string why;
  for (int i = 0; i < Presses; ++i) {
    TVisitor v(server.Port);
    if (v.Open(why) && v.Submit(StandardPress(), why) && !ReportNameOf(v.Page).empty())
      names.push_back(ReportNameOf(v.Page));
  }
  // One connection asks for every short name of today, as the name once allowed.
  const auto [month, day] = Today();
  web::testing::THttpClient probe("127.0.0.1", server.Port, "127.0.200.2");
  probe.set_read_timeout(10);
  int found = 0, missing = 0, other = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < 9000; ++i) {
    const auto r = probe.Head("/exe/Pardo/" + ShortName(month, day, i));
    (!r ? other : r->status == 200 ? found : r->status == 404 ? missing : other) += 1;
  }
  const double s = SecondsSince(t0);
  // The same probe finds a report whose name it knows: the HEAD itself works.
  int known = 0;
  for (const std::string& n : names) {
    const auto r = probe.Head("/exe/Pardo/" + n);
    known += r && r->status == 200 ? 1 : 0;
  }
  Record("names: a probe finds none",
         names.size() == Presses && found == 0 && known == Presses,
         std::to_string(names.size()) + " reports made; HEAD of the 9000 short names of today in " +
             Seconds(s) + ": " + std::to_string(found) + " found, " + std::to_string(missing) +
             " not found, " + std::to_string(other) + " other answers; " + std::to_string(known) +
             " of the real names found by the same probe");
}

}  // namespace

void YearsAndNames(const std::string& Binary, const fs::path& Root, const fs::path& Shipped) {
  FarYears(Binary, Root, Shipped);
  FullDayOfShortNames(Binary, Root, Shipped);
  ProbeOfShortNames(Binary, Root, Shipped);
}

}  // namespace load
