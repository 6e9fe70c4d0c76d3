/*
 * Connects the chunks' water optics to the water pass, once for the bind groups and once for the
 * view uniform. Both functions also work without chunks or optics, by passing null views or zero
 * descriptors.
 */
#include "render/water/water_frame.hpp"

#include <glm/matrix.hpp>

#include "render/water/water_optics.hpp"

namespace tovek::render {

void bind_water_groups(Renderer& r, bool with_tables) {
    std::optional<WaterAtlasViews> views;
    if (with_tables && r.chunks) views = r.chunks->water_optics.admitted_atlas_views();
    // The version is passed on even when the views are not, so the pass gets it in both cases.
    const std::uint64_t generation = r.chunks ? r.chunks->water_optics.version : 0;
    r.water_pass.rebuild_groups(r.device, r.state, r.targets.depth_view(), r.targets.nearest_water_depth_view(),
                                views ? views->columns : nullptr, views ? views->intervals : nullptr, generation);
}

void write_water_view(Renderer& r, const glm::mat4& view_projection, const world::Cell3& eye_cell, bool prepared) {
    std::uint32_t descriptors = 0;
    std::array<float, 3> delta{};
    WaterHeights heights;
    if (prepared && r.chunks) {
        const WaterOpticsTables& tables = r.chunks->water_optics;
        const WaterOpticsState* state = find_water_optics_state(tables);
        if (state && state->committed && tables.active) {
            descriptors = static_cast<std::uint32_t>(state->committed->chunks.size());
            delta = anchor_delta(state->committed->anchor, eye_cell);
            heights = state->committed_heights;
        }
    }
    // Written on every path: without committed, active optics the count is 0 and the delta zero,
    // which replaces the values of an earlier frame.
    r.water_pass.write_view(r.queue, r.state.water_optics_camera, glm::inverse(view_projection), delta, descriptors,
                            heights);
}

}  // namespace tovek::render
