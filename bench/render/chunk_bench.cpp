// The chunk schedule's own cost: meshing a 256 x 64 x 256 world through
// mesh_chunks on the fake GPU backend against calling the terrain mesher and
// the vertex compaction directly for the same chunks; residency updates for
// an explosion of 10,000 cells; the readiness walk over 20,000 records.
#include <benchmark/benchmark.h>

#include <memory>

#include "mesh/compact_terrain.hpp"
#include "mesh/terrain_mesher.hpp"
#include "platform/os/clock.hpp"
#include "render/chunk_renderer.hpp"
#include "render/coverage_gap.hpp"
#include "render_fixtures.hpp"

namespace tovek::render {
namespace {

// The world is built on the first call and shared by reference from then on. Callers fetch it
// before their timed loops, so the build stays out of the measurements, and the const reference
// keeps one benchmark from changing what the next one meshes.
const world::World& hills() {
    static const world::World w = [] {
        world::World world = *world::World::create({{0, 0, 0}, {256, 64, 256}});
        for (std::int64_t x = 0; x < 256; ++x)
            for (std::int64_t z = 0; z < 256; ++z) {
                // The two remainders add 0 to 12 and 0 to 6, so a column is 20 to 38 cells high
                // and stays under the world's 64. At x = 10, z = 5 that is 20 + 85 % 13 + 125 % 7
                // = 20 + 7 + 6 = 33, which fills y = 0 to 32.
                const std::int64_t top = 20 + (x * 7 + z * 3) % 13 + (x * x + z * z) % 7;
                // The colour offset x ^ z lies in 0 to 255 and always differs between two columns
                // that are neighbours along x or z.
                for (std::int64_t y = 0; y < top; ++y)
                    world.set_voxel({x, y, z}, world::kSolidBit | static_cast<std::uint32_t>(0x304050 + (x ^ z)));
            }
        return world;
    }();
    return w;
}

// The schedule is timed, not the fake backend's record of what it uploads.
bench::FakeDevice quiet_device() { return bench::FakeDevice(bench::FakeRecord::Discarded); }

// Above the middle of the world and in air: the highest column ends below y = 38.
const world::Position kEye{{128, 40, 128}, {0.5f, 0.5f, 0.5f}};

// Each iteration gets a new device and renderer, so it meshes every chunk from nothing and gains
// nothing from the iteration before.
void BM_MeshChunksSchedule(benchmark::State& state) {
    const world::World& w = hills();
    std::uint64_t chunks = 0;
    int calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::FakeDevice gpu = quiet_device();
        ChunkRenderer renderer(gpu.device, gpu.queue, os::system_clock(), [](std::string_view) {});
        renderer.reset_world(w, 1);
        state.ResumeTiming();
        calls = 0;
        // The body runs before the first test, so the pending count is read only after a
        // mesh_chunks call. The cap of 4096 calls ends the loop if that count never reaches zero;
        // a reported "calls" of 4096 can mean the cap was hit.
        do {
            // A distance of 1000 reaches past every corner of the world, and the maximal duration
            // keeps the time allowance from splitting the work.
            renderer.mesh_chunks(w, kEye, 1.0f, 1000.0f, sim::Duration::max());
        } while (++calls < 4096 && renderer.pending_chunks_in_range() > 0);
        // Read before the renderer goes away. It is assigned, not added up, so the counter shows
        // the last iteration alone.
        chunks = renderer.terrain_commits;
        state.PauseTiming();
        renderer.forget_world();
        state.ResumeTiming();
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    state.counters["calls"] = calls;
}
BENCHMARK(BM_MeshChunksSchedule)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MeshChunksDirect(benchmark::State& state) {
    const world::World& w = hills();
    std::vector<world::Cell3> origins;
    {
        // A temporary renderer supplies the chunk origins, so this benchmark meshes the same set
        // as the scheduled one. It is destroyed with its device before timing starts.
        bench::FakeDevice gpu = quiet_device();
        ChunkRenderer renderer(gpu.device, gpu.queue, os::system_clock(), [](std::string_view) {});
        renderer.reset_world(w, 1);
        for (const ChunkRecord& r : renderer.store.records) origins.push_back(r.origin);
    }
    mesh::ChunkMesh m;
    std::vector<mesh::CompactTerrainVertex> compact;
    for (auto _ : state) {
        for (const world::Cell3& o : origins) {
            // Pages of 16 x 32 x 16 cells split this world into 16 x 2 x 16 = 512 chunks.
            mesh::mesh_terrain_page(m, w, o, {16, 32, 16}, true);
            benchmark::DoNotOptimize(mesh::compact_terrain_vertices(m, compact));
        }
    }
    state.counters["chunks"] = static_cast<double>(origins.size());
}
BENCHMARK(BM_MeshChunksDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same meshing with the same uploads (buffers created and written on the
// same quiet fake backend): what the schedule adds beyond the work it
// delegates.
void BM_MeshChunksDirectWithUploads(benchmark::State& state) {
    const world::World& w = hills();
    std::vector<world::Cell3> origins;
    {
        bench::FakeDevice gpu = quiet_device();
        ChunkRenderer renderer(gpu.device, gpu.queue, os::system_clock(), [](std::string_view) {});
        renderer.reset_world(w, 1);
        for (const ChunkRecord& r : renderer.store.records) origins.push_back(r.origin);
    }
    mesh::ChunkMesh m;
    std::vector<mesh::CompactTerrainVertex> compact;
    // CopyDst is required because write_buffer copies into the buffer after its creation.
    const auto buffer = [](bench::FakeDevice& gpu, std::uint64_t size, gpu::BufferUsage usage) {
        gpu::BufferDescriptor d;
        d.label = "world vertices";
        d.size = size;
        d.usage = usage | gpu::BufferUsage::CopyDst;
        return gpu.device.create_buffer(d);
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that the device can be destroyed inside the paused section at the end
        // of the iteration, not at the closing brace.
        auto gpu = std::make_unique<bench::FakeDevice>(bench::FakeRecord::Discarded);
        std::vector<gpu::Buffer> kept;
        state.ResumeTiming();
        for (const world::Cell3& o : origins) {
            mesh::mesh_terrain_page(m, w, o, {16, 32, 16}, true);
            mesh::compact_terrain_vertices(m, compact);
            // The test comes after meshing and compaction, so empty chunks still cost the same
            // here as in the direct benchmark; only their uploads are skipped.
            if (m.indices.empty()) continue;
            // One pair of push and pop encloses both creations, so a single check answers for the
            // vertex and the index buffer.
            push_allocation_scopes(gpu->device);
            gpu::Buffer v = buffer(*gpu, compact.size() * 8, gpu::BufferUsage::Vertex);
            gpu::Buffer i = buffer(*gpu, m.indices.size() * 4, gpu::BufferUsage::Index);
            BoxedAllocation check = pop_allocation_scopes(gpu->device, "world buffer");
            benchmark::DoNotOptimize(poll_boxed_check(check, [](std::string_view) {}));
            // A compact vertex takes 8 bytes and an index 4: 24 vertices and 36 indices upload 192
            // and 144 bytes.
            gpu->queue.write_buffer(v, 0, {reinterpret_cast<const std::uint8_t*>(compact.data()), compact.size() * 8});
            gpu->queue.write_buffer(i, 0, {reinterpret_cast<const std::uint8_t*>(m.indices.data()), m.indices.size() * 4});
            // Moving comes last because the writes above still use both handles. Keeping them
            // until the pause leaves their release untimed.
            kept.push_back(std::move(v));
            kept.push_back(std::move(i));
        }
        state.PauseTiming();
        // The buffers are released before the device that created them.
        kept.clear();
        gpu.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MeshChunksDirectWithUploads)->Unit(benchmark::kMillisecond)->Iterations(3);

// The box of 25 x 16 x 25 cells gives the 10,000 updates. No voxel changes and nothing is meshed
// between iterations, so the time is that of the residency bookkeeping alone.
void BM_UpdateChunkResidency10k(benchmark::State& state) {
    const world::World& w = hills();
    bench::FakeDevice gpu = quiet_device();
    ChunkRenderer renderer(gpu.device, gpu.queue, os::system_clock(), [](std::string_view) {});
    renderer.reset_world(w, 1);
    std::vector<world::Cell3> cells;
    for (std::int64_t x = 100; x < 125; ++x)
        for (std::int64_t y = 10; y < 26; ++y)
            for (std::int64_t z = 100; z < 125; ++z) cells.push_back({x, y, z});
    for (auto _ : state)
        for (const world::Cell3& c : cells) renderer.update_chunk_residency(w, c);
    state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_UpdateChunkResidency10k)->Unit(benchmark::kMicrosecond);

void BM_ChunksReadyWithin20k(benchmark::State& state) {
    std::vector<ChunkRecord> records;
    for (std::int64_t i = 0; i < 20000; ++i) {
        // Origins run along x first, then through four layers in y, then along z, without
        // duplicates. Record 1000 gets x = 16 * 40 = 640, y = 32 * 2 = 64 and z = 16 * 1 = 16.
        ChunkRecord r = ChunkRecord::fresh({16 * (i % 160), 32 * ((i / 160) % 4), 16 * (i / 640)});
        r.water_only = false;
        r.dirty = false;
        r.water_dirty = false;
        r.resident = true;
        r.terrain_serial = 1;
        records.push_back(r);
    }
    // The records reach x = 2544, so a distance of 400 from the eye leaves some inside and many
    // outside.
    for (auto _ : state) benchmark::DoNotOptimize(chunks_ready_within(records, kEye, 400.0f, false));
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_ChunksReadyWithin20k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::render
