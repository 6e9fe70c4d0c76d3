#pragma once
// What the funnel and storm selections share: the distance from the eye to
// a thing's box, and the cut of the things seen to the nearest whose work
// stays within a bound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/numeric.hpp"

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

// The selection both parts make: for each of the first `count` tornadoes
// (at most 2^32 − 1) whose box (`box_of(i)`, an optional with `centre` and
// `half`) is in the frustum, or that has no box, its distance from the eye's
// offset and its `units_of(i)`; then `keep_nearest_within` into `out`.
template <class BoxOf, class UnitsOf>
void select_nearest_within(std::size_t count, const ViewFrustum& frustum, const Vec3f& eye_offset, std::uint64_t bound,
                           BoxOf box_of, UnitsOf units_of, std::vector<std::uint32_t>& out) {
    std::vector<SeenTornado> seen;
    std::uint64_t total = 0;
    count = std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max());
    for (std::size_t i = 0; i < count; ++i) {
        const auto box = box_of(i);
        float distance = std::numeric_limits<float>::infinity();
        if (box) {
            if (!frustum.intersects_aabb(box->centre, box->half)) continue;
            distance = distance_to_box(box->centre, box->half, eye_offset);
        }
        const std::uint64_t units = units_of(i);
        total = core::saturating_add(total, units);
        seen.push_back({distance, static_cast<std::uint32_t>(i), units});
    }
    keep_nearest_within(seen, total, bound, out);
}

}  // namespace tovek::render
