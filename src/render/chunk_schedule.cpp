// The per-frame meshing step: which chunks get a new terrain mesh or new
// water surfaces now, nearest first, under the time the frame offers. Work
// beyond the near radius is metered by a learned per-chunk cost; slices of
// allowance too small for one chunk are saved as credit, so an expensive
// mesh still runs after a few frames.

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/assert.hpp"
#include "mesh/compact_terrain.hpp"
#include "mesh/terrain_mesher.hpp"
#include "mesh/water_surface.hpp"
#include "render/chunk_renderer.hpp"
#include "render/coverage_gap.hpp"
#include "render/scene_targets.hpp"
#include "render/water_target.hpp"

namespace tovek::render {

namespace {

using core::i128;

// A key that orders floats totally (negative below positive, NaN last).
std::int64_t total_order_key(float f) noexcept {
    // Read as a signed integer, a positive float already sorts by value. A negative one sorts
    // backwards, so its magnitude bits are flipped: -0.0 is 0x80000000 and becomes -1, just below
    // the 0 of +0.0.
    const auto bits = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f));
    return bits < 0 ? static_cast<std::int64_t>(bits ^ 0x7FFFFFFF) : bits;
}

// The standard heap functions keep the greatest element at the front, so calling the farther entry
// the lesser one makes each pop yield the nearest. Equal distances go to the lower record index,
// which keeps the order the same from run to run.
struct Farther {
    template <class E>
    bool operator()(const E& a, const E& b) const noexcept {
        const auto ka = total_order_key(a.distance), kb = total_order_key(b.distance);
        if (ka != kb) return ka > kb;
        return a.index > b.index;
    }
};

// The diagonal of a chunk, sqrt(16² + 32² + 16²): GPU data is dropped only
// beyond the draw radius plus this.
constexpr float kChunkDiagonal = 39.191837f;

}  // namespace

// Decides whether one more chunk may be meshed in the time left, and spends or saves credit as it
// does. With a bound of 5 ms and 2 ms left in each call, credit grows to 2, 4, then 6 ms; the
// third call passes and clears it. With no time left the credit is untouched. Callers put this
// test before step_owed_, so credit is still saved when an owed step overrides a refusal.
bool ChunkRenderer::pays(sim::CostEstimate& cost, sim::Duration& credit, sim::Duration remaining) const {
    if (remaining == sim::Duration{}) return false;
    const sim::Duration bound = sim::seconds_to_duration_min1(cost);
    if (bound > remaining) {
        credit = sim::saturating_add(credit, remaining);
        if (credit < bound) return false;
    }
    credit = {};
    return true;
}

// Gives each chunk within the draw radius the band of rows its water is meshed in and the row its
// vertices are measured from. Values that still pass the keep tests stay, so a small vertical move
// of the eye need not re-mesh every chunk. It reads view, which must be set beforehand.
void ChunkRenderer::set_water_targets(const world::World& world) {
    const WaterTargetChoice choice = choose_water_target(world.bounds, view.eye.cell[1], view.draw_radius);
    const float r2 = view.draw_radius * view.draw_radius;
    for (ChunkRecord& r : store.records) {
        // Written as a negated test so that a NaN distance also skips the chunk. Chunks out of
        // range keep their old target.
        if (!(chunk_distance_squared(r, view.eye) <= r2)) continue;
        const RowRange target = r.water_target && keep_water_target(*r.water_target, choice.lo, choice.hi, world.bounds)
                                    ? *r.water_target
                                    : choice.band;
        const std::int64_t frame = r.water_target_frame && keep_water_frame(*r.water_target_frame, view.eye.cell[1])
                                       ? *r.water_target_frame
                                       : choice.frame_row;
        // Either change makes the present water surface obsolete: the band decides which rows it
        // covers, the frame row where its vertices lie.
        if (r.water_target != target || r.water_target_frame != frame) {
            r.water_target = target;
            r.water_target_frame = frame;
            r.mark_water_dirty();
            r.shelter_dirty = true;
        }
    }
}

// Runs one frame of meshing: charge the budgets, store the view, drop what is out of range, finish
// the upload in progress, then mesh terrain and after it water. With MeshingFloor::OneStep a
// single chunk may be meshed even when the allowance does not pay for it.
void ChunkRenderer::mesh_chunks(const world::World& world, const world::Position& eye, float near_radius,
                                float draw_radius, sim::Duration allowance, MeshingFloor floor) {
    const os::MonotonicTime start = now();
    step_owed_ = floor == MeshingFloor::OneStep;
    // Measured before last_mesh_time_ is replaced below; the other way round the budgets would be
    // charged for almost no time.
    const sim::Duration elapsed = since(last_mesh_time_);
    sim::charge_work_budget(upload_budget.work, elapsed, allowance);
    sim::charge_work_budget(instance_budget.work, elapsed, allowance);
    if (scene_targets_) sim::charge_work_budget(scene_targets_->probe_budget(), elapsed, allowance);

    // Under memory pressure the instance budget loses its ready flag in each call that is not
    // suspended. The first such call that finds the flag set ends the pressure and lifts the caps,
    // so the pressure lasts until the budget has been earned again.
    if (memory_pressure && !frame_suspended) {
        const bool was_ready = instance_budget.work.ready;
        instance_budget.work.ready = false;
        if (was_ready) {
            memory_pressure = false;
            if (dynamic_) dynamic_->lift_caps();
        }
    }

    last_mesh_time_ = start;
    // The draw radius is never less than the near radius, so a chunk that is near also counts as
    // drawn.
    view = ChunkView{eye, near_radius, std::max(draw_radius, near_radius)};
    set_water_targets(world);

    // A suspended frame meshes nothing and frees at most one chunk. With no allowance the eviction
    // request stays set for a later call; otherwise it is cleared, even if no victim was found.
    if (frame_suspended) {
        drop_chunk_upload();
        if (eviction_requested) {
            if (allowance == sim::Duration{}) return;
            if (const auto victim = farthest_evictable_chunk(view)) {
                release_chunk_gpu(*victim);
                // Must follow the release, so that the limit drops to the bytes still live without
                // the victim.
                upload_budget.lower_to(live_chunk_bytes);
            }
            eviction_requested = false;
        }
        return;
    }

    // The extra diagonal keeps a chunk at the edge of the draw radius from being freed and meshed
    // again as the eye moves back and forth. A draw radius of 100 frees only beyond about 139.2.
    const float far = view.draw_radius + kChunkDiagonal;
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        ChunkRecord& r = store.records[i];
        if (r.gpu_bytes() != 0 && chunk_mesh_distance_squared(r, view.eye) > far * far) release_chunk_gpu(i);
    }

    const float draw2 = view.draw_radius * view.draw_radius;
    // An upload may span several calls, so its chunk is looked up again by origin: the record may
    // be gone or out of range by now.
    if (pending_upload_) {
        const auto found = store.find(pending_upload_->origin);
        if (!found || chunk_distance_squared(store.records[*found], view.eye) > draw2) drop_chunk_upload();
    }

    upload_refused = false;
    // New meshes wait until the earlier upload is done. The terrain phase's result is not needed
    // here, because pending_upload_ and graphics_failure already tell whether water may follow.
    // Records are retired in either case.
    if (finish_chunk_upload(world)) {
        mesh_terrain_phase(world, start, allowance);
        if (!pending_upload_ && !graphics_failure) mesh_water_phase(world, start, allowance);
    }
    retire_chunk_records(start);
}

// Meshes dirty terrain nearest first, until the queue is empty, time runs out, or water work lies
// nearer than the next terrain chunk. Returns false when an upload is not admitted or a commit is
// not completed.
bool ChunkRenderer::mesh_terrain_phase(const world::World& world, os::MonotonicTime start, sim::Duration allowance) {
    const bool strict = upload_budget.limit.has_value();
    const float near2 = view.near_radius * view.near_radius;
    float nearest_water = std::numeric_limits<float>::infinity();
    for (const ChunkRecord& r : store.records)
        if (chunk_needs_range_work(view.eye, view.draw_radius, r, strict))
            nearest_water = std::min(nearest_water, chunk_distance_squared(r, view.eye));

    terrain_queue_.clear();
    const DirtyChunkNear dirty_chunk_near{view.eye, view.draw_radius};
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        const ChunkRecord& r = store.records[i];
        if (dirty_chunk_near(r)) terrain_queue_.push_back({chunk_box_distance_squared(r.origin, view.eye), i});
    }
    std::make_heap(terrain_queue_.begin(), terrain_queue_.end(), Farther{});
    const std::size_t n = store.records.size();
    std::size_t commits = 0;
    const std::uint64_t max_buffer = device_.limits().max_buffer_size;

    while (!terrain_queue_.empty()) {
        std::pop_heap(terrain_queue_.begin(), terrain_queue_.end(), Farther{});
        const QueueEntry e = terrain_queue_.back();
        terrain_queue_.pop_back();
        // Water that is nearer than the remaining terrain goes first; at equal distance terrain
        // still wins.
        if (nearest_water < e.distance) break;
        // Chunks within the near radius skip the cost test, so they can take the frame past its
        // allowance.
        if (e.distance > near2) {
            if (!pays(terrain_mesh_cost, terrain_mesh_credit, sim::saturating_sub(allowance, since(start))) &&
                !step_owed_)
                break;
        }
        // Cleared by whichever chunk is meshed first, near or far, so the terrain and water phases
        // share one owed step.
        step_owed_ = false;
        const os::MonotonicTime t0 = now();
        const auto record_cost = [&] { terrain_mesh_cost.observe(std::chrono::duration<double>(now() - t0).count()); };
        mesh_serial += 1;
        ChunkRecord& r = store.records[e.index];
        mesh::mesh_terrain_page(scratch_.mesh, world, r.origin, {16, 32, 16}, true);
        scratch_.boundary_mask = mesh::compact_terrain_vertices(scratch_.mesh, scratch_.compact);
        scratch_.serial = mesh_serial;
        scratch_.water_band.reset();
        const mesh::ChunkMesh& m = scratch_.mesh;
        // Six indices make a quad, and water indices do not count. With 660 indices, 60 of them
        // water, 100 terrain quads need 1600 wetness bytes: one float for each of four corners.
        const std::uint64_t terrain_quads = (m.indices.size() - m.water_index_count) / 6;
        const BufferTriple need{scratch_.compact.size() * 8, m.indices.size() * 4,
                                wetness_enabled() ? terrain_quads * 16 : 0};
        const BufferTriple current{r.terrain_buffers ? r.terrain_buffers->vertices.capacity : 0,
                                   r.terrain_buffers ? r.terrain_buffers->indices.capacity : 0,
                                   r.wet_buffer ? r.wet_buffer->capacity : 0};
        // Capacity of the chunk's water buffers, which this terrain plan does not replace but has
        // to take into account. The water phase does the same with the terrain buffers.
        std::uint64_t other = r.water_attributes ? r.water_attributes->buffer.capacity : 0;
        if (r.water_buffers) other += r.water_buffers->vertices.capacity + r.water_buffers->indices.capacity;
        const ChunkBufferPlan plan = plan_chunk_buffers(current, need, other, max_buffer, strict);
        if (!admit_chunk_upload(e.index, view, plan.new_bytes, plan.released_bytes)) {
            // The meshing time was spent even though the upload was refused, so the estimate still
            // learns from it.
            record_cost();
            return false;
        }
        const bool done = commit_chunk_mesh(world, e.index, ChunkMeshKind::Terrain, plan);
        record_cost();
        if (!done) return false;
        const ChunkRecord& after = store.records[e.index];
        // The new terrain may have left this chunk with water work. Lowering nearest_water then
        // stops the loop before it reaches terrain farther out.
        if (chunk_needs_range_work(view.eye, view.draw_radius, after, strict))
            nearest_water = std::min(nearest_water, chunk_distance_squared(after, view.eye));
        if (++commits >= n) break;
    }
    return true;
}

void ChunkRenderer::mesh_water_phase(const world::World& world, os::MonotonicTime start, sim::Duration allowance) {
    if (!last_terrain_change_stamp_ || seconds_since_start() - *last_terrain_change_stamp_ > double{0.12f}) {
        // Corners meshed later than this show their heights at once; while
        // meshing is still behind the change, they join its animation.
        if (water_motion.enabled && meshing_caught_up()) water_motion.switch_off();
    }
    // Water gets what terrain left over and is timed from its own start. Of 8 ms with 5 used, 3
    // remain; 1 ms into this phase, pays sees 2.
    const sim::Duration phase_allowance = sim::saturating_sub(allowance, since(start));
    const os::MonotonicTime phase_start = now();
    // A chunk whose terrain is rebuilt first waits with its water. While a
    // water-dirty chunk near the eye is missing or shows a gap, only such
    // chunks are meshed.
    const DirtyChunkNear dirty_chunk_near{view.eye, view.draw_radius};
    // The filter first runs with its gap test on. If a chunk passes, the test stays on for the
    // queue; if none does, it is turned off and the other eligible chunks may enter.
    WaterRemeshEligible water_remesh_eligible{view.eye, view.draw_radius, true, view.eye, view.draw_radius};
    const bool coverage_first = std::any_of(store.records.begin(), store.records.end(), water_remesh_eligible);
    water_remesh_eligible.gap_test = coverage_first;
    water_queue_.clear();
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        const ChunkRecord& r = store.records[i];
        if (water_remesh_eligible(r)) water_queue_.push_back({chunk_distance_squared(r, view.eye), i});
    }
    std::make_heap(water_queue_.begin(), water_queue_.end(), Farther{});
    const std::uint64_t max_buffer = device_.limits().max_buffer_size;
    const bool exact = upload_budget.limit.has_value();

    while (!water_queue_.empty()) {
        std::pop_heap(water_queue_.begin(), water_queue_.end(), Farther{});
        const QueueEntry e = water_queue_.back();
        water_queue_.pop_back();
        ChunkRecord& r = store.records[e.index];
        // Both skips come before pays, so a chunk passed over here uses up neither credit nor the
        // owed step.
        if (dirty_chunk_near(r)) continue;
        if (!r.water_dirty) continue;
        if (!pays(water_mesh_cost, water_mesh_credit, sim::saturating_sub(phase_allowance, since(phase_start))) &&
            !step_owed_)
            break;
        if (!r.water_target || !r.water_target_frame) continue;
        step_owed_ = false;
        const os::MonotonicTime t0 = now();
        const auto record_cost = [&] { water_mesh_cost.observe(std::chrono::duration<double>(now() - t0).count()); };
        scratch_.water_band = r.water_target;
        // The vertical origin is the target's frame row, not the chunk's own row, which is why a
        // new frame row forces a re-mesh.
        scratch_.mesh.reset({r.origin[0], *r.water_target_frame, r.origin[2]});
        mesh::mesh_wet_columns(scratch_.mesh, world, r.origin, {16, 32, 16}, r.water_target->low,
                               r.water_target->high);
        const mesh::ChunkMesh& m = scratch_.mesh;
        // A chunk showing water for the first time waits until the optics cover its column page.
        // It is left dirty for a later call, and the loop goes on with the next chunk. Chunks that
        // already have committed water are not held back.
        if (m.water_extent && !r.water_committed_extent) {
            const ColumnPageKey page{r.origin[0], r.origin[2]};
            if (!water_optics.covers(world, std::span<const ColumnPageKey>(&page, 1))) {
                record_cost();
                continue;
            }
        }
        const BufferTriple need{m.vertices.size() * 16, m.indices.size() * 4,
                                m.indices.empty() ? 0 : m.vertices.size() * sizeof(WaterSurfaceAttributes)};
        const BufferTriple current{r.water_buffers ? r.water_buffers->vertices.capacity : 0,
                                   r.water_buffers ? r.water_buffers->indices.capacity : 0,
                                   r.water_attributes ? r.water_attributes->buffer.capacity : 0};
        std::uint64_t other = r.wet_buffer ? r.wet_buffer->capacity : 0;
        if (r.terrain_buffers) other += r.terrain_buffers->vertices.capacity + r.terrain_buffers->indices.capacity;
        const ChunkBufferPlan plan = plan_chunk_buffers(current, need, other, max_buffer, exact);
        if (!admit_chunk_upload(e.index, view, plan.new_bytes, plan.released_bytes)) {
            record_cost();
            return;
        }
        const bool done = commit_chunk_mesh(world, e.index, ChunkMeshKind::Water, plan);
        record_cost();
        if (!done) return;
    }
}

// Uses spare time to prepare for the view last passed to mesh_chunks. It does nothing if the
// identity differs from the installed one, or before a view with a positive radius exists. Optics
// come first, because the water phase holds back new water whose column page they do not cover.
std::optional<std::string> ChunkRenderer::prepare_idle(const world::World& world, std::uint64_t identity,
                                                       sim::Duration allowance) {
    if (identity != installed_identity_ || !(view.draw_radius > 0.0f)) return std::nullopt;
    if (allowance == sim::Duration{}) return std::nullopt;
    const os::MonotonicTime start = now();
    if (auto error = prepare_water_optics(world, view.eye, view.draw_radius, allowance, true)) return error;
    // mesh_chunks takes the eye by reference and assigns view, so it is given a copy and not a
    // reference into the member it overwrites.
    const ChunkView stored = view;
    mesh_chunks(world, stored.eye, stored.near_radius, stored.draw_radius,
                sim::saturating_sub(allowance, since(start)));
    return std::nullopt;
}

}  // namespace tovek::render
