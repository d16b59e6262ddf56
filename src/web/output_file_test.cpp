#include "web/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/errors.h"
#include "web/gzip.h"
#include "web/test_client.h"
#include "web/test_support.h"

namespace web {
namespace {

using testing::TScratchFolder;

// Returns the bytes unchanged. A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OutputFile, NameIsMonthDayPrefixAnd128RandomBitsInHex) {
  const std::string prefix = "12_25_quorel_trs_";
  std::set<std::string> names;
  std::vector<std::set<char>> digitsAt(32);
  for (int i = 0; i < 2000; ++i) {
    const std::string n = MakeOutputFileName(12, 25, "quorel_trs_", ".htm");
    ASSERT_TRUE(n.starts_with(prefix) && n.ends_with(".htm")) << n;
    const std::string hex = n.substr(prefix.size(), n.size() - prefix.size() - 4);
    ASSERT_EQ(hex.size(), 32u) << n;
    ASSERT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
    EXPECT_TRUE(IsReportFileName(n)) << n;
    for (std::size_t k = 0; k < hex.size(); ++k) digitsAt[k].insert(hex[k]);
    names.insert(n);
  }
  EXPECT_EQ(names.size(), 2000u);
  // Every digit carries random bits: none is fixed, none is confined to a few values.
  for (std::size_t k = 0; k < digitsAt.size(); ++k)
    EXPECT_EQ(digitsAt[k].size(), 16u) << "digit " << k;
  EXPECT_TRUE(MakeOutputFileName(1, 5, "quorel_trs_", ".htm").starts_with("1_5_quorel_trs_"));

  // Another process draws other names: nothing is seeded the same way in each.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string n = MakeOutputFileName(12, 25, "quorel_trs_", ".htm");
    (void)!::write(pipeFds[1], n.data(), n.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char buffer[128] = {};
  const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_GT(got, 0);
  EXPECT_TRUE(IsReportFileName(buffer)) << buffer;
  EXPECT_FALSE(names.contains(buffer)) << buffer;
}

TEST(OutputFile, OnlyReportNamesAreServed) {
  // Today's names, and the short ones of earlier versions whose links are out there.
  for (const char* good :
       {"12_25_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7d03.htm",
        "1_1_quorel_trs_00000000000000000000000000000000.htm", "12_25_quorel_trs_417.htm",
        "1_1_quorel_trs_0.htm", "9_30_quorel_trs_8999.htm", "10_31_quorel_trs_10.htm"})
    EXPECT_TRUE(IsReportFileName(good)) << good;
  for (const char* bad : {
           "", "..", "../Voskaret.scn", "Voskaret.scn", "towns.nd", ".writing_a1B2c3",
           "12_25_quorel_trs_417.htm.tmp", "12_25_quorel_trs_.htm", "123_1_quorel_trs_1.htm",
           "12_25_quorel_trs_12345.htm", "12_25_other_417.htm", "12_25_quorel_trs_41a.htm",
           "_25_quorel_trs_417.htm", "12_25_quorel_trs_417.html", "12_25_quorel_trs_417.htm/",
           // Short numbers only as they were made: below 9000, no leading zero.
           "12_25_quorel_trs_9000.htm", "12_25_quorel_trs_0417.htm", "12_25_quorel_trs_-1.htm",
           // Months and days of a calendar, as they were made.
           "0_25_quorel_trs_417.htm", "13_25_quorel_trs_417.htm", "12_0_quorel_trs_417.htm",
           "12_32_quorel_trs_417.htm", "01_25_quorel_trs_417.htm",
           // Exactly 32 lowercase hex digits.
           "12_25_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7d0.htm",
           "12_25_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7d031.htm",
           "12_25_quorel_trs_0F3A9C5E17D24B6880E1C2A4F59B7D03.htm",
           "12_25_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7g03.htm"})
    EXPECT_FALSE(IsReportFileName(bad)) << bad;
}

TEST(OutputFile, ATakenNameIsDrawnAgainAndNeverReplaced) {
  TScratchFolder folder;
  folder.Write("Pardo/12_25_quorel_trs_417.htm", "earlier visitor");
  std::vector<std::string> draws = {"12_25_quorel_trs_417.htm", "12_25_quorel_trs_417.htm",
                                    "12_25_quorel_trs_5.htm"};
  std::size_t drawn = 0;
  const std::string name =
      PublishReportFile(folder.Reports(), {"a", "b"}, [&] { return draws.at(drawn++); });
  EXPECT_EQ(name, "12_25_quorel_trs_5.htm");
  EXPECT_EQ(drawn, 3u);
  EXPECT_EQ(ReadFile(folder.Reports() + "12_25_quorel_trs_417.htm"), "earlier visitor");
  EXPECT_EQ(ReadFile(folder.Reports() + name), "a\r\nb\r\n");
  EXPECT_EQ(folder.ReportFiles(),
            (std::vector<std::string>{"12_25_quorel_trs_417.htm", "12_25_quorel_trs_5.htm"}));

  // A source that only gives taken names ends the request instead of looping, and the taken
  // report stays as it was.
  EXPECT_THROW(PublishReportFile(folder.Reports(), {"c"},
                                 [] { return std::string("12_25_quorel_trs_417.htm"); }),
               core::EInOutError);
  EXPECT_EQ(ReadFile(folder.Reports() + "12_25_quorel_trs_417.htm"), "earlier visitor");
  EXPECT_EQ(folder.ReportFiles().size(), 2u);
}

TEST(OutputFile, AFailedWriteLeavesNothingBehind) {
  TScratchFolder folder;
  // A file size limit makes the write fail part of the way through.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // The report has 100 lines of 12 bytes with their CR LF, 1200 in all, well past this limit.
  small.rlim_cur = 100;
  // By default this signal ends the process. Ignored, it lets write return an error, which is the
  // path to be tested.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool drew = false;
  EXPECT_THROW(PublishReportFile(folder.Reports(), std::vector<std::string>(100, "0123456789"),
                                 [&] {
                                   drew = true;
                                   return std::string("1_1_quorel_trs_1.htm");
                                 }),
               core::EInOutError);
  // Limit and handler belong to the whole process, so both are put back before anything else is
  // written.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  // No name may be drawn until the data is completely on disk.
  EXPECT_FALSE(drew);
  EXPECT_TRUE(folder.ReportFiles().empty());

  // Nor does a name that cannot be drawn.
  EXPECT_THROW(PublishReportFile(folder.Reports(), {"x"},
                                 []() -> std::string { throw std::runtime_error("no name"); }),
               std::runtime_error);
  EXPECT_TRUE(folder.ReportFiles().empty());

  try {
    PublishReportFile(folder.Path() + "missing/", {"x"}, [] { return std::string("n"); });
    ADD_FAILURE() << "no error";
  } catch (const core::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(folder.Path() + "missing/"), std::string::npos);
  }
}

// A writer in a process of its own, stopped in the middle of publishing: its report is written
// and synced under the temporary name, and it waits before moving it into place.
struct TStoppedWriter {
  explicit TStoppedWriter(const std::string& Folder) {
    // One pipe for each direction: the writer reports through ready that it has stopped, and waits
    // on go until it may continue.
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      // Runs in the child. Publishing has locked and synced the temporary file by the time it asks
      // for a name, and it stays there until the read returns.
      PublishReportFile(Folder, {"the writer's report"}, [&] {
        char c = 'r';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        return std::string("1_1_quorel_trs_7.htm");
      });
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    Go = go[1];
    char c;
    // The byte proves that the temporary file exists and is locked. If the child dies earlier, the
    // read meets the end of the pipe and Ready stays false.
    Ready = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  // Lets it finish (true), or kills it where it stands (false); waits for its end.
  void End(bool Finish) {
    // The kill must precede the close, which would otherwise let the writer go on and publish.
    if (!Finish) ::kill(Pid, SIGKILL);
    ::close(Go);  // the writer's read returns
    // Once the wait is over the writer's descriptors are closed and its lock is gone, so a sweep
    // that follows cannot find the file still held.
    int status = 0;
    ::waitpid(Pid, &status, 0);
  }
  pid_t Pid = -1;
  int Go = -1;
  bool Ready = false;
};

std::vector<std::string> TempFiles(const TScratchFolder& F) {
  std::vector<std::string> r;
  for (const auto& n : F.ReportFiles())
    if (n.starts_with(".writing_")) r.push_back(n);
  return r;
}

TEST(OutputFile, AStartRemovesTheFilesOfKilledWritersButNotThoseOfRunningOnes) {
  TScratchFolder folder;
  folder.Write("Pardo/12_25_quorel_trs_417.htm", "a report");
  folder.Write("Pardo/notes.txt", "not ours");

  TStoppedWriter running(folder.Reports());
  ASSERT_TRUE(running.Ready);
  ASSERT_EQ(TempFiles(folder).size(), 1u);
  // The sweep asks for the lock without waiting, fails and leaves the file alone.
  EXPECT_EQ(RemoveAbandonedReportFiles(folder.Reports()), 0);
  // The writer finishes after the sweep, which shows that its file was not disturbed.
  running.End(true);
  EXPECT_EQ(ReadFile(folder.Reports() + "1_1_quorel_trs_7.htm"), "the writer's report\r\n");

  TStoppedWriter killed(folder.Reports());
  ASSERT_TRUE(killed.Ready);
  TStoppedWriter alive(folder.Reports());
  ASSERT_TRUE(alive.Ready);
  killed.End(false);
  ASSERT_EQ(TempFiles(folder).size(), 2u);
  // Both files look alike by name; only the lock tells the dead writer's from the living one's.
  EXPECT_EQ(RemoveAbandonedReportFiles(folder.Reports()), 1);
  EXPECT_EQ(TempFiles(folder).size(), 1u);
  alive.End(false);
  EXPECT_EQ(RemoveAbandonedReportFiles(folder.Reports()), 1);
  EXPECT_EQ(folder.ReportFiles(), (std::vector<std::string>{"12_25_quorel_trs_417.htm",
                                                            "1_1_quorel_trs_7.htm", "notes.txt"}));

  // Nothing but our own kind of file goes: a FIFO or a link of that name stays.
  ASSERT_EQ(::mkfifo((folder.Reports() + ".writing_fifo").c_str(), 0600), 0);
  // The sweep does not follow the link, and it opens the FIFO without waiting but rejects it as no
  // regular file.
  ASSERT_EQ(::symlink("notes.txt", (folder.Reports() + ".writing_link").c_str()), 0);
  EXPECT_EQ(RemoveAbandonedReportFiles(folder.Reports()), 0);
  EXPECT_EQ(TempFiles(folder).size(), 2u);
  // A folder that cannot be opened counts as nothing to remove, not as an error.
  EXPECT_EQ(RemoveAbandonedReportFiles(folder.Path() + "missing/"), 0);
}

TEST(OutputFile, NoReportIsWrittenBelowTheFloorOfFreeDisk) {
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20, GiB = MiB << 10;
  constexpr std::int64_t Default = DefaultDiskFloor;
  // Blocks of 4 KiB as statvfs counts them; the preferred I/O size is larger, and root's reserve
  // makes the free blocks more than those an unprivileged writer may use.
  struct {
    const char* Case;
    std::uint64_t Total, Available;
    std::int64_t Floor;
    bool Full;
  } cases[] = {
      {"above 1 GiB", 100 * GiB, 2 * GiB, Default, false},
      {"exactly 1 GiB", 100 * GiB, GiB, Default, false},
      {"a block below 1 GiB", 100 * GiB, GiB - 4096, Default, true},
      {"5% of 10 GiB is below 1 GiB, above it", 10 * GiB, 600 * MiB, Default, false},
      {"exactly 5% of 10 GiB", 10 * GiB, 512 * MiB, Default, false},
      {"below 5% of 10 GiB", 10 * GiB, 500 * MiB, Default, true},
      {"a file system that counts no blocks", 0, 0, Default, false},
      {"below a floor of 2 GiB", 100 * GiB, 2 * GiB - 4096, std::int64_t{2} << 30, true},
      {"exactly a floor of 2 GiB", 100 * GiB, 2 * GiB, std::int64_t{2} << 30, false},
      {"a floor above 5% of a small disk", 10 * GiB, 600 * MiB, std::int64_t{1} << 30, true},
      {"floor 0 on a full disk", 100 * GiB, 0, 0, false},
  };
  for (const auto& c : cases) {
    const bool full = DiskNearlyFull("/srv/data/Pardo/", c.Floor,
                                     [&](const char* Path, struct statvfs* R) {
                                       EXPECT_STREQ(Path, "/srv/data/Pardo/");
                                       *R = {};
                                       R->f_bsize = 1 << 20;
                                       R->f_frsize = 4096;
                                       R->f_blocks = c.Total / 4096;
                                       R->f_bavail = c.Available / 4096;
                                       R->f_bfree = R->f_bavail + 10 * GiB / 4096;
                                       return 0;
                                     });
    EXPECT_EQ(full, c.Full) << c.Case;
  }
  // Free space that cannot be told is room, whatever the floor.
  int asked = 0;
  const auto unknown = [&](const char*, struct statvfs*) { return ++asked, errno = EIO, -1; };
  EXPECT_FALSE(DiskNearlyFull("/srv/data/Pardo/", Default, unknown));
  EXPECT_FALSE(DiskNearlyFull("/srv/data/Pardo/", std::int64_t{1} << 62, unknown));
  EXPECT_EQ(asked, 2);

  // The real file system of a report folder has a byte free, and never 4 EiB.
  TScratchFolder folder;
  EXPECT_FALSE(DiskNearlyFull(folder.Reports(), 1));
  EXPECT_TRUE(DiskNearlyFull(folder.Reports(), std::int64_t{1} << 62));
  EXPECT_FALSE(DiskNearlyFull(folder.Path() + "missing/", std::int64_t{1} << 62));
}

// A report's text of some 100 KB, of lines that differ.
std::vector<std::string> ReportLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i)
    lines.push_back("<p>" + std::to_string(1930 + i % 80) + " Saturn trine natal Sun " +
                    std::to_string(i * 7919 % 360) + "\xB0</p>");
  return lines;
}

// An open descriptor, closed at the end of the test.
struct TOpen {
  explicit TOpen(int Fd) : Fd(Fd) {}
  explicit TOpen(const std::string& Path) : Fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TOpen() {
    if (Fd >= 0) ::close(Fd);
  }
  int Fd;
};

TEST(OutputFile, AReportsGzipFormIsPublishedBesideItAndOpensForItsReportAlone) {
  TScratchFolder folder;
  const std::vector<std::string> lines = ReportLines();
  const std::string text = ReportFileText(lines);
  const std::string name =
      PublishReportFile(folder.Reports(), lines, [] { return std::string("1_1_quorel_trs_1.htm"); });
  const std::string path = folder.Reports() + name;
  // A report is published alone; its form is made from its file.
  EXPECT_EQ(folder.ReportFiles(), std::vector<std::string>{"1_1_quorel_trs_1.htm"});
  {
    const TOpen report(path);
    EXPECT_TRUE(PublishGzipForm(path, report.Fd));
  }
  EXPECT_EQ(GzipFormPath(path), path + ".gz");
  EXPECT_EQ(folder.ReportFiles(),
            (std::vector<std::string>{"1_1_quorel_trs_1.htm", "1_1_quorel_trs_1.htm.gz"}));
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(testing::Gunzip(ReadFile(path + ".gz")), text);
  // About a quarter of the report.
  EXPECT_LT(ReadFile(path + ".gz").size(), text.size() / 3);
  EXPECT_FALSE(IsReportFileName(name + ".gz"));
  bool missing = true;
  TOpen form(OpenGzipForm(path, text.size(), missing));
  EXPECT_GE(form.Fd, 0);
  EXPECT_FALSE(missing);

  // What is not the form of this report is not opened; only a name that nothing has is worth
  // making a form for. Each case puts its file in place of the form.
  const std::string gz = folder.Reports() + "1_1_quorel_trs_1.htm.gz";
  const std::string good = ReadFile(gz);
  const struct {
    const char* Case;
    std::function<void()> Make;
    bool Missing;
  } cases[] = {
      {"none", [] {}, true},
      {"another report's form",
       [&] { folder.Write("Pardo/1_1_quorel_trs_1.htm.gz", Gzip("x\r\n")); }, false},
      {"cut short",
       [&] { folder.Write("Pardo/1_1_quorel_trs_1.htm.gz", good.substr(0, good.size() - 1)); },
       false},
      {"not gzip", [&] { folder.Write("Pardo/1_1_quorel_trs_1.htm.gz", text); }, false},
      {"empty", [&] { folder.Write("Pardo/1_1_quorel_trs_1.htm.gz", ""); }, false},
      {"a link to the form",
       [&] {
         folder.Write("Pardo/real.gz", good);
         std::filesystem::create_symlink(folder.Reports() + "real.gz", gz);
       },
       false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(gz.c_str(), 0644), 0); }, false},
      {"a folder", [&] { std::filesystem::create_directory(gz); }, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(gz);
    c.Make();
    bool missing = !c.Missing;
    TOpen opened(OpenGzipForm(path, text.size(), missing));
    EXPECT_LT(opened.Fd, 0) << c.Case;
    EXPECT_EQ(missing, c.Missing) << c.Case;
  }
  // A report of another length mod 2^32 does not take the good form either.
  std::filesystem::remove_all(gz);
  folder.Write("Pardo/1_1_quorel_trs_1.htm.gz", good);
  TOpen other(OpenGzipForm(path, text.size() + 1, missing));
  EXPECT_LT(other.Fd, 0);
  TOpen wrapped(OpenGzipForm(path, text.size() + (std::uint64_t(1) << 32), missing));
  EXPECT_GE(wrapped.Fd, 0);
}

TEST(OutputFile, AGzipFormIsPublishedByOneOfManyWritersAndNeverReplaced) {
  TScratchFolder folder;
  const std::string text = ReportFileText(ReportLines());
  folder.Write("Pardo/1_1_quorel_trs_1.htm", text);
  const std::string path = folder.Reports() + "1_1_quorel_trs_1.htm";
  TOpen report(path);
  ASSERT_GE(report.Fd, 0);
  // Eight first downloads at once, all reading the one descriptor: one publishes, none fails.
  std::atomic<int> published{0}, failed{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&] {
      try {
        published += PublishGzipForm(path, report.Fd) ? 1 : 0;
      } catch (...) {
        ++failed;
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(folder.ReportFiles(),
            (std::vector<std::string>{"1_1_quorel_trs_1.htm", "1_1_quorel_trs_1.htm.gz"}));
  EXPECT_EQ(testing::Gunzip(ReadFile(path + ".gz")), text);

  // A file in the form's place stays, whatever it holds.
  folder.Write("Pardo/1_1_quorel_trs_1.htm.gz", "not ours");
  EXPECT_FALSE(PublishGzipForm(path, report.Fd));
  EXPECT_EQ(ReadFile(path + ".gz"), "not ours");
}

TEST(OutputFile, AGzipFormThatCannotBeMadeLeavesNothingBehind) {
  TScratchFolder folder;
  const std::string text = ReportFileText(ReportLines());
  folder.Write("Pardo/1_1_quorel_trs_1.htm", text);
  const std::string path = folder.Reports() + "1_1_quorel_trs_1.htm";
  const std::vector<std::string> onlyTheReport = {"1_1_quorel_trs_1.htm"};
  TOpen report(path);

  // A write that fails part of the way through (a file size limit).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(PublishGzipForm(path, report.Fd), core::EInOutError);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(folder.ReportFiles(), onlyTheReport);

  // A report that cannot be read: the error names it.
  TOpen notAFile(::open(folder.Reports().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  try {
    PublishGzipForm(path, notAFile.Fd);
    ADD_FAILURE() << "no error";
  } catch (const core::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(folder.ReportFiles(), onlyTheReport);
}

}  // namespace
}  // namespace web
