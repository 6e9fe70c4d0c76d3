/*
 * Releases and counts the GPU memory behind the frame's batches and streams. The methods list the
 * same members by hand, so a new batch or stream has to be added to each list that concerns it.
 * Byte sums saturate instead of wrapping, and releases go through the shared tally.
 */
#include "render/frame_state.hpp"

#include "core/numeric.hpp"

namespace tovek::render {

std::uint64_t FrameState::shed() {
    // The clouds stay at what was drawn when memory ran short until the
    // pressure is over.
    weather.plan.cloud_cap = weather.plan.cloud_previous;
    std::uint64_t bytes = release_instance_batches();
    auto add = [&](std::uint64_t b) { bytes = core::saturating_add(bytes, b); };
    add(rain.release(*tally_));
    add(weather.tornado_model.release(*tally_));
    add(weather.storms.release(*tally_));
    add(deck.release(*tally_));
    // Only the GPU side goes; selection_rows and origin_rows are not touched here.
    for (StreamBuffer* s : {&selection, &chunk_origins, &interface_vertices}) add(release_gpu_slot(*s, *tally_));
    add(water_transport.release(*tally_));
    return bytes;
}

// Covers the plain tinted batches alone; shed releases the rain, storms and deck itself.
std::uint64_t FrameState::release_instance_batches() {
    std::uint64_t bytes = 0;
    for (TintedBatches* b : {&models, &second_models, &particles, &held_equipment, &celestial, &lightning})
        bytes = core::saturating_add(bytes, b->release(*tally_));
    return bytes;
}

// Ends the cloud cap that shed sets, and clears the tornado cap with it.
void FrameState::lift_caps() {
    weather.plan.cloud_cap.reset();
    weather.plan.tornado_cap.reset();
}

std::uint64_t FrameState::gpu_bytes() const {
    std::uint64_t bytes = 0;
    auto add = [&](std::uint64_t b) { bytes = core::saturating_add(bytes, b); };
    for (const TintedBatches* b : {&models, &second_models, &particles, &held_equipment, &celestial, &lightning})
        add(b->gpu_bytes());
    add(rain.gpu_bytes());
    // The model's size is the sum of its vertex and index capacities, allocated and not merely
    // used.
    add(core::saturating_add(weather.tornado_model.vertex_capacity(), weather.tornado_model.index_capacity()));
    add(weather.storms.gpu_bytes());
    add(deck.gpu_bytes());
    for (const StreamBuffer* s : {&selection, &chunk_origins, &interface_vertices}) add(s->capacity());
    add(water_transport.gpu_bytes());
    return bytes;
}

// Counts the streams' candidate buffers, which gpu_bytes leaves out because it adds up capacity()
// for them.
std::uint64_t FrameState::pending_bytes() const {
    std::uint64_t bytes = 0;
    for (const StreamBuffer* s : {&selection, &chunk_origins, &interface_vertices})
        bytes = core::saturating_add(bytes, s->candidate_capacity());
    return bytes;
}

std::uint64_t FrameState::unknown_models() const noexcept {
    std::uint64_t n = rain.unknown_models + weather.storms.unknown_models + deck.unknown_models;
    for (const TintedBatches* b : {&models, &second_models, &particles, &held_equipment, &celestial, &lightning})
        n += b->unknown_models;
    return n;
}

}  // namespace tovek::render
