/*
 * Checks the byte plan that precedes page installation, and installation itself, against exact
 * byte counts. A plan is created from a terrain's extents; admitting a box charges for the slots
 * it touches and for the nodes on the way to them, and admitting a decoded page hands back what
 * that page does not need. The page then goes into the tree, and the plan is taken down in small
 * steps. A refused call leaves the plan failed, so the order of calls matters. The later tests
 * install without a plan and cover material limits, slot shapes, folding and snapshots.
 */
#include "world/terrain_residency.hpp"

#include <gtest/gtest.h>

#include "world/loading_ledger.hpp"
#include "world/terrain_residency_test_support.hpp"

namespace tovek::world::terrain_residency_test {
namespace {

constexpr std::uint64_t kNode = Terrain::kInteriorBytes;
constexpr std::uint64_t kBranch = TerrainResidency::kBranchBytes;
constexpr std::uint64_t kLeaf = TerrainResidency::kLeafBytes;
constexpr std::uint64_t kFullValues = 33912;
constexpr std::uint64_t kFullMaterials = 50352 - 33912;
constexpr AdmitDims kOnePage{16, 32, 16};

// 256 x 64 x 256 cells: 16 x 2 x 16 pages, two levels above them.
constexpr TerrainCell kExtents{256, 64, 256};

// The coordinates are ignored, so a full page built from this holds one value and material 0. That
// is why the tests below can expect it to compact to 1152 bytes.
Voxel stone(std::uint64_t, std::uint64_t, std::uint64_t) { return {kStone, 0}; }

TerrainResidency plan_for(const Terrain& t) {
    auto plan = TerrainResidency::create(t.extents());
    EXPECT_TRUE(plan.has_value());
    return std::move(*plan);
}

TEST(TerrainResidency, SlotReservationsAreDensePageSizes) {
    EXPECT_EQ(slot_values_bytes({16, 32, 16}), kFullValues);
    EXPECT_EQ(slot_values_bytes({16, 32, 16}) + slot_materials_bytes({16, 32, 16}), 50352u);
    // Equal to what a dense page of those dimensions occupies.
    EXPECT_EQ(TerrainPage::create({16, 32, 16}).byte_size(), kFullValues);
    EXPECT_EQ(TerrainPage::create({3, 5, 7}).byte_size(), slot_values_bytes({3, 5, 7}));
    EXPECT_FALSE(TerrainResidency::create({0, 64, 256}));
    EXPECT_FALSE(TerrainResidency::create({256, 64, 0}));
}

struct ChargeCase {
    const char* name;
    AdmitMode mode;
    std::uint64_t expected;
};

// Both trees are two levels deep here, so one page needs a root and a level-1 node in the terrain
// (kNode twice) and their counterparts in the plan (kBranch for its root, kLeaf below). With
// values that makes 67016 bytes, and 16440 more with materials. Structure mode charges the nodes
// alone and reserves nothing for the slot, so the slot does not count as admitted.
TEST(TerrainResidency, OneSlotUnderAnUnknownRootTakesItsWholePath) {
    const ChargeCase cases[] = {
        {"values", AdmitMode::DenseValues, kNode + kBranch + kNode + kLeaf + kFullValues},
        {"materials", AdmitMode::DenseValuesAndMaterials,
         kNode + kBranch + kNode + kLeaf + kFullValues + kFullMaterials},
        {"structure", AdmitMode::StructureOnly, kNode + kBranch + kNode + kLeaf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
        TerrainResidency plan = plan_for(t);
        EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, kOnePage, c.mode, 1 << 20), c.expected);
        EXPECT_EQ(plan.is_admitted({0, 0, 0}), c.mode != AdmitMode::StructureOnly);
        EXPECT_FALSE(plan.is_admitted({16, 0, 0}));
    }
    EXPECT_EQ(kNode + kBranch + kNode + kLeaf + kFullValues, 67016u);
}

// The charge is 67016, so 67015 must be refused as a whole. The Absent root shows that the sum is
// settled before any node is made, which means a refusal leaves no half-built path behind.
TEST(TerrainResidency, AnAllowanceOneByteShortFailsBeforeCreatingAnything) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    TerrainResidency plan = plan_for(t);
    EXPECT_FALSE(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 67015));
    EXPECT_TRUE(plan.failed());
    EXPECT_EQ(plan.root().kind(), ResidencyNode::Kind::Absent);
    // The plan stays failed whatever comes next.
    EXPECT_FALSE(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20));
}

// The comparison is inclusive: a charge equal to the allowance passes.
TEST(TerrainResidency, AnExactAllowanceIsEnough) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    TerrainResidency plan = plan_for(t);
    EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 67016), 67016u);
}

// With no level above the pages the root itself is the leaf and the page is
// its slot 0: admitted, charged once and checked there.
TEST(TerrainResidency, OnePageWorldUsesTheRootLeaf) {
    const Terrain t = Terrain::create({10, 20, 5}, RootContent::Unknown);
    ASSERT_EQ(t.levels(), 0u);
    TerrainResidency plan = plan_for(t);
    const std::uint64_t values = slot_values_bytes({10, 20, 5});
    // No kNode appears in this sum, because a terrain of zero levels has no interior node to
    // create. The plan still needs its one leaf.
    EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, {10, 20, 5}, AdmitMode::DenseValues, 1 << 20), kLeaf + values);
    EXPECT_TRUE(plan.is_admitted({0, 0, 0}));
    // The result is an optional that holds 0, not an empty one: the cell lies in a slot that is
    // already admitted, so nothing is added. A refusal would be the empty optional.
    EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, {1, 1, 1}, AdmitMode::DenseValues, 1 << 20), 0u);
    // A region without a page is known open air and takes no storage, so the whole reservation for
    // 10 x 20 x 5 cells comes back.
    EXPECT_EQ(plan.admit_page(TerrainRegion{nullptr, {0, 0, 0}, {10, 20, 5}}), values);
    EXPECT_FALSE(plan.admit_box(t, {0, 0, 0}, {1, 1, 1}, AdmitMode::DenseValues, 1 << 20));
}

TEST(TerrainResidency, SlotsAreChargedOnceAndNeverAfterInstallation) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    TerrainResidency plan = plan_for(t);
    ASSERT_EQ(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20), 67016u);
    EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20), 0u);
    // Materials come on top of the values already admitted.
    EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValuesAndMaterials, 1 << 20), kFullMaterials);
    // A neighbour in the same leaf costs its slot only.
    EXPECT_EQ(plan.admit_box(t, {16, 0, 0}, {1, 1, 1}, AdmitMode::DenseValues, 1 << 20), kFullValues);

    // The slot was charged in two calls, 33912 for values and 16440 for materials. The uniform
    // page keeps 1152 of those 50352 bytes, so 49200 are returned.
    EXPECT_EQ(plan.admit_page(region_from(t, {0, 0, 0}, stone)), 50352u - 1152u);
    // Once its page has been admitted, a slot refuses further admission, even in the mode that
    // reserves no slot bytes. The refusal fails the whole plan, so the neighbour at x 16 stops
    // counting as admitted and its page is turned down as well.
    EXPECT_FALSE(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::StructureOnly, 1 << 20));
    EXPECT_TRUE(plan.failed());
    EXPECT_FALSE(plan.is_admitted({16, 0, 0}));
    EXPECT_FALSE(plan.admit_page(region_from(t, {16, 0, 0}, stone)));
}

TEST(TerrainResidency, SurplusOfDecodedRegions) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    TerrainResidency plan = plan_for(t);
    // 17 x 33 x 17 cells touch 2 x 2 x 2 slots.
    ASSERT_TRUE(plan.admit_box(t, {0, 0, 0}, {17, 33, 17}, AdmitMode::DenseValues, 1 << 20));
    // A page that compacted to one value gives back all but its 1,152 bytes.
    EXPECT_EQ(plan.admit_page(region_from(t, {0, 0, 0}, stone)), 32760u);
    // Open air gives back everything.
    EXPECT_EQ(plan.admit_page(TerrainRegion{nullptr, {16, 0, 0}, {16, 32, 16}}), kFullValues);
    // A checkerboard stays dense: no surplus, still admitted.
    const auto checker = [](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return Voxel{((x + y + z) % 2) ? kStone : (kSolidBit | 0x123456u), 0};
    };
    const TerrainRegion dense = region_from(t, {0, 32, 0}, checker);
    ASSERT_GE(dense.page->byte_size(), 1152u);
    // The expected surplus is worked out from the page's own size, so it holds for whichever
    // representation from_voxels picked.
    EXPECT_EQ(plan.admit_page(dense), kFullValues - dense.page->byte_size());
    EXPECT_FALSE(plan.failed());
}

TEST(TerrainResidency, AdmitPageRefusesWhatDoesNotMatchItsSlot) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    struct Case {
        const char* name;
        TerrainRegion region;
    };
    const TerrainRegion good = region_from(t, {0, 0, 0}, stone);
    // Each entry breaks one condition. Slot x 32 is aligned and well sized but was not admitted; x
    // 8 is no multiple of 16; x 256 is the first cell past the world; 16 x 16 x 16 is half the
    // slot's height. In the last entry the region states the right dimensions while its page has
    // those of an 8-wide slot, so the page itself has to be checked too.
    const Case cases[] = {
        {"not admitted", region_from(t, {32, 0, 0}, stone)},
        {"misaligned", TerrainRegion{nullptr, {8, 0, 0}, {16, 32, 16}}},
        {"outside", TerrainRegion{nullptr, {256, 0, 0}, {16, 32, 16}}},
        {"wrong dimensions", TerrainRegion{nullptr, {0, 0, 0}, {16, 16, 16}}},
        {"page of another size",
         TerrainRegion{region_from(Terrain::create({8, 32, 16}, RootContent::Empty), {0, 0, 0}, stone).page,
                       {0, 0, 0},
                       {16, 32, 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is permanent for a plan, so every case gets a new one. With a shared plan the
        // later cases would pass merely because the first had failed it.
        TerrainResidency plan = plan_for(t);
        ASSERT_TRUE(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20));
        EXPECT_FALSE(plan.admit_page(c.region));
        EXPECT_TRUE(plan.failed());
    }
    TerrainResidency plan = plan_for(t);
    ASSERT_TRUE(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::StructureOnly, 1 << 20));
    EXPECT_FALSE(plan.admit_page(good));  // structure only: no bytes for values
}

TEST(TerrainResidency, BoxesMustMatchTheWorldAndStayInside) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    // One cell less in z still gives 16 x 2 x 16 slots, so a plan that compared slot counts would
    // accept this terrain. The extents themselves have to match.
    const Terrain other = Terrain::create({256, 64, 255}, RootContent::Unknown);
    struct Case {
        const char* name;
        const Terrain* terrain;
        TerrainCell origin;
        AdmitDims dims;
        bool ok;
    };
    // The last two entries aim at unsigned arithmetic. For the origin at y 65, extent minus origin
    // would be 64 - 65 and wrap to a huge remainder, and for the huge origin the sum with 65535
    // wraps round to 65534.
    const Case cases[] = {
        {"whole world", &t, {0, 0, 0}, {256, 64, 256}, true},
        {"last cell", &t, {255, 63, 255}, {1, 1, 1}, true},
        {"other extents", &other, {0, 0, 0}, {1, 1, 1}, false},
        {"zero width", &t, {0, 0, 0}, {0, 1, 1}, false},
        {"past x", &t, {255, 0, 0}, {2, 1, 1}, false},
        {"origin past y", &t, {0, 65, 0}, {1, 1, 1}, false},
        {"huge origin", &t, {~std::uint64_t{0}, 0, 0}, {65535, 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainResidency plan = plan_for(t);
        // The allowance is the largest 64-bit value, so a refusal here can come only from the box
        // or the extents and not from lack of bytes.
        EXPECT_EQ(plan.admit_box(*c.terrain, c.origin, c.dims, AdmitMode::DenseValues, ~std::uint64_t{0}).has_value(),
                  c.ok);
        EXPECT_EQ(plan.failed(), !c.ok);
    }
    // The whole world: every slot and every node once.
    TerrainResidency plan = plan_for(t);
    // A level-1 node spans 128 x 256 x 128 cells, so the world has 2 x 1 x 2 = 4 of them under the
    // root, with 16 x 2 x 16 = 512 slots between them.
    EXPECT_EQ(plan.admit_box(t, {0, 0, 0}, {256, 64, 256}, AdmitMode::DenseValues, ~std::uint64_t{0}),
              (kNode + kBranch) + 4 * (kNode + kLeaf) + 512 * kFullValues);
}

TEST(TerrainResidency, UnsharedInteriorNodesOfTheTreeAreNotChargedAgain) {
    Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    ASSERT_TRUE(install(t, region_from(t, {0, 0, 0}, stone), 0));
    {
        // Root and the first level-1 node exist and nobody else holds them.
        TerrainResidency plan = plan_for(t);
        // The tree already has both nodes on this path and can change them in place, so the two
        // kNode charges fall away. The plan is new, however, and still pays for its own branch and
        // leaf.
        EXPECT_EQ(plan.admit_box(t, {16, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20),
                  kBranch + kLeaf + kFullValues);
        // Another level-1 node is still Unknown in the tree.
        EXPECT_EQ(plan.admit_box(t, {128, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20),
                  kNode + kLeaf + kFullValues);
    }
    // A snapshot shares the root: installing will copy it, so it is charged.
    const Terrain snapshot = t;
    TerrainResidency plan = plan_for(t);
    // The level-1 node is charged along with the root, although the snapshot holds it just through
    // the root. Once the root is copied, both roots refer to that node, so it must be copied
    // before a page can go into it.
    EXPECT_EQ(plan.admit_box(t, {16, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20), 67016u);
}

TEST(TerrainResidency, SharedRegionsAdmitStructureOnlyAndInstallUnchanged) {
    Terrain source = Terrain::create(kExtents, RootContent::Empty);
    ASSERT_TRUE(install(source, region_from(source, {32, 32, 48}, stone), 0));
    const TerrainRegion region = *source.region_at({32, 32, 48});
    ASSERT_TRUE(region.page);

    Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    TerrainResidency plan = plan_for(t);
    // The region's page already exists in the source tree and will be referenced from here too, so
    // the charge covers the path and no slot bytes.
    EXPECT_EQ(plan.admit_region(t, region, 1 << 20), kNode + kBranch + kNode + kLeaf);
    ASSERT_TRUE(install(t, region, 0));
    EXPECT_EQ(t.region_at({32, 32, 48})->page, region.page);  // shared, not copied
    EXPECT_EQ(t.voxel_at({40, 40, 50}), (VoxelLookup{true, {kStone, 0}}));
    expect_counters_exact(t);

    TerrainResidency open_plan = plan_for(t);
    // A region without a page has nothing to share. This call refuses it and fails the plan,
    // whereas admit_page accepts such a region for an admitted slot.
    EXPECT_FALSE(open_plan.admit_region(t, TerrainRegion{nullptr, {0, 0, 0}, {16, 32, 16}}, 1 << 20));
    EXPECT_TRUE(open_plan.failed());
}

TEST(TerrainResidency, ReleaseFreesOneChildSlotOrLeafPerStep) {
    const Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    TerrainResidency plan = plan_for(t);
    ASSERT_TRUE(plan.admit_box(t, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20));
    // 511 empty child slots, then the leaf, then the root's list.
    int steps = 1;
    while (!plan.release_step()) ++steps;
    EXPECT_EQ(steps, 513);
    EXPECT_EQ(plan.root().kind(), ResidencyNode::Kind::Absent);
    EXPECT_TRUE(plan.release_step());

    auto single = TerrainResidency::create({16, 32, 16});
    ASSERT_TRUE(single);
    const Terrain one = Terrain::create({16, 32, 16}, RootContent::Unknown);
    EXPECT_EQ(single->admit_box(one, {0, 0, 0}, kOnePage, AdmitMode::DenseValues, 1 << 20), kLeaf + kFullValues);
    // Here the root is itself the leaf, so one step releases everything.
    EXPECT_TRUE(single->release_step());
}

// The loader's cycle: admit with what the reservation may still take, grow
// it by what was consumed, decode, check and install each page, release the
// plan step by step. Every byte comes back to the ledger at the end.
TEST(TerrainResidency, AdmitInstallReleaseReturnsEveryByteToTheLedger) {
    constexpr std::uint64_t kCapacity = 64 << 20;
    // The ledger gets its memory figures from this callback. With 128 MiB reported for each of
    // them, refresh must arrive at a capacity of 64 MiB.
    LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{2 * kCapacity, 2 * kCapacity, 2 * kCapacity};
    });
    ASSERT_EQ(ledger.refresh().value(), kCapacity);
    Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    const auto hill = [](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        // Ground height runs from 20 to 36, so it crosses the page border at y 32 and the upper
        // pages get stone as well. Material 2 is used below y 10, which is stone in every column,
        // and is the highest key, matching the count of 2 passed to install.
        return Voxel{y < 20 + (x * 7 + z * 3) % 17 ? kStone : 0u, static_cast<std::uint16_t>(y < 10 ? 2 : 0)};
    };
    {
        // The reservation is declared before the plan, so it outlives it. The bytes go back to the
        // ledger at the end of the scope, when the plan's nodes are already gone.
        LoadingReservation reservation(ledger, 32 << 20);
        TerrainResidency plan = plan_for(t);
        const auto consumed = plan.admit_box(t, {0, 0, 0}, {256, 64, 256}, AdmitMode::DenseValuesAndMaterials,
                                             reservation.allowance() - reservation.reserved());
        ASSERT_TRUE(consumed);
        EXPECT_EQ(*consumed, (kNode + kBranch) + 4 * (kNode + kLeaf) + 512 * 50352);
        // Admission just computes the charge. The ledger learns of it here, and this has to
        // succeed before pages are decoded and installed against it.
        ASSERT_TRUE(reservation.grow_to(*consumed));
        EXPECT_EQ(ledger.state().reserved, *consumed);

        std::uint64_t surplus = 0, resident = 0;
        for (std::uint64_t z = 0; z < 256; z += 16)
            for (std::uint64_t y = 0; y < 64; y += 32)
                for (std::uint64_t x = 0; x < 256; x += 16) {
                    const TerrainRegion region = region_from(t, {x, y, z}, hill);
                    const auto back = plan.admit_page(region);
                    ASSERT_TRUE(back);
                    surplus += *back;
                    if (region.page) resident += region.page->byte_size();
                    ASSERT_TRUE(install(t, region, 2));
                }
        // Each slot's 50352 bytes end up either returned as surplus or held by its page, so the
        // two sums must add up to the full reservation with nothing lost or counted twice.
        EXPECT_EQ(surplus + resident, 512 * 50352u);
        // The root's total covers its whole subtree: the pages plus five interior nodes, namely
        // the root and its four children.
        EXPECT_EQ(t.root().as_interior()->resident_bytes, resident + 5 * kNode);
        expect_counters_exact(t);
        while (!plan.release_step()) {
        }
        EXPECT_EQ(plan.root().kind(), ResidencyNode::Kind::Absent);
    }
    const auto state = ledger.state();
    EXPECT_EQ(state.reserved, 0u);
    EXPECT_EQ(state.released_total, core::u128{(kNode + kBranch) + 4 * (kNode + kLeaf) + 512 * 50352});
}

TEST(TerrainInstall, MaterialsUpToTheCountAreAccepted) {
    struct Case {
        std::uint16_t material;
        std::size_t count;
        bool ok;
    };
    // The count is the highest key allowed, not one past it: 6 of 6 passes and 7 of 6 fails. Key 0
    // stands outside the count, as other tests install material 0 with a count of 0.
    const Case cases[] = {{6, 6, true}, {7, 6, false}, {1, 0, false}, {65535, 65535, true}};
    for (const auto& c : cases) {
        for (const bool varied : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.material << "/" << c.count << (varied ? " palette" : " uniform"));
            Terrain t = Terrain::create(kExtents, RootContent::Unknown);
            const TerrainRegion region = region_from(t, {0, 0, 0}, [&](std::uint64_t x, std::uint64_t, std::uint64_t) {
                return Voxel{kStone, static_cast<std::uint16_t>(varied && x == 3 ? 1 : c.material)};
            });
            const Terrain before = t;
            std::int64_t change = -1;
            EXPECT_EQ(install(t, region, c.count, &change), c.ok);
            if (c.ok) {
                // The terrain held no materials before, so the change in its total is the payload
                // of the new page.
                EXPECT_EQ(change, static_cast<std::int64_t>(region.page->material_payload()));
            } else {
                // A refused region must leave the tree untouched. The copy taken before the call
                // makes that comparable as a whole.
                EXPECT_EQ(t, before);
            }
        }
    }
}

TEST(TerrainInstall, DenseMaterialsAreCheckedEntryByEntry) {
    Terrain t = Terrain::create(kExtents, RootContent::Empty);
    // Distinct colours keep the page dense.
    const TerrainRegion region = region_from(t, {0, 0, 0}, [](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        // The colour term x + 16y + 512z takes each number from 0 to 8191 once. Material 9 sits in
        // cell (15, 31, 15), number 8191, so a check that stops before the last entry would miss
        // it.
        return Voxel{kSolidBit | static_cast<std::uint32_t>(x + 16 * y + 512 * z),
                     static_cast<std::uint16_t>(x == 15 && y == 31 && z == 15 ? 9 : 1)};
    });
    ASSERT_TRUE(std::holds_alternative<DenseValues>(region.page->values()));
    EXPECT_FALSE(install(t, region, 8));
    EXPECT_TRUE(install(t, region, 9));
}

TEST(TerrainInstall, RefusesRegionsThatDoNotFitTheirSlot) {
    Terrain t = Terrain::create({40, 64, 40}, RootContent::Unknown);
    const Terrain before = t;
    const TerrainRegion edge = region_from(t, {32, 32, 32}, stone);
    EXPECT_EQ(edge.dims, (PageDims{8, 32, 8}));
    // At z 16 the slot is 8 x 32 x 16, since only the slots from z 32 on are cut to 8 cells. The
    // page is intact and its origin aligned, but it does not fill that slot.
    EXPECT_FALSE(install(t, TerrainRegion{edge.page, {32, 32, 16}, edge.dims}, 0));  // another slot's size
    EXPECT_FALSE(install(t, TerrainRegion{nullptr, {40, 0, 0}, {16, 32, 16}}, 0));
    EXPECT_FALSE(install(t, TerrainRegion{nullptr, {0, 16, 0}, {16, 32, 16}}, 0));
    EXPECT_EQ(t, before);
    EXPECT_TRUE(install(t, edge, 0));
    EXPECT_EQ(t.voxel_at({39, 63, 39}), (VoxelLookup{true, {kStone, 0}}));
    expect_counters_exact(t);
}

// Removing the last page leaves a node without pages. If its other children are Empty it can
// become open air altogether; if they are Unknown, folding it would turn cells that were not
// loaded into known air, so the node stays with a page count of 0.
TEST(TerrainInstall, OpenRegionOverTheLastPageFoldsOnlyWithoutUnknownSiblings) {
    for (const RootContent content : {RootContent::Empty, RootContent::Unknown}) {
        Terrain t = Terrain::create(kExtents, content);
        ASSERT_TRUE(install(t, region_from(t, {0, 0, 0}, stone), 0));
        expect_counters_exact(t);
        ASSERT_TRUE(install(t, TerrainRegion{nullptr, {0, 0, 0}, {16, 32, 16}}, 0));
        expect_counters_exact(t);
        EXPECT_EQ(t.voxel_at({0, 0, 0}), (VoxelLookup{true, {}}));
        if (content == RootContent::Empty) {
            EXPECT_TRUE(t.root().is_empty());
        } else {
            ASSERT_NE(t.root().as_interior(), nullptr);
            EXPECT_EQ(t.root().as_interior()->pages, 0u);
            EXPECT_FALSE(t.voxel_at({16, 0, 0}).known);
        }
    }
}

TEST(TerrainInstall, ReplacingAPageKeepsSnapshotsAndCountsExact) {
    Terrain t = Terrain::create(kExtents, RootContent::Unknown);
    ASSERT_TRUE(install(t, region_from(t, {0, 0, 0}, stone), 0));
    const Terrain snapshot = t;
    const TerrainRegion other = region_from(t, {0, 0, 0}, [](std::uint64_t, std::uint64_t y, std::uint64_t) {
        return Voxel{y < 3 ? kStone : 0u, static_cast<std::uint16_t>(y < 3 ? 4 : 0)};
    });
    std::int64_t change = 0;
    ASSERT_TRUE(install(t, other, 4, &change));
    EXPECT_EQ(change, static_cast<std::int64_t>(other.page->material_payload()));
    // At y 10 the new page is air while the snapshot still reads stone, so the replacement went
    // into copies of the shared nodes.
    EXPECT_EQ(t.voxel_at({5, 10, 5}), (VoxelLookup{true, {}}));
    EXPECT_EQ(snapshot.voxel_at({5, 10, 5}), (VoxelLookup{true, {kStone, 0}}));
    expect_counters_exact(t);
    expect_counters_exact(snapshot);
}

}  // namespace
}  // namespace tovek::world::terrain_residency_test
