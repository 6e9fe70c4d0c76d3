#pragma once
// Internal: readers of the immediates of validated code.

#include <cstdint>

namespace tovek::wasm {

// Immediates of validated code: well formed, so no bounds checks, and a
// 32-bit one takes at most five bytes, so its groups are read unrolled.
// Most immediates (local indices, small constants, label depths) fit in one
// byte: that case comes first. The longer ones return the position after
// them, so the caller's pc is never stored through a reference. (Kept out of
// line, they made the whole loop a quarter slower for fewer instructions.)
struct Imm32 {
    std::uint32_t value;
    const std::uint8_t* next;
};
inline Imm32 read_u32_long(const std::uint8_t* p) {
    std::uint32_t b = *p++;
    std::uint32_t v = b & 0x7F;
    b = *p++;
    v |= (b & 0x7F) << 7;
    if (b < 0x80) return {v, p};
    b = *p++;
    v |= (b & 0x7F) << 14;
    if (b < 0x80) return {v, p};
    b = *p++;
    v |= (b & 0x7F) << 21;
    if (b < 0x80) return {v, p};
    b = *p++;
    return {v | (b << 28), p};
}
// A signed one: the last group's top bit is the sign.
inline Imm32 read_s32_long(const std::uint8_t* p) {
    std::uint32_t b = *p++;
    std::uint32_t v = b & 0x7F;
    b = *p++;
    v |= (b & 0x7F) << 7;
    if (b < 0x80) return {static_cast<std::uint32_t>(static_cast<std::int32_t>(v << 18) >> 18), p};
    b = *p++;
    v |= (b & 0x7F) << 14;
    if (b < 0x80) return {static_cast<std::uint32_t>(static_cast<std::int32_t>(v << 11) >> 11), p};
    b = *p++;
    v |= (b & 0x7F) << 21;
    if (b < 0x80) return {static_cast<std::uint32_t>(static_cast<std::int32_t>(v << 4) >> 4), p};
    b = *p++;
    return {v | (b << 28), p};
}
inline std::uint32_t read_u32(const std::uint8_t*& p) {
    if (*p < 0x80) return *p++;
    const Imm32 r = read_u32_long(p);
    p = r.next;
    return r.value;
}
inline std::uint32_t read_s32(const std::uint8_t*& p) {
    if (*p < 0x80) {
        const std::uint32_t b = *p++;
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(b << 25) >> 25);
    }
    const Imm32 r = read_s32_long(p);
    p = r.next;
    return r.value;
}
inline std::int64_t read_sleb(const std::uint8_t*& p) {
    if (*p < 0x80) {
        // Bit 6 is the sign of a one-byte value.
        const std::int64_t b = *p++;
        return b - ((b & 0x40) << 1);
    }
    std::uint64_t v = 0;
    unsigned shift = 0;
    std::uint8_t b;
    do {
        b = *p++;
        if (shift < 64) v |= std::uint64_t(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    if (shift < 64 && (b & 0x40)) v |= ~std::uint64_t(0) << shift;
    return static_cast<std::int64_t>(v);
}

}  // namespace tovek::wasm
