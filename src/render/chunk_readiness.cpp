// How far around the eye the world is really on screen: whether a freshly
// placed view may be shown, how far the fog may reach without exposing
// holes, and why the world is not complete yet.

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "core/printed_form.hpp"
#include "render/chunk_renderer.hpp"

namespace tovek::render {

namespace {

// min over the operands, skipping NaN ones.
float min_skipping_nan(std::initializer_list<float> values) {
    // Starting from NaN lets the first real number win whatever its size: {NaN, 40, 25} gives 25,
    // and only a list without numbers gives NaN.
    float m = std::numeric_limits<float>::quiet_NaN();
    for (float v : values)
        if (!std::isnan(v) && (std::isnan(m) || v < m)) m = v;
    return m;
}

// Orders by z, then x, then y; used to settle ties between equally near gaps.
bool gap_origin_before(const world::Cell3& a, const world::Cell3& b) {
    return std::tie(a[2], a[0], a[1]) < std::tie(b[2], b[0], b[1]);
}

}  // namespace

// True when waiting would not help: an upload was refused under a limit and no retiring chunk
// memory is on its way back.
bool ChunkRenderer::memory_limited() const {
    return upload_refused && upload_budget.limit.has_value() && general_tally.retiring() == 0;
}

// Gives the distance to the nearest gap, capped by the radius. With a radius of 100 and the
// nearest gap at a squared distance of 900, the answer is 30. A negative radius counts as 0.
float ChunkRenderer::coverage_radius(const world::Position& eye, float radius) const {
    const double limit = std::max<double>(radius, 0.0);
    double d2 = limit * limit;
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        const auto gap = chunk_coverage_gap(store.records[i], eye, i);
        if (!gap) continue;
        // No gap can be nearer than one at the eye itself, so the scan ends.
        if (gap->distance_sq == 0.0) return 0.0f;
        if (gap->distance_sq < d2) d2 = gap->distance_sq;
    }
    // Rounded down so that the returned float does not reach past the gap.
    return sqrt_rounded_down(d2);
}

// A NaN radius asks for the full draw radius; otherwise the smaller of the two counts. The water
// columns must be collected first, because covered_distance and covers both read
// visible_water_columns. Coverage then has to exceed the near radius and reach 0.01 past
// near_distance, with the water complete and the frame not suspended, before the chunks themselves
// are asked.
bool ChunkRenderer::view_ready(const world::World& world, float asked_radius, float near_distance) {
    const float d = std::isnan(asked_radius) ? view.draw_radius : std::min(view.draw_radius, asked_radius);
    const float f = coverage_radius(view.eye, d);
    if (collect_visible_water_columns(view.eye, d, true)) {
        graphics_failure = kWaterColumnsMemoryText;
        return false;
    }
    const float s = water_optics.covered_distance(world, visible_water_columns, view.eye).first;
    const bool complete = water_optics.covers(world, visible_water_columns);
    if (frame_suspended) return false;
    const float o = std::min(f, s);
    if (!(o > view.near_radius) || !(o >= near_distance + 0.01f) || !complete) return false;
    return chunks_ready_within(store.records, view.eye, d, memory_limited());
}

// Collects the water columns for this eye, then takes the smallest of geometry coverage, cap and
// water coverage. A NaN operand sets no limit, so a NaN cap means uncapped. A stored
// visible_distance can shorten the result further.
core::Result<float> ChunkRenderer::coverage_distance(const world::World& world, const world::Position& eye,
                                                     float radius, float cap) {
    if (auto error = collect_visible_water_columns(eye, radius, true))
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, *error));
    const float e = coverage_radius(eye, radius);
    const float s = water_optics.covered_distance(world, visible_water_columns, eye).first;
    const float h = min_skipping_nan({e, cap, s});
    if (visible_distance) return min_skipping_nan({h, *visible_distance});
    return h;
}

// Reuses the water columns an earlier call collected, so those should belong to the same eye and
// radius. Without a world the water sets no limit, and visible_distance is not applied.
float ChunkRenderer::frame_coverage_distance(const world::World* world, const world::Position& eye, float radius,
                                             float cap) const {
    const float e = coverage_radius(eye, radius);
    const float s = world ? water_optics.covered_distance(*world, visible_water_columns, eye).first
                          : std::numeric_limits<float>::infinity();
    return min_skipping_nan({e, cap, s});
}

// Changes no state, so the water answers rest on the columns last collected. The chunk counts use
// the draw radius, while the distances and the gap use the asked radius, which may be smaller.
ChunkReadiness ChunkRenderer::chunk_readiness(const world::World& world, float asked_radius) const {
    ChunkReadiness report;
    const float draw2 = view.draw_radius * view.draw_radius;
    for (const ChunkRecord& r : store.records) {
        if (!(chunk_distance_squared(r, view.eye) <= draw2)) continue;
        report.chunks += 1;
        // Water is fine when there is none, or when a scope was committed and its frame row is
        // close enough to the eye for float precision.
        const bool water_ok = !r.water_extent || (r.water_scope && water_frame_precise(r.water_frame[1], view.eye));
        if (r.resident && water_ok) report.optically_ready_chunks += 1;
    }
    const float r = std::isnan(asked_radius) ? view.draw_radius : std::min(view.draw_radius, asked_radius);
    report.cpu_far = r;
    report.geometry_far = coverage_radius(view.eye, r);
    report.optical_far = static_cast<float>(water_optics.covered_distance(world, visible_water_columns, view.eye).second);
    report.optical_ready = water_optics.covers(world, visible_water_columns);
    report.meshes_ready = chunks_ready_within(store.records, view.eye, r, memory_limited());
    const double limit = std::max<double>(r, 0.0);
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        const auto gap = chunk_coverage_gap(store.records[i], view.eye, i);
        if (!gap || !(gap->distance_sq <= limit * limit)) continue;
        // Equal distances are settled by origin, not by index, because removing a record changes
        // indices and would otherwise change the gap reported.
        if (!report.nearest_gap || gap->distance_sq < report.nearest_gap->distance_sq ||
            (gap->distance_sq == report.nearest_gap->distance_sq &&
             gap_origin_before(store.records[i].origin, store.records[report.nearest_gap->record].origin)))
            report.nearest_gap = gap;
    }
    if (report.nearest_gap)
        report.nearest_gap_form = printed_coverage_gap(*report.nearest_gap, store.records[report.nearest_gap->record]);
    report.dynamic_wait = frame_suspended;
    // Wider than memory_limited: it is also true while retiring memory may still make room.
    report.budget_limited = upload_refused;
    return report;
}

std::string readiness_summary(const ChunkReadiness& r) {
    std::ostringstream o;
    // The records within the draw radius and how many of them are
    // optically ready.
    o << "chunks=[" << r.chunks << ", " << r.optically_ready_chunks << "] dynamic_wait=" << (r.dynamic_wait ? "true" : "false")
      << " budget_limited=" << (r.budget_limited ? "true" : "false") << " cpu_far=" << core::printed(r.cpu_far)
      << " geometry_far=" << core::printed(r.geometry_far) << " optical_far=" << core::printed(r.optical_far)
      << " optical_ready=" << (r.optical_ready ? "true" : "false")
      << " meshes_ready=" << (r.meshes_ready ? "true" : "false") << " nearest_gap=" << r.nearest_gap_form;
    return o.str();
}

}  // namespace tovek::render
