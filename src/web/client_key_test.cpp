#include "web/client_key.h"

#include <gtest/gtest.h>

namespace web {
namespace {

std::string KeyOf(const char* Address) { return ClientKey(asio::ip::make_address(Address)); }

TEST(ClientKey, IPv4AsItIsAMappedAddressAsItsIPv4AndIPv6ByItsSlash64) {
  const struct {
    const char* Address;
    const char* Key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"::ffff:127.0.0.1", "127.0.0.1"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"fe80::1%1", "fe80::/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyOf(c.Address), c.Key) << c.Address;
}

TEST(ClientKey, OneSlash64IsOneClientAndNeighbouringOnesAreTwo) {
  // Addresses a host picks at will in its /64, and the next network's.
  EXPECT_EQ(KeyOf("2001:db8:1:2:a:b:c:d"), KeyOf("2001:db8:1:2:ffff:ffff:ffff:ffff"));
  EXPECT_NE(KeyOf("2001:db8:1:2::1"), KeyOf("2001:db8:1:3::1"));
  EXPECT_NE(KeyOf("2001:db8:1:2::1"), KeyOf("2001:db8:0:2::1"));
  // A server on "::" sees its IPv4 visitors as mapped addresses, all of them in ::/64: each
  // still counts as itself.
  EXPECT_NE(KeyOf("::ffff:192.0.2.7"), KeyOf("::ffff:192.0.2.8"));
  EXPECT_NE(KeyOf("::ffff:192.0.2.7"), KeyOf("::1"));
}

}  // namespace
}  // namespace web
