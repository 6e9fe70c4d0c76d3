// Water state refreshed over many frames: the visible water column pages
// and their optics tables, each chunk's water probes and shelter, and the
// wetness of each terrain face in rain, each in rotation under its own time
// allowance.

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "core/reserve.hpp"
#include "mesh/terrain_wetness.hpp"
#include "render/chunk_renderer.hpp"
#include "render/scene_targets.hpp"

namespace tovek::render {

namespace {

using core::i128;

// Probes and faces are updated in batches, with the clock checked only between them. A larger
// batch means fewer clock reads but a longer possible overrun. The learned costs are per batch, so
// changing a size also changes what they measure.
constexpr std::size_t kProbesPerBatch = 16;
constexpr std::size_t kFacesPerBatch = 32;
constexpr std::uint32_t kRefreshTicks = 60;

// The difference is taken modulo 2^32 and read as signed, so the test survives the tick counter
// wrapping. Due at 0xFFFFFFF0 and now at 0x10 gives 32, which is due; due at 100 and now at 40
// gives -60, which is not. The two ticks must lie less than 2^31 apart.
bool due(std::uint32_t due_tick, std::uint32_t now_tick) noexcept {
    return static_cast<std::int32_t>(now_tick - due_tick) >= 0;
}

}  // namespace

// Fills visible_water_columns with the sorted, distinct column pages that have water within the
// radius. With committed set it measures to the box of the committed water, otherwise to the chunk
// with its current water extent. On an error the list is incomplete.
std::optional<std::string> ChunkRenderer::collect_visible_water_columns(const world::Position& eye, float radius,
                                                                        bool committed) {
    visible_water_columns.clear();
    const float r2 = radius * radius;
    for (const ChunkRecord& r : store.records) {
        float d = 0.0f;
        if (committed) {
            if (!r.water_committed_extent) continue;
            d = water_box_distance_squared(r.origin, *r.water_committed_extent, eye);
        } else {
            if (!r.water_extent) continue;
            d = chunk_distance_squared(r, eye);
        }
        if (!(d <= r2)) continue;
        // Growth is done by hand, from 4 entries and then doubling, so that running out of memory
        // comes back as an error text. The push_back below then always has room.
        if (visible_water_columns.size() == visible_water_columns.capacity()) {
            const std::size_t grown = std::max<std::size_t>(4, 2 * visible_water_columns.capacity());
            if (!core::try_reserve(visible_water_columns, grown)) return std::string(kWaterColumnsMemoryText);
        }
        visible_water_columns.push_back({r.origin[0], r.origin[2]});
    }
    // Chunks stacked in one column share x and z and would list the same page several times.
    // unique removes only adjacent duplicates, so the sort has to come first.
    std::sort(visible_water_columns.begin(), visible_water_columns.end());
    visible_water_columns.erase(std::unique(visible_water_columns.begin(), visible_water_columns.end()),
                                visible_water_columns.end());
    return std::nullopt;
}

// Requests optics for the water columns around the eye and builds them within what is left of the
// allowance. An empty visible_water_columns afterwards tells prepare_frame_water_optics that no
// water is in range, so the list is cleared even before the radius is checked.
std::optional<std::string> ChunkRenderer::prepare_water_optics(const world::World& world, const world::Position& eye,
                                                               float radius, sim::Duration allowance,
                                                               bool skip_when_covered) {
    const os::MonotonicTime start = now();
    visible_water_columns.clear();
    if (!(radius > 0.0f) || !std::isfinite(radius)) return std::nullopt;
    if (auto error = collect_visible_water_columns(eye, radius, false)) return error;
    if (visible_water_columns.empty()) return std::nullopt;
    const i128 min_y = world.bounds.min[1];
    const i128 max_y = world.bounds.max[1];
    TOVEK_ASSERT(max_y >= min_y, "world height");
    const i128 y = eye.cell[1];
    const i128 below = y - min_y, above = y - max_y;
    // The reach up and down is the radius, but no more than the distance to the farther world
    // limit. With the eye at row 70, radius 100 and a world of rows 0 to 255, c is min(100, 185) =
    // 100. The band then runs from -32, clamped to 0, up to 172. The 128-bit type keeps these sums
    // from overflowing near the ends of the 64-bit range.
    const i128 c = std::min<i128>(core::saturating_cast<i128>(std::ceil(double{radius})),
                                  std::max(below < 0 ? -below : below, above < 0 ? -above : above));
    const RowRange band{static_cast<std::int64_t>(std::clamp<i128>(y - c - 2, min_y, max_y)),
                        static_cast<std::int64_t>(std::clamp<i128>(y + c + 2, min_y, max_y))};
    if (auto added = water_optics_ops_->add_band(water_optics, world, visible_water_columns, band, eye); !added)
        return added.error().message();
    const sim::Duration remaining = sim::saturating_sub(allowance, since(start));
    // The build is skipped only if the requested keys are covered and the covered distance reaches
    // the whole radius. The frame path passes false and so always goes on to build.
    if (skip_when_covered && water_optics.requested) {
        const auto& keys = water_optics.requested->keys;
        if (water_optics.covers(world, keys) && radius <= water_optics.covered_distance(world, keys, eye).first)
            return std::nullopt;
    }
    if (auto built = water_optics_ops_->build(water_optics, world, remaining); !built) return built.error().message();
    return std::nullopt;
}

// Prepares the optics for a frame, uploads them and keeps the bind groups in step with them.
// Without a world, with water disabled or with an unusable radius it returns an empty status and
// leaves the held textures as they are.
core::Result<WaterOpticsUploadStatus> ChunkRenderer::prepare_frame_water_optics(const world::World* world,
                                                                                const world::Position& eye,
                                                                                float water_radius, bool enabled,
                                                                                sim::Duration allowance) {
    visible_water_columns.clear();
    if (!(water_radius > 0.0f) || !std::isfinite(water_radius) || !enabled || !world) return WaterOpticsUploadStatus{};
    if (auto error = prepare_water_optics(*world, eye, water_radius, allowance, false))
        return core::fail(core::other_error(*error));
    if (!visible_water_columns.empty()) {
        TOVEK_TRY(const WaterOpticsUploadStatus status, water_optics_ops_->upload(water_optics, dynamic_tally));
        if (status.out_of_memory) water_optics_memory_events += 1;
        // Compared after the upload, so a version that the upload itself changed is also caught.
        // The groups are rebuilt once per version, not in each frame.
        if (water_optics.version != water_groups_version) {
            TOVEK_ASSERT(!scene_targets_ || scene_targets_->has_current(), "admitted scene targets");
            water_optics_ops_->rebuild_groups(water_optics, water_optics.holds_field_textures());
            water_groups_version = water_optics.version;
        }
        return status;
    }
    // No water is in range but field textures are still held. They are cleared first, and the
    // groups are then rebuilt without them.
    if (water_optics.holds_field_textures()) {
        water_optics.clear(dynamic_tally);
        TOVEK_ASSERT(!scene_targets_ || scene_targets_->has_current(), "admitted scene targets");
        water_optics_ops_->rebuild_groups(water_optics, false);
    }
    return WaterOpticsUploadStatus{};
}

// Walks the chunks in rotation and updates the probes of those that are due. Two cursors hold the
// place, one for the chunk and one for the probe within it, so a call that runs out of time is
// resumed at the same probe. The first batch runs whatever the allowance, so each call that finds
// due probes makes progress.
void ChunkRenderer::refresh_water_probes(const world::World& world, const sim::WeatherSample& weather,
                                         sim::Duration allowance) {
    const std::size_t count = store.records.size();
    if (count == 0) return;
    const os::MonotonicTime start = now();
    const auto store_time = [&] { probe_ms = std::chrono::duration<double, std::milli>(now() - start).count(); };
    bool first_batch = true;
    for (std::size_t visited = 0; visited < count; ++visited) {
        // The store may have shrunk since the last call, and the cursor is left at index + 1,
        // which can equal count. With 5 records a cursor of 5 wraps to 0.
        const std::size_t index = static_cast<std::size_t>(probe_cursor_ % count);
        probe_cursor_ = index;
        ChunkRecord& r = store.records[index];
        const bool qualifies = r.water_scope && r.water_attributes && due(r.local_water.probe_due_tick, shading_tick_);
        if (qualifies) {
            while (r.local_water.probe_cursor < r.local_water.probe_count()) {
                // Stops when the time used plus the expected cost of one more batch exceeds the
                // allowance. The chunk's due tick is not moved, so it still qualifies in the next
                // call.
                if (!first_batch &&
                    sim::saturating_add(since(start), sim::seconds_to_duration_min1(probe_cost_)) > allowance) {
                    store_time();
                    return;
                }
                first_batch = false;
                const os::MonotonicTime t0 = now();
                for (std::size_t k = 0;
                     k < kProbesPerBatch && r.local_water.probe_cursor < r.local_water.probe_count(); ++k) {
                    update_water_probes(r.local_water, world, weather.wind, shading_tick_);
                    probes_updated += 1;
                }
                bool shelter_ok = true;
                // Shelter is worked out only once the last probe of the chunk is fresh. Its time
                // falls inside the measured batch, so the learned cost includes it.
                if (r.local_water.probe_cursor >= r.local_water.probe_count())
                    shelter_ok = refresh_chunk_shelter(world, index);
                probe_cost_.observe(std::chrono::duration<double>(now() - t0).count());
                if (!shelter_ok) {
                    // mesh_chunks does not start its water phase while this is set.
                    graphics_failure = kBufferFailedText;
                    return;
                }
            }
            ChunkRecord& done = store.records[index];
            TOVEK_ASSERT(done.water_attributes.has_value(), "water attribute buffer");
            done.water_attributes->upload_marked = true;
            // Begins a new pass over the chunk's probes, due 60 ticks from now. This is reached
            // only when all its probes are done, never after a stop for time.
            done.local_water.probe_cursor = 0;
            done.local_water.probe_due_tick = shading_tick_ + kRefreshTicks;
        }
        probe_cursor_ = index + 1;
    }
    store_time();
}

// Brings the water samples along a chunk's edges into agreement with the chunks around it, so that
// both sides of a border use the same values. Samples are gathered from this chunk and its
// neighbours first and applied to all of them afterwards. Returns false if an attribute buffer is
// too small for its attributes.
bool ChunkRenderer::refresh_chunk_shelter(const world::World& world, std::size_t index) {
    const world::Cell3 origin = store.records[index].origin;
    std::vector<std::size_t> neighbours;
    // Covers the 3 by 3 columns around the chunk, its own included, since chunks above and below
    // it also share edges. Columns whose coordinates would overflow are left out.
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto x = core::checked_add<std::int64_t>(origin[0], dx * kChunkX);
            const auto z = core::checked_add<std::int64_t>(origin[2], dz * kChunkZ);
            if (!x || !z) continue;
            store.for_each_in_column(*x, *z, [&](std::size_t i) {
                if (i != index) neighbours.push_back(i);
            });
        }
    edge_scratch_.clear();
    ChunkRecord& self = store.records[index];
    iter_water_edges(self.local_water, edge_scratch_);
    fill_edge_samples(self.local_water, edge_scratch_);
    for (std::size_t i : neighbours) {
        const ChunkRecord& n = store.records[i];
        // A neighbour marked shelter_dirty does not contribute, because its values are out of
        // date, but it may still receive samples below.
        if (n.water_scope && !n.shelter_dirty) fill_edge_samples(n.local_water, edge_scratch_);
    }
    bool ok = true;
    // Brings a chunk's attribute buffer into line after its attributes changed. With no attributes
    // left the buffer is given up: its size is read before the reset, and the subtraction is
    // capped so that the live byte count cannot wrap below zero. Otherwise the buffer must already
    // be large enough, because it is not grown here, and is only marked for upload.
    const auto settle = [&](ChunkRecord& r) {
        if (r.local_water.attributes.empty()) {
            if (r.water_attributes) {
                const std::uint64_t bytes = r.water_attributes->buffer.capacity;
                general_tally.retire(bytes);
                live_chunk_bytes -= std::min(live_chunk_bytes, bytes);
                r.water_attributes.reset();
            }
            return;
        }
        const std::uint64_t need = r.local_water.attributes.size() * sizeof(WaterSurfaceAttributes);
        if (!r.water_attributes || r.water_attributes->buffer.capacity < need) {
            ok = false;
            return;
        }
        r.water_attributes->upload_marked = true;
    };
    // A chunk whose water is being re-meshed checks every sample against the
    // current surface.
    if (apply_edge_samples(self.local_water, world, edge_scratch_, shading_tick_, self.water_dirty)) settle(self);
    for (std::size_t i : neighbours) {
        ChunkRecord& n = store.records[i];
        if (!n.water_scope) continue;
        // True when the neighbour's surface was built for the band it is now meant to have. A
        // shelter-dirty neighbour with a different band is skipped, since its present surface is
        // waiting to be replaced.
        const bool settled_target = n.water_target == n.water_scope && n.water_target_frame.has_value();
        if (n.shelter_dirty && !settled_target) continue;
        if (apply_edge_samples(n.local_water, world, edge_scratch_, shading_tick_, n.water_dirty)) settle(n);
    }
    return ok;
}

// Updates the wetness of terrain faces in the same kind of rotation as the probes: a chunk cursor,
// a face cursor within the chunk, and one batch that runs whatever the allowance.
void ChunkRenderer::update_wetness(const world::World& world, const defs::Weather& settings,
                                   const sim::WeatherSample& weather, sim::Duration allowance) {
    const std::size_t count = store.records.size();
    if (!wetness_enabled() || count == 0) return;
    const os::MonotonicTime start = now();
    const auto store_time = [&] { wetness_ms = std::chrono::duration<double, std::milli>(now() - start).count(); };
    bool first_batch = true;
    const auto tick = static_cast<std::int32_t>(shading_tick_);
    for (std::size_t visited = 0; visited < count; ++visited) {
        const std::size_t index = static_cast<std::size_t>(wetness_cursor_ % count);
        wetness_cursor_ = index;
        ChunkRecord& r = store.records[index];
        // A chunk with dirty terrain is left out because its faces are about to be rebuilt. The
        // tick stored with the wetness is the next one due, not the last one done.
        const bool qualifies = !r.dirty && r.wet_buffer && static_cast<std::int32_t>(tick - r.wetness.tick) >= 0;
        if (qualifies) {
            mesh::TerrainWetness& w = r.wetness;
            // Only the faces from here to the cursor are written to the GPU, so a resumed chunk
            // does not send its earlier faces again.
            const std::size_t first = w.cursor;
            bool stopped = false;
            while (w.cursor < w.faces.size()) {
                if (!first_batch &&
                    sim::saturating_add(since(start), sim::seconds_to_duration_min1(wetness_cost_)) > allowance) {
                    stopped = true;
                    break;
                }
                first_batch = false;
                const os::MonotonicTime t0 = now();
                for (std::size_t k = 0; k < kFacesPerBatch && w.cursor < w.faces.size(); ++k) {
                    mesh::update_face_wetness(w, world, r.origin, settings, weather, tick);
                    faces_updated += 1;
                }
                wetness_cost_.observe(std::chrono::duration<double>(now() - t0).count());
            }
            // Runs before the return for a stop as well. The next call starts from the advanced
            // cursor, so values computed now and not written would not reach the buffer in this
            // pass.
            if (w.cursor > first) {
                wet_scratch_.clear();
                // Each face value is repeated for its four corners, 16 bytes a face, which matches
                // the size planned in mesh_terrain_phase. Starting at face 32, the write begins at
                // byte 512.
                for (std::size_t f = first; f < w.cursor; ++f) wet_scratch_.insert(wet_scratch_.end(), 4, w.values[f]);
                queue_.write_buffer(r.wet_buffer->buffer, first * 16,
                                    {reinterpret_cast<const std::uint8_t*>(wet_scratch_.data()),
                                     wet_scratch_.size() * sizeof(float)});
            }
            if (stopped) {
                store_time();
                return;
            }
            w.cursor = 0;
            w.tick = static_cast<std::int32_t>(shading_tick_ + kRefreshTicks);
        }
        wetness_cursor_ = index + 1;
    }
    store_time();
}

WetnessStats ChunkRenderer::wetness_stats() const {
    WetnessStats s;
    double sum = 0.0;
    for (const ChunkRecord& r : store.records) {
        for (float v : r.wetness.values) {
            s.faces += 1;
            sum += v;
            s.max = std::max(s.max, v);
        }
    }
    // Dividing by at least 1 gives a mean of 0 when there are no faces. The sum is kept in double
    // so that many small values are not lost to rounding.
    s.mean = static_cast<float>(sum / static_cast<double>(std::max<std::uint64_t>(s.faces, 1)));
    return s;
}

WaterSurfaceStats ChunkRenderer::water_surface_stats() const {
    WaterSurfaceStats s;
    double wind = 0.0, sky = 0.0;
    for (const ChunkRecord& r : store.records)
        for (const WaterSurfaceAttributes& a : r.local_water.attributes) {
            s.vertices += 1;
            wind += a.surface[0];
            sky += a.surface[1];
        }
    if (s.vertices > 0)
        s.mean = {static_cast<float>(wind / static_cast<double>(s.vertices)),
                  static_cast<float>(sky / static_cast<double>(s.vertices))};
    return s;
}

// Tells whether no chunk within the draw radius still waits for terrain or water. Dirty water
// without a target does not count, because mesh_water_phase passes such chunks over and waiting
// for them could go on without end.
bool ChunkRenderer::meshing_caught_up() const {
    const float draw2 = view.draw_radius * view.draw_radius;
    for (const ChunkRecord& r : store.records) {
        const bool waits = r.terrain_pending() || (r.water_dirty && r.water_target.has_value());
        if (waits && chunk_distance_squared(r, view.eye) <= draw2) return false;
    }
    return true;
}

// Counts dirty water even where no target is set, so it can be above zero while meshing_caught_up
// returns true.
std::uint64_t ChunkRenderer::pending_chunks_in_range() const {
    const float draw2 = view.draw_radius * view.draw_radius;
    std::uint64_t n = 0;
    for (const ChunkRecord& r : store.records)
        if ((r.terrain_pending() || r.water_dirty) && chunk_distance_squared(r, view.eye) <= draw2) n += 1;
    return n;
}

}  // namespace tovek::render
