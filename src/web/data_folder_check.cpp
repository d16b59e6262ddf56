/*
 * Probes the files and the folder that the service will use and turns each failure into a message,
 * collecting them all instead of stopping at the first. Nothing stays open afterwards, so the
 * result describes only the moment of the call.
 */
#include "web/data_folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/report_run.h"
#include "web/main_page.h"

namespace web {

namespace {

// Why the file Path cannot be read by this process; empty when it can. A FIFO of that name
// is not waited on.
std::string Unreadable(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? "is missing" : std::string("cannot be read: ") + std::strerror(errno);
  struct stat st {};
  // A read-only open succeeds on a folder too, so the type is asked for, and from the descriptor,
  // which is the very file that was opened.
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return file ? "" : "is not a file";
}

}  // namespace

TDataFolderCheck CheckDataFolder(const std::string& DataFolder) {
  TDataFolderCheck r;
  for (const char* name : {"towns.ndx", "towns.nd"}) {
    const std::string path = DataFolder + name;
    const std::string why = Unreadable(path);
    if (!why.empty()) r.Errors.push_back("the atlas file " + path + " " + why);
  }

  const std::string reports = ReportFolder(DataFolder);
  struct stat st {};
  // errno means something only after a failure; a success does not reset it.
  const int statError = ::stat(reports.c_str(), &st) == 0 ? 0 : errno;
  // ENOTDIR says that a part of the path leading to the folder is itself a file.
  if (statError == ENOTDIR || (statError == 0 && !S_ISDIR(st.st_mode))) {
    r.Errors.push_back("the report folder " + reports + " is not a folder");
  } else if (statError != 0) {
    r.Errors.push_back("the report folder " + reports +
                       (statError == ENOENT
                            ? " is missing"
                            : " cannot be reached: " + std::string(std::strerror(statError))));
  } else if (::faccessat(AT_FDCWD, reports.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    // Creating a file in a folder takes write and search permission; AT_EACCESS tests them for the
    // effective user, as open does.
    r.Errors.push_back("the report folder " + reports +
                       " is not writable: " + std::strerror(errno));
  }

  for (const auto& [name, what] :
       {std::pair{report::ScanSettingsFileName, "the scan settings file "},
        std::pair{report::TextsFileName, "the texts file "}}) {
    const std::string path = DataFolder + name;
    const std::string why = Unreadable(path);
    if (!why.empty()) r.Warnings.push_back(what + path + " " + why);
  }
  return r;
}

}  // namespace web
