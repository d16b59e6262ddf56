/*
 * Parses the command line into TServerOptions in one pass from left to right. Number flags take
 * their range, error wording and target field from a table, while the three text flags are handled
 * by name. The first error ends the pass with Options partly filled, so they are complete only
 * when the result is true and Help is unset.
 */
#include "web/flags.h"

#include <charconv>
#include <string_view>

namespace web {

namespace {

// from_chars skips no blanks, and the test that it stopped at the end refuses trailing text: "1G"
// reads as 1 but leaves "G". A number too large for long long gives an error code and is refused
// before the range is looked at.
bool ReadInt(std::string_view Text, long long Min, long long Max, long long& Value) {
  const char* end = Text.data() + Text.size();
  const auto [p, ec] = std::from_chars(Text.data(), end, Value);
  return ec == std::errc() && p == end && Value >= Min && Value <= Max;
}

// The flags that take a whole number: its range, how the range reads in the error, and where
// it goes.
struct TNumberFlag {
  std::string_view Name;
  long long Min, Max;
  std::string_view Range;
  // The setters narrow the number without a check, so the range must be tested before Set is
  // called.
  void (*Set)(TServerOptions&, long long);
};

const TNumberFlag NumberFlags[] = {
    {"--port", 0, 65535, "a number from 0 to 65535",
     [](TServerOptions& O, long long N) { O.Port = static_cast<int>(N); }},
    {"--engines", 1, 4096, "a number from 1 to 4096",
     [](TServerOptions& O, long long N) { O.Engines = static_cast<int>(N); }},
    {"--session-timeout", 1, 7 * 24 * 3600, "a number of seconds from 1 to 604800",
     [](TServerOptions& O, long long N) { O.SessionTimeout = std::chrono::seconds(N); }},
    {"--max-sessions", 1, 1000000, "a number from 1 to 1000000",
     [](TServerOptions& O, long long N) { O.MaxSessions = static_cast<std::size_t>(N); }},
    {"--max-sessions-per-client", 0, 1000000, "a number from 0 (no limit) to 1000000",
     [](TServerOptions& O, long long N) { O.MaxSessionsPerClient = static_cast<std::size_t>(N); }},
    {"--max-connections", 1, 1000000, "a number from 1 to 1000000",
     [](TServerOptions& O, long long N) { O.MaxConnections = static_cast<std::size_t>(N); }},
    {"--max-connections-per-client", 0, 1000000, "a number from 0 (no limit) to 1000000",
     [](TServerOptions& O, long long N) {
       O.MaxConnectionsPerClient = static_cast<std::size_t>(N);
     }},
    {"--min-free-disk", 0, 1000000000, "a number of MiB from 0 (no floor) to 1000000000",
     [](TServerOptions& O, long long N) { O.MinFreeDiskMiB = N; }},
};

const TNumberFlag* FindNumberFlag(std::string_view Name) {
  for (const TNumberFlag& f : NumberFlags)
    if (f.Name == Name) return &f;
  return nullptr;
}

}  // namespace

bool ParseServerFlags(int Argc, const char* const* Argv, const std::string& DefaultDataFolder,
                      TServerOptions& Options, bool& Help, std::string& Error) {
  // Starting from fresh defaults keeps values of an earlier parse out of a reused Options.
  Options = TServerOptions{};
  Options.DataFolder = DefaultDataFolder;
  Help = false;
  for (int i = 1; i < Argc; ++i) {
    std::string_view arg = Argv[i];
    if (arg == "--help" || arg == "-h") {
      // Flags after this one are not read, but a bad one before it has already failed the parse.
      Help = true;
      return true;
    }
    std::string_view name = arg, value;
    bool hasValue = false;
    // Only the first "=" splits: "--data-folder=a=b" gives the value "a=b".
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    const TNumberFlag* number = FindNumberFlag(name);
    // The name is judged before a value is fetched, so an unknown flag in last place is reported
    // as unknown, not as lacking a value.
    if (number == nullptr && name != "--data-folder" && name != "--site-address" &&
        name != "--address") {
      Error = "unknown flag " + std::string(arg);
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= Argc) {
        Error = std::string(name) + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so in "--port -1" the "-1" is a value
      // that fails the range, not a flag.
      value = Argv[++i];
    }
    if (number != nullptr) {
      long long n = 0;
      if (!ReadInt(value, number->Min, number->Max, n)) {
        Error = std::string(name) + " takes " + std::string(number->Range);
        return false;
      }
      number->Set(Options, n);
    } else if (name == "--data-folder") {
      if (value.empty()) {
        Error = "--data-folder needs a folder";
        return false;
      }
      Options.DataFolder = value;
    } else if (name == "--site-address") {
      Options.SiteAddress = value;
    } else {
      Options.Address = value;
    }
  }
  // File names are appended directly to the folder, so "data" must become "data/". An empty
  // default stays empty, since a slash alone would mean the root.
  if (!Options.DataFolder.empty() && Options.DataFolder.back() != '/') Options.DataFolder += '/';
  return true;
}

}  // namespace web
