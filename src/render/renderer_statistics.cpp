/*
 * Collects counters from the renderer, its chunk renderer and its frame state into plain structs
 * for the diagnostics lines. Each builder fills one struct, and statistics calls them all in turn.
 * Byte sums saturate, so a huge total sticks at the maximum instead of wrapping to a small one.
 * Apart from record_peak_gpu_bytes, which stores into the chunk renderer, the functions take the
 * renderer as const. The chunk renderer and frame state are dereferenced unchecked, so both must
 * exist before these are called; only the smoke renderer may be absent.
 */
#include "render/renderer_statistics.hpp"

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "render/frame.hpp"
#include "render/frame_state.hpp"
#include "render/renderer.hpp"
#include "render/smoke/smoke_fields.hpp"
#include "render/smoke/smoke_renderer.hpp"

namespace tovek::render {
namespace {

// The resources made once at start-up that no statistic owns: the 1-byte
// empty cloud shadow mask, the two 16-byte empty water textures and the
// 96-byte water optics camera block.
constexpr std::uint64_t kFixedFieldBytes = 1 + 16 + 16 + 96;

// Counts the reserved capacity, not the used length: 3 rows of 12 bytes in a vector with room for
// 8 count as 96 bytes. Memory that the elements themselves own is not included.
template <class T>
std::uint64_t held_bytes(const std::vector<T>& v) noexcept {
    return core::saturating_mul<std::uint64_t>(v.capacity(), sizeof(T));
}

// The list of batches and each batch's rows are separate allocations, so both are added.
template <class Row>
std::uint64_t batch_cpu_bytes(const InstanceBatches<Row>& b) noexcept {
    std::uint64_t bytes = held_bytes(b.batches);
    for (const InstanceBatch<Row>& batch : b.batches) bytes = core::saturating_add(bytes, held_bytes(batch.rows));
    return bytes;
}

// Both lists by capacity, with every model's own lists.
std::uint64_t application_atlas_bytes(const ApplicationAtlas& atlas) noexcept {
    // The capacity of pixels covers the mesh objects themselves; the loop adds the four lists that
    // each mesh owns.
    std::uint64_t bytes = core::saturating_add(held_bytes(atlas.description), held_bytes(atlas.pixels));
    for (const mesh::ChunkMesh& m : atlas.pixels) {
        for (const std::uint64_t b :
             {held_bytes(m.vertices), held_bytes(m.indices), held_bytes(m.water_quads), held_bytes(m.water_sides)})
            bytes = core::saturating_add(bytes, b);
    }
    return bytes;
}

// The field textures beside the water optics atlases (which the chunk
// renderer holds and counts itself): the fixed ones, the cloud shadow mask
// and the smoke's, live and pending.
FieldStats fields_beside_chunks(const Renderer& r) {
    // Live bytes start at 1 + 16 + 16 + 96 = 129, even with no cloud shadow mask and no smoke.
    FieldStats s;
    s.live = kFixedFieldBytes;
    s.live = core::saturating_add(s.live, r.cloud_shadow_field.live_bytes());
    s.pending = r.cloud_shadow_field.pending_bytes();
    // Null until a frame first shows smoke; until then smoke adds nothing to either figure.
    if (r.smoke) {
        s.live = core::saturating_add(s.live, core::saturating_add(r.smoke->density_bytes(),
                                                                   std::uint64_t{sizeof(SmokeCameraBlock)}));
        s.pending = core::saturating_add(s.pending, r.smoke->pending_bytes());
    }
    return s;
}

}  // namespace

// Adds up CPU memory from the frame's batches and row lists, then from the chunk renderer's water
// lists. Lists count by capacity, so the figure need not fall when a frame draws fewer instances.
std::uint64_t instance_cpu_bytes(const Renderer& r) {
    std::uint64_t bytes = 0;
    auto add = [&](std::uint64_t b) { bytes = core::saturating_add(bytes, b); };
    const FrameState& f = *r.frame;
    for (const TintedBatches* b : {&f.models, &f.second_models, &f.particles, &f.held_equipment, &f.celestial,
                                   &f.lightning})
        add(batch_cpu_bytes(*b));
    add(batch_cpu_bytes(f.rain));
    add(held_bytes(f.selection_rows));
    add(held_bytes(f.origin_rows));
    add(held_bytes(f.origin_slots.terrain));
    add(held_bytes(f.origin_slots.water));
    const ChunkRenderer& c = *r.chunks;
    const WaterOpticsTables& t = c.water_optics;
    // A column set that is not present holds no keys and is skipped.
    for (const std::optional<ColumnSet>* s : {&t.requested, &t.building, &t.active})
        if (*s) add(held_bytes((*s)->keys));
    add(held_bytes(t.uncovered));
    // Counted by element rather than by capacity, at 16 bytes a pair: 10 changed columns give 160.
    add(core::saturating_mul<std::uint64_t>(t.changed_columns.size(), sizeof(std::pair<std::int64_t, std::int64_t>)));
    add(held_bytes(c.visible_water_columns));
    add(c.edge_scratch_bytes());
    return bytes;
}

RenderStats render_stats(const Renderer& r) {
    const ChunkRenderer& c = *r.chunks;
    const FrameState& f = *r.frame;
    RenderStats s;
    s.gpu_bytes = c.live_chunk_bytes;
    s.peak_gpu_bytes = c.peak_gpu_bytes;
    // Only the general tally is read here; field_stats reports the dynamic one, so the two
    // retiring figures do not overlap.
    s.retired_gpu_bytes = c.general_tally.retiring();
    // Zero when no chunk upload is pending.
    s.pending_gpu_bytes = c.pending_upload() ? c.pending_upload()->new_bytes : 0;
    s.gpu_allowance = c.upload_budget.limit;
    s.allocation_failures = c.upload_budget.out_of_memory_count;
    s.dynamic_gpu_bytes = f.gpu_bytes();
    s.dynamic_pending_bytes = f.pending_bytes();
    s.dynamic_allocation_failures = c.instance_budget.out_of_memory_count;
    s.triangle_order_bytes = held_bytes(f.weather.tornado_order.entries);
    s.tornado_cpu_bytes =
        core::saturating_add(held_bytes(f.weather.tornado.vertices), held_bytes(f.weather.tornado.indices));
    s.tornado_density = f.weather.record.tornado_density;
    s.instance_cpu_bytes = instance_cpu_bytes(r);
    // The first list carries only debris rows.
    s.debris_instances = f.models.row_count();
    s.remeshes = c.terrain_commits;
    s.remesh_ms = c.last_mesh_ms;
    s.pending = c.pending_chunks_in_range();
    s.drawn = f.drawn_chunks;
    s.triangles = f.drawn_triangles;
    s.budget_limited = c.upload_refused;
    s.size = {r.surface_config.width, r.surface_config.height};
    // This is 0 × 0 while no target set is current, for instance after one was released for lack
    // of memory.
    const Size2 scene = r.targets.current_size();
    s.scene = {scene.width, scene.height};
    return s;
}

// Live and pending can both be non-zero, because the current set stays in place while its
// replacement awaits the allocation check.
TargetStats target_stats(const Renderer& r) {
    TargetStats s;
    s.live = r.targets.live_bytes();
    s.pending = r.targets.pending_bytes();
    s.retiring = r.targets.retiring().retiring();
    s.allowance = r.targets.allowance();
    s.failures = r.targets.failures();
    return s;
}

// Starts from the fields outside the chunk renderer and adds both textures of each water optics
// atlas pair.
FieldStats field_stats(const Renderer& r) {
    FieldStats s = fields_beside_chunks(r);
    for (const WaterOpticsAtlasPair& p : r.chunks->water_optics.atlases) {
        for (const FieldTexture* t : {&p.columns, &p.intervals}) {
            s.live = core::saturating_add(s.live, t->live_bytes());
            s.pending = core::saturating_add(s.pending, t->pending_bytes());
        }
    }
    s.retiring = r.chunks->dynamic_tally.retiring();
    s.memory_events = r.chunks->water_optics_memory_events;
    return s;
}

// The other fields' bytes must be stored before the chunk renderer takes its peak, or it would
// work with the value from the previous call. Live and pending are added together because both
// exist during a replacement. The water optics atlases are left out, since counting them here as
// well would double them.
std::uint64_t record_peak_gpu_bytes(Renderer& r) {
    const FieldStats beside = fields_beside_chunks(r);
    r.chunks->other_field_bytes = core::saturating_add(beside.live, beside.pending);
    return r.chunks->record_peak_gpu_bytes();
}

InterfaceStats interface_stats(const Renderer& r) {
    InterfaceStats s;
    s.gpu_vertices = r.frame->interface_vertices.capacity();
    s.pending_vertices = r.frame->interface_vertices.candidate_capacity();
    const auto atlas = r.ui_atlas.size();
    const auto overview = r.overview.size();
    // The interface atlas counts one byte a texel and the overview four: a 1024 × 1024 atlas with
    // a 256 × 256 overview gives 1,048,576 + 262,144 = 1,310,720 bytes.
    s.application_bytes = core::saturating_add(
        core::saturating_mul<std::uint64_t>(atlas.width, atlas.height),
        core::saturating_mul<std::uint64_t>(core::saturating_mul<std::uint64_t>(overview.width, overview.height), 4));
    // The application's models kept beside the two textures.
    s.application_bytes = core::saturating_add(s.application_bytes, application_atlas_bytes(r.atlas));
    return s;
}

CloudShadowStats cloud_shadow_stats(const Renderer& r) {
    CloudShadowStats s;
    // The size comes from the admitted texture and the logical bytes from the frame's mask. Either
    // can be absent without the other, and its figure then stays zero.
    if (const auto size = r.cloud_shadow_field.admitted_size()) s.size = {size->width, size->height};
    const CloudShadowState& shadow = r.frame->cloud_shadow;
    if (shadow.mask) s.logical_bytes = core::saturating_mul<std::uint64_t>(shadow.mask->width, shadow.mask->height);
    s.cpu_ms = shadow.cpu_ms;
    return s;
}

RendererStatistics statistics(const Renderer& r) {
    const ChunkRenderer& c = *r.chunks;
    RendererStatistics s;
    s.render = render_stats(r);
    s.targets = target_stats(r);
    s.fields = field_stats(r);
    s.interface = interface_stats(r);
    s.wetness = c.wetness_stats();
    s.wetness_updated = c.faces_updated;
    s.wetness_ms = c.wetness_ms;
    s.water_surface = c.water_surface_stats();
    s.probes_updated = c.probes_updated;
    s.probe_ms = c.probe_ms;
    s.cloud_shadow = cloud_shadow_stats(r);
    s.smoke = smoke_stats(r);
    return s;
}

sim::Duration preparation_time(const Renderer& r) {
    const FrameState& f = *r.frame;
    // Summed as a 128-bit count of nanoseconds and checked against the longest duration before it
    // is converted back: 2 ms, 1 ms and 0.5 ms give 3,500,000.
    const core::u128 total = f.cloud_used.total_nanos() + f.rain_used.total_nanos() + f.tornado_used.total_nanos();
    TOVEK_ASSERT(total <= sim::Duration::max().total_nanos(), "overflow when adding durations");
    return sim::Duration::from_nanos(total);
}

}  // namespace tovek::render
