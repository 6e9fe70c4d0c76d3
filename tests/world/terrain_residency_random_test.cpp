// Random sequences of coverage and installation over small worlds: after
// every operation the subtree counters match a recount, the operation did
// what it reported, and snapshots taken along the way never change.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "world/terrain_cover.hpp"
#include "world/terrain_residency_test_support.hpp"

namespace tovek::world {
namespace {

// Every cell's lookup, in order: what a snapshot must keep.
std::vector<VoxelLookup> picture(const Terrain& t) {
    // Samples the world in steps of 2, 5 and 3 cells along x, y and z, always in the same order,
    // so two pictures of equal extents compare element by element. A 16 x 32 x 16 world gives 8 *
    // 7 * 6 = 336 lookups.
    std::vector<VoxelLookup> cells;
    const TerrainCell& e = t.extents();
    for (std::uint64_t z = 0; z < e[2]; z += 3)
        for (std::uint64_t y = 0; y < e[1]; y += 5)
            for (std::uint64_t x = 0; x < e[0]; x += 2) cells.push_back(t.voxel_at({x, y, z}));
    return cells;
}

TEST(TerrainResidencyRandom, CoverAndInstallKeepTheTreeExact) {
    // The first world is exactly one page slot. Others have clipped slots at their far edges: in
    // 40 x 70 x 24 the last slot is 8 x 6 x 8.
    const TerrainCell shapes[] = {{16, 32, 16}, {40, 70, 24}, {200, 64, 150}, {300, 300, 20}};
    std::mt19937_64 rng(2718);
    for (const TerrainCell& extents : shapes) {
        SCOPED_TRACE(testing::Message() << extents[0] << "x" << extents[1] << "x" << extents[2]);
        Terrain t = Terrain::create(extents, RootContent::Unknown);
        std::vector<std::pair<Terrain, std::vector<VoxelLookup>>> snapshots;
        for (int op = 0; op < 300; ++op) {
            const TerrainCell cell{rng() % extents[0], rng() % extents[1], rng() % extents[2]};
            const TerrainCell slot{cell[0] & ~std::uint64_t{15}, cell[1] & ~std::uint64_t{31},
                                   cell[2] & ~std::uint64_t{15}};
            if (rng() % 8 == 0) {
                // Keeps the terrain together with its picture at this moment; both are compared
                // only after all later operations have run.
                snapshots.emplace_back(t, picture(t));
            } else if (rng() % 2 == 0) {
                const std::uint32_t level = static_cast<std::uint32_t>(rng() % (t.levels() + 1));
                // About a quarter of the covers get less than three nodes' worth of budget, so
                // that some may run out partway; the rest are unlimited.
                std::uint64_t budget = rng() % 4 == 0 ? rng() % (3 * Terrain::kInteriorBytes) : ~std::uint64_t{0};
                const std::uint64_t before = budget;
                const bool was_known = t.voxel_at(cell).known;
                const bool ok = t.cover(cell, level, extents, budget);
                // Budget is spent in whole interior nodes, at most one per level on the way down,
                // whether or not the cover succeeds.
                EXPECT_EQ((before - budget) % Terrain::kInteriorBytes, 0u);
                EXPECT_LE(before - budget, t.levels() * Terrain::kInteriorBytes);
                if (ok) {
                    EXPECT_TRUE(t.voxel_at(cell).known);
                    // Only a cell that was unknown must now read as air; one already known may
                    // hold content.
                    if (!was_known) {
                        EXPECT_EQ(t.voxel_at(cell).voxel, Voxel{});
                    }
                }
            } else {
                const std::uint64_t seed = rng();
                // One install in five carries no page, which makes the slot known and entirely
                // air.
                const bool open = seed % 5 == 0;
                const TerrainRegion region =
                    open ? TerrainRegion{nullptr, slot, t.slot_dims(slot)}
                         : region_from(t, slot, [seed](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
                               const bool solid = (x * 31 + y * 17 + z * 7 + seed) % 5 < 2;
                               return Voxel{solid ? kSolidBit | static_cast<std::uint32_t>((seed >> 8) % 3) : 0u,
                                            static_cast<std::uint16_t>(solid ? seed % 4 : 0)};
                           });
                ASSERT_TRUE(install(t, region, 3));
                const VoxelLookup got = t.voxel_at(cell);
                EXPECT_TRUE(got.known);
                if (region.page) {
                    // The cell lies inside the installed slot, as the slot origin was masked from
                    // it, so the page can be asked for it directly.
                    EXPECT_EQ(got.voxel, region.page->voxel(region.page->index_of(cell[0], cell[1], cell[2])));
                } else {
                    EXPECT_EQ(got.voxel, Voxel{});
                }
            }
            expect_counters_exact(t);
            // Stops at the first failing operation, since later ones would start from a tree that
            // is already wrong.
            if (HasFailure()) return;
        }
        for (const auto& [snapshot, cells] : snapshots) {
            EXPECT_EQ(picture(snapshot), cells);
            expect_counters_exact(snapshot);
        }
    }
}

}  // namespace
}  // namespace tovek::world
