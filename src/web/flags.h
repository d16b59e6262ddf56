// The command line of forecast-server.
#pragma once

#include <string>

#include "web/server.h"

namespace web {

inline constexpr const char* FlagsUsage =
    "forecast-server [--data-folder DIR] [--site-address URL] [--address HOST] [--port N]\n"
    "                [--engines N] [--session-timeout SECONDS] [--max-sessions N]\n"
    "                [--max-sessions-per-client N] [--max-connections N]\n"
    "                [--max-connections-per-client N] [--min-free-disk MB]\n";

// Fills Options from the flags (each as "--flag value" or "--flag=value") over the defaults:
// the bundled data folder, listening on 127.0.0.1:8080, one engine per processor, sessions of
// ten minutes, at most 1000 live sessions and no cap on those of one client, at most 10000
// open connections and 64 from one client address (0: no limit per client), the default floor
// of free disk (-1), and no site address (the server then uses http://localhost:<port>). False
// with Error set on an unknown flag or a bad value; Help is set by --help.
bool ParseServerFlags(int Argc, const char* const* Argv, const std::string& DefaultDataFolder,
                      TServerOptions& Options, bool& Help, std::string& Error);

}  // namespace web
