// Chunk meshes reaching the GPU under a strict account of graphics memory:
// admission against a byte limit, allocation without waiting, writing and
// committing, release and eviction, and the reaction to running out of
// memory, which lowers the limit instead of failing.

#include <algorithm>
#include <cstring>

#include "core/assert.hpp"
#include "mesh/terrain_wetness.hpp"
#include "render/chunk_renderer.hpp"
#include "render/scene_targets.hpp"

namespace tovek::render {

namespace {

// Views the vector's storage without copying, so the span is valid only until the vector
// reallocates or is destroyed.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

}  // namespace

bool ChunkRenderer::within_near(const ChunkRecord& record) const {
    return chunk_distance_squared(record, view.eye) <= view.near_radius * view.near_radius;
}

// finish_chunk_upload needs this sum to be zero before it treats memory as exhausted, since bytes
// still retiring may make room.
std::uint64_t ChunkRenderer::retiring_everywhere() const {
    std::uint64_t g = core::saturating_add(general_tally.retiring(), dynamic_tally.retiring());
    if (scene_targets_) g = core::saturating_add(g, scene_targets_->retiring().retiring());
    return g;
}

std::uint64_t ChunkRenderer::dynamic_gpu_bytes() const { return dynamic_ ? dynamic_->gpu_bytes() : 0; }

// Reacts to dynamic buffers running out of memory. The flag set here matters later:
// finish_chunk_upload gives up only when pressure was already known before its own failure.
void ChunkRenderer::admit_dynamic_memory() {
    memory_pressure = true;
    instance_budget.lower_to(dynamic_gpu_bytes());
    instance_budget.out_of_memory_count += 1;
}

// Answers true when the upload may start now. A refusal may free something first, but those bytes
// move to the retiring tally, so the chunk has to ask again once they are gone. With a limit of
// 100, 80 live and 30 new, the sum is 110. If this chunk's old buffers are 20 of the 80, they are
// released, and a later call finds 60 + 30 = 90 and passes when nothing is retiring.
bool ChunkRenderer::admit_chunk_upload(std::size_t index, const ChunkView& v, std::uint64_t a, std::uint64_t r) {
    const std::uint64_t f = live_chunk_bytes;
    const std::uint64_t g = general_tally.retiring();
    if (!upload_budget.limit || a == 0) return true;
    const core::u128 L = *upload_budget.limit;
    // In 128 bits neither these sums nor L + r can wrap, so a huge request cannot look small.
    const core::u128 fa = core::u128{f} + a;
    if (L >= fa + g) return true;
    // The ready flag is spent on one upload over the limit, and only while nothing is retiring. If
    // that upload succeeds, finish_chunk_upload raises the limit to cover it.
    if (g == 0 && upload_budget.work.ready) {
        upload_budget.work.ready = false;
        return true;
    }
    const auto refuse = [this] {
        upload_refused = true;
        return false;
    };
    if (L >= fa) return refuse();  // fits once the retiring memory is back
    if (L + r >= fa) {             // fits once this chunk's old buffers are gone
        release_chunk_gpu(index);
        return refuse();
    }
    // Does not fit even then: evict the farthest chunk beyond this one and
    // beyond the near radius.
    const float self = chunk_distance_squared(store.records[index], v.eye);
    const float near2 = v.near_radius * v.near_radius;
    std::optional<std::size_t> victim;
    float farthest = 0.0f;
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        if (i == index || store.records[i].gpu_bytes() == 0) continue;
        const float d = chunk_mesh_distance_squared(store.records[i], v.eye);
        // The negated comparisons also skip a NaN distance. Requiring d > self keeps a chunk from
        // displacing one that is nearer than itself.
        if (!(d > near2) || !(d > self)) continue;
        // On equal distances the later record wins.
        if (!victim || d >= farthest) {
            victim = i;
            farthest = d;
        }
    }
    if (victim) {
        // The victim's bytes are now retiring, not free, so the upload is still refused this time.
        release_chunk_gpu(*victim);
        return refuse();
    }
    if (g > 0) return refuse();
    // The chunks around the eye are uploaded even over the limit.
    if (self <= near2) return true;
    return refuse();
}

// Starts the upload of the mesh in scratch_. It overwrites pending_upload_, so an earlier upload
// must be finished or dropped first, or its bytes would leave the account without being retired.
// False means not committed yet or failed; graphics_failure tells the two apart.
bool ChunkRenderer::commit_chunk_mesh(const world::World& world, std::size_t index, ChunkMeshKind kind,
                                      const ChunkBufferPlan& plan) {
    // Nothing has to be allocated, so the mesh goes into the buffers the record already has, or
    // they are dropped if it is empty.
    if (plan.new_bytes == 0) {
        write_chunk_buffers(world, index, kind, plan.released_bytes, {});
        return !graphics_failure;
    }
    const ChunkRecord& r = store.records[index];
    // The key holds the revision that was meshed, so a result that arrives after the chunk changed
    // can be recognised as stale.
    const ChunkUploadKey key{r.origin, kind == ChunkMeshKind::Terrain ? r.terrain_revision : r.water_revision, kind,
                             mesh_serial};
    // Taken before the allocation: if that succeeds, this amount plus the new bytes has been shown
    // to fit.
    const std::uint64_t in_use = core::saturating_add(live_chunk_bytes, general_tally.retiring());
    // The mesh travels with the upload, so it is still there to be written when the allocation
    // settles in a later call.
    MeshScratch moved = std::move(scratch_);
    scratch_ = MeshScratch{};
    pending_upload_ = create_world_buffers(device_, key, plan, std::move(moved), in_use, now());
    record_peak_gpu_bytes();
    return finish_chunk_upload(world);
}

// Can be called repeatedly: it polls the pending allocation and returns false until that settles.
// Once settled, the scratch goes back to scratch_ on each path, and the new buffers are either
// written or their bytes retired.
bool ChunkRenderer::finish_chunk_upload(const world::World& world) {
    if (pending_upload_) {
        // Looked up by origin, since removing a record moves the last one to another index.
        const auto found = store.find(pending_upload_->origin);
        ChunkUpload::drop_if_stale(pending_upload_, scratch_, general_tally, mesh_serial,
                                   found ? &store.records[*found] : nullptr);
    }
    if (!pending_upload_) return !graphics_failure;
    const AllocationOutcome outcome = poll_allocation_check(*pending_upload_->allocation, sink_);
    if (outcome == AllocationOutcome::Pending) return false;
    ChunkUpload upload = std::move(*pending_upload_);
    pending_upload_.reset();
    upload_budget.work.cost.observe(std::chrono::duration<double>(now() - upload.started).count());
    const auto found = store.find(upload.origin);
    if (!upload.current_for(found ? &store.records[*found] : nullptr, mesh_serial)) {
        general_tally.retire(upload.new_bytes);
        scratch_ = std::move(upload.scratch);
        return !graphics_failure;
    }
    const std::size_t index = *found;
    switch (outcome) {
        case AllocationOutcome::Success:
            // A success shows that this much fits: with a limit of 100, 95 in use and 20 new, the
            // limit becomes 115.
            if (upload_budget.limit)
                upload_budget.limit =
                    std::max(*upload_budget.limit, core::saturating_add(upload.bytes_in_use, upload.new_bytes));
            // Must precede the write, which reads the mesh from scratch_.
            scratch_ = std::move(upload.scratch);
            write_chunk_buffers(world, index, upload.kind, upload.released_bytes, std::move(upload.buffers));
            return !graphics_failure;
        case AllocationOutcome::Failed:
            general_tally.retire(upload.new_bytes);
            scratch_ = std::move(upload.scratch);
            graphics_failure = kBufferFailedText;
            return false;
        case AllocationOutcome::OutOfMemory:
        case AllocationOutcome::Pending:
            break;
    }
    // Out of memory: what was retiring before this failure is what fitted.
    const std::uint64_t retiring_before = general_tally.retiring();
    const std::uint64_t retiring_everywhere_before = retiring_everywhere();
    general_tally.retire(upload.new_bytes);
    scratch_ = std::move(upload.scratch);
    upload_budget.out_of_memory_count += 1;
    // With 80 live, 10 retiring before and 30 that failed, 90 is passed here. Reading the tally
    // after the retirement would pass 120 and count bytes that did not fit.
    upload_budget.lower_to(core::saturating_add(live_chunk_bytes, retiring_before));
    // The old value is kept because a first shortage just sets the flag; giving up below needs an
    // earlier one.
    const bool pressure_before = memory_pressure;
    memory_pressure = true;
    upload_refused = true;
    instance_budget.lower_to(dynamic_gpu_bytes());
    const std::uint64_t shed = shed_dynamic_resources();
    // Giving up is the last resort: the chunk is near, had no old buffers to free, nothing was
    // retiring or could be shed, and pressure was already known. If one of these does not hold,
    // the call just returns false.
    if (within_near(store.records[index]) && upload.released_bytes == 0 && retiring_everywhere_before == 0 &&
        pressure_before && shed == 0) {
        std::size_t cursor = 0;
        // A chunk beyond the near radius that still holds memory could be evicted instead, so it
        // prevents the failure.
        const bool far_holder = next_far_chunk(store.records, cursor, view.eye, view.near_radius).has_value();
        if (!far_holder) {
            // Scene targets are the last thing to give back. The failure is set only when there
            // was nothing to release there either.
            const bool released = scene_targets_ && scene_targets_->release_current();
            if (!released) graphics_failure = kNearbyWorldMemoryText;
        }
    }
    return false;
}

// Abandons the upload without touching the chunk's record.
void ChunkRenderer::drop_chunk_upload() {
    if (!pending_upload_) return;
    general_tally.retire(pending_upload_->new_bytes);
    scratch_ = std::move(pending_upload_->scratch);
    pending_upload_.reset();
}

// Puts scratch_.mesh into the record in a fixed order: retire the replaced bytes, install new
// buffers, fill them, correct live_chunk_bytes, and only on success update the fields that
// describe the mesh. An empty entry in buffers leaves the record's existing buffer in use.
bool ChunkRenderer::write_chunk_buffers(const world::World& world, std::size_t index, ChunkMeshKind kind,
                                        std::uint64_t released_bytes, NewChunkBuffers buffers) {
    general_tally.retire(released_bytes);
    ChunkRecord& r = store.records[index];
    // Read before a buffer is swapped, because the live total is corrected by the difference.
    const std::uint64_t before = r.gpu_bytes();
    const mesh::ChunkMesh& m = scratch_.mesh;
    bool ok = true;
    if (kind == ChunkMeshKind::Terrain) {
        if (buffers.vertices && buffers.indices)
            r.terrain_buffers = TerrainBuffers{std::move(*buffers.vertices), std::move(*buffers.indices), 0};
        if (buffers.third) r.wet_buffer = std::move(*buffers.third);
        if (!m.indices.empty()) {
            const auto& c = scratch_.compact;
            // Compact vertices take 8 bytes each and indices 4, so 6 indices need a capacity of
            // 24.
            if (r.terrain_buffers && r.terrain_buffers->vertices.capacity >= c.size() * 8 &&
                r.terrain_buffers->indices.capacity >= m.indices.size() * 4) {
                queue_.write_buffer(r.terrain_buffers->vertices.buffer, 0, bytes_of(c));
                queue_.write_buffer(r.terrain_buffers->indices.buffer, 0, bytes_of(m.indices));
                r.terrain_buffers->index_count = static_cast<std::uint32_t>(m.indices.size());
            } else {
                ok = false;
            }
        } else {
            r.terrain_buffers.reset();
        }
        if (wetness_enabled()) {
            mesh::rebuild_wet_faces(r.wetness, world, m, static_cast<std::int32_t>(shading_tick_));
            wet_scratch_.clear();
            // Each value is stored four times, so 3 values need 3 * 4 * 4 = 48 bytes.
            for (float v : r.wetness.values) wet_scratch_.insert(wet_scratch_.end(), 4, v);
            const std::uint64_t need = wet_scratch_.size() * sizeof(float);
            if (need > 0) {
                if (r.wet_buffer && r.wet_buffer->capacity >= need) {
                    queue_.write_buffer(r.wet_buffer->buffer, 0, bytes_of(wet_scratch_));
                } else {
                    ok = false;
                }
            } else {
                // Without faces the plan counted the old buffer as released.
                r.wet_buffer.reset();
            }
        } else {
            r.wet_buffer.reset();
        }
        r.dirty = false;
        // A terrain commit makes the water dirty again, so committing the water first would only
        // have it rebuilt.
        r.mark_water_dirty();
        terrain_commits += 1;
    } else {
        if (buffers.vertices && buffers.indices)
            r.water_buffers = WaterBuffers{std::move(*buffers.vertices), std::move(*buffers.indices), 0, 0};
        if (buffers.third) r.water_attributes = AttributeBuffer{std::move(*buffers.third), false};
        if (!m.indices.empty()) {
            if (r.water_buffers && r.water_buffers->vertices.capacity >= m.vertices.size() * 16 &&
                r.water_buffers->indices.capacity >= m.indices.size() * 4) {
                queue_.write_buffer(r.water_buffers->vertices.buffer, 0, bytes_of(m.vertices));
                queue_.write_buffer(r.water_buffers->indices.buffer, 0, bytes_of(m.indices));
                r.water_buffers->index_count = static_cast<std::uint32_t>(m.indices.size());
                r.water_buffers->water_index_count = m.water_index_count;
            } else {
                ok = false;
            }
        } else {
            r.water_buffers.reset();
        }
        build_shelter_water_vertices(r.local_water, world, m, shading_tick_, water_motion, !r.shelter_dirty);
        const std::size_t records = r.local_water.attributes.size();
        if (records > 0) {
            if (r.water_attributes && r.water_attributes->buffer.capacity >= records * sizeof(WaterSurfaceAttributes)) {
                // Unlike the vertices, the attributes are only marked for upload here, not
                // written.
                r.water_attributes->upload_marked = true;
            } else {
                ok = false;
            }
        } else {
            r.water_attributes.reset();
        }
        r.water_dirty = false;
        r.shelter_dirty = false;
        r.resident = true;
    }
    const std::uint64_t after = r.gpu_bytes();
    // Runs on failure too, so the total matches the buffers held. With 500 live, 120 before and
    // 200 after it becomes 580; the min keeps the unsigned subtraction from wrapping.
    live_chunk_bytes = live_chunk_bytes - std::min(live_chunk_bytes, before) + after;
    // Leaving here keeps the extent, scope and serial of the previous mesh.
    if (!ok) {
        graphics_failure = kBufferFailedText;
        return false;
    }
    if (kind == ChunkMeshKind::Water) {
        r.water_extent = m.water_extent ? std::optional<RowRange>(RowRange{m.water_extent->first, m.water_extent->second})
                                        : std::nullopt;
        r.water_committed_extent = r.water_extent;
        r.water_frame = m.origin;
        r.water_scope = scratch_.water_band;
        if (!refresh_chunk_shelter(world, index)) graphics_failure = kBufferFailedText;
    } else {
        r.terrain_serial = scratch_.serial;
        r.boundary_faces = scratch_.boundary_mask;
        r.terrain_count = static_cast<std::uint32_t>(m.indices.size());
    }
    record_peak_gpu_bytes();
    return !graphics_failure;
}

// Drops what the chunk holds on the GPU and marks it for a full rebuild. water_extent is kept, so
// chunk_distance_squared still counts the water that has to come back.
void ChunkRenderer::release_chunk_gpu(std::size_t index) {
    ChunkRecord& r = store.records[index];
    // Measured before the resets, after which gpu_bytes would return 0.
    const std::uint64_t bytes = r.gpu_bytes();
    general_tally.retire(bytes);
    live_chunk_bytes -= std::min(live_chunk_bytes, bytes);
    r.terrain_buffers.reset();
    r.wet_buffer.reset();
    r.water_buffers.reset();
    r.water_attributes.reset();
    r.water_draw_slot.reset();
    r.terrain_serial.reset();
    r.boundary_faces = 0;
    r.terrain_count = 0;
    r.wetness = mesh::TerrainWetness{};
    r.local_water.reset();
    r.water_scope.reset();
    r.water_committed_extent.reset();
    r.water_frame = r.origin;
    r.resident = false;
    r.dirty = true;
    r.water_dirty = true;
    // Raising the revisions makes the key of an upload started earlier disagree with the record.
    r.terrain_revision += 1;
    r.water_revision += 1;
}

// Nearness is tested against the current view, but the ranking uses the view passed in, so chunks
// around the present eye are spared even when v looks from elsewhere. Ties go to the higher index.
std::optional<std::size_t> ChunkRenderer::farthest_evictable_chunk(const ChunkView& v) const {
    const float near2 = view.near_radius * view.near_radius;
    std::optional<std::size_t> best;
    float farthest = 0.0f;
    for (std::size_t i = 0; i < store.records.size(); ++i) {
        const ChunkRecord& r = store.records[i];
        if (r.gpu_bytes() == 0) continue;
        if (!(chunk_mesh_distance_squared(r, view.eye) > near2)) continue;
        const float d = chunk_mesh_distance_squared(r, v.eye);
        if (!best || d >= farthest) {
            best = i;
            farthest = d;
        }
    }
    return best;
}

// When bytes are waiting in a tally, an empty submission goes out and the tallies are then handed
// to the queue. With nothing pending and no force, only the device is polled.
core::Status<> ChunkRenderer::poll_device(bool force) {
    std::vector<RetirementTally*> tallies{&general_tally, &dynamic_tally};
    if (scene_targets_) tallies.push_back(&scene_targets_->retiring());
    bool any = force;
    for (RetirementTally* t : tallies) any = any || t->pending() != 0;
    if (any) {
        queue_.submit(std::span<gpu::CommandBuffer>{});
        for (RetirementTally* t : tallies) t->hand_over(queue_);
    }
    return device_.poll(false);
}

std::uint64_t ChunkRenderer::shed_dynamic_resources() { return dynamic_ ? dynamic_->shed() : 0; }

// Adds up live, pending and retiring memory at this moment, so pending_upload_ must already be set
// for its bytes to count. The return value is the dynamic buffers' pending bytes, not the peak.
std::uint64_t ChunkRenderer::record_peak_gpu_bytes() {
    std::uint64_t total = core::saturating_add(live_chunk_bytes, other_field_bytes);
    auto add = [&](std::uint64_t b) { total = core::saturating_add(total, b); };
    add(dynamic_tally.retiring());
    add(general_tally.retiring());
    if (dynamic_) {
        add(dynamic_->gpu_bytes());
        add(dynamic_->pending_bytes());
    }
    if (pending_upload_) add(pending_upload_->new_bytes);
    for (const WaterOpticsAtlasPair& p : water_optics.atlases) {
        add(p.columns.live_bytes());
        add(p.columns.pending_bytes());
        add(p.intervals.live_bytes());
        add(p.intervals.pending_bytes());
    }
    peak_gpu_bytes = std::max(peak_gpu_bytes, total);
    return dynamic_ ? dynamic_->pending_bytes() : 0;
}

}  // namespace tovek::render
