// Chunk records coming into being and leaving again: at world install, on
// terrain and water changes, and when their work is done and they hold
// nothing.

#include <algorithm>
#include <set>

#include "core/assert.hpp"
#include "render/chunk_renderer.hpp"
#include "render/scene_targets.hpp"
#include "world/water_columns.hpp"
#include "world/terrain_pages.hpp"

namespace tovek::render {

namespace {

using core::i128;

// Chunk indices along one axis of the cells within one cell of d (relative
// to the world minimum), clamped to the world.
std::pair<std::uint64_t, std::uint64_t> neighbour_chunk_span(std::uint64_t d, std::uint64_t extent,
                                                             std::uint64_t size) noexcept {
    // Both ends are clamped before dividing, since d - 1 would wrap at 0; d must lie below extent,
    // and extent must not be 0. With size 16 and extent 64, d = 15 reaches cells 14 to 16 and so
    // chunks 0 to 1, while d = 5 stays in chunk 0.
    const std::uint64_t lo = d == 0 ? 0 : d - 1;
    const std::uint64_t hi = std::min(d + 1, extent - 1);
    return {lo / size, hi / size};
}

world::Cell3 chunk_origin_at(const world::World& world, std::uint64_t ix, std::uint64_t iy, std::uint64_t iz) {
    const std::array<std::uint64_t, 3> index{ix, iy, iz};
    world::Cell3 origin{};
    for (int a = 0; a < 3; ++a) {
        // The sum is taken in 128 bits so it cannot wrap before the assertion; once o is below the
        // world maximum it fits the 64-bit origin.
        const i128 o = i128{world.bounds.min[a]} + i128{index[a]} * kChunkSize[a];
        TOVEK_ASSERT(o < world.bounds.max[a], "in-world chunk");
        origin[a] = static_cast<std::int64_t>(o);
    }
    return origin;
}

}  // namespace

// Keeps the clock's address, so the clock must outlive the renderer. last_mesh_time_ copies
// start_instant_, which works because start_instant_ is declared first.
ChunkRenderer::ChunkRenderer(gpu::Device device, gpu::Queue queue, const os::Clock& clock, ReportSink sink)
    : device_(std::move(device)),
      queue_(std::move(queue)),
      clock_(&clock),
      sink_(std::move(sink)),
      start_instant_(clock.now_monotonic()),
      last_mesh_time_(start_instant_) {}

double ChunkRenderer::seconds_since_start() const {
    const auto d = now() - start_instant_;
    return d.count() < 0 ? 0.0 : std::chrono::duration<double>(d).count();
}

sim::Duration ChunkRenderer::since(os::MonotonicTime start) const {
    const auto d = now() - start;
    // A negative count cast to an unsigned 128-bit value would become an enormous duration, so a
    // clock that has not advanced gives zero.
    if (d.count() <= 0) return {};
    return sim::Duration::from_nanos(static_cast<core::u128>(d.count()));
}

void ChunkRenderer::stamp_terrain_change() {
    last_terrain_change_stamp_ = seconds_since_start();
    water_motion.note_change(*last_terrain_change_stamp_);
}

void ChunkRenderer::reset_world(const world::World& world, std::uint64_t identity) {
    // Identity 0 means that no world is installed, so the first install is never skipped, whatever
    // its identity.
    if (installed_identity_ != 0 && identity == installed_identity_) return;
    if (dynamic_) (void)dynamic_->release_instance_batches();
    water_optics.clear(dynamic_tally);
    // The groups stop binding the old world's tables. Targets released under
    // memory pressure bind the groups again when they are made anew, before
    // the next scene is drawn.
    if (!scene_targets_ || scene_targets_->has_current()) water_optics_ops_->rebuild_groups(water_optics, false);
    drop_chunk_upload();
    terrain_queue_.clear();
    water_queue_.clear();
    stamp_terrain_change();
    const std::uint64_t old_live = live_chunk_bytes;
    // With equal bounds the chunk origins are the same, so the records stay and hold on to their
    // GPU buffers while they wait for new meshes.
    if (installed_bounds_ && *installed_bounds_ == world.bounds) {
        store.rebuild_index();
        for (ChunkRecord& r : store.records) {
            // Sets the flags by hand because mark_terrain_dirty would clear water_only and queue
            // terrain for chunks that have only water. Chunks that had terrain keep water_only
            // false, so they are re-meshed even if the new world has no pages there.
            r.dirty = true;
            r.terrain_revision += 1;
            r.mark_water_dirty();
            r.shelter_dirty = true;
        }
    } else {
        store.clear();
    }
    start_chunk_residency(world);
    // The live total is summed afresh from the surviving records, and what disappeared is handed
    // to the tally as retiring. If 10 MB were live and the store was cleared, all 10 MB retire; if
    // the records were kept, their buffers still count as live.
    std::uint64_t live = 0;
    for (const ChunkRecord& r : store.records) live = core::saturating_add(live, r.gpu_bytes());
    live_chunk_bytes = live;
    if (old_live > live) general_tally.retire(old_live - live);
    installed_identity_ = identity;
    installed_bounds_ = world.bounds;
}

void ChunkRenderer::forget_world() {
    drop_chunk_upload();
    for (ChunkRecord& r : store.records) general_tally.retire(r.gpu_bytes());
    store.clear();
    live_chunk_bytes = 0;
    // Identity 0 makes the next reset_world run in full, and without bounds it takes the path that
    // starts from an empty store.
    installed_identity_ = 0;
    installed_bounds_.reset();
    shading_.reset();
    terrain_queue_.clear();
    water_queue_.clear();
    water_motion = WaterMotionMemo{};
    last_terrain_change_stamp_.reset();
}

void ChunkRenderer::set_chunk_shading(const std::optional<std::array<float, 3>>& shading, std::uint32_t tick) {
    // Stored ahead of the early return, because update_chunk_residency stamps local water with
    // this tick even while the shading stays the same.
    shading_tick_ = tick;
    bool changed = shading.has_value() != shading_.has_value();
    // Written as a negated equality, so a NaN component counts as a change.
    if (!changed && shading)
        for (int i = 0; i < 3; ++i) changed = changed || !((*shading)[i] == (*shading_)[i]);
    if (!changed) return;
    shading_ = shading;
    for (ChunkRecord& r : store.records) {
        if (r.wet_buffer) {
            general_tally.retire(r.wet_buffer->capacity);
            // The subtraction is capped at the current total, so the unsigned count stops at 0
            // instead of wrapping.
            live_chunk_bytes -= std::min(live_chunk_bytes, r.wet_buffer->capacity);
            r.wet_buffer.reset();
        }
        r.wetness = mesh::TerrainWetness{};
        // As in reset_world, water_only is left alone so that water-only chunks gain no terrain
        // work. The old terrain and water buffers stay in the record; only the wet buffer goes.
        r.dirty = true;
        r.terrain_revision += 1;
        r.mark_water_dirty();
    }
}

void ChunkRenderer::start_chunk_residency(const world::World& world) {
    const world::Terrain& terrain = world.terrain;
    // Every page in tree order, one descent for the whole walk.
    world::TerrainPages pages(terrain);
    while (const auto slot = pages.next()) {
        const std::array<std::uint64_t, 3> dims{slot->dims.x, slot->dims.y, slot->dims.z};
        std::array<std::uint64_t, 3> first{}, last{};
        for (int a = 0; a < 3; ++a) {
            const auto size = static_cast<std::uint64_t>(kChunkSize[a]);
            first[a] = slot->origin[a] / size;
            // The last chunk is inclusive: a page at 8 that is 16 cells wide ends at cell 23 and
            // so covers chunks 0 and 1 along x. Counting a zero dimension as 1 keeps the - 1 from
            // stepping below the page's origin.
            last[a] = (slot->origin[a] + std::max<std::uint64_t>(dims[a], 1) - 1) / size;
        }
        for (std::uint64_t iz = first[2]; iz <= last[2]; ++iz)
            for (std::uint64_t iy = first[1]; iy <= last[1]; ++iy)
                for (std::uint64_t ix = first[0]; ix <= last[0]; ++ix) {
                    const std::size_t i = store.get_or_insert(chunk_origin_at(world, ix, iy, iz));
                    // Goes through the index instead of a held reference, since get_or_insert can
                    // grow the vector and move the records. Clearing water_only is what lets a
                    // dirty record count as terrain_pending.
                    store.records[i].water_only = false;
                }
    }
    world::WaterRegionIter regions(world.water.root);
    while (auto column = regions.next()) {
        if (column->empty()) continue;
        mark_column_water_regions(world, column->front().x0, column->front().z0, *column);
    }
}

void ChunkRenderer::mark_column_water_regions(const world::World& world, std::uint64_t x, std::uint64_t z,
                                     std::span<const world::WaterRegion> regions) {
    const world::TerrainCell& extents = world.extents();
    for (const world::WaterRegion& region : regions) {
        // A top of 0 would wrap in the subtraction below.
        if (region.top == 0) continue;
        // The top is counted in level steps, and the - 1 gives a surface lying exactly on a chunk
        // boundary to the chunk beneath it. With S steps per cell, a top of 32 * S falls in row 31
        // and chunk base 0, while 33 * S falls in row 32 and base 32.
        const core::u128 top_row = (region.top - 1) / world::kWaterLevelSteps;
        const core::u128 cy = top_row / kChunkY * kChunkY;
        const std::uint64_t cx = x / kChunkX * kChunkX;
        const std::uint64_t cz = z / kChunkZ * kChunkZ;
        if (cx >= extents[0] || cy >= extents[1] || cz >= extents[2]) continue;
        const world::Cell3 origin{world.bounds.min[0] + static_cast<std::int64_t>(cx),
                                  world.bounds.min[1] + static_cast<std::int64_t>(cy),
                                  world.bounds.min[2] + static_cast<std::int64_t>(cz)};
        // Rounds up, so a partly filled cell counts in full: 32 * S gives 32, and one step more
        // gives 33. The bottom is already in rows and needs no division.
        const core::u128 end_row = (region.top + world::kWaterLevelSteps - 1) / world::kWaterLevelSteps;
        const RowRange rows{core::clamp_cast<std::int64_t>(i128{world.bounds.min[1]} + i128(region.bottom)),
                            core::clamp_cast<std::int64_t>(i128{world.bounds.min[1]} + i128(end_row))};
        ChunkRecord& r = store.records[store.get_or_insert(origin)];
        // The extent is only ever widened here: [0, 4] joined with [2, 9] becomes [0, 9]. Water
        // that sinks or disappears therefore does not shrink it.
        if (r.water_extent) {
            r.water_extent->low = std::min(r.water_extent->low, rows.low);
            r.water_extent->high = std::max(r.water_extent->high, rows.high);
        } else {
            r.water_extent = rows;
        }
        r.mark_water_dirty();
    }
}

void ChunkRenderer::update_chunk_residency(const world::World& world, const world::Cell3& cell) {
    water_optics.note_changed_cell(cell);
    stamp_terrain_change();
    if (!installed_bounds_) return;
    if (const auto rel = world.relative(cell)) {
        const world::TerrainCell& extents = world.extents();
        std::array<std::pair<std::uint64_t, std::uint64_t>, 3> span{};
        for (int a = 0; a < 3; ++a)
            span[a] = neighbour_chunk_span((*rel)[a], extents[a], static_cast<std::uint64_t>(kChunkSize[a]));
        // A chunk is wider than the three cells a change can reach, so this visits at most two
        // chunks per axis, and eight when the cell lies at a chunk corner.
        for (std::uint64_t iz = span[2].first; iz <= span[2].second; ++iz)
            for (std::uint64_t iy = span[1].first; iy <= span[1].second; ++iy)
                for (std::uint64_t ix = span[0].first; ix <= span[0].second; ++ix) {
                    const world::Cell3 origin = chunk_origin_at(world, ix, iy, iz);
                    const auto found = store.find(origin);
                    // A chunk that already has terrain is re-meshed without the emptiness test, so
                    // that removing its last cell also replaces its old mesh.
                    if (found && !store.records[*found].water_only) {
                        store.records[*found].mark_terrain_dirty();
                        continue;
                    }
                    // The chunk counts as empty only if the region returned for its origin spans
                    // all of it, cut at the world's edge: with a world maximum of 40, the chunk at
                    // 32 needs coverage up to 40, not 48. An empty chunk gets no new record, but
                    // an existing water-only one still refreshes its water and shelter.
                    bool empty = false;
                    if (const auto region = world.clipped_region(origin)) {
                        empty = true;
                        for (int a = 0; a < 3; ++a) {
                            const i128 end = std::min<i128>(i128{origin[a]} + kChunkSize[a], world.bounds.max[a]);
                            empty = empty && region->min[a] <= origin[a] && region->max[a] >= end;
                        }
                    }
                    if (empty) {
                        if (found) {
                            ChunkRecord& r = store.records[*found];
                            r.mark_water_dirty();
                            r.shelter_dirty = true;
                        }
                        continue;
                    }
                    store.records[store.get_or_insert(origin)].mark_terrain_dirty();
                }
    }
    // Scans the whole store rather than the neighbours above, and runs even when the cell lies
    // outside the world. Setting the due tick to the current one makes the probe due at once.
    for (ChunkRecord& r : store.records) {
        if (local_water_affected_by_cell(r.local_water, cell)) {
            r.local_water.change_counter += 1;
            r.local_water.change_stamp = shading_tick_;
            r.local_water.probe_due_tick = shading_tick_;
        }
    }
}

void ChunkRenderer::invalidate_changed_columns(const world::World& world,
                                               std::vector<std::array<std::int64_t, 2>> columns) {
    if (columns.empty()) return;
    stamp_terrain_change();
    const world::TerrainCell& extents = world.extents();
    // A world without height has no chunk row 0, so chunk_origin_at would fail its assertion
    // below.
    if (extents[1] == 0) return;
    std::set<std::array<std::int64_t, 2>> chunk_columns;
    for (const auto& [x, z] : columns) {
        if (x < 0 || z < 0 || static_cast<std::uint64_t>(x) >= extents[0] || static_cast<std::uint64_t>(z) >= extents[2])
            continue;
        const auto ux = static_cast<std::uint64_t>(x);
        const auto uz = static_cast<std::uint64_t>(z);
        water_optics.note_changed_cell({world.bounds.min[0] + x, world.bounds.min[1], world.bounds.min[2] + z});
        // Runs before the chunk columns are walked, so records created here are found by that walk
        // too.
        mark_column_water_regions(world, ux, uz, world.water.regions_of(ux, uz));
        const auto xs = neighbour_chunk_span(ux, extents[0], kChunkX);
        const auto zs = neighbour_chunk_span(uz, extents[2], kChunkZ);
        for (std::uint64_t cz = zs.first; cz <= zs.second; ++cz)
            for (std::uint64_t cx = xs.first; cx <= xs.second; ++cx) {
                const world::Cell3 o = chunk_origin_at(world, cx, 0, cz);
                // The set merges overlaps: changed columns at x = 15 and x = 16 both reach chunks
                // 0 and 1, yet each chunk column is walked once.
                chunk_columns.insert({o[0], o[2]});
            }
    }
    // Walking the existing records at every height also reaches chunks whose water has gone, which
    // the column's current regions no longer name.
    for (const auto& [x, z] : chunk_columns)
        store.for_each_in_column(x, z, [&](std::size_t i) { store.records[i].mark_water_dirty(); });
}

void ChunkRenderer::retire_chunk_records(os::MonotonicTime start) {
    // Queue entries hold record indices, and the swap-removal below would leave them pointing at
    // other records.
    terrain_queue_.clear();
    water_queue_.clear();
    auto& records = store.records;
    // Goes from the end down because remove moves the last record into the freed slot. Removing
    // index 2 of 5 puts record 4 there, which has already been examined, so none is skipped.
    for (std::size_t k = records.size(); k-- > 0;) {
        const ChunkRecord& r = records[k];
        const bool no_work = (r.water_only || !r.dirty) && !r.water_dirty;
        if (!no_work || r.gpu_bytes() != 0 || r.water_extent) continue;
        bool keeps_plane = false;
        // A chunk meshed to nothing may still matter: if it wins a shared plane against an older
        // neighbour, it keeps that neighbour's outdated boundary faces from being drawn. Without
        // the record, boundary_ownership would find no rival and the faces would show again.
        if (r.terrain_serial && r.terrain_count == 0) {
            for (int plane = 0; plane < 6 && !keeps_plane; ++plane) {
                const auto n = neighbour_origin(r.origin, plane);
                if (!n) continue;
                const auto found = store.find(*n);
                if (!found) continue;
                const ChunkRecord& other = records[*found];
                // Planes come in opposite pairs, so flipping the lowest bit names the same plane
                // from the neighbour's side: 0 (+x) becomes 1 (-x), and 3 becomes 2.
                keeps_plane = other.terrain_count != 0 && (other.boundary_faces >> (plane ^ 1) & 1) != 0 &&
                              other.terrain_serial &&
                              wins_plane(*r.terrain_serial, r.origin, *other.terrain_serial, other.origin);
            }
        }
        if (!keeps_plane) store.remove(k);
    }
    // Called for its effect alone: it rebuilds the sorted list if that is stale, after the last
    // removal has settled the indices.
    store.order();
    last_mesh_ms = std::chrono::duration<double, std::milli>(now() - start).count();
}

}  // namespace tovek::render
