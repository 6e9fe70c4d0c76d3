#pragma once
// The SHA-256 digest that names content and world payloads.

#include <array>
#include <cstdint>

namespace tovek::net {

using Digest = std::array<std::uint8_t, 32>;

}  // namespace tovek::net
