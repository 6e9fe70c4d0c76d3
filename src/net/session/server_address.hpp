#pragma once
// The one rule by which typed, stored and passed server addresses are
// accepted and written in canonical form. It never resolves a name and
// never touches the network.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::net {

inline constexpr std::uint16_t default_server_port = 27777;
inline constexpr std::uint16_t default_coordinator_port = 27778;

// "192.0.2.7:27777", "[2001:db8::1]:27777" or "host.example:27777" (host in
// lower case), or an error of kind Other with the text shown to the player.
core::Result<std::string> parse_server_address(std::string_view text, std::uint16_t default_port);

}  // namespace tovek::net
