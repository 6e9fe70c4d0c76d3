/*
 * Plans which of a chunk's buffers to reuse, replace or release, creates the new ones, and tells
 * whether a pending upload still fits its record. Planning is pure arithmetic on byte counts with
 * saturating sums; create_world_buffers then carries the plan out inside the error scopes.
 */
#include "render/chunk_buffers.hpp"

#include <algorithm>

#include "core/numeric.hpp"

namespace tovek::render {

namespace {

std::uint64_t capacity_rule(std::uint64_t current, std::uint64_t need, std::uint64_t max_buffer, bool exact) noexcept {
    if (exact || current >= need) return std::max(current, need);
    // Doubling is capped at the largest buffer, but the need wins over both: from 100, a need of
    // 120 gives 200, or 150 if that is the cap, and a need of 300 gives 300.
    return std::max(need, std::min(max_buffer, core::saturating_mul<std::uint64_t>(2, current)));
}

SizedBuffer make_buffer(gpu::Device& device, const char* label, std::uint64_t size, gpu::BufferUsage usage) {
    gpu::BufferDescriptor d;
    d.label = label;
    d.size = size;
    d.usage = usage | gpu::BufferUsage::CopyDst;
    return SizedBuffer{device.create_buffer(d), size};
}

}  // namespace

ChunkBufferPlan plan_chunk_buffers(const BufferTriple& c, const BufferTriple& n, std::uint64_t other,
                                   std::uint64_t max_buffer, bool exact) noexcept {
    ChunkBufferPlan p;
    std::uint64_t reused = 0;
    const std::uint64_t v = n.vertex > 0 ? capacity_rule(c.vertex, n.vertex, max_buffer, exact) : 0;
    const std::uint64_t i = n.index > 0 ? capacity_rule(c.index, n.index, max_buffer, exact) : 0;
    const std::uint64_t pair = core::saturating_add(c.vertex, c.index);
    if (n.index > 0) {
        // Vertices and indices are replaced together even if only one is too small. The other
        // keeps at least its old capacity: with 100 and 10 held and 50 and 12 needed, growth by
        // doubling plans 100 and 20.
        if (c.vertex < v || c.index < i) {
            p.new_pair = true;
            p.vertex_capacity = v;
            p.index_capacity = i;
            p.new_bytes = core::saturating_add(v, i);
            p.released_bytes = pair;
        } else {
            reused = pair;
        }
    } else {
        p.released_bytes = pair;
    }
    const std::uint64_t t = n.third == 0 ? 0 : capacity_rule(c.third, n.third, max_buffer, exact);
    // The rule returns the current capacity when it suffices, so this means reuse.
    if (t > 0 && t <= c.third) {
        reused = core::saturating_add(reused, c.third);
    } else {
        if (t > 0) {
            p.new_third = true;
            p.third_capacity = t;
            p.new_bytes = core::saturating_add(p.new_bytes, t);
        }
        p.released_bytes = core::saturating_add(p.released_bytes, c.third);
    }
    // Set on reuse as well, unlike the vertex and index capacities, which stay 0 unless a new pair
    // is planned.
    p.third_capacity = t;
    p.kept = core::saturating_add(other, reused);
    return p;
}

bool ChunkUpload::current_for(const ChunkRecord* record, std::uint64_t renderer_serial) const noexcept {
    if (!record || mesh_serial != renderer_serial || origin != record->origin) return false;
    // Terrain and water have separate revisions, so a change to one leaves an upload of the other
    // current.
    return revision == (kind == ChunkMeshKind::Terrain ? record->terrain_revision : record->water_revision);
}

bool ChunkUpload::drop_if_stale(std::optional<ChunkUpload>& slot, MeshScratch& scratch, RetirementTally& tally,
                                std::uint64_t renderer_serial, const ChunkRecord* record) {
    if (!slot) return false;
    if (slot->current_for(record, renderer_serial)) return false;
    tally.retire(slot->new_bytes);
    // The lists must be moved out before the reset destroys the upload that holds them.
    scratch = std::move(slot->scratch);
    slot.reset();
    return true;
}

ChunkUpload create_world_buffers(gpu::Device& device, const ChunkUploadKey& key, const ChunkBufferPlan& plan,
                                 MeshScratch scratch, std::uint64_t bytes_in_use, os::MonotonicTime now) {
    ChunkUpload u;
    u.started = now;
    push_allocation_scopes(device);
    // A part the plan reuses stays empty in the upload's buffers.
    if (plan.new_pair) {
        u.buffers.vertices = make_buffer(device, "world vertices", plan.vertex_capacity, gpu::BufferUsage::Vertex);
        u.buffers.indices = make_buffer(device, "world indices", plan.index_capacity, gpu::BufferUsage::Index);
    }
    if (plan.new_third)
        u.buffers.third = make_buffer(device, "world surface response", plan.third_capacity, gpu::BufferUsage::Vertex);
    u.allocation = pop_allocation_scopes(device, "world buffer");
    u.scratch = std::move(scratch);
    u.origin = key.origin;
    u.revision = key.revision;
    u.kind = key.kind;
    u.mesh_serial = key.mesh_serial;
    u.bytes_in_use = bytes_in_use;
    u.kept = plan.kept;
    u.new_bytes = plan.new_bytes;
    u.released_bytes = plan.released_bytes;
    return u;
}

}  // namespace tovek::render
