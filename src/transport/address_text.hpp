#pragma once
// The standard text form of socket addresses: "192.0.2.7:27777",
// "[2001:db8::1]:27777", "[fe80::1%3]:27777". Log lines, canonical server
// addresses and their readers all go through these two functions.

#include <optional>
#include <string>
#include <string_view>

#include "transport/address.hpp"

namespace tovek::transport {

// The address, a colon and the port; IPv6 in brackets, with "%scope" when
// the scope id is not 0.
std::string format_socket_address(const SocketAddress& address);

// The whole text as a socket address in the form above: "a.b.c.d:port" or
// "[ipv6]:port" / "[ipv6%scope]:port" with a decimal port (digits only)
// that fits 16 bits. Nothing otherwise.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace tovek::transport
