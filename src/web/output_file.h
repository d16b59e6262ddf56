// The published report file: its name made of the date and 128 random bits, and its writing
// into the report folder such that a link never points at a partial file and no report ever
// replaces another; and the report's gzip form, kept beside it, written the same way.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// Month, "_", day, "_", Prefix, 32 lowercase hex digits and Ext:
// 12_25_quorel_trs_0f3a9c5e17d24b6880e1c2a4f59b7d03.htm. The digits are 128 bits from the
// operating system's random source: a report's link is its only key, so no name may follow
// from another, from the date or from a seed, and a day never runs out of names. Throws
// core::EInOutError when the random source fails.
std::string MakeOutputFileName(int Month, int Day, std::string_view Prefix, std::string_view Ext);

// True for the names MakeOutputFileName makes with the report prefix and extension, and for
// the shorter ones that earlier versions made (a number 0..8999 in place of the hex digits,
// 12_25_quorel_trs_417.htm), whose links were given out: the only names the report folder
// serves.
bool IsReportFileName(std::string_view Name);

// A report file's bytes: Lines, each ended by CR LF.
std::string ReportFileText(const std::vector<std::string>& Lines);

// Writes Lines as ReportFileText has them to a temporary file in Folder, then moves it to the first
// name from DrawName that no file in Folder carries yet. Returns that name. Throws
// core::EInOutError naming the file when the folder cannot be written; nothing of a failed
// write stays behind. The temporary file is locked (flock) by its writer for as long as it
// exists under its temporary name.
std::string PublishReportFile(const std::string& Folder, const std::vector<std::string>& Lines,
                              const std::function<std::string()>& DrawName);

// Opens a file of the report folder to be sent: without following a link and without waiting
// (a FIFO named like a report would block a thread forever), and only a regular file. Its
// descriptor, or -1 with errno set (ENOENT when no file has that name).
int OpenFolderFile(const std::string& Path);

// Where the gzip form of the report at ReportPath is kept: ReportPath and ".gz", beside it in
// the report folder and no name the folder serves. A published report never changes, so its
// form is made once and every gzip download sends it as it is.
std::string GzipFormPath(const std::string& ReportPath);

// Deflates the report at ReportPath, read from Report (an open descriptor of it, from its start
// and without moving its offset) a piece at a time, into its gzip form, published as
// PublishReportFile publishes a report: a locked temporary file in the report's folder, synced,
// then moved into place unless a form is there already. True when this call published it;
// false when one was there first (another download's, or a file that is none), which stays.
// Throws core::EInOutError naming the file when the report cannot be read (or ends before the
// length it had at the start) or the folder cannot be written; nothing of a failed write stays
// behind.
bool PublishGzipForm(const std::string& ReportPath, int Report);

// The gzip form of the report at ReportPath, of ReportSize bytes, opened as the report folder's
// files are (no link followed, no FIFO waited for, a regular file only) and checked to be a gzip
// member of that many bytes (mod 2^32, the trailer's length: eight bytes read, so a stale or
// foreign file is not sent for this report). Its descriptor, or -1; then Missing tells whether
// no file has that name, so that the form is worth making rather than there but not usable.
int OpenGzipForm(const std::string& ReportPath, std::uint64_t ReportSize, bool& Missing);

// The free space a report folder keeps: no report is written while less is free, so that a
// visitor pressing in a loop cannot take the disk that the server and its neighbours live on.
// DefaultDiskFloor: 1 GiB or 5% of the file system, whichever is smaller; 0: none.
inline constexpr std::int64_t DefaultDiskFloor = -1;

// True when the file system of Folder has less than FloorBytes (or the default floor) free for
// an unprivileged writer (f_bavail * f_frsize). A file system whose free space cannot be told
// counts as having room: the write itself then says what is wrong. StatVfs stands in for
// statvfs(3) in tests.
using TStatVfs = std::function<int(const char* Path, struct statvfs* Result)>;
bool DiskNearlyFull(const std::string& Folder, std::int64_t FloorBytes,
                    const TStatVfs& StatVfs = ::statvfs);

// Removes the temporary files in Folder that no writer holds any more: those a server left
// when it was killed while writing a report. A file a running writer holds stays. Returns how
// many were removed.
int RemoveAbandonedReportFiles(const std::string& Folder);

}  // namespace web
