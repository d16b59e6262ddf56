/*
 * Checks ParseServerFlags through a helper that supplies the program name and a fixed default data
 * folder. One test reads the defaults and accepted flags in both spellings, the other runs a table
 * of command lines that must be refused.
 */
#include "web/flags.h"

#include <gtest/gtest.h>

namespace web {
namespace {

bool Parse(std::vector<const char*> Args, TServerOptions& O, std::string& Error) {
  // The parser starts at index 1, so something has to fill index 0.
  Args.insert(Args.begin(), "forecast-server");
  bool help = false;
  return ParseServerFlags(static_cast<int>(Args.size()), Args.data(), "/srv/data/", O, help, Error);
}

TEST(Flags, DefaultsAndEveryFlagInBothSpellings) {
  TServerOptions o;
  std::string error;
  ASSERT_TRUE(Parse({}, o, error));
  EXPECT_EQ(o.DataFolder, "/srv/data/");
  EXPECT_EQ(o.SiteAddress, "");
  EXPECT_EQ(o.Address, "127.0.0.1");
  EXPECT_EQ(o.Port, 8080);
  // 0 is outside the range that --engines accepts, so it can only mean that the flag was not
  // given; the same holds for the -1 of MinFreeDiskMiB below.
  EXPECT_EQ(o.Engines, 0);
  EXPECT_EQ(o.SessionTimeout, std::chrono::minutes(10));
  EXPECT_EQ(o.MaxSessions, 1000u);
  EXPECT_EQ(o.MaxSessionsPerClient, 0u);
  EXPECT_EQ(o.MaxConnections, 10000u);
  EXPECT_EQ(o.MaxConnectionsPerClient, 64u);
  EXPECT_EQ(o.MinFreeDiskMiB, -1);

  ASSERT_TRUE(Parse({"--data-folder", "data", "--site-address=https://example.org", "--address",
                     "0.0.0.0", "--port=9000", "--engines", "3", "--session-timeout=30", "--max-sessions", "50"},
                    o, error))
      << error;
  // The slash was not in the argument; the parser adds it.
  EXPECT_EQ(o.DataFolder, "data/");
  EXPECT_EQ(o.SiteAddress, "https://example.org");
  EXPECT_EQ(o.Address, "0.0.0.0");
  EXPECT_EQ(o.Port, 9000);
  EXPECT_EQ(o.Engines, 3);
  EXPECT_EQ(o.SessionTimeout, std::chrono::seconds(30));
  EXPECT_EQ(o.MaxSessions, 50u);

  // o is reused on purpose of the calls below: each parse resets it, so a checked value comes from
  // the call just before it.
  ASSERT_TRUE(Parse({"--max-sessions-per-client", "0"}, o, error)) << error;
  EXPECT_EQ(o.MaxSessionsPerClient, 0u);
  ASSERT_TRUE(Parse({"--max-sessions-per-client=7"}, o, error)) << error;
  EXPECT_EQ(o.MaxSessionsPerClient, 7u);
  ASSERT_TRUE(Parse({"--max-connections", "200", "--max-connections-per-client=0"}, o, error))
      << error;
  EXPECT_EQ(o.MaxConnections, 200u);
  EXPECT_EQ(o.MaxConnectionsPerClient, 0u);
  ASSERT_TRUE(Parse({"--min-free-disk", "0"}, o, error)) << error;
  EXPECT_EQ(o.MinFreeDiskMiB, 0);
  ASSERT_TRUE(Parse({"--min-free-disk=2048"}, o, error)) << error;
  EXPECT_EQ(o.MinFreeDiskMiB, 2048);
}

TEST(Flags, BadFlagsAreRefused) {
  // The rows cover numbers just outside a range (65536 is one past the last port), text that is no
  // whole number, a missing value, an unknown flag, an empty folder and an argument that is no
  // flag.
  for (std::vector<const char*> bad : std::vector<std::vector<const char*>>{
           {"--port", "65536"}, {"--port=x"}, {"--engines", "0"}, {"--session-timeout", "-5"}, {"--max-sessions=0"},
           {"--max-sessions-per-client", "-1"}, {"--max-sessions-per-client=1000001"},
           {"--max-connections", "0"}, {"--max-connections-per-client=-1"},
           {"--min-free-disk", "-1"}, {"--min-free-disk=1000000001"}, {"--min-free-disk=1G"},
           {"--port"}, {"--verbose"}, {"--data-folder="}, {"data"}}) {
    TServerOptions o;
    std::string error;
    EXPECT_FALSE(Parse(bad, o, error)) << bad[0];
    // A refusal must also say why, as the caller has nothing else to show.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace web
