#pragma once
// Little-endian reads and writes of the map formats. Readers take a pointer
// the caller has bounds-checked.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/numeric.hpp"

namespace tovek::map {

// On a little-endian host a read is one unaligned load; map loading reads
// every voxel through these.
inline std::uint16_t load_u16(const std::uint8_t* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32(const std::uint8_t* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t load_u64(const std::uint8_t* p) noexcept {
    return std::uint64_t{load_u32(p)} | (std::uint64_t{load_u32(p + 4)} << 32);
}
inline std::int64_t load_i64(const std::uint8_t* p) noexcept { return static_cast<std::int64_t>(load_u64(p)); }
inline core::u128 load_u128(const std::uint8_t* p) noexcept {
    return core::u128{load_u64(p)} | (core::u128{load_u64(p + 8)} << 64);
}

inline void store_u16(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32(std::uint8_t* p, std::uint32_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
        return;
    }
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void store_u64(std::uint8_t* p, std::uint64_t v) noexcept {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void store_u128(std::uint8_t* p, core::u128 v) noexcept {
    store_u64(p, static_cast<std::uint64_t>(v));
    store_u64(p + 8, static_cast<std::uint64_t>(v >> 64));
}

}  // namespace tovek::map
