#include "web/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/errors.h"
#include "web/gzip.h"

namespace web {

namespace {

constexpr std::string_view ReportPrefix = "quorel_trs_";
constexpr std::string_view ReportExt = ".htm";
// A report being written; its writer holds an exclusive lock on it until it is published or
// removed, so a file of this name that nobody locks was left by a writer that died.
constexpr std::string_view TempPrefix = ".writing_";

// 128 random bits meet a taken name about never; a source that keeps giving taken names is
// broken, and the request ends instead of looping.
constexpr int MaxDraws = 100;

constexpr std::size_t NameBytes = 16;

// The default floor of free disk is at most this; 5% of a small disk is less.
constexpr std::uint64_t DefaultDiskFloorMost = std::uint64_t{1} << 30;
constexpr char HexDigits[] = "0123456789abcdef";

// A decimal number from Min to Max as printed: no sign, no leading zero.
bool DecimalIn(std::string_view S, int Min, int Max) {
  if (S.empty() || S.size() > 4 || (S.size() > 1 && S[0] == '0')) return false;
  int v = 0;
  for (char c : S) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v >= Min && v <= Max;
}

bool LowerHex(std::string_view S) {
  if (S.size() != 2 * NameBytes) return false;
  for (char c : S)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

core::EInOutError FileError(const std::string& What, const std::string& File, int Error) {
  return core::EInOutError(What + " " + File + ": " + std::strerror(Error));
}

bool WriteAll(int Fd, std::string_view Data) {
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

std::string MakeOutputFileName(int Month, int Day, std::string_view Prefix, std::string_view Ext) {
  unsigned char bits[NameBytes];
  std::size_t got = 0;
  while (got < NameBytes) {
    const ssize_t n = ::getrandom(bits + got, NameBytes - got, 0);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      throw core::EInOutError(std::string("Cannot draw a report name: ") + std::strerror(error));
    }
    got += static_cast<std::size_t>(n);
  }
  std::string name = std::to_string(Month) + "_" + std::to_string(Day) + "_" + std::string(Prefix);
  for (const unsigned char b : bits) {
    name += HexDigits[b >> 4];
    name += HexDigits[b & 15];
  }
  return name + std::string(Ext);
}

bool IsReportFileName(std::string_view Name) {
  const std::size_t u1 = Name.find('_');
  if (u1 == std::string_view::npos || !DecimalIn(Name.substr(0, u1), 1, 12)) return false;
  const std::size_t u2 = Name.find('_', u1 + 1);
  if (u2 == std::string_view::npos || !DecimalIn(Name.substr(u1 + 1, u2 - u1 - 1), 1, 31))
    return false;
  std::string_view rest = Name.substr(u2 + 1);
  if (rest.size() < ReportPrefix.size() + ReportExt.size() || !rest.starts_with(ReportPrefix) ||
      !rest.ends_with(ReportExt))
    return false;
  rest.remove_prefix(ReportPrefix.size());
  rest.remove_suffix(ReportExt.size());
  return LowerHex(rest) || DecimalIn(rest, 0, 8999);
}

namespace {

// An open temporary file in Folder, locked by this writer: the lock is taken after the file is
// made, and a start-up sweep may remove the file in between; then it is made again.
int CreateLockedTemp(const std::string& Folder, std::string& Temp) {
  for (;;) {
    Temp = Folder + std::string(TempPrefix) + "XXXXXX";
    const int fd = ::mkstemp(Temp.data());
    if (fd < 0) throw FileError("Cannot create a report file in", Folder, errno);
    struct stat st {};
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 || ::fstat(fd, &st) != 0) {
      const int error = errno;
      ::unlink(Temp.c_str());
      ::close(fd);
      throw FileError("Cannot create a report file in", Folder, error);
    }
    if (st.st_nlink > 0) return fd;
    ::close(fd);  // swept away before the lock: not ours to remove, make another
  }
}

}  // namespace

std::string ReportFileText(const std::vector<std::string>& Lines) {
  std::string text;
  for (const auto& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

namespace {

// A file being published: a temporary one in its folder, locked by this writer. The lock goes
// with the descriptor, so it is closed only after the file is published or removed, also when
// something throws. Once the data is synced, a failing close loses nothing.
struct TTemp {
  explicit TTemp(const std::string& Folder) : Folder(Folder) {
    Fd = CreateLockedTemp(Folder, Path);
  }
  ~TTemp() {
    if (!Published) ::unlink(Path.c_str());
    ::close(Fd);
  }
  TTemp(const TTemp&) = delete;
  TTemp& operator=(const TTemp&) = delete;

  void Write(std::string_view Data) const {
    if (!WriteAll(Fd, Data)) throw FileError("Cannot write a report file in", Folder, errno);
  }
  // Anyone may read a report (mkstemp made the file for its owner alone), and it is on the disk
  // before it has its name.
  void Seal() const {
    if (::fchmod(Fd, 0644) != 0 || ::fsync(Fd) != 0)
      throw FileError("Cannot write a report file in", Folder, errno);
  }
  // False with errno EEXIST when To is taken.
  bool MoveTo(const std::string& To) {
    Published = MoveNoReplace(Path, To);
    return Published;
  }

  const std::string& Folder;
  std::string Path;
  int Fd = -1;
  bool Published = false;
};

}  // namespace

std::string PublishReportFile(const std::string& Folder, const std::vector<std::string>& Lines,
                              const std::function<std::string()>& DrawName) {
  TTemp temp(Folder);
  temp.Write(ReportFileText(Lines));
  temp.Seal();
  for (int draw = 0; draw < MaxDraws; ++draw) {
    const std::string name = DrawName();
    const std::string path = Folder + name;
    if (temp.MoveTo(path)) return name;
    if (errno != EEXIST) throw FileError("Cannot create", path, errno);
  }
  throw core::EInOutError("Cannot find a free report name in " + Folder);
}

bool DiskNearlyFull(const std::string& Folder, std::int64_t FloorBytes, const TStatVfs& StatVfs) {
  if (FloorBytes == 0) return false;
  struct statvfs fs {};
  if (StatVfs(Folder.c_str(), &fs) != 0) return false;
  const std::uint64_t unit = fs.f_frsize;
  const std::uint64_t free = std::uint64_t{fs.f_bavail} * unit;
  const std::uint64_t floor =
      FloorBytes > 0 ? static_cast<std::uint64_t>(FloorBytes)
                     : std::min(DefaultDiskFloorMost, std::uint64_t{fs.f_blocks} * unit / 20);
  return free < floor;
}

std::string GzipFormPath(const std::string& ReportPath) {
  return ReportPath + ".gz";
}

bool PublishGzipForm(const std::string& ReportPath, int Report) {
  const std::string folder = ReportPath.substr(0, ReportPath.rfind('/') + 1);
  const std::string path = GzipFormPath(ReportPath);
  TTemp temp(folder);
  try {
    TGzipFileReader reader(Report);
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next())
      temp.Write(piece);
  } catch (const std::system_error& e) {
    throw core::EInOutError("Cannot read " + ReportPath + ": " + e.code().message());
  }
  temp.Seal();
  if (temp.MoveTo(path)) return true;
  if (errno == EEXIST) return false;
  throw FileError("Cannot create", path, errno);
}

int OpenFolderFile(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  ::close(fd);
  errno = EINVAL;
  return -1;
}

int OpenGzipForm(const std::string& ReportPath, std::uint64_t ReportSize, bool& Missing) {
  const int fd = OpenFolderFile(GzipFormPath(ReportPath));
  Missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return -1;
  // The gzip magic and deflate method, and the trailer's length of the data, little-endian.
  // The shortest member (of no data) has 20 bytes.
  struct stat st {};
  unsigned char head[3] = {}, tail[4] = {};
  const bool ok =
      ::fstat(fd, &st) == 0 && st.st_size >= 20 &&
      ::pread(fd, head, 3, 0) == 3 && head[0] == 0x1f && head[1] == 0x8b && head[2] == 8 &&
      ::pread(fd, tail, 4, st.st_size - 4) == 4 &&
      (std::uint32_t(tail[0]) | std::uint32_t(tail[1]) << 8 | std::uint32_t(tail[2]) << 16 |
       std::uint32_t(tail[3]) << 24) == static_cast<std::uint32_t>(ReportSize);
  if (ok) return fd;
  ::close(fd);
  return -1;
}

int RemoveAbandonedReportFiles(const std::string& Folder) {
  DIR* dir = ::opendir(Folder.c_str());
  if (dir == nullptr) return 0;
  const int dirFd = ::dirfd(dir);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(TempPrefix)) continue;
    // Neither a link nor a FIFO is followed or waited on; only our own kind of file goes.
    const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
        ::unlinkat(dirFd, e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace web
