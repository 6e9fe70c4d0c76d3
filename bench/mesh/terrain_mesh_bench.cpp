// The terrain page mesher with compaction against a naive culled-face
// mesher written here (a dense 18 x 34 x 18 copy read through the same
// tree, one plain quad per exposed face, no occlusion, same vertex output),
// on a typical page (hills with a cave), a solid slab and the 4,096-voxel
// checkerboard. Counters: triangles per page and heap allocations per page
// once warm (the mesh is reused from page to page).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mesh/compact_terrain.hpp"
#include "mesh/terrain_mesher.hpp"
#include "support/counting_allocator.hpp"
#include "world/world.hpp"

namespace tovek::mesh {
namespace {

using world::Cell3;

enum class Scene { Typical, Slab, Checkerboard };

void set(world::World& w, std::int64_t x, std::int64_t y, std::int64_t z, std::uint32_t colour) {
    w.set_voxel({x, y, z}, (colour & 0xFFFFFF) | world::kSolidBit);
}

// Three by three by three pages; the page at the origin is measured.
world::World make_scene(Scene scene) {
    auto w = *world::World::create(world::WorldBounds{{-16, -32, -16}, {32, 64, 32}});
    for (std::int64_t z = -16; z < 32; ++z)
        for (std::int64_t x = -16; x < 32; ++x)
            for (std::int64_t y = -32; y < 64; ++y) {
                bool solid = false;
                switch (scene) {
                    case Scene::Typical: {
                        const double h = 16 + 6 * std::sin(x / 5.0) + 5 * std::cos(z / 7.0) + 2 * std::sin((x + z) / 3.0);
                        const double cx = x - 8.0, cy = (y - 8.0) * 1.5, cz = z - 6.0;
                        const bool cave = cx * cx + cy * cy + cz * cz < 30.0 || (std::abs(y - 6) < 2 && std::abs(z - 9) < 2);
                        solid = y < h && !cave;
                        break;
                    }
                    case Scene::Slab: solid = y < 16; break;
                    case Scene::Checkerboard:
                        solid = x >= 0 && x < 16 && y >= 0 && y < 32 && z >= 0 && z < 16 && (x + y + z) % 2 == 0;
                        break;
                }
                if (solid) set(w, x, y, z, static_cast<std::uint32_t>(0x406080 + 3 * x + 5 * y + 7 * z));
            }
    return w;
}

// A naive mesher: dense copy with a one-cell margin, then one quad per solid
// cell face toward a non-solid cell.
class NaiveMesher {
public:
    void mesh(ChunkMesh& out, const world::World& w, const Cell3& origin) {
        out.reset(origin);
        world::TerrainCursor cursor(w.terrain);
        std::uint32_t row[18];
        for (int z = 0; z < 18; ++z)
            for (int y = 0; y < 34; ++y) {
                const Cell3 first{origin[0] - 1, origin[1] + y - 1, origin[2] + z - 1};
                std::uint32_t* dst = &cells_[index(0, y, z)];
                const auto r = w.relative(first);
                const bool inside_row = r && w.contains({origin[0] + 16, first[1], first[2]});
                if (inside_row && cursor.read_values(*r, std::span(row, 18))) {
                    for (int x = 0; x < 18; ++x) dst[x] = row[x];
                } else {
                    for (int x = 0; x < 18; ++x) {
                        const Cell3 c{first[0] + x, first[1], first[2]};
                        const auto v = w.voxel_at(c);
                        dst[x] = v ? v->value : 0;
                    }
                }
            }
        for (int z = 1; z < 17; ++z)
            for (int y = 1; y < 33; ++y)
                for (int x = 1; x < 17; ++x) {
                    const std::uint32_t v = cells_[index(x, y, z)];
                    if (v == 0) continue;
                    const Vec3f colour{(v & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f};
                    for (int f = 0; f < 6; ++f) {
                        const auto& n = TERRAIN_FACES[f].normal;
                        if (cells_[index(x + n[0], y + n[1], z + n[2])] != 0) continue;
                        push_mesh_quad(out, {float(x - 1), float(y - 1), float(z - 1)}, {1, 1, 1},
                                       TERRAIN_FACES[f].corners, colour, 1.0f);
                    }
                }
    }

private:
    static std::size_t index(int x, int y, int z) { return static_cast<std::size_t>(x + 18 * (y + 34 * z)); }
    std::vector<std::uint32_t> cells_ = std::vector<std::uint32_t>(18 * 34 * 18);
};

template <bool Naive>
void BM_MeshPage(benchmark::State& state, Scene scene) {
    const world::World w = make_scene(scene);
    ChunkMesh mesh;
    std::vector<CompactTerrainVertex> compact;
    NaiveMesher naive;
    const auto run = [&] {
        if constexpr (Naive) {
            naive.mesh(mesh, w, {0, 0, 0});
        } else {
            mesh_terrain_page(mesh, w, {0, 0, 0}, {16, 32, 16}, true);
            benchmark::DoNotOptimize(compact_terrain_vertices(mesh, compact));
        }
    };
    run();  // warm: lists reach their size
    const std::uint64_t before = tovek::test::heap_allocations.load();
    std::uint64_t pages = 0;
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(mesh.vertices.data());
        ++pages;
    }
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
    const std::uint64_t allocated = tovek::test::heap_allocations.load() - before;
    state.counters["allocs_per_page"] = static_cast<double>(allocated) / static_cast<double>(pages);
}

void BM_Ours(benchmark::State& state, Scene scene) { BM_MeshPage<false>(state, scene); }
void BM_Naive(benchmark::State& state, Scene scene) { BM_MeshPage<true>(state, scene); }

BENCHMARK_CAPTURE(BM_Ours, typical, Scene::Typical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Naive, typical, Scene::Typical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, slab, Scene::Slab)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Naive, slab, Scene::Slab)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, checkerboard, Scene::Checkerboard)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Naive, checkerboard, Scene::Checkerboard)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::mesh
