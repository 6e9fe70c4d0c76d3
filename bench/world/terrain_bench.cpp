#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "world/terrain.hpp"

namespace tovek::world::terrain_bench {
namespace {

constexpr std::uint64_t kX = 512, kY = 64, kZ = 512;

// A world of rolling ground: stone with veins below, a grass layer on top,
// materials on the stone, open air above. "noisy" colours every solid voxel
// at random so that pages stay large palettes or dense.
struct World {
    Terrain terrain = Terrain::create({kX, kY, kZ}, RootContent::Empty);
    std::vector<Voxel> dense = std::vector<Voxel>(kX * kY * kZ);

    Voxel& at(std::uint64_t x, std::uint64_t y, std::uint64_t z) { return dense[x + kX * (y + kY * z)]; }
};

std::unique_ptr<World> build(bool noisy) {
    auto w = std::make_unique<World>();
    std::mt19937_64 rng(99);
    std::vector<std::uint32_t> row(kX);
    std::vector<std::uint16_t> mats(kX);
    for (std::uint64_t z = 0; z < kZ; ++z)
        for (std::uint64_t y = 0; y < kY; ++y) {
            for (std::uint64_t x = 0; x < kX; ++x) {
                const double h = 28 + 10 * std::sin(x * 0.031) + 8 * std::cos(z * 0.023 + x * 0.005);
                std::uint32_t v = 0;
                std::uint16_t m = 0;
                if (y + 1 < h) {
                    v = kSolidBit | (((x ^ z) % 97 == 0) ? 0x606070u : 0x808080u);
                    m = 1;
                } else if (y < h) {
                    v = kSolidBit | 0x30A030u;
                    m = 2;
                }
                if (noisy && v != 0) v = kSolidBit | static_cast<std::uint32_t>(rng() & 0xFFFFFF);
                row[x] = v;
                mats[x] = m;
                w->at(x, y, z) = {v, m};
            }
            w->terrain.write_values({0, y, z}, row, 0);
            w->terrain.write_materials({0, y, z}, mats);
        }
    for (auto s = w->terrain.next_page_after(std::nullopt, true); s; s = w->terrain.next_page_after(s->origin, true))
        w->terrain.compact_page_at(s->origin);
    return w;
}

World& world(bool noisy) {
    static std::unique_ptr<World> plain, colourful;
    auto& w = noisy ? colourful : plain;
    if (!w) w = build(noisy);
    return *w;
}

std::vector<TerrainCell> random_cells() {
    std::mt19937_64 rng(5);
    std::vector<TerrainCell> cells(1 << 20);
    for (auto& c : cells) c = {rng() % kX, rng() % kY, rng() % kZ};
    return cells;
}

// Random point reads from the tree and from the plain array of the same
// voxels, timed in alternating batches so both see the same machine state.
void BM_PointReads_TreeVsDense(benchmark::State& state) {
    World& w = world(state.range(0) != 0);
    const auto cells = random_cells();
    constexpr std::size_t kBatch = 4096;
    double tree_ns = 0, dense_ns = 0;
    std::uint64_t reads = 0, sink = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t from = next;
        next = (next + kBatch) & (cells.size() - 1);
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kBatch; ++i) {
            const VoxelLookup v = w.terrain.voxel_at(cells[from + i]);
            sink += v.voxel.value + v.voxel.material;
        }
        auto t1 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kBatch; ++i) {
            const TerrainCell& c = cells[from + i];
            const Voxel& v = w.dense[c[0] + kX * (c[1] + kY * c[2])];
            sink += v.value + v.material;
        }
        auto t2 = std::chrono::steady_clock::now();
        tree_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        dense_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        reads += kBatch;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["tree_ns"] = tree_ns / reads;
    state.counters["dense_ns"] = dense_ns / reads;
    state.counters["ratio"] = tree_ns / dense_ns;
    state.SetItemsProcessed(static_cast<std::int64_t>(reads));
}
BENCHMARK(BM_PointReads_TreeVsDense)->Arg(0)->Arg(1)->ArgName("noisy");

// Every cell of one 16 x 32 x 16 chunk in order through a cursor.
void BM_CursorChunkScan(benchmark::State& state) {
    World& w = world(state.range(0) != 0);
    std::uint64_t sink = 0;
    std::uint64_t chunk = 0;
    for (auto _ : state) {
        const std::uint64_t cx = (chunk * 16) % kX, cy = ((chunk / 32) * 32) % kY, cz = ((chunk * 7) * 16) % kZ;
        ++chunk;
        TerrainCursor cursor(w.terrain);
        for (std::uint64_t z = cz; z < cz + 16; ++z)
            for (std::uint64_t y = cy; y < cy + 32; ++y)
                for (std::uint64_t x = cx; x < cx + 16; ++x) {
                    const TerrainPage* page = cursor.page_at({x, y, z});
                    sink += page ? page->value(page->index_of(x, y, z)) : 0;
                }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_cell"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 8192, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CursorChunkScan)->Arg(0)->Arg(1)->ArgName("noisy");

// One voxel written into a page that a snapshot shares: the path's interior
// nodes and the page are copied.
void BM_SingleEditShared(benchmark::State& state) {
    Terrain terrain = world(false).terrain;
    std::uint32_t flip = 0;
    for (auto _ : state) {
        const TerrainSnapshot snap = terrain.snapshot({});
        flip ^= 1;
        const std::uint32_t v = (kSolidBit | 0x112232u) ^ flip;
        terrain.write_values({200, 10, 300}, std::span(&v, 1), 1);
        benchmark::DoNotOptimize(snap.terrain.root());
    }
}
BENCHMARK(BM_SingleEditShared);

// The same edit on a tree that nobody shares: no copies.
void BM_SingleEditOwned(benchmark::State& state) {
    Terrain terrain = world(false).terrain;
    terrain.write_values({200, 10, 300}, std::vector<std::uint32_t>{kSolidBit}, 1);  // unshare the path once
    std::uint32_t flip = 0;
    for (auto _ : state) {
        flip ^= 1;
        const std::uint32_t v = (kSolidBit | 0x112232u) ^ flip;
        terrain.write_values({200, 10, 300}, std::span(&v, 1), 1);
    }
}
BENCHMARK(BM_SingleEditOwned);

}  // namespace
}  // namespace tovek::world::terrain_bench

namespace tovek::world::terrain_bench {
namespace {

// Compaction of a full dense page with a given number of distinct voxels.
void BM_CompactDense8192(benchmark::State& state) {
    const auto keys = static_cast<std::uint32_t>(state.range(0));
    TerrainPage source = TerrainPage::create({16, 32, 16});
    std::vector<std::uint32_t> row(16);
    for (std::uint32_t r = 0; r < 512; ++r) {
        for (std::uint32_t x = 0; x < 16; ++x) row[x] = kSolidBit | ((r * 16 + x) * 2654435761u % keys);
        source.write_values(r * 16, row, 0);
    }
    for (auto _ : state) {
        TerrainPage page = source.clone_dense();
        page.compact();
        benchmark::DoNotOptimize(page.byte_size());
    }
}
BENCHMARK(BM_CompactDense8192)->Arg(1)->Arg(2)->Arg(200)->Arg(5000);

}  // namespace
}  // namespace tovek::world::terrain_bench
