/*
 * Tests that the data folder disappears from what a visitor reads while the log keeps it. A table
 * of made-up messages fixes the rules for cutting, real failures of the atlas, the calculation and
 * the report writer show that their messages follow them, and a temporary file stands in for the
 * log.
 */
#include "web/visitor_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/engine.h"
#include "web/forecast_calculation.h"
#include "web/output_file.h"
#include "web/test_support.h"
#include "web/towns_atlas.h"

namespace web {
namespace {

TEST(VisitorMessage, PathsInTheDataFolderAreNamedFromItOn) {
  // A folder is cut only where a path starts. In "/old/srv/data/towns.nd" it is found right after
  // the 'd' of "/old", so the message stays. With the folder "/", the first slash of "/Pardo/"
  // follows a space and goes, while the second follows an 'o' and stays.
  struct {
    const char* Folder;
    const char* Message;
    const char* Visitor;
  } cases[] = {
      {"/srv/data/", "Cannot open file \"/srv/data/towns.nd\"", "Cannot open file \"towns.nd\""},
      {"/srv/data/", "Cannot create a report file in /srv/data/Pardo/: Permission denied",
       "Cannot create a report file in Pardo/: Permission denied"},
      {"/srv/data/", "Cannot create /srv/data/Pardo/1_2_quorel_trs_5.htm: No space left on device",
       "Cannot create Pardo/1_2_quorel_trs_5.htm: No space left on device"},
      {"/srv/data/", "copy [/srv/data/a] to [/srv/data/b]", "copy [a] to [b]"},
      // Not in the data folder, or not a path: as it is.
      {"/srv/data/", "Cannot open file \"/old/srv/data/towns.nd\"",
       "Cannot open file \"/old/srv/data/towns.nd\""},
      {"/srv/data/", "List index out of bounds (2)", "List index out of bounds (2)"},
      {"/srv/data/", "Cannot open file \"/srv/datax/towns.nd\"",
       "Cannot open file \"/srv/datax/towns.nd\""},
      // A relative folder, and the root folder, whose slash inside a path stays.
      {"data/", "Cannot open file \"data/Voskaret.scn\"", "Cannot open file \"Voskaret.scn\""},
      {"/", "Cannot create a report file in /Pardo/: Read-only file system",
       "Cannot create a report file in Pardo/: Read-only file system"},
      {"", "Cannot open file \"towns.nd\"", "Cannot open file \"towns.nd\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VisitorMessage(c.Message, c.Folder), c.Visitor) << c.Message;
}

// The failures of the real readers and writers, as the handlers pass them on.
TEST(VisitorMessage, NoFaultOfTheDataFolderShowsWhereItIs) {
  // Starts with nothing but an empty Pardo, so opening the atlas fails for want of its files. Each
  // step below adds one message, in the order the checks expect.
  testing::TScratchFolder f;
  std::vector<std::string> messages;
  try {
    OpenTownsAtlas(f.Path());
  } catch (const std::exception& e) {
    messages.push_back(e.what());
  }
  // Scan settings as shipped, and a texts file that cannot be read.
  std::filesystem::copy_file(FORECAST_SOURCE_DIR "/data/Voskaret.scn", f.Path() + "Voskaret.scn");
  // A folder under the name of the texts file makes reading fail whatever the user's rights, where
  // a file without read permission would still open for root.
  std::filesystem::create_directory(f.Path() + "QuorelProgress.txt");
  try {
    core::Engine e;
    report::TForecastRequest r;
    r.Birth.Year = 1975, r.Birth.Month = 2, r.Birth.Day = 10, r.IntervalIndex = 6;
    ForecastCalculation(f.Path())(e, r);
  } catch (const std::exception& e) {
    messages.push_back(e.what());
  }
  // With Pardo gone, the writer has no folder to create its report in.
  std::filesystem::remove_all(f.Reports());
  try {
    PublishReportFile(f.Reports(), {"x"}, [] { return std::string("1_1_quorel_trs_1.htm"); });
  } catch (const std::exception& e) {
    messages.push_back(e.what());
  }
  // A step that did not throw would leave the list short and pair the later messages with the
  // wrong names below.
  ASSERT_EQ(messages.size(), 3u);
  // The quote or space before each name is part of the check: it shows that nothing of the path is
  // left in front.
  const char* named[] = {"\"towns.nd\"", "\"QuorelProgress.txt\"", " Pardo/: "};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // The message must hold the folder to begin with, or finding none in the visitor's text would
    // prove nothing.
    ASSERT_NE(messages[i].find(f.Path()), std::string::npos) << i << ": " << messages[i];
    const std::string visitor = VisitorMessage(messages[i], f.Path());
    EXPECT_EQ(visitor.find(f.Path()), std::string::npos) << visitor;
    EXPECT_NE(visitor.find(named[i]), std::string::npos) << visitor;
  }
}

TEST(VisitorMessage, TheLogKeepsTheWholeMessageOnOneLine) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(HandlerErrorText("Cannot open file \"/srv/data/towns.nd\"\nagain", "/srv/data/", log),
            "Cannot open file \"towns.nd\"\nagain");
  // The same stream was just written to, and C requires a repositioning before it is read.
  std::rewind(log);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
  // The line break inside the message has become a space in the log, while the visitor's text
  // above keeps it.
  EXPECT_STREQ(line, "forecast-server: Cannot open file \"/srv/data/towns.nd\" again\n");
  // A second read that finds nothing shows that the message took one line only.
  EXPECT_EQ(std::fgets(line, sizeof line, log), nullptr);
  std::fclose(log);
}

}  // namespace
}  // namespace web
