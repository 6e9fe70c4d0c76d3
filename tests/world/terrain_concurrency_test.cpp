/*
 * Builds a small terrain, takes a snapshot, and has a second thread compare that snapshot with a
 * saved copy of its cells while the main thread writes values and materials and compacts pages.
 * The two threads share the snapshot and the expected cells, which stay unmodified, and two
 * atomics: a stop flag and a mismatch counter that is checked after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "world/terrain.hpp"
#include "world/terrain_pages.hpp"

namespace tovek::world {
namespace {

// A worker reads a snapshot (as the map export does) while the owner keeps
// editing and compacting its tree; the snapshot must not change under it.
TEST(TerrainConcurrency, SnapshotReadWhileOwnerEdits) {
    const TerrainCell ext{96, 64, 48};
    Terrain t = Terrain::create(ext, RootContent::Empty);
    std::mt19937_64 rng(3);
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t x = rng() % 80, y = rng() % ext[1], z = rng() % ext[2];
        // Starting x stays at 79 or less, so a run of 16 cells ends at 95 at most, inside the
        // 96-cell row.
        t.write_values({x, y, z}, std::vector<std::uint32_t>(16, kSolidBit | static_cast<std::uint32_t>(i)),
                       static_cast<std::uint16_t>(i % 3));
    }
    const TerrainSnapshot snap = t.snapshot({});
    std::vector<Voxel> expected(ext[0] * ext[1] * ext[2]);
    // Recorded before the first later edit, so the owner's tree still holds exactly what the
    // snapshot holds.
    for (std::uint64_t z = 0; z < ext[2]; ++z)
        for (std::uint64_t y = 0; y < ext[1]; ++y)
            for (std::uint64_t x = 0; x < ext[0]; ++x) expected[x + ext[0] * (y + ext[1] * z)] = t.voxel_at({x, y, z}).voxel;

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        while (!stop.load()) {
            SharedTerrainPages pages(snap.terrain);
            while (auto slot = pages.next()) {
                const auto region = snap.terrain.region_at(slot->origin);
                if (!region || !region->page) mismatches.fetch_add(1);
            }
            for (std::uint64_t z = 0; z < ext[2]; z += 3)
                for (std::uint64_t y = 0; y < ext[1]; ++y)
                    for (std::uint64_t x = 0; x < ext[0]; ++x)
                        if (snap.terrain.voxel_at({x, y, z}).voxel != expected[x + ext[0] * (y + ext[1] * z)])
                            mismatches.fetch_add(1);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t x = rng() % 80, y = rng() % ext[1], z = rng() % ext[2];
        const std::uint32_t v = (i % 2) ? 0u : kSolidBit | 0xABCDEFu;
        t.write_values({x, y, z}, std::vector<std::uint32_t>(16, v), static_cast<std::uint16_t>(i % 2));
        t.write_materials({x, y, z}, std::vector<std::uint16_t>(16, 2));
        // Masks round down to the 16 x 32 x 16 slot origin: y = 40 becomes 32.
        t.compact_page_at({x & ~15ull, y & ~31ull, z & ~15ull});
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace tovek::world
