/*
 * Runs CheckDataFolder over a table of damaged data folders and compares the errors and warnings
 * it returns. Each case gets a fresh scratch folder, which Complete fills and the case's Break
 * then damages, so no case sees the damage of another. The expected texts hold only the end of
 * each message, from the file name on.
 */
#include "web/data_folder_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "web/test_support.h"

namespace web {
namespace {

namespace fs = std::filesystem;
using testing::TScratchFolder;

// A complete data folder; Break then takes something away.
struct TCase {
  // Shown when an expectation fails, to tell which row of the table it was.
  const char* What;
  std::function<void(const std::string&)> Break;
  std::vector<std::string> Errors;    // the file each error names, in order
  std::vector<std::string> Warnings;  // likewise
  bool NeedsUnprivileged = false;     // root reads and writes whatever the modes say
};

// The content does not matter, as the check opens these files without reading them. The Pardo
// folder is not made here; the cases count on the scratch folder having it.
void Complete(const TScratchFolder& F) {
  for (const char* name : {"towns.ndx", "towns.nd", "Voskaret.scn", "QuorelProgress.txt"})
    F.Write(name, "x");
}

TEST(DataFolderCheck, TheAtlasAndTheReportFolderAreRequiredTheScanSettingsAndTextsWarned) {
  // Returns a Break function that holds the name and mode by value, since it runs long after this
  // call. The leading :: in its body is needed because the lambda itself is named chmod.
  const auto chmod = [](const char* Name, mode_t Mode) {
    return [=](const std::string& D) { ::chmod((D + Name).c_str(), Mode); };
  };
  const auto remove = [](const char* Name) {
    return [=](const std::string& D) { fs::remove_all(D + Name); };
  };
  const std::vector<TCase> cases = {
      {"complete", [](const std::string&) {}, {}, {}},
      {"index missing", remove("towns.ndx"), {"towns.ndx is missing"}, {}},
      {"data missing", remove("towns.nd"), {"towns.nd is missing"}, {}},
      {"data unreadable",
       chmod("towns.nd", 0),
       {"towns.nd cannot be read: Permission denied"},
       {},
       true},
      {"index a folder",
       [](const std::string& D) {
         // The file has to go first, because a folder cannot be created under a name that is
         // taken.
         fs::remove(D + "towns.ndx");
         fs::create_directory(D + "towns.ndx");
       },
       {"towns.ndx is not a file"},
       {}},
      {"report folder missing", remove("Pardo"), {"Pardo/ is missing"}, {}},
      {"report folder a file",
       [](const std::string& D) {
         fs::remove(D + "Pardo");
         std::ofstream(D + "Pardo") << "x";
       },
       {"Pardo/ is not a folder"},
       {}},
      {"report folder read-only",
       chmod("Pardo", 0555),
       {"Pardo/ is not writable: Permission denied"},
       {},
       true},
      {"scan settings missing", remove("Voskaret.scn"), {}, {"Voskaret.scn is missing"}},
      {"texts unreadable",
       chmod("QuorelProgress.txt", 0),
       {},
       {"QuorelProgress.txt cannot be read: Permission denied"},
       true},
      {"everything missing",
       [](const std::string& D) {
         // Takes the report folder away as well, which shows that one missing item does not keep
         // the others from being reported, and fixes their order.
         for (const auto& e : fs::directory_iterator(D)) fs::remove_all(e.path());
       },
       {"towns.ndx is missing", "towns.nd is missing", "Pardo/ is missing"},
       {"Voskaret.scn is missing", "QuorelProgress.txt is missing"}},
  };
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    // Root passes the permission checks, so the expected "Permission denied" would not appear.
    if (c.NeedsUnprivileged && root) continue;
    TScratchFolder f;
    Complete(f);
    c.Break(f.Path());
    const TDataFolderCheck check = CheckDataFolder(f.Path());
    const auto expect = [&](const std::vector<std::string>& Seen,
                            const std::vector<std::string>& Named) {
      // ASSERT_EQ leaves only this lambda, not the test. It keeps the loop below from indexing
      // past Named when the counts differ.
      ASSERT_EQ(Seen.size(), Named.size()) << c.What;
      // The full path is part of the expected ending, so a message that names only the bare file
      // fails.
      for (std::size_t i = 0; i < Seen.size(); ++i)
        EXPECT_TRUE(Seen[i].ends_with(f.Path() + Named[i])) << c.What << ": " << Seen[i];
    };
    expect(check.Errors, c.Errors);
    expect(check.Warnings, c.Warnings);
    ::chmod((f.Path() + "Pardo").c_str(), 0755);
  }
}

}  // namespace
}  // namespace web
