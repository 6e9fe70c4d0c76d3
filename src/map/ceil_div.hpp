#pragma once
// Whole blocks needed to hold a count, for the section and region sizes.

#include <cstdint>

namespace tovek::map {

constexpr std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) noexcept { return a / b + (a % b != 0); }

}  // namespace tovek::map
