// forecast-server: the service on its own HTTP server.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "web/data_folder_check.h"
#include "web/flags.h"
#include "web/forecast_calculation.h"
#include "web/output_file.h"
#include "web/server.h"
#include "web/towns_atlas.h"

int main(int argc, char** argv) {
  web::TServerOptions options;
  bool help = false;
  std::string error;
  if (!web::ParseServerFlags(argc, argv, FORECAST_DATA_FOLDER, options, help, error)) {
    std::fprintf(stderr, "forecast-server: %s\n%s", error.c_str(), web::FlagsUsage);
    return 2;
  }
  if (help) {
    std::fputs(web::FlagsUsage, stdout);
    return 0;
  }

  web::RaiseOpenFileLimit();

  // Termination requests are taken by one thread that stops the server; every other thread
  // inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A report that outgrows the file-size limit must fail its write and be reported to the
  // visitor, not end the service.
  signal(SIGXFSZ, SIG_IGN);
  // Every engine and I/O thread would otherwise get a malloc arena of its own and keep it: a
  // few arenas serve the calculations just as well and keep the memory of a busy hour small.
  mallopt(M_ARENA_MAX, 4);

  // A data folder the service cannot serve is refused before any visitor meets it; reports a
  // killed server was writing are swept away.
  const web::TDataFolderCheck check = web::CheckDataFolder(options.DataFolder);
  for (const auto& w : check.Warnings)
    std::fprintf(stderr, "forecast-server: warning: %s\n", w.c_str());
  for (const auto& e : check.Errors)
    std::fprintf(stderr, "forecast-server: cannot start: %s\n", e.c_str());
  if (!check.Errors.empty()) return 1;
  if (const int n = web::RemoveAbandonedReportFiles(web::ReportFolder(options.DataFolder)); n > 0)
    std::fprintf(stderr, "forecast-server: removed %d unfinished report file(s)\n", n);

  // The atlas is read once, here, and every page reads it from memory: a replaced atlas is
  // read by the next start.
  std::shared_ptr<const web::TSharedAtlas> atlas;
  try {
    atlas = web::OpenTownsAtlas(web::AtlasFolderOf(options.DataFolder));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forecast-server: cannot start: the atlas: %s\n", e.what());
    return 1;
  }

  try {
    web::TForecastServer server(options, std::move(atlas),
                                web::ForecastCalculation(options.DataFolder));
    const int port = server.Bind();
    std::printf("forecast-server: listening on %s:%d, data folder %s, %d engines\n",
                options.Address.c_str(), port, server.Options().DataFolder.c_str(),
                server.Options().Engines);
    std::printf("Open %s/ in a browser.\n", server.Options().SiteAddress.c_str());
    std::fflush(stdout);
    std::thread stopper([&server, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      server.Stop();
    });
    try {
      server.Listen();
    } catch (...) {
      // The stopper waits for a termination request: it is sent one, so that it ends before the
      // server it would stop does, and the error is reported below.
      pthread_kill(stopper.native_handle(), SIGTERM);
      stopper.join();
      throw;
    }
    stopper.join();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forecast-server: %s\n", e.what());
    return 1;
  }
}
