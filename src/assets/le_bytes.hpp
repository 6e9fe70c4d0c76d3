#pragma once
// Little-endian fields of the native payloads, read from a byte span whose
// length the caller has already checked.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace tovek::assets::le {

inline std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline float f32(std::span<const std::uint8_t> b, std::size_t at) noexcept { return std::bit_cast<float>(u32(b, at)); }
inline bool magic(std::span<const std::uint8_t> b, const char (&tag)[5]) noexcept {
    return std::memcmp(b.data(), tag, 4) == 0;
}

}  // namespace tovek::assets::le
