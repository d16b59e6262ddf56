// The peer of a connection as every per-address rule counts it: the connection shares, the
// session table and the turns of shared work all key on this one text.
#pragma once

#include <string>

#include "web/beast.h"

namespace web {

// An IPv4 address as it is; an IPv4-mapped IPv6 address as its IPv4 address, so that a
// server listening on "::" counts IPv4 visitors as one listening on 0.0.0.0 does; any other
// IPv6 address by its /64, since one host (or one home) is given a whole /64 and picks
// addresses in it at will: "2001:db8:1:2::/64".
std::string ClientKey(const asio::ip::address& Peer);

}  // namespace web
