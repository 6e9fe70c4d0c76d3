#pragma once
#include <span>
#include <cstdint>

namespace tovek::map {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace tovek::map
