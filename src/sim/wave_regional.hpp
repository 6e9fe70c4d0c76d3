#pragma once
// The regional wave: a smooth pattern in [0, 1] of two plane waves that tile
// the widened map and drift with the clouds. The wind is weakened where it
// is low; audio and effects read the same value.

#include <array>
#include <cstdint>
#include <optional>

#include "core/numeric.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::sim {

// The regional parameters of a sample together with what widens and seeds them.
struct RegionalField {
    RegionalParams params;
    std::uint32_t seed = 0;
    float span = 0;
};

// None when the wave or its drift has no finite phase, which a validated
// configuration never produces; callers treat that as a missing sample.
std::optional<float> regional_wave(const RegionalField& field, const world::Position& position,
                                   const world::WorldBounds& bounds, const std::array<core::i128, 2>& cloud_offset) noexcept;

// The phase in [0, 1) that a cloud offset (2^-32 cell units) adds to a wave
// of frequency (kx, kz) in cycles per cell, exact for every offset; none for
// a non-finite frequency.
std::optional<double> offset_wave_phase(const std::array<core::i128, 2>& offset, double kx, double kz) noexcept;

}  // namespace tovek::sim
