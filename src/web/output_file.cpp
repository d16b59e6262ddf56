#include "web/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace web {

namespace {

constexpr std::string_view ReportPrefix = "quorel_trs_";
constexpr std::string_view ReportExt = ".htm";

// Every name 1..12 "_" 1..31 "_" prefix 0..8999 ext is drawn well before this many tries
// would be needed; beyond it the day's names are treated as used up.
constexpr int MaxDraws = 100000;

bool AllDigits(std::string_view S, std::size_t MaxLength) {
  if (S.empty() || S.size() > MaxLength) return false;
  for (char c : S)
    if (c < '0' || c > '9') return false;
  return true;
}

core::EInOutError FileError(const std::string& What, const std::string& File, int Error) {
  return core::EInOutError(What + " " + File + ": " + std::strerror(Error));
}

bool WriteAll(int Fd, const std::string& Data) {
  std::size_t done = 0;
  while (done < Data.size()) {
    const ssize_t n = ::write(Fd, Data.data() + done, Data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Moves From to To unless To exists; false with errno EEXIST when it does.
bool MoveNoReplace(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename: a hard link is just as exclusive.
  if (::link(From.c_str(), To.c_str()) != 0) return false;
  ::unlink(From.c_str());
  return true;
}

}  // namespace

std::string MakeOutputFileName(std::mt19937& Random, int Month, int Day, std::string_view Prefix,
                               std::string_view Ext) {
  std::uniform_int_distribution<int> below9000(0, 8999);
  return std::to_string(Month) + "_" + std::to_string(Day) + "_" + std::string(Prefix) +
         std::to_string(below9000(Random)) + std::string(Ext);
}

bool IsReportFileName(std::string_view Name) {
  const std::size_t u1 = Name.find('_');
  if (u1 == std::string_view::npos || !AllDigits(Name.substr(0, u1), 2)) return false;
  const std::size_t u2 = Name.find('_', u1 + 1);
  if (u2 == std::string_view::npos || !AllDigits(Name.substr(u1 + 1, u2 - u1 - 1), 2))
    return false;
  std::string_view rest = Name.substr(u2 + 1);
  if (rest.substr(0, ReportPrefix.size()) != ReportPrefix) return false;
  rest.remove_prefix(ReportPrefix.size());
  if (rest.size() <= ReportExt.size() || rest.substr(rest.size() - ReportExt.size()) != ReportExt)
    return false;
  return AllDigits(rest.substr(0, rest.size() - ReportExt.size()), 4);
}

std::string PublishReportFile(const std::string& Folder, const std::vector<std::string>& Lines,
                              const std::function<std::string()>& DrawName) {
  std::string temp = Folder + ".writing_XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw FileError("Cannot create a report file in", Folder, errno);
  std::string data;
  for (const auto& line : Lines) {
    data += line;
    data += "\r\n";
  }
  const bool written = WriteAll(fd, data) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : writeError;
    ::unlink(temp.c_str());
    throw FileError("Cannot write a report file in", Folder, error);
  }
  for (int draw = 0; draw < MaxDraws; ++draw) {
    const std::string name = DrawName();
    const std::string path = Folder + name;
    if (MoveNoReplace(temp, path)) return name;
    if (errno != EEXIST) {
      const int error = errno;
      ::unlink(temp.c_str());
      throw FileError("Cannot create", path, error);
    }
  }
  ::unlink(temp.c_str());
  throw core::EInOutError("Every report name of today in " + Folder +
                          " is taken; please try again tomorrow.");
}

}  // namespace web
