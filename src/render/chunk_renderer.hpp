#pragma once
// The renderer's chunks: which chunks of the world are meshed, uploaded, kept
// or evicted each frame, so that holes close nearest first, edits show at
// once and a machine short of graphics memory draws less instead of failing.
// The frame renderer owns one, sets the memory flags it decides on, and
// draws the records' buffers.
//
// Everything runs on the main thread; time comes from the injected clock.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "defs/weather.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/chunk_buffers.hpp"
#include "render/chunk_distance.hpp"
#include "render/chunk_record.hpp"
#include "render/coverage_gap.hpp"
#include "render/renderer_stats.hpp"
#include "render/retirement_tally.hpp"
#include "render/water/water_motion.hpp"
#include "render/water/water_probes.hpp"
#include "render/water_optics_tables.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "sim/weather_state.hpp"
#include "sim/work_budget.hpp"
#include "world/world.hpp"

namespace tovek::render {

class SceneTargets;

inline constexpr const char* kWaterColumnsMemoryText = "Not enough memory for visible water columns.";

// GPU resources the renderer keeps only as caches (instance batches, streams,
// effect textures): the chunk code sheds them under memory pressure.
class DynamicGpuResources {
public:
    virtual ~DynamicGpuResources() = default;
    // Drops every cached resource, retiring its bytes; returns them.
    virtual std::uint64_t shed() = 0;
    // Drops the instance batches alone (a new world draws none of the old
    // one's rows), retiring their bytes; returns them.
    virtual std::uint64_t release_instance_batches() { return 0; }
    virtual std::uint64_t gpu_bytes() const = 0;
    virtual std::uint64_t pending_bytes() const = 0;
    // Memory pressure is over: the caps shedding put on weather content go.
    virtual void lift_caps() {}
};

// A byte limit that appears at the first out-of-memory outcome, with the
// work budget that pays for a probe beyond it.
struct MemoryBudget {
    std::optional<std::uint64_t> limit;
    sim::WorkBudget work;  // enabled exactly while a limit exists
    std::uint64_t out_of_memory_count = 0;

    void lower_to(std::uint64_t bytes) noexcept {
        limit = limit ? std::min(*limit, bytes) : bytes;
        work.enabled = 1;
        work.credit = {};
        work.ready = false;
    }
};

inline constexpr const char* kSmokeMemoryText = "Not enough graphics memory to display smoke.";

// What the upload of the smoke fields reported. It goes into field textures,
// whose preparation tells only ready and admission: unlike a buffer upload
// it has no spare room to report.
struct SmokeUploadReport {
    bool needs_admission = false;  // new GPU memory must be admitted first
    bool ready = false;
    std::uint64_t bytes = 0;
};

struct SmokeTargetOutcome {
    std::optional<std::string> message;
    bool ready = false;
};

// Whether a meshing call must make progress whatever its allowance.
enum class MeshingFloor : std::uint8_t { None, OneStep };

class ChunkRenderer {
public:
    ChunkRenderer(gpu::Device device, gpu::Queue queue, const os::Clock& clock,
                  ReportSink sink = write_report_to_stderr);

    void set_water_optics(WaterOpticsOps& ops) noexcept { water_optics_ops_ = &ops; }
    void set_dynamic_resources(DynamicGpuResources* resources) noexcept { dynamic_ = resources; }
    void set_scene_targets(SceneTargets* targets) noexcept { scene_targets_ = targets; }

    // --- world install, shading ---
    // A new world instance: records are kept (all re-meshed) when the bounds
    // are the installed ones, else dropped; residency restarts. The same
    // identity again does nothing.
    void reset_world(const world::World& world, std::uint64_t identity);
    // Forgets the installed world and every record.
    void forget_world();
    // The frame's shading tick and terrain shading; a change of shading
    // re-meshes every chunk. Wetness is on while a shading is present.
    void set_chunk_shading(const std::optional<std::array<float, 3>>& shading, std::uint32_t tick);

    // --- residency ---
    void start_chunk_residency(const world::World& world);
    // Once per changed terrain cell, before meshing.
    void update_chunk_residency(const world::World& world, const world::Cell3& cell);
    // Water columns (x, z from the world's minimum corner) that changed.
    void invalidate_changed_columns(const world::World& world, std::vector<std::array<std::int64_t, 2>> columns);
    // Regions of one column (x, z from the minimum corner): the chunk that
    // holds each region's top widens its water extent and re-meshes water.
    void mark_column_water_regions(const world::World& world, std::uint64_t x, std::uint64_t z,
                          std::span<const world::WaterRegion> regions);
    void retire_chunk_records(os::MonotonicTime start);

    // --- meshing ---
    // `floor` OneStep: the call meshes at least one chunk (terrain or water)
    // even when the allowance cannot pay for it. A frame later than its
    // budget offers meshing nothing, and on a machine that is always that
    // slow the world would otherwise never appear.
    void mesh_chunks(const world::World& world, const world::Position& eye, float near_radius, float draw_radius,
                     sim::Duration allowance, MeshingFloor floor = MeshingFloor::None);
    // Left-over idle time: water optics first, then meshing. An error text
    // of the water optics for the caller to report.
    std::optional<std::string> prepare_idle(const world::World& world, std::uint64_t identity,
                                            sim::Duration allowance);

    // --- GPU memory ---
    bool admit_chunk_upload(std::size_t index, const ChunkView& view, std::uint64_t new_bytes,
                            std::uint64_t released_bytes);
    bool commit_chunk_mesh(const world::World& world, std::size_t index, ChunkMeshKind kind,
                           const ChunkBufferPlan& plan);
    bool finish_chunk_upload(const world::World& world);
    void drop_chunk_upload();
    void release_chunk_gpu(std::size_t index);
    std::optional<std::size_t> farthest_evictable_chunk(const ChunkView& view) const;
    // Hands the retiring bytes of the three tallies to the GPU and polls it.
    core::Status<> poll_device(bool force);
    std::uint64_t shed_dynamic_resources();
    // Any admission of GPU memory besides a chunk upload's: pressure is set
    // (meshing clears it once the instance budget pays for a probe), the
    // instance budget's limit drops to the dynamic bytes held now, and the
    // admission counts as a dynamic allocation failure.
    void admit_dynamic_memory();
    // After the smoke fields' upload: admits memory for it by dropping the
    // smoke state (`drop_smoke` returns its bytes, 0 when it holds none) and
    // the dynamic resources, then by evicting a far chunk or shrinking the
    // scene targets; holds the frame back until retiring memory returns.
    SmokeTargetOutcome prepare_smoke_target(const SmokeUploadReport& upload,
                                            const std::function<std::uint64_t()>& drop_smoke);

    // --- readiness and coverage ---
    bool view_ready(const world::World& world, float asked_radius, float near_distance);
    core::Result<float> coverage_distance(const world::World& world, const world::Position& eye, float radius,
                                          float cap);
    float frame_coverage_distance(const world::World* world, const world::Position& eye, float radius,
                                  float cap) const;
    ChunkReadiness chunk_readiness(const world::World& world, float asked_radius) const;
    // c(r): how far around the eye the chunks show correct terrain and water.
    float coverage_radius(const world::Position& eye, float radius) const;

    // --- water and wetness ---
    std::optional<std::string> collect_visible_water_columns(const world::Position& eye, float radius,
                                                             bool committed);
    std::optional<std::string> prepare_water_optics(const world::World& world, const world::Position& eye,
                                                    float radius, sim::Duration allowance, bool skip_when_covered);
    core::Result<WaterOpticsUploadStatus> prepare_frame_water_optics(const world::World* world,
                                                                     const world::Position& eye, float water_radius,
                                                                     bool enabled, sim::Duration allowance);
    void refresh_water_probes(const world::World& world, const sim::WeatherSample& weather, sim::Duration allowance);
    bool refresh_chunk_shelter(const world::World& world, std::size_t index);
    void update_wetness(const world::World& world, const defs::Weather& settings, const sim::WeatherSample& weather,
                        sim::Duration allowance);

    // --- statistics ---
    WetnessStats wetness_stats() const;
    // Records within the draw radius with terrain or water still to mesh (a
    // water-only record never has terrain to mesh).
    std::uint64_t pending_chunks_in_range() const;
    WaterSurfaceStats water_surface_stats() const;
    // Raises the peak to the current total; returns the dynamic pending bytes.
    std::uint64_t record_peak_gpu_bytes();

    // --- state the frame renderer reads and sets ---
    ChunkStore store;
    ChunkView view;
    WaterOpticsTables water_optics;
    std::vector<ColumnPageKey> visible_water_columns;
    // Motions of the water corners moved by the latest world change, kept
    // while meshing catches up with it.
    WaterMotionMemo water_motion;

    bool frame_suspended = false;
    bool eviction_requested = false;
    bool memory_pressure = false;
    bool upload_refused = false;
    std::optional<std::string> graphics_failure;

    MemoryBudget upload_budget;
    MemoryBudget instance_budget;
    // The smoothed visible distance of the previous frame, kept by the frame.
    std::optional<float> visible_distance;

    RetirementTally general_tally;
    RetirementTally dynamic_tally;

    std::uint64_t live_chunk_bytes = 0;
    std::uint64_t peak_gpu_bytes = 0;
    // Field textures the renderer holds beside the water optics atlases
    // (live and pending), as the last whole-renderer peak update saw them;
    // a chunk commit's peak update counts them too.
    std::uint64_t other_field_bytes = 0;
    std::uint64_t terrain_commits = 0;
    double last_mesh_ms = 0.0;
    std::uint64_t probes_updated = 0;
    double probe_ms = 0.0;
    std::uint64_t faces_updated = 0;
    double wetness_ms = 0.0;
    std::uint64_t water_optics_memory_events = 0;
    std::uint64_t water_groups_version = 0;
    std::uint64_t admission_events = 0;

    sim::CostEstimate terrain_mesh_cost;
    sim::CostEstimate water_mesh_cost;
    sim::Duration terrain_mesh_credit;
    sim::Duration water_mesh_credit;
    std::uint64_t mesh_serial = 0;

    const std::optional<ChunkUpload>& pending_upload() const noexcept { return pending_upload_; }
    std::uint64_t installed_identity() const noexcept { return installed_identity_; }
    // The instant the renderer's seconds clock counts from: water motions
    // start on it and the camera's water time reads it.
    os::MonotonicTime start_instant() const noexcept { return start_instant_; }
    std::uint32_t shading_tick() const noexcept { return shading_tick_; }
    bool wetness_enabled() const noexcept { return shading_.has_value(); }
    // How far soaked terrain darkens (the shading's first value) while
    // wetness is on.
    std::optional<float> terrain_wetness_level() const noexcept {
        return shading_ ? std::optional<float>((*shading_)[0]) : std::nullopt;
    }
    // Bytes retiring in the three tallies.
    std::uint64_t retiring_everywhere() const;
    std::uint64_t edge_scratch_bytes() const noexcept { return edge_scratch_.capacity() * sizeof(WaterEdgeSample); }

private:
    // A OneStep call's chunk not yet meshed: it may go unpaid.
    bool step_owed_ = false;
    struct QueueEntry {
        float distance = 0.0f;
        std::size_t index = 0;
    };
    using Heap = std::vector<QueueEntry>;

    os::MonotonicTime now() const { return clock_->now_monotonic(); }
    double seconds_since_start() const;
    sim::Duration since(os::MonotonicTime start) const;
    void stamp_terrain_change();
    bool write_chunk_buffers(const world::World& world, std::size_t index, ChunkMeshKind kind,
                             std::uint64_t released_bytes, NewChunkBuffers buffers);
    bool within_near(const ChunkRecord& record) const;
    // No chunk in the draw radius waits for a terrain or water mesh.
    bool meshing_caught_up() const;
    bool pays(sim::CostEstimate& cost, sim::Duration& credit, sim::Duration remaining) const;
    void set_water_targets(const world::World& world);
    bool mesh_terrain_phase(const world::World& world, os::MonotonicTime start, sim::Duration allowance);
    void mesh_water_phase(const world::World& world, os::MonotonicTime start, sim::Duration allowance);
    bool memory_limited() const;
    std::uint64_t dynamic_gpu_bytes() const;

    gpu::Device device_;
    gpu::Queue queue_;
    const os::Clock* clock_;
    ReportSink sink_;
    os::MonotonicTime start_instant_;
    os::MonotonicTime last_mesh_time_;

    CoverageOnlyWaterOptics coverage_only_optics_;
    WaterOpticsOps* water_optics_ops_ = &coverage_only_optics_;
    DynamicGpuResources* dynamic_ = nullptr;
    SceneTargets* scene_targets_ = nullptr;

    std::optional<world::WorldBounds> installed_bounds_;
    std::uint64_t installed_identity_ = 0;
    // Seconds since the start at the last terrain change; the water phase
    // keeps its local cache for 0.12 s after it.
    std::optional<double> last_terrain_change_stamp_;  // none while no world is installed
    std::optional<std::array<float, 3>> shading_;
    std::uint32_t shading_tick_ = 0;

    Heap terrain_queue_;
    Heap water_queue_;
    MeshScratch scratch_;
    std::optional<ChunkUpload> pending_upload_;
    std::vector<float> wet_scratch_;
    std::vector<WaterEdgeSample> edge_scratch_;
    std::uint64_t probe_cursor_ = 0;
    sim::CostEstimate probe_cost_;
    std::uint64_t wetness_cursor_ = 0;
    sim::CostEstimate wetness_cost_;
};

}  // namespace tovek::render
