#pragma once
// Sizing and allocating a chunk's GPU buffers. For each kind of mesh a chunk
// keeps three buffers: vertices, indices and a third one (terrain: one
// wetness value per vertex; water: one surface attribute record per vertex).
// Buffers are reused when large enough, grown by doubling until memory has
// run short, and exact after that. A new allocation is a pending upload that
// is polled, never awaited.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "mesh/compact_terrain.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/chunk_record.hpp"
#include "render/retirement_tally.hpp"

namespace tovek::render {

inline constexpr const char* kBufferFailedText = "Graphics buffer preparation failed.";
inline constexpr const char* kNearbyWorldMemoryText = "Not enough graphics memory for the nearby world.";

enum class ChunkMeshKind : std::uint8_t { Terrain, Water };

struct ChunkBufferPlan {
    bool new_pair = false;
    std::uint64_t vertex_capacity = 0;
    std::uint64_t index_capacity = 0;
    bool new_third = false;
    std::uint64_t third_capacity = 0;
    std::uint64_t kept = 0;
    std::uint64_t new_bytes = 0;
    std::uint64_t released_bytes = 0;
    friend bool operator==(const ChunkBufferPlan&, const ChunkBufferPlan&) = default;
};

struct BufferTriple {
    std::uint64_t vertex = 0;
    std::uint64_t index = 0;
    std::uint64_t third = 0;
};

// current: the record's capacities of this kind (0 where absent); need: the
// bytes the mesh needs; other: the record's bytes of the other kind; exact:
// while a chunk memory limit exists.
ChunkBufferPlan plan_chunk_buffers(const BufferTriple& current, const BufferTriple& need, std::uint64_t other,
                                   std::uint64_t max_buffer_size, bool exact) noexcept;

// The mesh being built and what travels with it.
struct MeshScratch {
    mesh::ChunkMesh mesh;
    std::optional<RowRange> water_band;
    std::vector<mesh::CompactTerrainVertex> compact;
    std::uint64_t serial = 0;
    std::uint8_t boundary_mask = 0;
};

struct NewChunkBuffers {
    std::optional<SizedBuffer> vertices;
    std::optional<SizedBuffer> indices;
    std::optional<SizedBuffer> third;
};

struct ChunkUpload {
    MeshScratch scratch;
    os::MonotonicTime started;
    world::Cell3 origin{};
    std::uint64_t revision = 0;
    ChunkMeshKind kind = ChunkMeshKind::Terrain;
    std::uint64_t mesh_serial = 0;
    BoxedAllocation allocation;
    NewChunkBuffers buffers;
    std::uint64_t bytes_in_use = 0;
    std::uint64_t kept = 0;
    std::uint64_t new_bytes = 0;
    std::uint64_t released_bytes = 0;

    // Whether the upload still matches the record found for its origin.
    bool current_for(const ChunkRecord* record, std::uint64_t renderer_serial) const noexcept;
    // Drops a stale upload from the slot: its new bytes retire and its mesh
    // lists become the scratch again. True when it was dropped.
    static bool drop_if_stale(std::optional<ChunkUpload>& slot, MeshScratch& scratch, RetirementTally& tally,
                              std::uint64_t renderer_serial, const ChunkRecord* record);
};

struct ChunkUploadKey {
    world::Cell3 origin{};
    std::uint64_t revision = 0;
    ChunkMeshKind kind = ChunkMeshKind::Terrain;
    std::uint64_t mesh_serial = 0;
};

// Creates the new buffers of a plan inside the allocation scopes ("world
// buffer"); called only when the plan allocates something.
ChunkUpload create_world_buffers(gpu::Device& device, const ChunkUploadKey& key, const ChunkBufferPlan& plan,
                                 MeshScratch scratch, std::uint64_t bytes_in_use, os::MonotonicTime now);

}  // namespace tovek::render
