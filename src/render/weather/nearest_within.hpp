#pragma once
// What the funnel and storm selections share: the distance from the eye to
// a thing's box, and the cut of the things seen to the nearest whose work
// stays within a bound.

#include <cstdint>
#include <vector>

#include "render/weather/weather_visuals.hpp"

namespace tovek::render {

// One tornado whose part (funnel or storm cell) may be in view: its
// distance from the eye (infinite without a box), its list position and
// the work units it costs at its smallest.
struct SeenTornado {
    float distance = 0.0f;
    std::uint32_t index = 0;
    std::uint64_t units = 0;
};

// From `at` to the nearest point of the box (centre, half extents).
float distance_to_box(const Vec3f& centre, const Vec3f& half, const Vec3f& at) noexcept;

// The list positions of `seen` (given in list order, with `total` units)
// into `out`, in list order: all of them while `total` is within `bound`,
// else the nearest (ties to the earlier) whose running total stays within
// it, the nearest always. `out` keeps its storage.
void keep_nearest_within(std::vector<SeenTornado>& seen, std::uint64_t total, std::uint64_t bound,
                         std::vector<std::uint32_t>& out);

}  // namespace tovek::render
