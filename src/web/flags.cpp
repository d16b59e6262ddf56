#include "web/flags.h"

#include <charconv>
#include <string_view>

namespace web {

namespace {

bool ReadInt(std::string_view Text, long long Min, long long Max, long long& Value) {
  const char* end = Text.data() + Text.size();
  const auto [p, ec] = std::from_chars(Text.data(), end, Value);
  return ec == std::errc() && p == end && Value >= Min && Value <= Max;
}

}  // namespace

bool ParseServerFlags(int Argc, const char* const* Argv, const std::string& DefaultDataFolder,
                      TServerOptions& Options, bool& Help, std::string& Error) {
  Options = TServerOptions{};
  Options.DataFolder = DefaultDataFolder;
  Help = false;
  for (int i = 1; i < Argc; ++i) {
    std::string_view arg = Argv[i];
    if (arg == "--help" || arg == "-h") {
      Help = true;
      return true;
    }
    std::string_view name = arg, value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const bool known = name == "--data-folder" || name == "--site-address" ||
                       name == "--address" || name == "--port" || name == "--engines" ||
                       name == "--session-timeout" || name == "--max-sessions" ||
                       name == "--max-sessions-per-client" || name == "--max-connections" ||
                       name == "--max-connections-per-client";
    if (!known) {
      Error = "unknown flag " + std::string(arg);
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= Argc) {
        Error = std::string(name) + " needs a value";
        return false;
      }
      value = Argv[++i];
    }
    long long n = 0;
    if (name == "--data-folder") {
      if (value.empty()) {
        Error = "--data-folder needs a folder";
        return false;
      }
      Options.DataFolder = value;
    } else if (name == "--site-address") {
      Options.SiteAddress = value;
    } else if (name == "--address") {
      Options.Address = value;
    } else if (name == "--port") {
      if (!ReadInt(value, 0, 65535, n)) {
        Error = "--port takes a number from 0 to 65535";
        return false;
      }
      Options.Port = static_cast<int>(n);
    } else if (name == "--engines") {
      if (!ReadInt(value, 1, 4096, n)) {
        Error = "--engines takes a number from 1 to 4096";
        return false;
      }
      Options.Engines = static_cast<int>(n);
    } else if (name == "--max-sessions") {
      if (!ReadInt(value, 1, 1000000, n)) {
        Error = "--max-sessions takes a number from 1 to 1000000";
        return false;
      }
      Options.MaxSessions = static_cast<std::size_t>(n);
    } else if (name == "--max-sessions-per-client") {
      if (!ReadInt(value, 0, 1000000, n)) {
        Error = "--max-sessions-per-client takes a number from 0 to 1000000";
        return false;
      }
      Options.MaxSessionsPerClient = static_cast<std::size_t>(n);
    } else if (name == "--max-connections") {
      if (!ReadInt(value, 1, 1000000, n)) {
        Error = "--max-connections takes a number from 1 to 1000000";
        return false;
      }
      Options.MaxConnections = static_cast<std::size_t>(n);
    } else if (name == "--max-connections-per-client") {
      if (!ReadInt(value, 0, 1000000, n)) {
        Error = "--max-connections-per-client takes a number from 0 (no limit) to 1000000";
        return false;
      }
      Options.MaxConnectionsPerClient = static_cast<std::size_t>(n);
    } else {
      if (!ReadInt(value, 1, 7 * 24 * 3600, n)) {
        Error = "--session-timeout takes a number of seconds from 1 to 604800";
        return false;
      }
      Options.SessionTimeout = std::chrono::seconds(n);
    }
  }
  if (!Options.DataFolder.empty() && Options.DataFolder.back() != '/') Options.DataFolder += '/';
  return true;
}

}  // namespace web
