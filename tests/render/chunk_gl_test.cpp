// The chunk schedule on llvmpipe: a 64-cell world goes through residency and
// meshing into real GPU buffers, every chunk's uploaded index count is what
// the meshers produce, and one edit re-meshes exactly its chunk.
#include <gtest/gtest.h>

#include <map>

#include "chunk_test_support.hpp"
#include "mesh/compact_terrain.hpp"
#include "mesh/terrain_mesher.hpp"

namespace tovek::render {
namespace {

using test::at;
using test::ChunkRig;
using test::make_world;
using test::put;

world::World hills() {
    world::World w = make_world({-32, -16, -32}, {32, 48, 32});
    for (std::int64_t x = -32; x < 32; ++x)
        for (std::int64_t z = -32; z < 32; ++z) {
            const std::int64_t top = -12 + (x * 7 + z * 3 + 64) % 11 + (x * x + z * z) % 5;
            for (std::int64_t y = -16; y < top; ++y)
                put(w, {x, y, z}, test::solid(static_cast<std::uint32_t>(0x203040 + 0x10 * ((x + z) & 7))));
        }
    for (std::int64_t y = -16; y < 40; y += 3) put(w, {5, y, 9});  // a broken pillar
    return w;
}

std::uint32_t mesher_indices(const world::World& w, const world::Cell3& origin) {
    mesh::ChunkMesh m;
    std::vector<mesh::CompactTerrainVertex> compact;
    mesh::mesh_terrain_page(m, w, origin, {16, 32, 16}, true);
    mesh::compact_terrain_vertices(m, compact);
    EXPECT_EQ(compact.size(), m.vertices.size());
    return static_cast<std::uint32_t>(m.indices.size());
}

TEST(ChunkGl, WorldThroughResidencyAndMeshing) {
    ChunkRig rig(std::uint64_t(256) << 20, gpu::BackendKind::Gl);
    ASSERT_TRUE(rig.gpu);
    world::World w = hills();
    rig->reset_world(w, 1);
    const world::Position eye = at(0, 10, 0);
    // Terrain and water interleave by distance: each call meshes the
    // nearest terrain and then the water that it made due.
    int calls = 0;
    do {
        rig->mesh_chunks(w, eye, 1.0f, 200.0f, sim::Duration::max());
    } while (++calls < 64 && rig->pending_chunks_in_range() > 0);
    EXPECT_LE(calls, 18);  // one a chunk, and a last one for the farthest water
    EXPECT_TRUE(rig.lines.empty());
    std::size_t terrain_chunks = 0;
    std::uint64_t bytes = 0;
    for (const ChunkRecord& r : rig->store.records) {
        SCOPED_TRACE(r.origin[0]);
        SCOPED_TRACE(r.origin[1]);
        SCOPED_TRACE(r.origin[2]);
        EXPECT_FALSE(r.dirty);
        EXPECT_FALSE(r.water_dirty);
        EXPECT_TRUE(r.resident);
        const std::uint32_t want = mesher_indices(w, r.origin);
        EXPECT_EQ(r.terrain_count, want);
        EXPECT_EQ(r.gpu_count().value_or(0), want);
        if (want) {
            terrain_chunks += 1;
            ASSERT_TRUE(r.terrain_buffers.has_value());
            EXPECT_TRUE(r.terrain_buffers->vertices.buffer.is_valid());
            EXPECT_GE(r.terrain_buffers->indices.capacity, want * 4u);
        }
        bytes += r.gpu_bytes();
    }
    EXPECT_GE(terrain_chunks, 16u);
    EXPECT_EQ(rig->live_chunk_bytes, bytes);
    EXPECT_EQ(rig->terrain_commits, rig->store.size());

    // One edit in the middle of a chunk: exactly that chunk is re-meshed.
    std::map<world::Cell3, std::uint64_t> serials;
    for (const ChunkRecord& r : rig->store.records) serials[r.origin] = r.terrain_serial.value_or(0);
    const world::Cell3 cell{-24, -9, 8};  // chunk (-32, -16, 0)
    put(w, cell, test::solid(0xFF0000));
    rig->update_chunk_residency(w, cell);
    rig->mesh_chunks(w, eye, 1.0f, 200.0f, sim::Duration::max());
    std::size_t remeshed = 0;
    for (const ChunkRecord& r : rig->store.records) {
        if (r.terrain_serial.value_or(0) == serials[r.origin]) continue;
        remeshed += 1;
        EXPECT_EQ(r.origin, (world::Cell3{-32, -16, 0}));
        EXPECT_EQ(r.terrain_count, mesher_indices(w, r.origin));
    }
    EXPECT_EQ(remeshed, 1u);
    ASSERT_TRUE(rig->poll_device(false));
}

}  // namespace
}  // namespace tovek::render
