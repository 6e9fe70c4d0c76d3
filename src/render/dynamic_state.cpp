/*
 * Wipes the renderer's dynamic state in place, and runs the same wipe after the application's
 * model lists are swapped, so that nothing built from the old models carries over. The chunk
 * renderer and frame state are dereferenced at once, so both must already exist.
 */
#include "render/dynamic_state.hpp"

#include <utility>

#include "core/assert.hpp"
#include "mesh/weather_order.hpp"
#include "render/frame_state.hpp"
#include "render/renderer.hpp"

namespace tovek::render {

void reset_dynamic_state(Renderer& r) {
    ChunkRenderer& chunks = *r.chunks;
    FrameState& f = *r.frame;
    (void)chunks.shed_dynamic_resources();
    // Smoke state is optional. Its release needs the object, so it comes before the reset and
    // reports to the chunk renderer's dynamic tally.
    if (r.smoke) {
        (void)r.smoke->release(chunks.dynamic_tally);
        r.smoke.reset();
    }
    FrameWeatherState& w = f.weather;
    w.tornado = {};
    w.tornado_upload = {};
    mesh::release_weather_order(w.tornado_order);
    w.record = {};
    w.marks = {};
    f.selection_rows = {};
    f.origin_rows = {};
    chunks.instance_budget = MemoryBudget{};
    chunks.memory_pressure = false;
    f.lift_caps();
    chunks.frame_suspended = false;
    chunks.eviction_requested = false;
}

void replace_application_atlas(Renderer& r, std::vector<ModelExtent> description,
                               std::vector<mesh::ChunkMesh> pixels) {
    TOVEK_ASSERT(description.size() == pixels.size(), "application atlas lengths");
    // Moving in frees the old lists.
    r.atlas.description = std::move(description);
    r.atlas.pixels = std::move(pixels);
    reset_dynamic_state(r);
}

}  // namespace tovek::render
