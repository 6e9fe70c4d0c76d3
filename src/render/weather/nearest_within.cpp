/*
 * Measures how far a point lies from a box, and cuts a list of seen tornadoes to the nearest whose
 * work fits a bound. Over the bound, `seen` itself is sorted by distance, shortened, then sorted
 * back into list order.
 */
#include "render/weather/nearest_within.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace tovek::render {

float distance_to_box(const Vec3f& centre, const Vec3f& half, const Vec3f& at) noexcept {
    float squared = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // Within the box's span an axis adds nothing: centre 10 and half 2 give 3 from 5, but 0
        // from 9.
        const float d = std::max(0.0f, std::fabs(centre[k] - at[k]) - half[k]);
        squared += d * d;
    }
    return std::sqrt(squared);
}

void keep_nearest_within(std::vector<SeenTornado>& seen, std::uint64_t total, std::uint64_t bound,
                         std::vector<std::uint32_t>& out) {
    out.clear();
    if (total > bound) {
        std::stable_sort(seen.begin(), seen.end(),
                         [](const SeenTornado& a, const SeenTornado& b) { return a.distance < b.distance; });
        std::uint64_t kept = 0;
        std::size_t n = 0;
        for (; n < seen.size(); ++n) {
            // The cut ends at the first that does not fit, even if a farther one would: units 6,
            // 5, 1 under bound 10 keep only the 6.
            const std::uint64_t next = core::saturating_add(kept, seen[n].units);
            // The nearest is kept however large: the device check decides.
            if (n > 0 && next > bound) break;
            kept = next;
        }
        seen.resize(n);
        std::sort(seen.begin(), seen.end(), [](const SeenTornado& a, const SeenTornado& b) { return a.index < b.index; });
    }
    out.reserve(seen.size());
    for (const SeenTornado& s : seen) out.push_back(s.index);
}

}  // namespace tovek::render
