#include "render/weather/funnel_selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "render/weather/nearest_within.hpp"
#include "render/weather/tornado_geometry.hpp"

namespace tovek::render {

namespace {

bool finite(const Vec3f& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// Float rounding in the build: the box grows by a part in a thousand and
// a hundredth of a cell.
float widened(float x) { return x * 1.001f + 0.01f; }

}  // namespace

ModelReach model_reach(const mesh::ChunkMesh& model) noexcept {
    ModelReach most;
    for (const mesh::MeshVertex& vertex : model.vertices) {
        const auto& p = vertex.position;
        most.across = std::max(most.across, std::sqrt(p[0] * p[0] + p[2] * p[2]));
        most.upright = std::max(most.upright, std::fabs(p[1]));
    }
    return most;
}

std::optional<FunnelBox> funnel_box(const sim::TornadoSample& t, const defs::TornadoProfile& p,
                                    const ModelReach& funnel_reach, bool dust, const ModelReach& dust_reach,
                                    const world::Cell3& reference) noexcept {
    // A layer's radius lies between the core and top radii only while the
    // taper keeps the smoothstep's power within [0, 1].
    if (!(t.taper >= 0.0f)) return std::nullopt;
    const Vec3f foot = relative_to_cell(t.base, reference);
    const float s = std::sqrt(t.strength);
    const float radius = std::max(std::fabs(t.core_radius), std::fabs(t.top_radius));
    // Each puff's centre lies off the axis by 0.42 of the layer's radius;
    // its basis turns the model about the vertical and scales it by 1.3 of
    // the layer's radius across and by the height over the layer count
    // (the base layers' count the least) times 1.7 upright.
    const float layers = float(funnel_counts(p, 0.0).base_layers);
    const float across = (0.42f + 1.3f * funnel_reach.across) * radius * s;
    const float upright = 1.7f * std::fabs(t.height) / layers * s * funnel_reach.upright;
    const Vec3f puff{across, upright, across};
    // The axis leans by the tilt over the height and sways by at most the
    // sway either way.
    const float sway = std::fabs(t.sway);
    Vec3f lo{foot[0] + std::min(0.0f, t.tilt_offset[0]) - sway, foot[1] + std::min(0.0f, t.height),
             foot[2] + std::min(0.0f, t.tilt_offset[1]) - sway};
    Vec3f hi{foot[0] + std::max(0.0f, t.tilt_offset[0]) + sway, foot[1] + std::max(0.0f, t.height),
             foot[2] + std::max(0.0f, t.tilt_offset[1]) + sway};
    for (int i = 0; i < 3; ++i) {
        lo[i] -= puff[i];
        hi[i] += puff[i];
    }
    if (dust) {
        // Dust puffs circle the foot within 2.9 core radii (the ring's
        // fraction q lies in (-1, 1)), rise at most one core radius either
        // way, and are scaled by the strength times the particle size
        // times at most 1.8.
        const float core = std::fabs(t.core_radius);
        const float size = 1.8f * std::fabs(t.strength) * std::fabs(p.particle_size);
        const float across = 2.9f * core + size * dust_reach.across;
        const Vec3f reach{across, core + size * dust_reach.upright, across};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], foot[i] - reach[i]);
            hi[i] = std::max(hi[i], foot[i] + reach[i]);
        }
    }
    FunnelBox box;
    for (int i = 0; i < 3; ++i) {
        box.centre[i] = 0.5f * (lo[i] + hi[i]);
        box.half[i] = widened(0.5f * (hi[i] - lo[i]));
    }
    if (!finite(box.centre) || !finite(box.half)) return std::nullopt;
    return box;
}

void select_funnels(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models, const world::Position& eye,
                    const ViewFrustum& frustum, std::uint64_t unit_bound, std::vector<std::uint32_t>& out) {
    out.clear();
    if (!v.presentation) return;
    ModelReaches reaches(models);
    const auto box_of = [&](std::size_t i) {
        const sim::TornadoSample& t = v.tornadoes[i];
        const TornadoModels& m = tornado_models_of(v, t);
        const bool dust = tornado_ground_found(v, i);
        return funnel_box(t, v.profile_of(t), reaches.of(m.funnel), dust, reaches.of(m.dust), eye.cell);
    };
    const auto units_of = [&](std::size_t i) { return funnel_geometry_size(v, models, i, 0.0).units(); };
    select_nearest_within(v.tornadoes.size(), frustum, eye.offset, unit_bound, box_of, units_of, out);
}

}  // namespace tovek::render
