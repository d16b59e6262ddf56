// gzip of the longest report (from half a year after birth for 1000 mean months, the birth of
// report_bench) and of the main page: bytes, CPU time and the time of one step, first with the
// settings the service uses, then for every level at two memory levels, the measurement those
// settings were chosen by.
//
//   gzip_bench [RUNS]   RUNS of each measurement, the best and the mean printed (default 20)
//
// A step is the stream's step over a piece of GzipPieceBytes, and for the report file one Next
// of the file reader (a piece read from the file and deflated). Last, the gzip form made from
// the report file and published beside it as the server keeps it (written, synced and moved
// into place), and what it adds to the report's disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "report/report_run.h"
#include "web/gzip.h"
#include "web/main_page.h"
#include "web/output_file.h"
#include "web/towns_atlas.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string DataFolder = std::string(FORECAST_SOURCE_DIR) + "/data/";

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

std::string LongestReport() {
  report::TForecastRequest r;
  // New York, 1967 March 14, 9:30 local (zone -5), as report_bench.
  r.Birth.Year = 1967, r.Birth.Month = 3, r.Birth.Day = 14;
  r.Birth.LocalTime = 9.30, r.Birth.Zone = -5.0;
  r.Birth.Latitude = 40.43, r.Birth.Longitude = -74.00;
  r.PersonName = "Bench Visitor";
  r.IntervalIndex = 0;
  core::Engine E;
  return web::ReportFileText(report::ComputeForecastReport(E, r, DataFolder));
}

std::string FirstPage() {
  web::TPageServices services;
  services.DataFolder = DataFolder;
  services.Atlas = web::OpenTownsAtlas(web::AtlasFolderOf(DataFolder));
  web::TformMain page(services);
  // A session id is 64 random hex digits, which deflate can do little with.
  return page.Render(
      "/EXEC/acd61365029cc8793ae76e8a22d4532e01dbd759f5ba4a0e54551d271e672035", "");
}

struct TRun {
  std::size_t Bytes = 0;
  double Cpu = 0;                  // seconds of the whole run
  std::vector<double> StepSeconds;  // each step that deflated
  std::size_t StateBytes = 0;
};

TRun StreamRun(const std::string& Data, int Level, int MemLevel) {
  TRun run;
  const double cpu0 = CpuSeconds();
  web::TGzipStream z(Level, MemLevel);
  run.StateBytes = z.StateBytes();
  std::vector<char> out(web::GzipOutputBytes);
  std::size_t at = 0;
  std::string_view piece;
  while (!z.Finished()) {
    if (piece.empty() && at < Data.size()) {
      const std::size_t n = std::min(web::GzipPieceBytes, Data.size() - at);
      piece = std::string_view(Data.data() + at, n);
      at += n;
    }
    const auto t0 = Clock::now();
    run.Bytes += z.Step(piece, out, at == Data.size());
    run.StepSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  run.Cpu = CpuSeconds() - cpu0;
  return run;
}

// The report file through the file reader: every compressed byte counted, each Next timed.
TRun ReaderRun(const std::string& Path) {
  TRun run;
  const double cpu0 = CpuSeconds();
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return run;
  {
    web::TGzipFileReader reader(fd);
    run.StateBytes = reader.MemoryBytes();
    for (;;) {
      const auto t0 = Clock::now();
      const std::string_view piece = reader.Next();
      run.StepSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
      if (piece.empty()) break;
      run.Bytes += piece.size();
    }
  }
  ::close(fd);
  run.Cpu = CpuSeconds() - cpu0;
  return run;
}

struct TSummary {
  TRun Best;  // the run of least CPU
  double MeanCpu = 0;
  double P50 = 0, P99 = 0, Max = 0;  // of every step of every run, seconds
};

TSummary Summarise(int Runs, const std::function<TRun()>& Run) {
  TSummary s;
  s.Best.Cpu = 1e9;
  std::vector<double> steps;
  for (int i = 0; i < Runs; ++i) {
    TRun r = Run();
    s.MeanCpu += r.Cpu / Runs;
    steps.insert(steps.end(), r.StepSeconds.begin(), r.StepSeconds.end());
    if (r.Cpu < s.Best.Cpu) s.Best = std::move(r);
  }
  std::sort(steps.begin(), steps.end());
  if (!steps.empty()) {
    s.P50 = steps[steps.size() / 2];
    s.P99 = steps[std::min(steps.size() - 1, steps.size() * 99 / 100)];
    s.Max = steps.back();
  }
  return s;
}

// CPU seconds of one whole-buffer Gzip of Data, the best of Runs rounds of enough calls to
// pass a millisecond, and its bytes.
std::pair<double, std::size_t> WholeRun(const std::string& Data, int Level, int Runs,
                                        int MemLevel = web::GzipMemLevel) {
  double best = 1e9;
  std::size_t bytes = 0;
  for (int i = 0; i < Runs; ++i) {
    int calls = 0;
    const double cpu0 = CpuSeconds();
    double cpu = 0;
    do {
      bytes = web::Gzip(Data, Level, MemLevel).size();
      ++calls;
      cpu = CpuSeconds() - cpu0;
    } while (cpu < 1e-3);
    best = std::min(best, cpu / calls);
  }
  return {best, bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string report = LongestReport();
  const std::string page = FirstPage();
  const std::string message = "<!DOCTYPE html>\n<html><body><p>Not found.</p></body></html>\n";

  std::printf("gzip_bench: longest report %zu bytes, page %zu bytes, %d runs each; pieces of "
              "%zu bytes, output buffer %zu\n\n",
              report.size(), page.size(), runs, web::GzipPieceBytes, web::GzipOutputBytes);

  // The service's settings.
  const TSummary stream = Summarise(runs, [&] {
    return StreamRun(report, web::GzipReportLevel, web::GzipMemLevel);
  });
  std::printf("report, level %d, memory level %d: %zu bytes (%.1f %%), CPU best %.2f ms, mean "
              "%.2f ms; %zu steps: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              web::GzipReportLevel, web::GzipMemLevel, stream.Best.Bytes,
              100.0 * stream.Best.Bytes / report.size(), 1e3 * stream.Best.Cpu,
              1e3 * stream.MeanCpu, stream.Best.StepSeconds.size(), 1e3 * stream.P50,
              1e3 * stream.P99, 1e3 * stream.Max);
  std::printf("  memory of a deflation: deflate state %zu bytes + buffers %zu = %.1f KiB\n",
              stream.Best.StateBytes, web::GzipPieceBytes + web::GzipOutputBytes,
              (stream.Best.StateBytes + web::GzipPieceBytes + web::GzipOutputBytes) / 1024.0);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("gzip_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "1_1_quorel_trs_1.htm").string();
  std::ofstream(file, std::ios::binary) << report;
  const TSummary reader = Summarise(runs, [&] { return ReaderRun(file); });
  std::printf(
      "report file through the file reader: %zu bytes in %zu pieces, CPU best %.2f ms, "
      "mean %.2f ms; a piece p50 %.3f ms, p99 %.3f ms, max %.3f ms; it holds %.1f KiB\n",
      reader.Best.Bytes, reader.Best.StepSeconds.size(), 1e3 * reader.Best.Cpu,
      1e3 * reader.MeanCpu, 1e3 * reader.P50, 1e3 * reader.P99, 1e3 * reader.Max,
      reader.Best.StateBytes / 1024.0);

  // The form as the server makes it, once per report: read, deflated, written, synced, moved.
  std::vector<double> wall, cpu;
  std::uintmax_t formBytes = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  for (int i = 0; i < runs && fd >= 0; ++i) {
    std::filesystem::remove(web::GzipFormPath(file));
    const auto t0 = Clock::now();
    const double cpu0 = CpuSeconds();
    web::PublishGzipForm(file, fd);
    cpu.push_back(CpuSeconds() - cpu0);
    wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    formBytes = std::filesystem::file_size(web::GzipFormPath(file));
  }
  if (fd >= 0) ::close(fd);
  std::filesystem::remove_all(folder);
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  if (!wall.empty())
    std::printf(
        "gzip form made and published: median %.2f ms (CPU %.2f ms), %ju bytes beside "
        "the report's %zu: its disk grows by %.1f %%\n",
        1e3 * wall[wall.size() / 2], 1e3 * cpu[cpu.size() / 2], formBytes, report.size(),
        100.0 * formBytes / report.size());

  const auto [pageCpu, pageBytes] = WholeRun(page, web::GzipPageLevel, runs);
  const auto [messageCpu, messageBytes] = WholeRun(message, web::GzipPageLevel, runs);
  std::printf("page, level %d: %zu bytes (%.1f %%) in %.1f us; a message of %zu bytes: %zu "
              "bytes in %.1f us\n\n",
              web::GzipPageLevel, pageBytes, 100.0 * pageBytes / page.size(), 1e6 * pageCpu,
              message.size(), messageBytes, 1e6 * messageCpu);

  // What the choice was made from.
  std::printf("%5s %4s | %8s %6s %8s %8s %9s | %6s %7s\n", "level", "mem", "report", "%",
              "CPU ms", "step max", "state KiB", "page", "page us");
  for (const int mem : {web::GzipMemLevel, 8})
    for (int level = 1; level <= 9; ++level) {
      const TSummary s = Summarise(std::max(1, runs / 4), [&] {
        return StreamRun(report, level, mem);
      });
      const auto [cpu, bytes] = WholeRun(page, level, std::max(1, runs / 4), mem);
      std::printf("%5d %4d | %8zu %6.1f %8.2f %8.3f %9.1f | %6zu %7.1f\n", level, mem,
                  s.Best.Bytes, 100.0 * s.Best.Bytes / report.size(), 1e3 * s.Best.Cpu,
                  1e3 * s.Max, s.Best.StateBytes / 1024.0, bytes, 1e6 * cpu);
    }
  return 0;
}
