#pragma once
// Cloud puffs on a drifting square grid at a fixed deck height, one per grid
// cell, jittered by a hash of the cell's index and the weather seed so that
// every client sees the same clouds. Exact 2^-32-cell fixed point throughout,
// so positions stay exact however far the clouds have drifted.

#include <array>
#include <cstdint>
#include <optional>

#include "core/numeric.hpp"
#include "world/position.hpp"
#include "world/terrain.hpp"

namespace tovek::sim {

struct CloudDeck {
    float spacing = 0;
    float span = 0;
    float height = 0;
};

struct CloudGridWalk {
    std::array<core::i128, 2> offset{};
    std::array<core::i128, 2> lo{};
    std::array<core::i128, 2> hi{};
    std::array<core::i128, 2> extent{};
    std::array<core::i128, 2> first{};
    core::i128 spacing = 0;
    core::i128 half = 0;
    core::i128 stride = 1;
    world::Cell3 origin{};
    world::Position deck;
    std::uint64_t columns = 0;
    std::uint64_t total = 0;
    std::uint64_t next = 0;
    std::uint32_t seed = 0;
};

struct CloudPuff {
    world::Position position;
    std::uint32_t hash = 0;
    float fade = 0;  // 0 at the outer margin
    friend bool operator==(const CloudPuff&, const CloudPuff&) = default;
};

// The walk over the puffs inside a visible box, visiting at most `budget`
// grid cells (every stride-th cell when the box holds more). None for an
// unusable configuration or a box outside the widened world.
std::optional<CloudGridWalk> cloud_grid_sample(const world::WorldBounds& bounds, const CloudDeck& clouds,
                                               const std::array<core::i128, 2>& cloud_offset, std::uint32_t seed,
                                               const world::Position& box_min, const world::Position& box_max,
                                               std::uint64_t budget) noexcept;

// The next puff in row-major order (x fastest), or none when the walk is done.
std::optional<CloudPuff> cloud_grid_cover(CloudGridWalk& walk) noexcept;

}  // namespace tovek::sim
