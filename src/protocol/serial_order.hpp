#pragma once
// Order of 32-bit serial numbers that wrap: `a` is older than `b` when it
// lies less than half the number space behind it.

#include <cstdint>

namespace tovek::protocol {

constexpr bool serially_older(std::uint32_t a, std::uint32_t b) noexcept { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace tovek::protocol
