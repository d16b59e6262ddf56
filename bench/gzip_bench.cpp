// gzip of the longest report (from half a year after birth for 1000 mean months, the birth of
// report_bench) and of the main page: bytes, CPU time and the time of one step, first with the
// settings the service uses, then for every level at two memory levels, the measurement those
// settings were chosen by.
//
//   gzip_bench [RUNS]   RUNS of each measurement, the best and the mean printed (default 20)
//
// A step is what a download does between two writes: the stream's steps in pieces of
// GzipPieceBytes, and through Beast one get of the file body's writer (a piece read from the
// file and deflated), timed one by one around each serializer step.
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
#include "web/gzip_body.h"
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

// The report file through the file body and a serializer, every byte it writes counted: the
// bytes of the response (head, chunk framing and all) and the time of each serializer step.
TRun WriterRun(const std::string& Path) {
  TRun run;
  const double cpu0 = CpuSeconds();
  boost::beast::error_code ec;
  boost::beast::file file;
  file.open(Path.c_str(), boost::beast::file_mode::read, ec);
  web::http::response<web::TGzipFileBody> res{web::http::status::ok, 11};
  res.body().Reset(std::move(file), ec);
  res.set(web::http::field::content_encoding, "gzip");
  res.chunked(true);
  web::http::serializer<false, web::TGzipFileBody> sr{res};
  do {
    const auto t0 = Clock::now();
    sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
      const std::size_t n = boost::beast::buffer_bytes(buffers);
      run.Bytes += n;
      sr.consume(n);
    });
    run.StepSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  } while (!ec && !sr.is_done());
  run.Cpu = CpuSeconds() - cpu0;
  if (ec) std::printf("writer: %s\n", ec.message().c_str());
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
  std::printf("  memory of a download: deflate state %zu bytes + buffers %zu = %.1f KiB\n",
              stream.Best.StateBytes, web::GzipPieceBytes + web::GzipOutputBytes,
              (stream.Best.StateBytes + web::GzipPieceBytes + web::GzipOutputBytes) / 1024.0);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("gzip_bench_" + std::to_string(::getpid()) + ".htm");
  std::ofstream(file, std::ios::binary) << report;
  const TSummary writer = Summarise(runs, [&] { return WriterRun(file.string()); });
  std::filesystem::remove(file);
  std::printf("report file through the body writer and a serializer: %zu bytes on the wire in "
              "%zu steps, CPU best %.2f ms, mean %.2f ms; a step p50 %.3f ms, p99 %.3f ms, max "
              "%.3f ms\n",
              writer.Best.Bytes, writer.Best.StepSeconds.size(), 1e3 * writer.Best.Cpu,
              1e3 * writer.MeanCpu, 1e3 * writer.P50, 1e3 * writer.P99, 1e3 * writer.Max);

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
