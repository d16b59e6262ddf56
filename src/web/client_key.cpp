/*
 * Reduces a peer address to one text, testing for IPv4 first because to_v6 throws on such an
 * address.
 */
#include "web/client_key.h"

#include <algorithm>

namespace web {

std::string ClientKey(const asio::ip::address& Peer) {
  if (Peer.is_v4()) return Peer.to_v4().to_string();
  const asio::ip::address_v6 v6 = Peer.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
  asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  // Rebuilding from the bytes alone drops the scope id, so fe80::1%1 gives "fe80::/64".
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace web
