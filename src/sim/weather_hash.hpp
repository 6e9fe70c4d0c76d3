#pragma once
// The unit hash behind every weather and tornado noise, and the smoothstep
// that weather code shapes its factors with. Server and client must draw the
// same noise, so both are plain integer and f32 arithmetic.

#include <cstdint>

namespace tovek::sim {

// lowbias32 finaliser: a cheap, well-mixed 32-bit permutation.
constexpr std::uint32_t lowbias32(std::uint32_t x) noexcept {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A value in [0, 1) with 24 significant bits.
constexpr float hash_unit(std::uint32_t x) noexcept {
    return static_cast<float>(lowbias32(x) >> 8) * 0x1p-24f;
}

// (3 - 2x) x^2 of x clamped to [0, 1].
constexpr float smoothstep01(float x) noexcept {
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return (3.0f - 2.0f * x) * (x * x);
}

constexpr float clamp01(float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// tick - start as a wrapping difference read as signed: ticks before the
// start come out negative.
constexpr std::int32_t ticks_since(std::uint32_t tick, std::uint32_t start) noexcept {
    return static_cast<std::int32_t>(tick - start);
}

}  // namespace tovek::sim
