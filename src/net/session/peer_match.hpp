#pragma once

#include "transport/address.hpp"

namespace tovek::net {

// Whether a connection's peer is the expected destination: same family,
// address and port, and for IPv6 also flow information and scope id. An
// IPv4-mapped IPv6 address is first taken as the IPv4 address it carries,
// on both sides, as the transport itself normalises peers.
bool same_destination(const transport::SocketAddress& a, const transport::SocketAddress& b) noexcept;

}  // namespace tovek::net
