#include "web/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/errors.h"
#include "web/code_page.h"
#include "web/forecast_calculation.h"
#include "web/gzip.h"
#include "web/test_client.h"
#include "web/test_support.h"

namespace web {
namespace {

using namespace std::chrono_literals;
using testing::FakeAtlas;
using testing::TScratchFolder;

// Lets a calculation lambda return a braced list: the return type is deduced as a vector of
// strings, which a bare list would not allow.
std::vector<std::string> Lines(std::initializer_list<const char*> L) { return {L.begin(), L.end()}; }

// The result is held by value and copied for every call, so the calculation outlives the argument
// and can run on several engine threads.
TCalculation Fixed(std::vector<std::string> Result) {
  return [Result](core::Engine&, const report::TForecastRequest&) { return Result; };
}

// A server on a free loopback port, run on its own thread for the length of a test.
class TRunningServer {
 public:
  TRunningServer(const std::string& DataFolder, TCalculation Calculate, int Engines = 2,
                 std::chrono::milliseconds Timeout = 10min, std::size_t MaxSessions = 1000,
                 std::size_t MaxConnectionsPerClient = 64, std::size_t MaxConnections = 10000,
                 std::function<void()> PageFault = {}, std::function<void()> DeflateFault = {})
      : Server(
            [&] {
              TServerOptions o;
              o.DataFolder = DataFolder;
              o.Port = 0;
              o.Engines = Engines;
              o.SessionTimeout = Timeout;
              o.MaxSessions = MaxSessions;
              o.MaxConnectionsPerClient = MaxConnectionsPerClient;
              o.MaxConnections = MaxConnections;
              return o;
            }(),
            FakeAtlas(), std::move(Calculate)) {
    // Set before the server's threads start, which see it from then on.
    Server.Site().PageFault = std::move(PageFault);
    Server.Site().DeflateFault = std::move(DeflateFault);
    Port = Server.Bind();
    Thread = std::thread([this] { Server.Listen(); });
    while (!Server.Running()) std::this_thread::sleep_for(1ms);
  }
  // A server of Options on a free loopback port.
  TRunningServer(TServerOptions Options, TCalculation Calculate)
      : Server((Options.Port = 0, std::move(Options)), FakeAtlas(), std::move(Calculate)) {
    Port = Server.Bind();
    Thread = std::thread([this] { Server.Listen(); });
    while (!Server.Running()) std::this_thread::sleep_for(1ms);
  }
  // A server whose page work runs PageFault first where a session's page is applied.
  TRunningServer(const std::string& DataFolder, std::function<void()> PageFault)
      : TRunningServer(DataFolder, Fixed({}), 2, 10min, 1000, 64, 10000, std::move(PageFault)) {}
  ~TRunningServer() {
    Server.Stop();
    Thread.join();
  }
  testing::THttpClient Client() const {
    testing::THttpClient c("127.0.0.1", Port);
    c.set_read_timeout(600);
    return c;
  }
  // A new session: the address of its page.
  std::string NewSession() const {
    const auto res = Client().Get("/");
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    return res->get_header_value("Location");
  }

  // Declared before Thread and so destroyed after it. It is public because tests look into its
  // session list.
  TForecastServer Server;
  int Port = 0;
  std::thread Thread;
};

// Binary mode keeps the CR LF pairs for an exact comparison. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Percent-encodes every byte that is not an ASCII letter or digit, so a space becomes %20 and
// never a plus sign. Byte 0xA8 gives %A8: 0xA8 >> 4 is 10, the digit A, and 0xA8 & 15 is 8.
std::string Encode(const std::string& Bytes) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string r;
  // The bytes must be unsigned: a negative char is not a valid argument of isalnum, and shifting
  // it would index Hex out of range.
  for (unsigned char c : Bytes) {
    if (std::isalnum(c)) {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += Hex[c >> 4];
      r += Hex[c & 15];
    }
  }
  return r;
}

// Joins the fields in the given order, for example IWEdit4=1967&IWButton1=x. Values are encoded
// but names are not, so a name may hold only characters that need no escaping.
std::string Form(const std::vector<std::pair<std::string, std::string>>& Fields) {
  std::string body;
  for (const auto& [name, value] : Fields) {
    if (!body.empty()) body += '&';
    body += name + "=" + Encode(value);
  }
  return body;
}

// Uses a connection of its own for each call. Fields left out are not sent at all, and several
// tests rely on the page keeping what an earlier post put there.
testing::THttpResult Post(const TRunningServer& S, const std::string& Page,
                     const std::vector<std::pair<std::string, std::string>>& Fields) {
  return S.Client().Post(Page.c_str(), Form(Fields), "application/x-www-form-urlencoded");
}


// Finds the report link by text search, and gives an empty string when the element is missing,
// hidden by display:none or has no href. Tests use the empty result to mean that no report was
// published.
std::string LinkOf(const std::string& Html) {
  const std::size_t tag = Html.find("id=\"IWURL2\"");
  if (tag == std::string::npos) return "";
  const std::size_t end = Html.find('>', tag);
  if (Html.substr(tag, end - tag).find("display:none") != std::string::npos) return "";
  const std::size_t href = Html.find("href=\"", tag);
  // An href past the closing bracket belongs to a later element.
  if (href == std::string::npos || href > end) return "";
  // The 6 is the length of href=" in characters. With href at 10 and the closing quote at 18, the
  // value starts at 16 and is 18 - 10 - 6 = 2 long.
  return Html.substr(href + 6, Html.find('"', href + 6) - href - 6);
}

TEST(Server, ANewVisitorGetsASessionPageInWindows1251) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  // Dropping the six characters of "/EXEC/" leaves the session id.
  EXPECT_TRUE(page.starts_with("/EXEC/") && testing::IsLowerHex(page.substr(6), 64)) << page;
  const auto res = s.Client().Get(page.c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=windows-1251");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  // The form posts back to its own address, which is how the session is carried without a cookie.
  EXPECT_NE(res->body.find("action=\"" + page + "\""), std::string::npos);
  EXPECT_NE(res->body.find("Forecast Report for 80 years of Transit and Progressions"),
            std::string::npos);
  // Every visitor has a page of his own.
  EXPECT_NE(s.NewSession(), page);
  // NewSession ran twice; fetching the page in between must not have created a third session.
  EXPECT_EQ(s.Server.Sessions().Count(), 2u);
}

TEST(Server, TypedTextComesBackAsTypedAndChoosersRunTheirHandlers) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  // As a windows-1251 form sends "<b>&" , "Ёж" and "é".
  auto res = Post(s, page,
                  {{"IWEdit5", "<b>& \xA8\xE6 &#233;"}, {"IWComboBox2", "0"},
                   {"IW_Action", "IWComboBox2"}});
  ASSERT_TRUE(res);
  // Markup characters come back escaped and the windows-1251 bytes unchanged. The numeric
  // reference, which a browser sends for a character outside the code page, must not turn into
  // &amp;#233;.
  EXPECT_NE(res->body.find("value=\"&lt;b&gt;&amp; \xA8\xE6 &#233;\""), std::string::npos);
  EXPECT_NE(res->body.find("<option value=\"0\" selected>Asia</option>"), std::string::npos);
  EXPECT_NE(res->body.find(">Countryland</option>"), std::string::npos);

  // The region chosen by the previous post is not sent again; the page has to remember it for this
  // choice to find its towns.
  res = Post(s, page, {{"IWComboBox3", "0"}, {"IW_Action", "IWComboBox3"}});
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find(">Dated 40N43 74W00</option>"), std::string::npos);
  res = Post(s, page,
             {{"IWEdit4", "1967"}, {"IWComboBox1", "5"}, {"IWEdit2", "15"},
              {"IWComboBox4", "3"}, {"IW_Action", "IWComboBox4"}});
  ASSERT_TRUE(res);
  // IWComboBox4Change must have filled IWEdit7. The whole style attribute is part of the match, so
  // moving or resizing the field breaks this check too.
  EXPECT_NE(res->body.find("name=\"IWEdit7\" class=\"iw\" style=\"position:absolute;left:395px;"
                           "top:232px;width:52px;height:21px;font-size:10pt;font-weight:bold\" "
                           "value=\"4.0000\""),
            std::string::npos);
  // The fields typed before stay.
  EXPECT_NE(res->body.find("value=\"&lt;b&gt;&amp; \xA8\xE6 &#233;\""), std::string::npos);
}

TEST(Server, AReportIsPublishedAndServedAsWrittenAndTheNameReachesTheEngineAsTyped) {
  TScratchFolder data;
  std::string name;
  TRunningServer s(data.Path(), [&](core::Engine&, const report::TForecastRequest& R) {
    // Written on an engine thread without a lock; the test reads it after Post has returned, when
    // the calculation is over.
    name = R.PersonName;
    return Lines({"<b>report</b>", "Conjunction \xB0"});
  });
  const std::string page = s.NewSession();
  const auto res = Post(s, page, {{"IWEdit5", "A<&\xA8 &#233;"}, {"IWButton1", "x"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(name, "A<&\xA8 &#233;");
  const std::string link = LinkOf(res->body);
  // No SiteAddress was given, so Bind built one from localhost and the port it obtained.
  const std::string prefix = "http://localhost:" + std::to_string(s.Port) + "/exe/Pardo/";
  ASSERT_TRUE(link.starts_with(prefix)) << link;
  EXPECT_NE(res->body.find("Also you can get it by using this link " + link), std::string::npos);

  // The host is cut off because the client already has its address; the path from "/exe/" on is
  // what gets requested.
  const auto report = s.Client().Get(link.substr(link.find("/exe/")).c_str());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  EXPECT_EQ(report->get_header_value("Content-Type"), "text/html; charset=windows-1251");
  EXPECT_EQ(report->body, "<b>report</b>\r\nConjunction \xB0\r\n");
}

TEST(Server, OnlyReportFilesOfTheReportFolderAreServed) {
  TScratchFolder data;
  data.Write("Voskaret.scn", "[secret]");
  // A report of today's form, and one under the short name that earlier versions gave.
  data.Write("Pardo/1_2_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7d03.htm", "report");
  data.Write("Pardo/1_2_quorel_trs_3.htm", "report");
  data.Write("Pardo/.writing_abcdef", "partial");
  data.Write("Pardo/1_2_quorel_trs_3.htm.gz", Gzip("report"));
  std::filesystem::create_symlink(data.Path() + "Voskaret.scn",
                                  data.Reports() + "1_2_quorel_trs_4.htm");
  TRunningServer s(data.Path(), Fixed({}));
  auto c = s.Client();
  EXPECT_EQ(c.Get("/exe/Pardo/1_2_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7d03.htm")->status, 200);
  EXPECT_EQ(c.Get("/exe/Pardo/1_2_quorel_trs_3.htm")->status, 200);
  for (const char* path :
       {"/exe/Pardo/", "/exe/Pardo", "/exe/", "/exe/Voskaret.scn", "/exe/Pardo/../Voskaret.scn",
        "/exe/Pardo/..%2fVoskaret.scn", "/exe/Pardo/%2e%2e/Voskaret.scn",
        "/exe/Pardo/.writing_abcdef", "/exe/Pardo/1_2_quorel_trs_3.htm.gz",
        "/exe/Pardo/1_2_quorel_trs_4.htm", "/exe/Pardo/1_2_quorel_trs_5.htm",
        "/Pardo/1_2_quorel_trs_3.htm", "/exe/Pardo/1_2_quorel_trs_3.htm/",
        "/exe/Pardo/1_2_quorel_trs_3.htm%00"}) {
    const auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
  }
}

TEST(Server, AnErrorOfTheRequestIsAnAlertAndThePageStaysUsable) {
  TScratchFolder data;
  // Atomic because the test thread changes it while the engine thread reads it.
  std::atomic<bool> fail{true};
  TRunningServer s(data.Path(), [&](core::Engine&, const report::TForecastRequest&) {
    if (fail) throw core::EListError(2);
    return Lines({"ok"});
  });
  const std::string page = s.NewSession();
  auto res = Post(s, page, {{"IWEdit5", "Ann"}, {"IWButton1", "x"}});
  ASSERT_TRUE(res);
  // A failed calculation is still a normal page: the error travels in its script, not in the
  // status.
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("<script>alert(\"List index out of bounds (2)\");</script>"),
            std::string::npos);
  EXPECT_EQ(LinkOf(res->body), "");
  EXPECT_TRUE(data.ReportFiles().empty());
  EXPECT_NE(res->body.find("value=\"Ann\""), std::string::npos);

  fail = false;
  // Only the button is sent. A report here also shows that the failed calculation cleared Busy,
  // since otherwise this press would be ignored.
  res = Post(s, page, {{"IWButton1", "x"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.find("alert("), std::string::npos);
  EXPECT_NE(LinkOf(res->body), "");
  EXPECT_EQ(data.ReportFiles().size(), 1u);
}

TEST(Server, APressThatCannotBeSavedForLackOfDiskIsAnAlertAndRunsNoEngine) {
  TScratchFolder data;
  std::atomic<int> calculations{0};
  const TCalculation count = [&](core::Engine&, const report::TForecastRequest&) {
    ++calculations;
    return Lines({"report"});
  };
  TServerOptions options;
  options.DataFolder = data.Path();
  options.Engines = 1;
  // No disk has a petabyte free.
  options.MinFreeDiskMiB = 1000000000;
  {
    TRunningServer s(options, count);
    const auto res = Post(s, s.NewSession(), {{"IWEdit5", "Ann"}, {"IWButton1", "x"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<script>alert(\"The report cannot be saved now: the server\\u0027s "
                             "disk is nearly full. Please try again later.\");</script>"),
              std::string::npos)
        << res->body.substr(res->body.find("</form>"));
    EXPECT_EQ(LinkOf(res->body), "");
    EXPECT_NE(res->body.find("value=\"Ann\""), std::string::npos);
    EXPECT_EQ(calculations, 0);
    EXPECT_TRUE(data.ReportFiles().empty());
  }
  options.MinFreeDiskMiB = 0;
  TRunningServer s(options, count);
  const auto res = Post(s, s.NewSession(), {{"IWButton1", "x"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.find("alert("), std::string::npos);
  EXPECT_NE(LinkOf(res->body), "");
  EXPECT_EQ(calculations, 1);
  EXPECT_EQ(data.ReportFiles().size(), 1u);
}

TEST(Server, AnAlertCannotBreakOutOfItsScript) {
  TScratchFolder data;
  TRunningServer s(data.Path(), [](core::Engine&, const report::TForecastRequest&)
                                    -> std::vector<std::string> {
    throw std::runtime_error("bad \"file\" </script><img src=x onerror=alert(1)>");
  });
  const auto res = Post(s, s.NewSession(), {{"IWButton1", "x"}});
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("<script>alert(\"bad \\u0022file\\u0022 \\u003C\\u002Fscript\\u003E"
                           "\\u003Cimg src=x onerror=alert(1)\\u003E\");</script>"),
            std::string::npos);
  EXPECT_EQ(res->body.find("<img"), std::string::npos);
}

TEST(Server, AnEndedOrUnknownSessionStartsAnew) {
  TScratchFolder data;
  // The time-out leaves a busy machine ample time for the first GET, and the wait after it
  // ample time for the sweep (a quarter of the time-out).
  TRunningServer s(data.Path(), Fixed({}), 1, 1s);
  const std::string page = s.NewSession();
  EXPECT_EQ(s.Client().Get(page.c_str())->status, 200);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(s.Server.Sessions().Count(), 0u);
  for (const std::string& p : {page, std::string("/EXEC/0123abcd")}) {
    const auto res = s.Client().Get(p.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), "/");
  }
}

TEST(Server, AFormPostedToAnEndedSessionKeepsItsEntriesInANewSession) {
  TScratchFolder data;
  std::atomic<int> calculations{0};
  TRunningServer s(data.Path(), [&](core::Engine&, const report::TForecastRequest&) {
    ++calculations;
    return Lines({"report"});
  }, 1, 1s);
  const std::string ended = s.NewSession();
  // The timeout is one second because DurationText counts whole seconds: 1000 ms reads "1 second",
  // while 200 ms would read "0 seconds".
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(s.Server.Sessions().Count(), 0u);
  for (const std::string& page : {ended, std::string("/EXEC/0123abcd")}) {
    auto res = Post(s, page, {{"IWEdit5", "Ann \xA8"}, {"IWEdit4", "1967"}, {"IWComboBox2", "1"},
                              {"IWButton1", "x"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<script>alert(\"Your session had ended after 1 second without "
                             "activity. Your entries are kept: please press the button "
                             "again.\");</script>"),
              std::string::npos);
    EXPECT_NE(res->body.find("value=\"Ann \xA8\""), std::string::npos);
    EXPECT_NE(res->body.find("value=\"1967\""), std::string::npos);
    EXPECT_NE(res->body.find("<option value=\"1\" selected>Europe</option>"), std::string::npos);
    // Neither the button nor the chooser ran: no report, no countries.
    EXPECT_EQ(LinkOf(res->body), "");
    EXPECT_EQ(res->body.find("Twenty Characters"), std::string::npos);
    EXPECT_EQ(calculations, 0);

    // The page posts to its new session, where the button calculates.
    std::size_t from = res->body.find("action=\"") + 8;
    // The new session's address is taken from the form's action, as a browser would do; from
    // already points past the 8 characters of action=".
    const std::string action = res->body.substr(from, res->body.find('"', from) - from);
    EXPECT_TRUE(action.starts_with("/EXEC/") && action != page) << action;
    res = Post(s, action, {{"IWButton1", "x"}});
    ASSERT_TRUE(res);
    EXPECT_NE(LinkOf(res->body), "");
    EXPECT_NE(res->body.find("value=\"Ann \xA8\""), std::string::npos);
    // exchange checks the count and resets it to zero, which the next round expects before its own
    // press.
    EXPECT_EQ(calculations.exchange(0), 1);
  }
}

// The fields of a page's form as a browser sends them: each text field's value and each
// chooser's selected value, or its first option's (values without character references).
std::vector<std::pair<std::string, std::string>> FormOf(const std::string& Html) {
  const auto attribute = [](const std::string& Tag, const std::string& Name) {
    const std::size_t at = Tag.find(" " + Name + "=\"");
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + Name.size() + 3;
    return Tag.substr(from, Tag.find('"', from) - from);
  };
  std::vector<std::pair<std::string, std::string>> fields;
  const std::string text = "<input type=\"text\"";
  for (std::size_t at = 0; (at = Html.find(text, at)) != std::string::npos; ++at) {
    const std::string tag = Html.substr(at, Html.find('>', at) - at);
    fields.emplace_back(attribute(tag, "name"), attribute(tag, "value"));
  }
  for (std::size_t at = 0; (at = Html.find("<select", at)) != std::string::npos; ++at) {
    const std::string select = Html.substr(at, Html.find("</select>", at) - at);
    const std::size_t selected = select.find(" selected>");
    const std::size_t option =
        selected == std::string::npos ? select.find("<option") : select.rfind("<option", selected);
    fields.emplace_back(attribute(select, "name"), attribute(select.substr(option), "value"));
  }
  return fields;
}

// The form's controls, without the address it posts to and without the alert.
std::string ControlsOf(const std::string& Html) {
  const std::size_t from = Html.find("<input type=\"hidden\"");
  return Html.substr(from, Html.find("</form>") - from);
}

TEST(Server, APageOfAnEndedSessionComesBackWithItsPlaceChoicesAsTheyWere) {
  TScratchFolder data;
  std::vector<report::TForecastRequest> requests;
  TRunningServer s(data.Path(), [&](core::Engine&, const report::TForecastRequest& R) {
    requests.push_back(R);
    return Lines({"report"});
  }, 1, 1s);
  const std::string ended = s.NewSession();
  ASSERT_TRUE(Post(s, ended, {{"IWComboBox2", "0"}, {"IW_Action", "IWComboBox2"}}));
  ASSERT_TRUE(Post(s, ended, {{"IWComboBox3", "0"}, {"IW_Action", "IWComboBox3"}}));
  const auto shown = Post(s, ended, {{"IWEdit4", "1967"}, {"IWComboBox1", "5"}, {"IWEdit2", "15"},
                                     {"IWComboBox4", "3"}, {"IW_Action", "IWComboBox4"}});
  ASSERT_TRUE(shown);
  const std::string town = "<option value=\"3\" selected>Dated 40N43 74W00</option>";
  ASSERT_NE(shown->body.find(town), std::string::npos);
  ASSERT_NE(shown->body.find("value=\"4.0000\""), std::string::npos);
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       s.Server.Sessions().Count() > 0 && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(s.Server.Sessions().Count(), 0u);

  // The visitor typed another zone since, and presses.
  auto form = FormOf(shown->body);
  ASSERT_EQ(form.size(), 16u);
  for (auto& [name, value] : form)
    if (name == "IWEdit7") value = "6";
  form.emplace_back("IW_Action", "");
  form.emplace_back("IWButton1", "x");
  auto res = Post(s, ended, form);
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("Your session had ended"), std::string::npos);
  std::string expected = ControlsOf(shown->body);
  expected.replace(expected.find("value=\"4.0000\""), 14, "value=\"6\"");
  EXPECT_EQ(ControlsOf(res->body), expected);
  EXPECT_TRUE(requests.empty());

  // Pressed again in the new session, the town and the zone typed reach the engine.
  const std::size_t from = res->body.find("action=\"") + 8;
  res = Post(s, res->body.substr(from, res->body.find('"', from) - from), {{"IWButton1", "x"}});
  ASSERT_TRUE(res);
  EXPECT_NE(LinkOf(res->body), "");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Birth.Place, "Dated 40N43 74W00");
  EXPECT_DOUBLE_EQ(requests[0].Birth.Zone, -6.0);
  EXPECT_NE(res->body.find(town), std::string::npos);
}

TEST(Server, AVisitorWaitingForAnEngineHoldsNoThreadOfTheServer) {
  TScratchFolder data;
  std::promise<void> release;
  // Shared, because every calculation waits on the same release.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  TRunningServer s(data.Path(), [&](core::Engine&, const report::TForecastRequest&) {
    ++started;
    released.wait();
    return Lines({"report"});
  }, 1);
  // More presses wait for the one engine than the server has I/O threads.
  constexpr int Pressing = 8;
  // IoThreadCount is at most 4, so 8 waiting presses would block the whole server if each held an
  // I/O thread.
  std::vector<std::string> pages, links(Pressing);
  for (int v = 0; v < Pressing; ++v) pages.push_back(s.NewSession());
  std::vector<std::thread> pressing;
  for (int v = 0; v < Pressing; ++v)
    pressing.emplace_back([&, v] {
      // Blocks until the report is ready. Each thread writes its own element of links, so no lock
      // is needed.
      const auto res = Post(s, pages[v], {{"IWButton1", "x"}});
      if (res) links[v] = LinkOf(res->body);
    });
  // Every press has reached its page (one calculates, the others wait for the engine) before
  // the page of the first is asked again; on a busy machine a press thread may start late.
  const auto calculating = [&s](const std::string& Page) {
    const auto use = s.Server.Sessions().Begin(Page.substr(Page.rfind('/') + 1));
    if (!use) return false;
    TformMain& form = *(*use)->Page;
    // Busy is guarded by the page's mutex. The lock is declared after use and so released first,
    // while the session is still held.
    std::lock_guard lock(form.Mutex);
    return form.Busy != 0;
  };
  // Bounds the wait, so that a press that never arrives leads to a failed check rather than an
  // endless loop.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((started == 0 || !std::all_of(pages.begin(), pages.end(), calculating)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  // Meanwhile the other pages answer, a calculating one included (refusing its second press).
  const auto other = s.Client().Get(s.NewSession().c_str());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  const auto again = Post(s, pages[0], {{"IWButton1", "x"}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  // One engine means one started calculation; the queued presses and the refused second one have
  // not begun.
  EXPECT_EQ(started, 1);
  // Must come before the joins, since the pressing threads are waiting for answers that depend on
  // it.
  release.set_value();
  for (auto& t : pressing) t.join();
  for (int v = 0; v < Pressing; ++v) EXPECT_NE(links[v], "") << v;
  // Exactly 8: the refused press was dropped, not queued behind the others.
  EXPECT_EQ(started, Pressing);
}

// One engine, held by each calculation until the test lets it go: four presses of 127.0.3.1
// (a session each) queue for it, then one of 127.0.4.1. The latter is the next to calculate,
// not the last: an address's calculations queued delay another's by about one each.
TEST(Server, OneAddressesQueuedCalculationsDoNotPushAnotherBack) {
  TScratchFolder data;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> order;  // the names of the calculations, as they started
  std::size_t released = 0;
  TRunningServer s(data.Path(), [&](core::Engine&, const report::TForecastRequest& R) {
    std::unique_lock lock(mutex);
    order.push_back(R.PersonName);
    const std::size_t mine = order.size();
    changed.notify_all();
    changed.wait_for(lock, 120s, [&] { return released >= mine; });
    return Lines({"report"});
  }, 1);
  const auto client = [&s](const std::string& Source) {
    testing::THttpClient c("127.0.0.1", s.Port, Source);
    c.set_read_timeout(600);
    return c;
  };
  const auto calculating = [&s](const std::string& Page) {
    const auto use = s.Server.Sessions().Begin(Page.substr(Page.rfind('/') + 1));
    if (!use) return false;
    TformMain& form = *(*use)->Page;
    std::lock_guard lock(form.Mutex);
    return form.Busy != 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::vector<std::thread> pressing;
  std::vector<std::string> links;
  links.reserve(5);
  const auto press = [&](const std::string& Source, const std::string& Name) {
    auto c = client(Source);
    const auto made = c.Get("/");
    ASSERT_TRUE(made && made->status == 303);
    const std::string page = made->get_header_value("Location");
    std::string& link = links.emplace_back();
    pressing.emplace_back([&link, page, Name, c = std::move(c)]() mutable {
      const auto res =
          c.Post(page, Form({{"IWEdit5", Name}, {"IWEdit4", "1970"}, {"IWButton1", "x"}}),
                 "application/x-www-form-urlencoded");
      if (res) link = LinkOf(res->body);
    });
    // Queued before the next press.
    while (!calculating(page) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(calculating(page)) << Name;
  };
  for (const char* name : {"three 1", "three 2", "three 3", "three 4"}) press("127.0.3.1", name);
  press("127.0.4.1", "four");
  for (std::size_t k = 1; k <= 5; ++k) {
    std::unique_lock lock(mutex);
    released = k;
    changed.notify_all();
    if (k < 5) changed.wait_for(lock, 60s, [&] { return order.size() > k; });
  }
  for (auto& t : pressing) t.join();
  EXPECT_EQ(order, (std::vector<std::string>{"three 1", "four", "three 2", "three 3", "three 4"}));
  for (const auto& link : links) EXPECT_NE(link, "");
}

// Sends Request on a connection of its own and reads until the server closes it.
std::string Exchange(int Port, const std::string& Request) {
  // A plain socket sends the bytes as given, including malformed requests and bodies that are
  // declared but never sent.
  const int fd = web::testing::ConnectTo("127.0.0.1", Port);
  if (fd < 0) return "";
  // If the server kept the connection open, recv would give up after 20 seconds without data and
  // the loop would end with what had arrived.
  timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::send(fd, Request.data(), Request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(fd);
  return answer;
}

TEST(Server, RequestsBeyondTheLimitsAreRefusedWithTheirStatus) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  std::string chunked;
  // Each chunk carries 0x400 = 1024 bytes, 81920 in all. With no declared length the limit shows
  // only while reading: 64 chunks reach 65536 exactly and the next one exceeds it.
  for (int i = 0; i < 80; ++i) chunked += "400\r\n" + std::string(1024, 'x') + "\r\n";
  // The 9000-byte fillers exceed the 8192 bytes allowed for a head. The status depends on where
  // the limit struck: 431 once the request line was parsed, 414 when it was not. The declared
  // length of 65537 is one byte too many.
  const struct {
    const char* Case;
    std::string Request;
    const char* Answer;
  } cases[] = {
      {"header fields", "GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(9000, 'f') +
                            "\r\n\r\n",
       "HTTP/1.1 431 "},
      {"address", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 "},
      {"declared body", "POST " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n",
       "HTTP/1.1 413 "},
      {"chunked body", "POST " + page + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           chunked + "0\r\n\r\n",
       "HTTP/1.1 413 "},
      {"malformed", "GET / HTTP/1.1\r\nHost x\r\n\r\n", "HTTP/1.1 400 "},
  };
  for (const auto& c : cases) {
    const std::string answer = Exchange(s.Port, c.Request);
    EXPECT_TRUE(answer.starts_with(c.Answer)) << c.Case << ": " << answer.substr(0, 80);
    // The message has to arrive even where the server refuses before it has read the whole
    // request, which is what Drain is for.
    EXPECT_NE(answer.find("<p>"), std::string::npos) << c.Case;
  }
  EXPECT_NE(Exchange(s.Port, cases[3].Request)
                .find("The request is too large: a page of this service sends a few kilobytes."),
            std::string::npos);
  // The session is untouched.
  EXPECT_EQ(s.Client().Get(page.c_str())->status, 200);
}

// Each request is sent with a second one behind it on the same connection: a request whose
// length the server cannot know must end its connection, its rest never read as a request.
TEST(Server, OnlyChunkedAloneFramesABodyAndHttp11NeedsExactlyOneValidHost) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string next = "GET /exe/none HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string post = "POST " + page + " HTTP/1.1\r\nHost: x\r\n";
  const std::string chunks = "4\r\nIWEd\r\n9\r\nit5=Bytes\r\n0\r\n\r\n";
  const struct {
    const char* Case;
    std::string Request;
    const char* Answers;  // the status codes, in order
  } cases[] = {
      {"chunked, identity", post + "Transfer-Encoding: chunked, identity\r\n\r\n" + chunks, "400"},
      {"gzip", post + "Transfer-Encoding: gzip\r\n\r\n" + chunks, "400"},
      {"identity", post + "Transfer-Encoding: identity\r\n\r\n" + chunks, "400"},
      {"chunked twice", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" +
                            chunks, "400"},
      {"HTTP/1.0 chunked", "POST " + page + " HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n" +
                               chunks, "400"},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", "400"},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "400"},
      {"Host a b", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", "400"},
      {"chunked alone", post + "Transfer-Encoding:  Chunked \r\n\r\n" + chunks, "200 404"},
      {"HTTP/1.0 without Host", "GET /exe/none HTTP/1.0\r\n\r\n", "404"},
      {"a bracketed address and a port", "GET /exe/none HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n",
       "404 404"},
  };
  for (const auto& c : cases) {
    const std::string answer = Exchange(s.Port, c.Request + next);
    std::string statuses;
    for (std::size_t at = answer.find("HTTP/1."); at != std::string::npos;
         at = answer.find("HTTP/1.", at + 1))
      statuses += (statuses.empty() ? "" : " ") + answer.substr(at + 9, 3);
    EXPECT_EQ(statuses, c.Answers) << c.Case;
  }
  // The chunked post was applied; none of the refused ones was.
  const auto res = s.Client().Get(page.c_str());
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("name=\"IWEdit5\""), std::string::npos);
  EXPECT_NE(res->body.find("value=\"Bytes\""), std::string::npos);
}

// Reads one head (up to its blank line) from Socket.
std::string HeadOf(int Socket) {
  std::string head;
  char c;
  while (!head.ends_with("\r\n\r\n") && ::recv(Socket, &c, 1, 0) == 1) head += c;
  return head;
}

TEST(Server, AClientThatExpectsToContinueIsToldBeforeItSendsTheBody) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string body = "IWEdit5=Continued";
  for (const std::size_t length : {body.size(), MaxRequestBytes + 1}) {
    const int fd = web::testing::ConnectTo("127.0.0.1", s.Port);
    ASSERT_GE(fd, 0);
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string head = "POST " + page + " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                             "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string first = HeadOf(fd);
    if (length > MaxRequestBytes) {
      // Refused on its head: the body is never asked for.
      EXPECT_TRUE(first.starts_with("HTTP/1.1 413 ")) << first;
    } else {
      EXPECT_EQ(first, "HTTP/1.1 100 Continue\r\n\r\n");
      ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
      EXPECT_TRUE(HeadOf(fd).starts_with("HTTP/1.1 200 "));
    }
    ::close(fd);
  }
  const auto res = s.Client().Get(page.c_str());
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("value=\"Continued\""), std::string::npos);
}

// Chunk extensions carry no body bytes, yet every byte a request puts on the wire counts:
// at most the head limit and twice the body limit.
TEST(Server, EveryByteOfARequestCountsAgainstItsLimit) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string chunk = "1;x=" + std::string(15000, 'e') + "\r\nx\r\n";
  for (const int chunks : {8, 10}) {  // 120 KB and 150 KB of 136 KiB
    std::string request = "POST " + page + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                          "Connection: close\r\n\r\n";
    for (int i = 0; i < chunks; ++i) request += chunk;
    const std::string answer = Exchange(s.Port, request + "0\r\n\r\n");
    EXPECT_TRUE(answer.starts_with(chunks == 8 ? "HTTP/1.1 200 " : "HTTP/1.1 413 "))
        << chunks << ": " << answer.substr(0, 40);
  }
}

TEST(Server, AnExceptionOfPageWorkIsA500ThatEndsOnlyItsConnection) {
  TScratchFolder data;
  std::atomic<bool> fail{false};
  TRunningServer s(data.Path(), [&fail] {
    if (fail) throw std::bad_alloc();
  });
  const std::string page = s.NewSession();
  ASSERT_EQ(Post(s, page, {{"IWEdit5", "Ann"}})->status, 200);
  fail = true;
  const auto res = Post(s, page, {{"IWEdit5", "Bob"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_NE(res->body.find("<p>std::bad_alloc</p>"), std::string::npos) << res->body;
  EXPECT_EQ(res->get_header_value("Connection"), "close");
  fail = false;
  // The server goes on, and so does the session, its page free and as it was.
  EXPECT_TRUE(s.Server.Running());
  const auto again = s.Client().Get(page.c_str());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_NE(again->body.find("value=\"Ann\""), std::string::npos);
  EXPECT_EQ(s.Client().Get(s.NewSession().c_str())->status, 200);
}

TEST(Server, ASessionsRequestsTakeTurnsWhileEveryoneElseIsServed) {
  TScratchFolder data;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> armed{false}, reached{false};
  TRunningServer s(data.Path(), [&] {
    if (!armed.exchange(false)) return;
    reached = true;
    released.wait();
  });
  const std::string mine = s.NewSession(), other = s.NewSession();
  armed = true;
  auto first = std::async(std::launch::async, [&] { return Post(s, mine, {{"IWEdit5", "First"}}); });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!reached && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(reached);
  auto second =
      std::async(std::launch::async, [&] { return Post(s, mine, {{"IWEdit5", "Second"}}); });
  // While the session's first request works, the routes, reports and other sessions answer.
  EXPECT_EQ(s.Client().Get("/exe/none")->status, 404);
  EXPECT_EQ(s.Client().Get(other.c_str())->status, 200);
  EXPECT_EQ(s.Client().Get("/")->status, 303);
  // The second waits for its turn.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  release.set_value();
  const auto a = first.get(), b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->body.find("value=\"First\""), std::string::npos);
  EXPECT_NE(b->body.find("value=\"Second\""), std::string::npos);
}

TEST(Server, AReportIsServedWholeWhateverRangeIsAskedAndNeverFromAFifo) {
  TScratchFolder data;
  const std::string report = std::string(3000, 'r') + "\xB0\r\n";
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  ASSERT_EQ(::mkfifo((data.Reports() + "1_2_quorel_trs_4.htm").c_str(), 0644), 0);
  TRunningServer s(data.Path(), Fixed({}));
  auto c = s.Client();
  std::string ranges = "bytes=0-";
  // Makes 800 ranges in 8 + 799 * 3 = 2405 bytes, which fits the head limit, so the request
  // reaches ServeReport instead of being refused.
  for (int i = 0; i < 799; ++i) ranges += ",0-";
  for (const std::string& range : {std::string(), std::string("bytes=10-20"), ranges}) {
    const auto res = range.empty() ? c.Get("/exe/Pardo/1_2_quorel_trs_3.htm")
                                   : c.Get("/exe/Pardo/1_2_quorel_trs_3.htm", {{"Range", range}});
    ASSERT_TRUE(res) << range.substr(0, 20);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, report);
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "none");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=windows-1251");
  }
  const auto head = c.Head("/exe/Pardo/1_2_quorel_trs_3.htm");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // HEAD announces the full 3003 bytes without sending them.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(report.size()));
  EXPECT_EQ(head->get_header_value("Accept-Ranges"), "none");
  // A FIFO named like a report is no report, and nobody waits for a writer to open it.
  const auto fifo = c.Get("/exe/Pardo/1_2_quorel_trs_4.htm");
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->status, 404);
}

// An answer as it came off the wire: its status, its header fields (names in lower case,
// sorted, the date left out) and its body with any chunked framing taken off.
struct TWireAnswer {
  int Status = 0;
  std::vector<std::pair<std::string, std::string>> Fields;
  std::string Body;
  std::string Field(const std::string& Name) const {
    for (const auto& [n, v] : Fields)
      if (n == Name) return v;
    return "";
  }
  bool Has(const std::string& Name) const {
    return std::any_of(Fields.begin(), Fields.end(), [&](const auto& F) { return F.first == Name; });
  }
};

// The answers of a whole connection, in order; Heads says which answer HEAD, whose bodies are
// empty. A body with neither length nor chunks runs to the end of the connection. Parsing
// stops at the first answer that is not well-formed.
std::vector<TWireAnswer> WireAnswers(std::string Raw, const std::vector<bool>& Heads) {
  std::vector<TWireAnswer> out;
  for (bool head : Heads) {
    const std::size_t end = Raw.find("\r\n\r\n");
    if (!Raw.starts_with("HTTP/1.") || end == std::string::npos) break;
    TWireAnswer a;
    a.Status = std::atoi(Raw.c_str() + 9);
    for (std::size_t at = Raw.find("\r\n"); at < end;) {
      const std::size_t next = Raw.find("\r\n", at + 2);
      const std::string line = Raw.substr(at + 2, next - at - 2);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      if (name != "date") a.Fields.emplace_back(name, line.substr(line.find_first_not_of(' ', colon + 1)));
      at = next;
    }
    std::sort(a.Fields.begin(), a.Fields.end());
    Raw.erase(0, end + 4);
    if (head) {
    } else if (a.Field("transfer-encoding") == "chunked") {
      for (;;) {
        const std::size_t line = Raw.find("\r\n");
        if (line == std::string::npos) return out;
        const std::size_t size = std::strtoull(Raw.c_str(), nullptr, 16);
        a.Body.append(Raw, line + 2, size);
        Raw.erase(0, line + 2 + size + 2);
        if (size == 0) break;
      }
    } else if (a.Has("content-length")) {
      const std::size_t size = std::stoull(a.Field("content-length"));
      a.Body = Raw.substr(0, size);
      Raw.erase(0, size);
    } else {
      a.Body = std::exchange(Raw, "");
    }
    out.push_back(std::move(a));
  }
  return out;
}

// A report of some 150 KB that takes many pieces to deflate: lines of the report's kind, with
// numbers that differ from line to line.
std::string LongReport() {
  std::string r;
  for (int i = 0; r.size() < 150000; ++i)
    r += "<p>" + std::to_string(1930 + i % 80) + "." + std::to_string(i % 12 + 1) +
         " Saturn square natal Moon " + std::to_string(i * 7919 % 360) + "\xB0 (" +
         std::to_string(i) + ")</p>\r\n";
  return r;
}

TEST(Server, PagesMessagesAndReportsGoGzipEncodedWhenTheRequestAcceptsIt) {
  TScratchFolder data;
  const std::string report = LongReport();
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string host = "Host: x\r\nConnection: close\r\n";
  const struct {
    const char* Name;
    std::string Request;  // the request line and fields but the coding's
    int Status;
  } resources[] = {
      {"page", "GET " + page + " HTTP/1.1\r\n" + host, 200},
      // Refused by the connection from its head alone.
      {"message", "POST " + page + " HTTP/1.1\r\n" + host + "Content-Length: 65537\r\n", 413},
      {"report", "GET /exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.1\r\n" + host, 200},
  };
  const struct {
    const char* AcceptEncoding;
    bool Compressed;
  } codings[] = {{"gzip", true}, {"deflate, X-GZIP;q=0.5", true}, {"gzip;q=0", false},
                 {"br", false}};
  for (const auto& r : resources) {
    const auto plain = WireAnswers(Exchange(s.Port, r.Request + "\r\n"), {false});
    ASSERT_EQ(plain.size(), 1u) << r.Name;
    EXPECT_EQ(plain[0].Status, r.Status) << r.Name;
    EXPECT_FALSE(plain[0].Has("content-encoding")) << r.Name;
    EXPECT_EQ(plain[0].Field("vary"), "Accept-Encoding") << r.Name;
    if (std::string_view(r.Name) == "report") {
      EXPECT_EQ(plain[0].Body, report);
    }
    for (const auto& c : codings) {
      const auto a = WireAnswers(
          Exchange(s.Port, r.Request + "Accept-Encoding: " + c.AcceptEncoding + "\r\n\r\n"), {false});
      ASSERT_EQ(a.size(), 1u) << r.Name << " " << c.AcceptEncoding;
      EXPECT_EQ(a[0].Status, r.Status);
      EXPECT_EQ(a[0].Field("vary"), "Accept-Encoding") << r.Name << " " << c.AcceptEncoding;
      if (c.Compressed) {
        EXPECT_EQ(a[0].Field("content-encoding"), "gzip") << r.Name << " " << c.AcceptEncoding;
        if (std::string_view(r.Name) == "report") {
          // The form made by the first such download, kept and sent as it is from then on.
          EXPECT_EQ(a[0].Field("content-length"), std::to_string(a[0].Body.size()));
          EXPECT_EQ(ReadAll(data.Reports() + "1_2_quorel_trs_3.htm.gz"), a[0].Body);
        }
        EXPECT_EQ(testing::Gunzip(a[0].Body), plain[0].Body) << r.Name << " " << c.AcceptEncoding;
        // A message of a line may come out a few bytes longer; a page or report much shorter.
        if (plain[0].Body.size() > 1000) {
          EXPECT_LT(a[0].Body.size(), plain[0].Body.size() / 2) << r.Name;
        }
      } else {
        EXPECT_FALSE(a[0].Has("content-encoding")) << r.Name << " " << c.AcceptEncoding;
        EXPECT_EQ(a[0].Body, plain[0].Body) << r.Name << " " << c.AcceptEncoding;
      }
    }
  }
  // A redirect has no body to code.
  const auto redirect =
      WireAnswers(Exchange(s.Port, "GET / HTTP/1.1\r\n" + host + "Accept-Encoding: gzip\r\n\r\n"),
                  {false});
  ASSERT_EQ(redirect.size(), 1u);
  EXPECT_EQ(redirect[0].Status, 303);
  EXPECT_FALSE(redirect[0].Has("vary") || redirect[0].Has("content-encoding"));
}

// HEAD, then GET twice on one kept-alive connection: HEAD has its GET's header and nothing
// after it, and a compressed report, sent with its length, leaves the connection ready for the
// next answer, on HTTP/1.0 too when it asks to stay open.
TEST(Server, HeadHasTheHeaderOfItsGetAndACompressedReportKeepsItsConnectionFramed) {
  TScratchFolder data;
  const std::string report = LongReport();
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  for (const std::string& path : {page, std::string("/exe/Pardo/1_2_quorel_trs_3.htm")}) {
    const auto plain = WireAnswers(
        Exchange(s.Port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
        {false});
    ASSERT_EQ(plain.size(), 1u);
    for (const std::string accept : {"", "Accept-Encoding: gzip\r\n"}) {
      const std::string fields = " HTTP/1.1\r\nHost: x\r\n" + accept;
      const auto a = WireAnswers(Exchange(s.Port, "HEAD " + path + fields + "\r\nGET " + path +
                                                      fields + "\r\nGET " + path + fields +
                                                      "Connection: close\r\n\r\n"),
                                 {true, false, false});
      ASSERT_EQ(a.size(), 3u) << path << " " << accept;
      EXPECT_EQ(a[0].Status, 200);
      // Connection: close is the only field of the last GET's own.
      EXPECT_EQ(a[0].Fields, a[1].Fields) << path << " " << accept;
      EXPECT_EQ(a[2].Body, a[1].Body) << path << " " << accept;
      EXPECT_EQ(accept.empty() ? std::optional(a[1].Body) : testing::Gunzip(a[1].Body), plain[0].Body)
          << path << " " << accept;
      if (!accept.empty() && path != page) {
        EXPECT_EQ(a[0].Field("content-length"), std::to_string(a[1].Body.size()));
        EXPECT_FALSE(a[0].Has("transfer-encoding"));
      }
    }
  }
  const std::string old = "/exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.0\r\nAccept-Encoding: gzip\r\n";
  const auto get = WireAnswers(
      Exchange(s.Port, "GET " + old + "Connection: keep-alive\r\n\r\nGET " + old + "\r\n"),
      {false, false});
  ASSERT_EQ(get.size(), 2u);
  EXPECT_EQ(get[0].Field("content-encoding"), "gzip");
  EXPECT_EQ(get[0].Field("connection"), "keep-alive");
  EXPECT_EQ(get[0].Field("content-length"), std::to_string(get[0].Body.size()));
  EXPECT_FALSE(get[0].Has("transfer-encoding") || get[1].Has("connection"));
  EXPECT_EQ(testing::Gunzip(get[0].Body), report);
  EXPECT_EQ(get[1].Body, get[0].Body);
  const auto head = WireAnswers(Exchange(s.Port, "HEAD " + old + "\r\n"), {true});
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(head[0].Fields, get[1].Fields);
}

// A gzip download of a report whose form is missing or not usable: the report as it is, with
// the plain download's header fields, and whatever is in the form's place stays.
TEST(Server, AReportGoesAsItIsWhenItsGzipFormCannotBeMadeOrUsed) {
  TScratchFolder data;
  const std::string report = LongReport();
  const std::string gz = data.Reports() + "1_2_quorel_trs_3.htm.gz";
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  std::atomic<bool> failing{false};
  TRunningServer s(data.Path(), Fixed({}), 2, 10min, 1000, 64, 10000, {}, [&] {
    if (failing) throw std::bad_alloc();
  });
  const std::string get =
      "GET /exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.1\r\nHost: x\r\n"
      "Connection: close\r\n";
  const auto plain = WireAnswers(Exchange(s.Port, get + "\r\n"), {false});
  ASSERT_EQ(plain.size(), 1u);
  const struct {
    const char* Case;
    std::function<void()> Make;
  } cases[] = {
      {"the making fails", [&] { failing = true; }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(gz.c_str(), 0644), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(gz); }},
      {"a link to a good form",
       [&] {
         data.Write("Pardo/good.gz", Gzip(report));
         std::filesystem::create_symlink(data.Reports() + "good.gz", gz);
       }},
      {"another report's form", [&] { data.Write("Pardo/1_2_quorel_trs_3.htm.gz", Gzip("x")); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(gz);
    failing = false;
    c.Make();
    const auto before = data.ReportFiles();
    const auto a = WireAnswers(Exchange(s.Port, get + "Accept-Encoding: gzip\r\n\r\n"), {false});
    ASSERT_EQ(a.size(), 1u) << c.Case;
    EXPECT_EQ(a[0].Status, 200) << c.Case;
    EXPECT_EQ(a[0].Fields, plain[0].Fields) << c.Case;
    EXPECT_EQ(a[0].Body, report) << c.Case;
    EXPECT_EQ(data.ReportFiles(), before) << c.Case;
  }
}

// The gzip forms of reports that have none yet are made on the deflating threads: while more
// of them are held there than the server has I/O threads, every other kind of answer still
// comes. Then each held download gets the form made for it, kept beside its report.
TEST(Server, GzipFormsAreMadeOffTheIoThreadsWhileEveryoneElseIsServed) {
  TScratchFolder data;
  constexpr int Old = 5;  // more than the I/O threads, 2 to 4
  std::vector<std::string> reports;
  for (int i = 0; i < Old; ++i) {
    reports.push_back(LongReport() + std::to_string(i) + "\r\n");
    data.Write("Pardo/1_2_quorel_trs_" + std::to_string(10 + i) + ".htm", reports.back());
  }
  const std::string kept = LongReport();
  const std::string keptForm = Gzip(kept, GzipReportLevel);
  data.Write("Pardo/1_2_quorel_trs_3.htm", kept);
  data.Write("Pardo/1_2_quorel_trs_3.htm.gz", keptForm);
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<int> held{0};
  // Each address may hold one connection once five are open.
  TRunningServer s(data.Path(), Fixed({}), 2, 10min, 1000, 1, 10, {}, [&] {
    ++held;
    released.wait();
  });
  // A whole exchange on a connection from Source, each read waiting at most Seconds; Sent
  // counts the requests sent. A machine short of ports for Source may refuse a connection now
  // and then: it is tried again.
  std::atomic<int> sent{0};
  const auto exchange = [&](const std::string& Source, const std::string& Request, int Seconds) {
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
      if (i > 0) std::this_thread::sleep_for(10ms);
      fd = testing::ConnectTo("127.0.0.1", s.Port, Source);
    }
    if (fd < 0) return std::string();
    timeval limit{Seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::send(fd, Request.data(), Request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(Request.size()))
      ++sent;
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    ::close(fd);
    return answer;
  };
  const auto request = [](const std::string& Path, bool Coded) {
    return "GET " + Path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
           (Coded ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
  };
  std::vector<std::future<std::string>> downloads;
  for (int i = 0; i < Old; ++i)
    downloads.push_back(std::async(std::launch::async, [&, i] {
      return exchange("127.0.61." + std::to_string(1 + i),
                      request("/exe/Pardo/1_2_quorel_trs_" + std::to_string(10 + i) + ".htm", true),
                      600);
    }));
  // Let go before the downloads are waited for and the server ends, whatever fails.
  struct TRelease {
    std::promise<void>& Promise;
    bool Done = false;
    void operator()() {
      if (!std::exchange(Done, true)) Promise.set_value();
    }
    ~TRelease() { (*this)(); }
  } letGo{release};
  const int threads = std::min(Old, HelperThreadCount());
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((sent < Old || held < threads) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(sent, Old) << "downloads sent";
  ASSERT_EQ(held, threads);

  // Each from an address of its own, so that no address is over its share; an answer that does
  // not come within a minute is not coming.
  const auto one = [&](const std::string& Source, const std::string& Request) {
    const auto a = WireAnswers(exchange(Source, Request, 60), {false});
    return a.empty() ? TWireAnswer{} : a[0];
  };
  ASSERT_EQ(one("127.0.62.1", request("/exe/none", false)).Status, 404);
  const auto plain = one("127.0.62.2", request("/exe/Pardo/1_2_quorel_trs_3.htm", false));
  ASSERT_EQ(plain.Status, 200);
  EXPECT_EQ(plain.Body, kept);
  const auto stored = one("127.0.62.3", request("/exe/Pardo/1_2_quorel_trs_3.htm", true));
  ASSERT_EQ(stored.Status, 200);
  EXPECT_EQ(stored.Field("content-encoding"), "gzip");
  EXPECT_EQ(stored.Body, keptForm);
  ASSERT_EQ(one("127.0.62.4", request("/", false)).Status, 303);
  // A second connection of a held download's address is refused once all five are counted,
  // which the server does as it accepts them, apart from this test.
  TWireAnswer refused;
  for (int k = 0; refused.Status != 503 && std::chrono::steady_clock::now() < deadline + 60s; ++k) {
    if (k > 0) std::this_thread::sleep_for(10ms);
    refused = one("127.0.61." + std::to_string(1 + k % Old), request("/exe/none", false));
    ASSERT_NE(refused.Status, 0) << k;
  }
  EXPECT_EQ(refused.Status, 503);
  EXPECT_EQ(held, threads);
  for (const auto& d : downloads) EXPECT_EQ(d.wait_for(0s), std::future_status::timeout);

  letGo();
  for (int i = 0; i < Old; ++i) {
    const auto a = WireAnswers(downloads[i].get(), {false});
    ASSERT_EQ(a.size(), 1u) << i;
    EXPECT_EQ(a[0].Status, 200) << i;
    EXPECT_EQ(a[0].Field("content-encoding"), "gzip") << i;
    EXPECT_EQ(a[0].Field("content-length"), std::to_string(a[0].Body.size())) << i;
    EXPECT_EQ(testing::Gunzip(a[0].Body), reports[i]) << i;
    EXPECT_EQ(ReadAll(data.Reports() + "1_2_quorel_trs_" + std::to_string(10 + i) + ".htm.gz"),
              a[0].Body)
        << i;
  }
  EXPECT_EQ(held, Old);
}

// A gate that page jobs wait at until it is opened.
class TGate {
 public:
  void Wait() {
    std::unique_lock lock(Mutex);
    Opened.wait(lock, [this] { return IsOpen; });
  }
  void Open() {
    {
      std::lock_guard lock(Mutex);
      IsOpen = true;
    }
    Opened.notify_all();
  }

 private:
  std::mutex Mutex;
  std::condition_variable Opened;
  bool IsOpen = false;
};

// Every page thread held by the page work of a session, and more such jobs than the server has
// I/O threads: page work that ran on an I/O thread would leave none to read, route or write,
// and what needs no page (a 404, a report plain or compressed, a refusal) would go unanswered.
// The page request of another session waits for a page thread and is answered once they are
// free. Every wait is bounded far beyond what a busy machine takes.
TEST(Server, PageWorkHoldsNoIoThreadWhileEveryPageThreadIsBusy) {
  TScratchFolder data;
  const std::string report = LongReport();
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  // The I/O threads and the page threads: each a quarter of the processors, 2 to 4.
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 2, 4);
  const int held = threads + 1;
  TGate gate;
  std::atomic<int> entered{0}, waiting{0};
  // The first `held` page jobs of sessions wait at the gate; the later ones pass.
  const auto fault = [&entered, &waiting, &gate, held] {
    if (entered++ >= held) return;
    ++waiting;
    gate.Wait();
  };
  // Open at once: the held posts, the other session's request and the probes' connection. One
  // more is refused.
  const std::size_t maxConnections = static_cast<std::size_t>(held) + 2;
  TRunningServer s(data.Path(), Fixed({}), 1, 10min, 1000, 0, maxConnections, fault);
  testing::THttpClient probe("127.0.0.1", s.Port, "127.0.9.1");
  probe.set_connection_timeout(5);
  probe.set_read_timeout(5);
  std::vector<std::string> pages;
  for (int i = 0; i <= held; ++i) {
    const auto r = probe.Get("/");
    ASSERT_TRUE(r && r->status == 303) << i;
    pages.push_back(r->get_header_value("Location"));
  }
  const std::string other = pages.back();
  pages.pop_back();

  std::vector<std::future<testing::THttpResult>> posts;
  // Whatever fails, the gate opens before the posts are waited for and the server stops.
  struct TOpenAtEnd {
    TGate& Gate;
    ~TOpenAtEnd() { Gate.Open(); }
  } const release{gate};
  for (int i = 0; i < held; ++i)
    posts.push_back(std::async(std::launch::async, [&s, page = pages[i], i] {
      testing::THttpClient c("127.0.0.1", s.Port, "127.0.9." + std::to_string(10 + i));
      c.set_read_timeout(120);
      return c.Post(page, "IWEdit5=Held" + std::to_string(i), "application/x-www-form-urlencoded");
    }));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (waiting < threads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(waiting, threads) << "the page threads were not all held";

  // Another session's page: queued behind the held jobs.
  const int otherFd = web::testing::ConnectTo("127.0.0.1", s.Port, "127.0.9.2");
  ASSERT_GE(otherFd, 0);
  const std::string get = "GET " + other + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(otherFd, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()));

  // Meanwhile the I/O threads answer what needs no page.
  const auto missing = probe.Get("/exe/Pardo/none.htm");
  EXPECT_TRUE(missing && missing->status == 404) << (missing ? "" : missing.Error);
  const auto plain = probe.Get("/exe/Pardo/1_2_quorel_trs_3.htm");
  EXPECT_TRUE(plain && plain->status == 200 && plain->body == report)
      << (plain ? "" : plain.Error);
  const auto gzip = probe.Get("/exe/Pardo/1_2_quorel_trs_3.htm", {{"Accept-Encoding", "gzip"}});
  EXPECT_TRUE(gzip && gzip->status == 200 && gzip->get_header_value("Content-Encoding") == "gzip" &&
              testing::Gunzip(gzip->body) == report)
      << (gzip ? "" : gzip.Error);
  testing::THttpClient refused("127.0.0.1", s.Port, "127.0.9.3");
  refused.set_connection_timeout(5);
  refused.set_read_timeout(5);
  const auto busy = refused.Get("/exe/Pardo/none.htm");
  EXPECT_TRUE(busy && busy->status == 503 && busy->get_header_value("Retry-After") != "")
      << (busy ? std::to_string(busy->status) : busy.Error);

  // Every page thread is still held: the other session has had no answer.
  pollfd p{otherFd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  gate.Open();
  timeval limit{60, 0};
  ::setsockopt(otherFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(otherFd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(otherFd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 40);
  for (int i = 0; i < held; ++i) {
    const auto r = posts[i].get();
    ASSERT_TRUE(r) << i << ": " << r.Error;
    EXPECT_EQ(r->status, 200) << i;
    EXPECT_NE(r->body.find("value=\"Held" + std::to_string(i) + "\""), std::string::npos) << i;
  }
}

// The Date field of a raw answer; empty when there is none.
std::string DateOf(const std::string& Raw) {
  const std::size_t at = Raw.find("\r\nDate: ");
  if (at == std::string::npos || at > Raw.find("\r\n\r\n")) return "";
  return Raw.substr(at + 8, Raw.find("\r\n", at + 8) - at - 8);
}

// Every answer says when it was made, as an IMF-fixdate of the second it was sent in; an answer
// to HEAD, an error's included, is the header of its GET's answer with nothing after it.
TEST(Server, EveryAnswerIsDatedAndAnAnswerToHeadHasNoBody) {
  TScratchFolder data;
  const std::string report = LongReport();
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string close = "Host: x\r\nConnection: close\r\n";
  const struct {
    const char* Case;
    std::string Rest;  // all of the request but its method
    int Status;
  } cases[] = {
      {"page", page + " HTTP/1.1\r\n" + close, 200},
      {"report", "/exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.1\r\n" + close, 200},
      {"compressed report",
       "/exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.1\r\n" + close + "Accept-Encoding: gzip\r\n", 200},
      {"nothing", "/exe/none HTTP/1.1\r\n" + close, 404},
      {"no Host", "/ HTTP/1.1\r\n", 400},
      {"a declared body over the limit",
       page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n", 413},
      {"the same, compressed",
       page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\nAccept-Encoding: gzip\r\n", 413},
  };
  for (const auto& c : cases) {
    const std::time_t before = std::time(nullptr);
    const std::string get = Exchange(s.Port, "GET " + c.Rest + "\r\n");
    const std::string head = Exchange(s.Port, "HEAD " + c.Rest + "\r\n");
    const std::time_t after = std::time(nullptr);
    const auto got = WireAnswers(get, {false});
    const auto headed = WireAnswers(head, {true});
    ASSERT_EQ(got.size(), 1u) << c.Case;
    ASSERT_EQ(headed.size(), 1u) << c.Case;
    EXPECT_EQ(got[0].Status, c.Status) << c.Case;
    EXPECT_EQ(headed[0].Status, c.Status) << c.Case;
    EXPECT_EQ(headed[0].Fields, got[0].Fields) << c.Case;
    EXPECT_EQ(head.find("\r\n\r\n") + 4, head.size()) << c.Case << ": " << head.substr(0, 300);
    if (got[0].Has("content-length")) {
      EXPECT_EQ(got[0].Field("content-length"), std::to_string(got[0].Body.size())) << c.Case;
    }
    for (const std::string& answer : {get, head}) {
      const std::string date = DateOf(answer);
      std::tm t{};
      const char* end = ::strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &t);
      ASSERT_TRUE(end && *end == '\0') << c.Case << ": \"" << date << "\"";
      const std::time_t when = ::timegm(&t);
      EXPECT_GE(when, before) << c.Case;
      EXPECT_LE(when, after) << c.Case;
      // As written from the time it names (the C locale's names are the English ones).
      char again[64];
      std::strftime(again, sizeof again, "%a, %d %b %Y %H:%M:%S GMT", ::gmtime_r(&when, &t));
      EXPECT_EQ(date, again) << c.Case;
    }
  }
}

// What a client sends to a proxy, and a server must take as well: the scheme and authority
// say only where it went.
TEST(Server, TheAbsoluteFormNamesWhatItsPathAndQueryName) {
  TScratchFolder data;
  data.Write("Pardo/1_2_quorel_trs_3.htm", "report\r\n");
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string body = "IWEdit5=Absolute";
  const struct {
    std::string Request;  // its line and fields
    int Status;
    const char* Has;  // in the body, or in the Location of a redirect
  } cases[] = {
      {"GET http://localhost:8080/ HTTP/1.1\r\nHost: localhost:8080\r\n", 303, "/EXEC/"},
      {"GET http://x HTTP/1.1\r\nHost: x\r\n", 303, "/EXEC/"},
      {"GET http://x" + page + " HTTP/1.1\r\nHost: x\r\n", 200, "action=\""},
      {"GET HTTPS://[::1]:443" + page + "?view=1 HTTP/1.1\r\nHost: x\r\n", 200, "action=\""},
      {"POST http://x" + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n",
       200, "value=\"Absolute\""},
      {"GET http://x/exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.1\r\nHost: x\r\n", 200, "report"},
      {"GET ftp://x" + page + " HTTP/1.1\r\nHost: x\r\n", 404, ""},
  };
  for (const auto& c : cases) {
    const bool post = c.Request.starts_with("POST");
    const auto a = WireAnswers(
        Exchange(s.Port, c.Request + "Connection: close\r\n\r\n" + (post ? body : "")), {false});
    ASSERT_EQ(a.size(), 1u) << c.Request;
    EXPECT_EQ(a[0].Status, c.Status) << c.Request;
    const std::string seen = c.Status == 303 ? a[0].Field("location") : a[0].Body;
    EXPECT_NE(seen.find(c.Has), std::string::npos) << c.Request << ": " << seen.substr(0, 80);
  }
  EXPECT_EQ(s.Server.Sessions().Count(), 3u);
}

// All asked on one connection, each with a body: every body is read as the body it is, so
// each request is answered in turn, and none is applied.
TEST(Server, AMethodAnAddressDoesNotTakeIs405WithWhatItTakesAndAnUnknownOneIs501) {
  TScratchFolder data;
  data.Write("Pardo/1_2_quorel_trs_3.htm", "report\r\n");
  TRunningServer s(data.Path(), Fixed({}));
  const std::string page = s.NewSession();
  const std::string report = "/exe/Pardo/1_2_quorel_trs_3.htm";
  const struct {
    const char* Method;
    std::string Path;
    int Status;
    const char* Allow;
  } cases[] = {
      {"PUT", page, 405, "GET, HEAD, POST"},
      {"DELETE", page, 405, "GET, HEAD, POST"},
      {"OPTIONS", page, 405, "GET, HEAD, POST"},
      {"PUT", report, 405, "GET, HEAD"},
      {"DELETE", report, 405, "GET, HEAD"},
      {"POST", report, 405, "GET, HEAD"},
      {"POST", "/", 405, "GET, HEAD"},
      {"OPTIONS", "/", 405, "GET, HEAD"},
      {"DELETE", "/exe/Pardo/1_2_quorel_trs_4.htm", 404, ""},
      {"PUT", "/exe/none", 404, ""},
      {"FOO", page, 501, ""},
      {"FOO", "/exe/none", 501, ""},
  };
  const std::string body = "IWEdit5=Changed&IWButton1=x";
  std::string requests;
  for (const auto& c : cases)
    requests += std::string(c.Method) + " " + c.Path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
  requests += "GET /exe/none HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const auto answers =
      WireAnswers(Exchange(s.Port, requests), std::vector<bool>(std::size(cases) + 1, false));
  ASSERT_EQ(answers.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(answers[i].Status, c.Status) << c.Method << " " << c.Path;
    EXPECT_EQ(answers[i].Field("allow"), c.Allow) << c.Method << " " << c.Path;
    EXPECT_FALSE(answers[i].Has("connection")) << c.Method << " " << c.Path;
  }
  EXPECT_EQ(answers.back().Status, 404);
  const auto res = s.Client().Get(page.c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body.find("Changed"), std::string::npos);
  EXPECT_EQ(data.ReportFiles(), std::vector<std::string>{"1_2_quorel_trs_3.htm"});
}

TEST(Server, OneAddressKeepsToItsShareOfConnectionsOnlyWhenTheServerIsHalfFull) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}), 1, 10min, 1000, 1, 8);
  std::vector<testing::THttpClient> open;
  const auto from = [&](const std::string& Source) {
    testing::THttpClient c("127.0.0.1", s.Port, Source);
    c.set_read_timeout(20);
    return c;
  };
  // An office behind one address: four of the eight, over its share of one.
  for (int i = 0; i < 4; ++i) {
    open.push_back(from("127.0.0.1"));
    const auto res = open.back().Get("/exe/none");
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, 404) << i;
  }
  const auto busy = [&](const std::string& Source) {
    auto c = from(Source);
    const auto res = c.Get("/exe/none");
    return res && res->status == 503 && res->get_header_value("Retry-After") != "" &&
           res->get_header_value("Connection") == "close" &&
           res->body.find("<p>Too many connections") != std::string::npos;
  };
  // More than half open now: that address is refused, others still come in until all is full.
  EXPECT_TRUE(busy("127.0.0.1"));
  for (int i = 2; i <= 5; ++i) {
    open.push_back(from("127.0.0." + std::to_string(i)));
    const auto res = open.back().Get("/exe/none");
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, 404) << i;
  }
  EXPECT_TRUE(busy("127.0.0.6"));
  open.pop_back();
  // The server counts the closed connection out once it has read its end: until then a
  // newcomer may still be refused.
  int status = 0;
  for (const auto end = std::chrono::steady_clock::now() + 20s;
       status != 404 && std::chrono::steady_clock::now() < end;) {
    const auto res = from("127.0.0.6").Get("/exe/none");
    status = res ? res->status : 0;
    if (status != 404) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 404);
}

// A client that asks for a report to be sent and its connection closed, reads nothing for a
// while and sends another request meanwhile: the server writes the report, shuts its side and
// keeps the connection, counted, until the client has taken all of it. A socket closed with
// input unread, or receiving some after it was closed, resets the connection, and the kernel
// drops what it still held.
TEST(Server, AClosingConnectionCountsUntilItsLastAnswerIsTakenWhole) {
  TScratchFolder data;
  std::string report;
  while (report.size() < 600000) report += LongReport();
  data.Write("Pardo/1_2_quorel_trs_3.htm", report);
  TRunningServer s(data.Path(), Fixed({}), 1, 10min, 1000, 0, 1);
  const int fd = web::testing::ConnectTo("127.0.0.1", s.Port);
  ASSERT_GE(fd, 0);
  timeval limit{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string request = "GET /exe/Pardo/1_2_quorel_trs_3.htm HTTP/1.1\r\nHost: x\r\n"
                              "Connection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  int state = testing::TcpEstablished;
  for (const auto end = std::chrono::steady_clock::now() + 60s;
       state == testing::TcpEstablished && std::chrono::steady_clock::now() < end;)
    if ((state = testing::ServerEndOf(fd, s.Port).State) == testing::TcpEstablished)
      std::this_thread::sleep_for(5ms);
  EXPECT_EQ(state, 4) << "the server's end is not in FIN-WAIT-1";
  const std::string behind = "GET /exe/none HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, behind.data(), behind.size(), MSG_NOSIGNAL);
  // The one connection the server takes is still open.
  const auto refused = s.Client().Get("/exe/none");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(fd);
  const auto a = WireAnswers(answer, {false});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Status, 200);
  EXPECT_EQ(a[0].Body.size(), report.size());
  EXPECT_TRUE(a[0].Body == report);
  // Once the client has closed, the connection is let go.
  int status = 0;
  for (const auto end = std::chrono::steady_clock::now() + 60s;
       status != 404 && std::chrono::steady_clock::now() < end;) {
    const auto res = s.Client().Get("/exe/none");
    status = res ? res->status : 0;
    if (status != 404) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(status, 404);
}

// A server listening on every address sees its IPv4 visitors as IPv4-mapped IPv6 addresses:
// they count as their IPv4 addresses, not as one /64.
TEST(Server, AnIPv4VisitorOfAServerOnEveryAddressCountsAsItsOwnAddress) {
  TScratchFolder data;
  TServerOptions o;
  o.DataFolder = data.Path();
  o.Address = "::";
  o.Port = 0;
  o.Engines = 1;
  o.MaxConnections = 8;
  o.MaxConnectionsPerClient = 1;
  TForecastServer server(o, FakeAtlas(), Fixed({}));
  int port = 0;
  try {
    port = server.Bind();
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no IPv6 here: " << e.what();
  }
  std::thread t([&] { server.Listen(); });
  while (!server.Running()) std::this_thread::sleep_for(1ms);
  const auto from = [&](const std::string& Source) {
    testing::THttpClient c("127.0.0.1", port, Source);
    c.set_read_timeout(20);
    return c;
  };
  std::vector<testing::THttpClient> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(from("127.0.0.1"));
    const auto res = open.back().Get("/exe/none");
    ASSERT_TRUE(res) << i;
    EXPECT_EQ(res->status, 404) << i;
  }
  // Half full: 127.0.0.1 is over its share, 127.0.0.2 is another visitor.
  EXPECT_EQ(from("127.0.0.1").Get("/exe/none")->status, 503);
  EXPECT_EQ(from("127.0.0.2").Get("/exe/none")->status, 404);
  open.clear();
  server.Stop();
  t.join();
}

TEST(Server, ASecondServerOnAPortInUseIsRefused) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}));
  TServerOptions o;
  o.DataFolder = data.Path();
  o.Address = "127.0.0.1";
  o.Port = s.Port;
  TForecastServer second(o, FakeAtlas(), Fixed({}));
  try {
    second.Bind();
    ADD_FAILURE() << "bound a port in use";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "address already in use: 127.0.0.1:" + std::to_string(s.Port));
  }
}

TEST(Server, AFloodOfVisitorsOrAHugeRequestIsTurnedAwayWithAMessage) {
  TScratchFolder data;
  TRunningServer s(data.Path(), Fixed({}), 1, 10min, 2);
  const std::string first = s.NewSession(), second = s.NewSession();
  // Both sessions busy (as while they calculate): there is no place to give.
  const auto id = [](const std::string& Page) { return Page.substr(Page.rfind('/') + 1); };
  auto busy = s.Server.Sessions().Begin(id(first));
  auto busyToo = s.Server.Sessions().Begin(id(second));
  const auto full = s.Client().Get("/");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 503);
  EXPECT_NE(full->body.find("Too many visitors at the moment"), std::string::npos);
  EXPECT_EQ(s.Server.Sessions().Count(), 2u);
  // Once one is idle, a newcomer takes its place.
  busyToo.reset();
  s.NewSession();
  EXPECT_EQ(s.Client().Get(first.c_str())->status, 200);
  EXPECT_EQ(s.Client().Get(second.c_str())->get_header_value("Location"), "/");
  busy.reset();

  const auto huge = s.Client().Post(s.NewSession().c_str(), std::string(MaxRequestBytes + 1, 'x'),
                                    "application/x-www-form-urlencoded");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  EXPECT_NE(huge->body.find("The request is too large"), std::string::npos);
}

TEST(Server, APageThatCannotBeMadeIsAnErrorNotASession) {
  TScratchFolder data;
  TServerOptions o;
  o.DataFolder = data.Path();
  o.Port = 0;
  TForecastServer server(o, nullptr, Fixed({}));
  const int port = server.Bind();
  std::thread t([&] { server.Listen(); });
  while (!server.Running()) std::this_thread::sleep_for(1ms);
  testing::THttpClient c("127.0.0.1", port);
  const auto res = c.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_NE(res->body.find("No atlas"), std::string::npos);
  EXPECT_EQ(server.Sessions().Count(), 0u);
  server.Stop();
  t.join();
}

TEST(Server, ConcurrentCalculationsEqualTheirLoneResults) {
  TScratchFolder data;
  for (const char* file : {"Voskaret.scn", "QuorelProgress.txt"})
    std::filesystem::copy_file(std::string(FORECAST_SOURCE_DIR) + "/data/" + file,
                               data.Path() + file);
  constexpr int Engines = 2;
  constexpr int Visitors = 5;
  TRunningServer s(data.Path(), ForecastCalculation(data.Path()), Engines);

  using TFields = std::vector<std::pair<std::string, std::string>>;
  std::vector<TFields> inputs;
  for (int v = 0; v < Visitors; ++v)
    inputs.push_back({{"IWEdit5", "Visitor " + std::to_string(v)},
                      {"IWEdit4", std::to_string(1940 + 7 * v)},
                      {"IWComboBox1", std::to_string((3 * v) % 12)},
                      {"IWEdit2", std::to_string(1 + 5 * v)},
                      {"IWEdit3", std::to_string(1 + v) + ":" + std::to_string(10 + 9 * v)},
                      {"IWComboBox8", std::to_string(v % 2)},
                      {"IWEdit1", std::to_string(10 + 11 * v) + ".15"},
                      {"IWComboBox12", std::to_string(v % 2)},
                      {"IWEdit6", std::to_string(5 + 30 * v) + ".40"},
                      {"IWComboBox13", std::to_string((v + 1) % 2)},
                      {"IWEdit7", std::to_string(v)},
                      {"IWComboBox14", "1"},
                      {"IWComboBox6", std::to_string(6 - v % 2)},
                      {"IWButton1", "x"}});

  std::vector<std::string> pages(Visitors), links(Visitors);
  for (int v = 0; v < Visitors; ++v) pages[v] = s.NewSession();
  std::vector<std::thread> visitors;
  for (int v = 0; v < Visitors; ++v)
    visitors.emplace_back([&, v] {
      const auto res = Post(s, pages[v], inputs[v]);
      if (res) links[v] = LinkOf(res->body);
    });
  for (auto& t : visitors) t.join();

  TEnginePool unusedPool(1);
  TPageServices alone{data.Path(), "http://x", FakeAtlas(), nullptr, &unusedPool};
  for (int v = 0; v < Visitors; ++v) {
    ASSERT_NE(links[v], "") << v;
    TformMain form(alone);
    form.ApplyFormValues(TFormValues(inputs[v].begin(), inputs[v].end()));
    core::Engine engine;
    std::string expected;
    for (const auto& line : report::ComputeForecastReport(engine, form.ReadIntake(), data.Path()))
      expected += line + "\r\n";
    const std::string name = links[v].substr(links[v].rfind('/') + 1);
    EXPECT_EQ(ReadAll(data.Reports() + name), expected) << v;
    EXPECT_NE(expected.find("forecast for Visitor " + std::to_string(v) + "<br>"),
              std::string::npos);
  }
  EXPECT_EQ(data.ReportFiles().size(), static_cast<std::size_t>(Visitors));
}

}  // namespace
}  // namespace web
