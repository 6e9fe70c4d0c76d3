#pragma once
// A frame's interface geometry over a roomy fake ledger, and small views of
// the vertices it holds, for the HUD and map tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw2d/interface_geometry.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::ui::testing {

struct GeometryFixture {
    world::LoadingLedger ledger{[]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t b = std::uint64_t{1} << 34;
        return os::MemoryStatus{b, b, b};
    }};
    draw2d::InterfaceGeometry g{ledger};
    GeometryFixture() { g.begin_frame(); }
    const std::vector<draw2d::HudVertex>& v() const { return g.vertices; }
};

// A quad as the geometry appends it (TL, TR, BR, TL, BR, BL): its rectangle
// and the colour of its first corner.
struct QuadView {
    float x, y, w, h;
    draw2d::Rgba color;
};
inline QuadView quad_at(const std::vector<draw2d::HudVertex>& v, std::size_t first) {
    const auto& tl = v[first].position;
    const auto& br = v[first + 2].position;
    return {tl[0], tl[1], br[0] - tl[0], br[1] - tl[1], v[first].color};
}

inline float distance_from(const draw2d::HudVertex& v, float cx, float cy) {
    return std::hypot(v.position[0] - cx, v.position[1] - cy);
}

}  // namespace tovek::ui::testing
