#include "render/weather/storm_selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "render/weather/nearest_within.hpp"
#include "render/weather/storm_cells.hpp"

namespace tovek::render {

namespace {

bool finite(const Vec3f& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// Float rounding in the placement: the box grows by a part in a thousand
// and a hundredth of a cell.
float widened(float x) { return std::fabs(x) * 1.001f + 0.01f; }

}  // namespace

std::optional<FunnelBox> storm_box(const WeatherVisuals& v, const sim::TornadoSample& t, const ModelReach& reach,
                                   const world::Cell3& reference) noexcept {
    if (!v.presentation || !v.world_bounds) return std::nullopt;
    const auto centre = storm_centre(t);
    if (!centre) return std::nullopt;
    const defs::TornadoProfile& p = v.profile_of(t);
    const std::optional<defs::Clouds>& clouds = v.presentation->weather.clouds;
    const std::array<double, 2> period = storm_period(*v.world_bounds, clouds, p);
    const Vec3f top = relative_to_cell(*centre, reference);

    // The grid hangs at the deck plane under clouds, else at the funnel top.
    // A puff shows only within the cell's radius (no wider than half the
    // period) of the centre; its basis turns the model by quarter turns
    // and scales it by at most 1.85 of half the period across (the coarse
    // cells are the largest) and 1.15 of the height scale upright, raised
    // by at most 0.3575 of it either way.
    float anchor_y = top[1];
    float height = p.supercell_height;
    if (clouds) {
        const world::Position floor{{centre->cell[0], v.world_bounds->min[1], centre->cell[2]},
                                    {centre->offset[0], 0.0f, centre->offset[2]}};
        const auto deck = floor.translate({0.0, double(clouds->height), 0.0});
        if (!deck) return std::nullopt;
        anchor_y = relative_to_cell(*deck, reference)[1];
        height = clouds->size[1];
    }
    const float half_x = float(period[0] / 2.0), half_z = float(period[1] / 2.0);
    const float r = std::fabs(p.supercell_radius);
    const float within_x = r < half_x ? r : half_x, within_z = r < half_z ? r : half_z;
    const float scale = std::max(1.85f * half_x, 1.75f * half_z) * reach.across;
    const float h = std::fabs(height);
    const Vec3f grid_half{within_x + scale, 0.3575f * h + 1.15f * h * reach.upright, within_z + scale};
    const Vec3f grid_centre{top[0], anchor_y, top[2]};

    // The two top puffs circle the funnel top at 0.32 of its radius, below
    // it by 0.16 of the cell's height, scaled by at most 1.95 of the radius
    // across and 0.6 of the height upright.
    const float tr = std::fabs(p.top_radius);
    const float across = 0.32f * tr + 1.95f * tr * reach.across;
    const Vec3f puff_half{across, 0.6f * std::fabs(p.supercell_height) * reach.upright, across};
    const Vec3f puff_centre{top[0], top[1] - 0.16f * p.supercell_height, top[2]};

    FunnelBox box;
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(grid_centre[i] - grid_half[i], puff_centre[i] - puff_half[i]);
        const float hi = std::max(grid_centre[i] + grid_half[i], puff_centre[i] + puff_half[i]);
        box.centre[i] = 0.5f * (lo + hi);
        box.half[i] = widened(0.5f * (hi - lo));
    }
    if (!finite(box.centre) || !finite(box.half)) return std::nullopt;
    return box;
}

void select_storms(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models, const world::Position& eye,
                   const ViewFrustum& frustum, std::uint64_t cell_bound, std::vector<std::uint32_t>& out) {
    out.clear();
    if (!v.presentation) return;
    ModelReaches reaches(models);
    const auto box_of = [&](std::size_t i) {
        const sim::TornadoSample& t = v.tornadoes[i];
        TOVEK_ASSERT(t.profile < v.presentation->tornado_models.size(), "admitted tornado");
        return storm_box(v, t, reaches.of(v.presentation->tornado_models[t.profile].storm), eye.cell);
    };
    const auto units_of = [&](std::size_t i) -> std::uint64_t { return storm_grid(v.profile_of(v.tornadoes[i])).coarse + 2; };
    select_nearest_within(v.tornadoes.size(), frustum, eye.offset, cell_bound, box_of, units_of, out);
}

}  // namespace tovek::render
