#pragma once
// A numeric socket address typed as text: "192.0.2.7:27777" or
// "[2001:db8::7]:27777". Host names are not resolved.

#include <optional>
#include <string_view>

#include "transport/address.hpp"

namespace tovek::client {

std::optional<transport::SocketAddress> parse_numeric_socket_address(std::string_view text);

}  // namespace tovek::client
