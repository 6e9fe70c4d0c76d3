/*
 * Exercises the page tree through reads, writes, column queries, snapshots and installation.
 * Writes arrive as runs along x that are split at page borders; they create the nodes they need,
 * nodes left with nothing but open children fold away, and the counts of pages, bytes and
 * materials have to follow. Reads must tell known air from Unknown cells, so many results carry a
 * state beside the value. Some tests plant Unknown nodes by hand and then set the parent's count
 * themselves. The random test compares the tree with a flat array and keeps a snapshot to show
 * that later writes leave it alone.
 */
#include "world/terrain.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "terrain_test_support.hpp"
#include "world/terrain_pages.hpp"

namespace tovek::world::terrain_test {
namespace {

constexpr std::uint32_t kStone = kSolidBit | 0x808080;

// A page is 16 x 32 x 16 cells and each level multiplies the span by 8 on every axis, so one level
// reaches 128 x 256 x 128 and two reach 1024 along x. The axis that needs the most levels decides.
// For the largest 64-bit extent the answer is 20, as 16 * 8^20 = 2^64, a span that no longer fits
// in 64 bits.
TEST(Terrain, LevelsFromExtents) {
    const struct {
        TerrainCell extents;
        std::uint32_t levels;
    } cases[] = {
        {{16, 32, 16}, 0}, {{17, 32, 16}, 1}, {{128, 256, 128}, 1}, {{129, 32, 16}, 2},
        {{1, 1, 1}, 0},    {{16, 33, 1}, 1},  {{1024, 1, 1}, 2},    {{~std::uint64_t{0}, 1, 1}, 20},
    };
    for (const auto& c : cases) EXPECT_EQ(Terrain::levels_for(c.extents), c.levels) << c.extents[0];
}

TEST(Terrain, EmptyAndUnknownRoots) {
    const Terrain open = Terrain::create({40, 40, 40}, RootContent::Empty);
    EXPECT_EQ(open.voxel_at({3, 4, 5}), (VoxelLookup{true, {}}));
    EXPECT_FALSE(open.solid_at({3, 4, 5}));
    const Terrain waiting = Terrain::create({40, 40, 40}, RootContent::Unknown);
    EXPECT_FALSE(waiting.voxel_at({3, 4, 5}).known);
    // Unknown cells count as solid here, although voxel_at reports them as not known. Callers that
    // must tell the two apart need voxel_at or run_known.
    EXPECT_TRUE(waiting.solid_at({3, 4, 5}));
    EXPECT_FALSE(waiting.region_at({0, 0, 0}));
    EXPECT_FALSE(waiting.run_known({0, 0, 0}, 1));
    EXPECT_TRUE(open.run_known({0, 0, 0}, 40));
}

TEST(Terrain, RegionsAtPageOrigins) {
    Terrain t = Terrain::create({40, 70, 20}, RootContent::Empty);
    // An origin that is off the page grid, or past the extents like z 48 of 20, gives an empty
    // optional. That differs from an aligned open slot, which gives a region whose page is null.
    EXPECT_FALSE(t.region_at({8, 0, 0}));
    EXPECT_FALSE(t.region_at({0, 16, 0}));
    EXPECT_FALSE(t.region_at({0, 0, 48}));
    const auto edge = t.region_at({32, 64, 16});
    ASSERT_TRUE(edge);
    EXPECT_FALSE(edge->page);
    // The last slot is clipped to the world: 40 - 32 = 8, 70 - 64 = 6 and 20 - 16 = 4 cells.
    EXPECT_EQ(edge->dims, (PageDims{8, 6, 4}));
    t.write_values({33, 65, 17}, std::vector<std::uint32_t>{kStone}, 0);
    const auto filled = t.region_at({32, 64, 16});
    ASSERT_TRUE(filled && filled->page);
    EXPECT_EQ(filled->page->occupied(), 1u);
}

TEST(Terrain, WritePathCreatesAndFolds) {
    Terrain t = Terrain::create({1000, 300, 1000}, RootContent::Empty);
    ASSERT_EQ(t.levels(), 2u);
    t.write_values({500, 100, 700}, std::vector<std::uint32_t>{kStone}, 0);
    const TerrainInterior* root = t.root().as_interior();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->pages, 1u);
    // One voxel costs a whole path: two interior nodes of 8264 bytes, the root and the level-1
    // node, and a dense page with four bytes for each of its 8192 cells. The total is 50440.
    EXPECT_EQ(root->resident_bytes, 2 * 8264 + 120 + 1024 + 4 * 8192u);
    EXPECT_EQ(t.voxel_at({500, 100, 700}).voxel.value, kStone);
    EXPECT_TRUE(t.solid_at({500, 100, 700}));
    expect_counters_exact(t);
    // Clearing the single voxel empties the page, then the level-1 node, then the root, so the
    // whole path folds within one write.
    t.write_values({500, 100, 700}, std::vector<std::uint32_t>{0}, 0);
    EXPECT_TRUE(t.root().is_empty());
}

TEST(Terrain, RunIsCutAtPageBoundaries) {
    Terrain t = Terrain::create({64, 32, 16}, RootContent::Empty);
    // The run covers x 10..49, which gives 6 cells up to x 15, two full pages of 16, and x 48 and
    // 49 in the last page.
    t.write_values({10, 0, 0}, std::vector<std::uint32_t>(40, kStone), 0);
    std::vector<std::uint64_t> occupied;
    TerrainPages pages(t);
    while (auto slot = pages.next()) occupied.push_back(t.region_at(slot->origin)->page->occupied());
    EXPECT_EQ(occupied, (std::vector<std::uint64_t>{6, 16, 16, 2}));
}

TEST(Terrain, RepeatedWriteChangesNothing) {
    Terrain t = Terrain::create({64, 32, 16}, RootContent::Empty);
    const std::vector<std::uint32_t> run(5, kStone);
    t.write_values({3, 4, 5}, run, 2);
    const std::uint64_t revision = t.region_at({0, 0, 0})->page->revision();
    // A raw pointer is kept because it shows whether the page was replaced without adding an
    // owner. Holding a handle would make the page shared and could change how a write treats it.
    const TerrainPage* before = t.root().as_interior()->children[0].as_page();
    t.write_values({3, 4, 5}, run, 2);
    EXPECT_EQ(t.region_at({0, 0, 0})->page->revision(), revision);
    EXPECT_EQ(t.root().as_interior()->children[0].as_page(), before);
}

TEST(Terrain, MaterialAccountingAndCompactionCharge) {
    Terrain t = Terrain::create({1000, 300, 1000}, RootContent::Empty);
    // These 512 runs of 16 cells fill the page at the origin completely, and with material 0, so
    // no material storage exists yet.
    for (std::uint64_t z = 0; z < 16; ++z)
        for (std::uint64_t y = 0; y < 32; ++y) t.write_values({0, y, z}, std::vector<std::uint32_t>(16, kStone), 0);
    EXPECT_EQ(t.material_payload(), 0u);
    // The result has three outcomes: a byte count for a page still to be compacted, 0 for one that
    // is compact already, and an empty optional for an open slot or a misaligned origin.
    EXPECT_EQ(t.compaction_bytes({0, 0, 0}), 181568u);
    EXPECT_FALSE(t.compaction_bytes({16, 0, 0}));  // open slot
    EXPECT_FALSE(t.compaction_bytes({1, 0, 0}));
    t.write_materials({0, 0, 0}, std::vector<std::uint16_t>(16, 5));
    // Sixteen cells were given a material, but a dense page stores two bytes for all 8192 of its
    // cells, so the total jumps to 16384.
    EXPECT_EQ(t.material_payload(), 2u * 8192);
    t.write_materials({16, 0, 0}, std::vector<std::uint16_t>(16, 5));  // open slot: nothing
    EXPECT_EQ(t.material_payload(), 2u * 8192);
    EXPECT_TRUE(t.compact_page_at({0, 0, 0}));
    EXPECT_EQ(t.material_payload(), 2u * 2);  // palette of two keys
    EXPECT_EQ(t.compaction_bytes({0, 0, 0}), 0u);
    // A misaligned origin is a failure, whereas compacting an open slot, as on the next line,
    // succeeds with nothing to do.
    EXPECT_FALSE(t.compact_page_at({0, 1, 0}));
    EXPECT_TRUE(t.compact_page_at({32, 0, 0}));
    expect_counters_exact(t);
}

// The total must stay the sum over the pages in the tree, also when a page
// leaves it still carrying materials on air cells, and when a shared compact
// page is replaced by its (larger) dense copy.
TEST(Terrain, MaterialTotalFollowsPagesThatLeaveOrAreCopied) {
    Terrain t = Terrain::create({64, 64, 64}, RootContent::Empty);
    t.write_values({1, 1, 1}, std::vector<std::uint32_t>{kStone}, 0);
    t.write_values({2, 1, 1}, std::vector<std::uint32_t>{0}, 4);  // a material on an air cell
    ASSERT_EQ(t.material_payload(), 2u * 8192);
    // The page leaves while cell x 2 still carries material 4. Its 16384 bytes must be taken off
    // the total as it goes, because no later write will reach them.
    t.write_values({1, 1, 1}, std::vector<std::uint32_t>{0}, 0);  // the last occupied voxel goes
    EXPECT_TRUE(t.root().is_empty());
    EXPECT_EQ(t.material_payload(), 0u);
    expect_counters_exact(t);

    t.write_values({1, 1, 1}, std::vector<std::uint32_t>(3, kStone), 7);
    ASSERT_TRUE(t.compact_page_at({0, 0, 0}));
    ASSERT_EQ(t.material_payload(), 2u * 2);  // stone with 7 and air
    const TerrainSnapshot snap = t.snapshot({{0, 0, 0}, {64, 64, 64}});
    t.write_values({5, 1, 1}, std::vector<std::uint32_t>{kStone}, 7);  // the shared page is copied dense
    // The copy brings dense material storage, so the total must swap the shared page's 4 bytes for
    // 16384. Adding just the difference made by the written cell would leave it wrong.
    EXPECT_EQ(t.material_payload(), 2u * 8192);
    expect_counters_exact(t);
    EXPECT_EQ(snap.terrain.material_payload(), 2u * 2);
}

TEST(Terrain, SnapshotKeepsItsPageAcrossWrites) {
    Terrain t = Terrain::create({64, 64, 64}, RootContent::Empty);
    t.write_values({1, 1, 1}, std::vector<std::uint32_t>(4, kStone), 0);
    t.compact_page_at({0, 0, 0});
    // The box may reach below zero; the snapshot's terrain can still be read at the cells inside
    // the world.
    const TerrainSnapshot snap = t.snapshot({{-5, -5, -5}, {59, 59, 59}});
    t.write_values({2, 1, 1}, std::vector<std::uint32_t>{0}, 0);
    EXPECT_EQ(snap.terrain.voxel_at({2, 1, 1}).voxel.value, kStone);
    EXPECT_EQ(t.voxel_at({2, 1, 1}).voxel.value, 0u);
    // The temporary handle ends with this statement and leaves a raw pointer, which is valid as
    // long as the tree keeps the page. The next write may replace it, so it is not used beyond
    // that point.
    const TerrainPage* copy = t.region_at({0, 0, 0})->page.get();
    EXPECT_TRUE(copy->needs_compaction());
    EXPECT_TRUE(std::holds_alternative<DenseValues>(copy->values()));
    EXPECT_FALSE(snap.terrain == t);
    t.write_values({2, 1, 1}, std::vector<std::uint32_t>{kStone}, 0);
    EXPECT_FALSE(snap.terrain == t);  // same voxels, but the dense copy counts more bytes
    t.compact_page_at({0, 0, 0});
    // Compaction brings the copy back to the same size as the snapshot's page. Equality looks at
    // contents and byte counts, not at whether both trees hold the same page object.
    EXPECT_TRUE(snap.terrain == t);
}

TEST(Terrain, CursorWalksOncePerPage) {
    Terrain t = Terrain::create({300, 300, 300}, RootContent::Empty);
    t.write_values({16, 40, 32}, std::vector<std::uint32_t>(16, kStone), 0);
    TerrainCursor cursor(t);
    EXPECT_EQ(cursor.walks(), 0u);
    // A lookup finds a page slot within a level-1 node, and a walk descends from the root to such
    // a node. The first access needs one of both, and later reads in the same page need neither.
    const TerrainPage* first = cursor.page_at({16, 40, 32});
    ASSERT_TRUE(first);
    EXPECT_TRUE(cursor.known());
    // A row of one page: one lookup, one walk.
    for (std::uint64_t x = 16; x < 32; ++x) EXPECT_EQ(cursor.page_at({x, 40, 32}), first);
    EXPECT_EQ(cursor.slot_lookups(), 1u);
    EXPECT_EQ(cursor.walks(), 1u);
    // The next page in the same level-1 node is looked up from that node.
    EXPECT_EQ(cursor.page_at({0, 40, 32}), nullptr);
    // A null page alone is ambiguous; known() is what says that the slot is open air and not
    // Unknown.
    EXPECT_TRUE(cursor.known());
    EXPECT_EQ(cursor.slot_lookups(), 2u);
    EXPECT_EQ(cursor.walks(), 1u);
    // Another level-1 node (x 128..255) is walked to from the root.
    EXPECT_EQ(cursor.page_at({200, 40, 32}), nullptr);
    EXPECT_EQ(cursor.slot_lookups(), 3u);
    EXPECT_EQ(cursor.walks(), 2u);
    // A run across two pages: one lookup each, and one walk back.
    std::vector<std::uint32_t> out(20, 7);
    ASSERT_TRUE(cursor.read_values({10, 40, 32}, out));
    // The buffer started out filled with 7, so the 0 for x 15 shows that open cells are written as
    // well. Index 6 is x 16, where the stone begins.
    EXPECT_EQ(out[5], 0u);
    EXPECT_EQ(out[6], kStone);
    EXPECT_EQ(out[19], kStone);
    EXPECT_EQ(cursor.slot_lookups(), 5u);
    EXPECT_EQ(cursor.walks(), 3u);
}

TEST(Terrain, UnknownPartsStopReadsAndCount) {
    Terrain t = Terrain::create({64, 32, 16}, RootContent::Empty);
    t.write_values({0, 0, 0}, std::vector<std::uint32_t>{kStone}, 0);
    // The probe reaches into the tree past its normal writes, so nothing updates the counters. The
    // Unknown child and unknown_children have to be set together, or the counter check below would
    // fail.
    auto& root = *TerrainProbe::root(t).interior_handle();
    root->children[2] = TerrainNode::unknown();  // slot x 32..47
    root->unknown_children = 1;
    expect_counters_exact(t);
    std::vector<std::uint32_t> out(40, 9);
    TerrainCursor cursor(t);
    EXPECT_FALSE(cursor.read_values({0, 0, 0}, out));
    // The run reaches x 39 and meets the Unknown slot at x 32. Even its first, known cell keeps
    // the filler 9, so a failed read must not leave a partly filled row.
    EXPECT_EQ(out[0], 9u);
    EXPECT_TRUE(cursor.read_values({0, 0, 0}, std::span(out).first(32)));
    // Thirteen cells from x 20 include x 32, the first Unknown one, while twelve end at x 31.
    EXPECT_FALSE(t.run_known({20, 0, 0}, 13));
    EXPECT_TRUE(t.run_known({20, 0, 0}, 12));
    // Boxes exclude their upper corner, so the box ending at x 32 and the one starting at x 48
    // both stay clear of the Unknown slot.
    EXPECT_FALSE(t.is_known({{40, 0, 0}, {41, 1, 1}}));
    EXPECT_TRUE(t.is_known({{0, 0, 0}, {32, 32, 16}}));
    EXPECT_TRUE(t.is_known({{48, 0, 0}, {64, 32, 16}}));
    EXPECT_FALSE(t.open_box_at({33, 0, 0}));
    EXPECT_EQ(t.first_change_along({33, 3, 0}), (std::pair<std::uint64_t, CellState>(32, CellState::Unknown)));
    // The arguments are x, z and an upper limit that is itself excluded. An Unknown cell ends the
    // search at the highest cell below the limit: 31 for 32, and 9 for 10.
    EXPECT_EQ(t.top_solid_in_column(40, 3, 32), (ColumnTop{CellState::Unknown, 31}));
    EXPECT_EQ(t.top_solid_in_column(40, 3, 10), (ColumnTop{CellState::Unknown, 9}));
    // Writing a page next to the Unknown slot keeps the node and its count.
    t.write_values({50, 0, 0}, std::vector<std::uint32_t>{kStone}, 0);
    t.write_values({50, 0, 0}, std::vector<std::uint32_t>{0}, 0);
    // With this write the last page goes, yet the root must stay an interior node. Folding it to
    // Empty would lose the Unknown slot.
    t.write_values({0, 0, 0}, std::vector<std::uint32_t>{0}, 0);
    ASSERT_TRUE(t.root().as_interior());
    expect_counters_exact(t);
}

TEST(Terrain, ColumnQueries) {
    Terrain t = Terrain::create({16, 300, 16}, RootContent::Empty);
    for (std::uint64_t y = 0; y < 10; ++y) t.write_values({4, y, 6}, std::vector<std::uint32_t>{kStone}, 0);
    // The pair gives the y at which the answer ends and the state of the cell asked about, not the
    // state that follows. Stone fills y 0..9, so from y 3 the answer ends at 10.
    EXPECT_EQ(t.first_change_along({4, 3, 6}), (std::pair<std::uint64_t, CellState>(10, CellState::Solid)));
    // An open stretch stops at the end of the page even though the slot above is open too. The y
    // returned is thus a bound to continue from and need not be a real change of state.
    EXPECT_EQ(t.first_change_along({4, 12, 6}), (std::pair<std::uint64_t, CellState>(32, CellState::Open)));
    // L = 2: y 32..63 is an open page slot inside a level-1 node with a page.
    EXPECT_EQ(t.first_change_along({4, 40, 6}), (std::pair<std::uint64_t, CellState>(64, CellState::Open)));
    // The level-1 node from y 256 is open as a whole and would end at 512, but the world ends at
    // 300.
    EXPECT_EQ(t.first_change_along({4, 260, 6}), (std::pair<std::uint64_t, CellState>(300, CellState::Open)));
    EXPECT_FALSE(t.first_change_along({4, 300, 6}));
    EXPECT_EQ(t.top_solid_in_column(4, 6, 300), (ColumnTop{CellState::Solid, 9}));
    EXPECT_FALSE(t.top_solid_in_column(5, 6, 300));
    // A limit inside the page cuts its column like any other node.
    EXPECT_EQ(t.top_solid_in_column(4, 6, 5), (ColumnTop{CellState::Solid, 4}));
    EXPECT_EQ(t.top_solid_in_column(4, 6, 1), (ColumnTop{CellState::Solid, 0}));
    EXPECT_FALSE(t.top_solid_in_column(4, 6, 0));
    // Within a page the open box is just the cell itself. Larger boxes come from open nodes, such
    // as the 256..299 part of the column below.
    EXPECT_EQ(t.open_box_at({5, 5, 6}), (TerrainBox{{5, 5, 6}, {6, 6, 7}}));
    EXPECT_FALSE(t.open_box_at({4, 5, 6}));
    EXPECT_EQ(t.open_box_at({4, 270, 6}), (TerrainBox{{0, 256, 0}, {16, 300, 16}}));
    const Terrain open = Terrain::create({16, 300, 16}, RootContent::Empty);
    EXPECT_EQ(open.first_change_along({0, 0, 0}), (std::pair<std::uint64_t, CellState>(300, CellState::Open)));
    EXPECT_EQ(open.open_box_at({3, 3, 3}), (TerrainBox{{0, 0, 0}, {16, 300, 16}}));
}

TEST(Terrain, NextPageAfterCyclesThroughPagesInTreeOrder) {
    Terrain t = Terrain::create({200, 64, 200}, RootContent::Empty);
    const TerrainCell cells[] = {{150, 0, 0}, {0, 40, 0}, {20, 0, 0}, {0, 0, 180}};
    for (const auto& c : cells) t.write_values(c, std::vector<std::uint32_t>{kStone}, 0);
    std::vector<TerrainCell> order;
    // The previous origin is passed back in to find the next page, so the walk keeps no state
    // between calls and can go on after the tree has changed.
    for (auto s = t.next_page_after(std::nullopt, false); s; s = t.next_page_after(s->origin, false))
        order.push_back(s->origin);
    // Tree order: by level-1 node (x fastest, then y, then z), then by slot inside it.
    EXPECT_EQ(order, (std::vector<TerrainCell>{{16, 0, 0}, {0, 32, 0}, {144, 0, 0}, {0, 0, 176}}));
    std::vector<TerrainCell> iterated;
    TerrainPages pages(t);
    while (auto s = pages.next()) iterated.push_back(s->origin);
    EXPECT_EQ(iterated, order);
    SharedTerrainPages shared(t);
    EXPECT_EQ(shared.remaining(), 4u);
    // The page at x 144 leaves the tree here, but the shared walk took its references when it was
    // built and still returns all four origins.
    t.write_values({150, 0, 0}, std::vector<std::uint32_t>{0}, 0);  // the walk keeps its own references
    std::vector<TerrainCell> from_shared;
    while (auto s = shared.next()) from_shared.push_back(s->origin);
    EXPECT_EQ(from_shared, order);
    EXPECT_EQ(shared.remaining(), 0u);

    t.compact_page_at({16, 0, 0});
    t.compact_page_at({0, 0, 176});
    // With the flag set, compact pages are skipped. Two have just been compacted and the one at x
    // 144 is gone, which leaves the page at y 32.
    EXPECT_EQ(t.next_page_after(std::nullopt, true)->origin, (TerrainCell{0, 32, 0}));
    // The search does not wrap: after the last match it returns nothing, and a caller that wants
    // to cycle has to start again from nullopt.
    EXPECT_FALSE(t.next_page_after(TerrainCell{0, 32, 0}, true));
    EXPECT_FALSE(t.next_page_after(TerrainCell{0, 0, 176}, false));
    EXPECT_EQ(t.next_page_after(TerrainCell{0, 32, 0}, false)->origin, (TerrainCell{0, 0, 176}));
}

TEST(Terrain, SinglePageWorldUsesTheRootAsSlot) {
    Terrain t = Terrain::create({10, 20, 5}, RootContent::Empty);
    ASSERT_EQ(t.levels(), 0u);
    t.write_values({2, 3, 4}, std::vector<std::uint32_t>{kStone, kStone}, 1);
    ASSERT_TRUE(t.root().as_page());
    EXPECT_EQ(t.root().as_page()->dims(), (PageDims{10, 20, 5}));
    // A clipped page stores 10 x 20 x 5 = 1000 cells, so its materials take 2000 bytes and not the
    // 16384 of a full page.
    EXPECT_EQ(t.material_payload(), 2u * 1000);
    EXPECT_EQ(t.compaction_bytes({0, 0, 0}), 20u * 1000 + 2 * 100 + 176);
    TerrainCursor cursor(t);
    EXPECT_EQ(cursor.page_at({3, 3, 4}), t.root().as_page());
    EXPECT_EQ(t.next_page_after(std::nullopt, false), (PageSlot{{0, 0, 0}, {10, 20, 5}}));
    EXPECT_FALSE(t.next_page_after(TerrainCell{0, 0, 0}, false));
    // The three queries split the column at the stone in y 3: open up to 3, solid up to 4, then
    // open up to the world's height of 20.
    EXPECT_EQ(t.first_change_along({2, 0, 4}), (std::pair<std::uint64_t, CellState>(3, CellState::Open)));
    EXPECT_EQ(t.first_change_along({2, 3, 4}), (std::pair<std::uint64_t, CellState>(4, CellState::Solid)));
    EXPECT_EQ(t.first_change_along({2, 4, 4}), (std::pair<std::uint64_t, CellState>(20, CellState::Open)));
    t.write_values({2, 3, 4}, std::vector<std::uint32_t>{0, 0}, 0);
    EXPECT_TRUE(t.root().is_empty());
    EXPECT_EQ(t.material_payload(), 0u);
}

TEST(Terrain, ColumnTopStopsAtTheHighestUnknownNode) {
    Terrain t = Terrain::create({16, 512, 16}, RootContent::Empty);
    ASSERT_EQ(t.levels(), 2u);
    t.write_values({1, 3, 1}, std::vector<std::uint32_t>{kStone}, 0);
    auto& root = *TerrainProbe::root(t).interior_handle();
    // Children are numbered with x fastest and eight to a row, so index 8 is the second node in y.
    root->children[8] = TerrainNode::unknown();  // the level-1 node of y 256..511
    root->unknown_children = 1;
    expect_counters_exact(t);
    EXPECT_EQ(t.top_solid_in_column(1, 1, 512), (ColumnTop{CellState::Unknown, 511}));
    EXPECT_EQ(t.top_solid_in_column(1, 1, 300), (ColumnTop{CellState::Unknown, 299}));
    // A limit of 256 ends just below the Unknown node, so the search gets past it and finds the
    // stone at y 3.
    EXPECT_EQ(t.top_solid_in_column(1, 1, 256), (ColumnTop{CellState::Solid, 3}));
    EXPECT_FALSE(t.is_known({{0, 250, 0}, {16, 260, 16}}));
    EXPECT_TRUE(t.is_known({{0, 0, 0}, {16, 256, 16}}));
    // An open level-1 node at the far edge: its box ends at the extents.
    Terrain edge = Terrain::create({200, 40, 16}, RootContent::Empty);
    edge.write_values({0, 0, 0}, std::vector<std::uint32_t>{kStone}, 0);
    EXPECT_EQ(edge.open_box_at({150, 39, 3}), (TerrainBox{{128, 0, 0}, {200, 40, 16}}));
}

TEST(Terrain, CoverAndInstallThroughTheTerrain) {
    const TerrainCell ext{64, 32, 16};
    Terrain t = Terrain::create(ext, RootContent::Unknown);
    ASSERT_EQ(t.levels(), 1u);
    // The budget pays for exactly one interior node, the one that splitting the Unknown root
    // needs. After the cover it is used up.
    std::uint64_t budget = Terrain::kInteriorBytes;
    // Extents other than the terrain's own are refused before anything splits.
    EXPECT_FALSE(t.cover({0, 0, 0}, 0, TerrainCell{128, 32, 16}, budget));
    EXPECT_EQ(budget, Terrain::kInteriorBytes);
    EXPECT_TRUE(t.cover({0, 0, 0}, 0, ext, budget));
    EXPECT_EQ(budget, 0u);
    // Only the covered slot became open air. Its neighbour under the same new node remains
    // Unknown.
    EXPECT_FALSE(t.voxel_at({16, 0, 0}).known);
    ASSERT_TRUE(t.region_at({0, 0, 0}));
    EXPECT_FALSE(t.region_at({0, 0, 0})->page);

    std::vector<Voxel> voxels(16 * 32 * 16);
    // Voxels are listed with x fastest, so index 5 is x 5 in the page and x 16 + 5 = 21 in the
    // world.
    voxels[5] = {kStone, 3};
    const auto region = TerrainPage::from_voxels({16, 0, 0}, {16, 32, 16}, voxels);
    ASSERT_TRUE(region && region->page);
    EXPECT_FALSE(t.install_region(*region, 2));  // material 3 of 2
    // The refused region must not have been counted, so its material payload may enter the total
    // only after the accepted call.
    EXPECT_EQ(t.material_payload(), 0u);
    EXPECT_TRUE(t.install_region(*region, 3));
    EXPECT_EQ(t.voxel_at({21, 0, 0}), (VoxelLookup{true, {kStone, 3}}));
    EXPECT_EQ(t.material_payload(), region->page->material_payload());
    expect_counters_exact(t);
}

// Ten thousand random edits against a plain array of the same cells.
TEST(Terrain, RandomEditsMatchDenseModel) {
    const TerrainCell ext{150, 70, 40};  // L = 2, clipped slots on every axis
    Terrain t = Terrain::create(ext, RootContent::Empty);
    ASSERT_EQ(t.levels(), 2u);
    struct Cell {
        std::uint32_t value = 0;
        std::uint16_t material = 0;
        bool operator==(const Cell&) const = default;
    };
    std::vector<Cell> model(ext[0] * ext[1] * ext[2]);
    // The model is a flat array with x fastest, so a run along x is contiguous in it.
    auto at = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) -> Cell& {
        return model[x + ext[0] * (y + ext[1] * z)];
    };
    // A slot holds a page exactly when one of its cells is nonzero; an emptied
    // page is dropped with whatever materials its air cells carried.
    auto settle_slot = [&](std::uint64_t sx, std::uint64_t sy, std::uint64_t sz) {
        const std::uint64_t x1 = std::min(sx + 16, ext[0]), y1 = std::min(sy + 32, ext[1]), z1 = std::min(sz + 16, ext[2]);
        for (std::uint64_t z = sz; z < z1; ++z)
            for (std::uint64_t y = sy; y < y1; ++y)
                for (std::uint64_t x = sx; x < x1; ++x)
                    if (at(x, y, z).value != 0) return;
        // Reached when the slot has no nonzero value left. The tree has dropped the page by then,
        // and without this reset the model would still expect its old materials.
        for (std::uint64_t z = sz; z < z1; ++z)
            for (std::uint64_t y = sy; y < y1; ++y)
                for (std::uint64_t x = sx; x < x1; ++x) at(x, y, z).material = 0;
    };
    auto slot_has_page = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return t.region_at({x & ~15ull, y & ~31ull, z & ~15ull})->page != nullptr;
    };
    auto check_all = [&](const Terrain& terrain, const std::vector<Cell>& m) {
        // Whole rows go through the cursor and the same cells through voxel_at, so the two ways of
        // reading are checked against each other as well as against the model.
        TerrainCursor cursor(terrain);
        std::vector<std::uint32_t> row(ext[0]);
        for (std::uint64_t z = 0; z < ext[2]; ++z)
            for (std::uint64_t y = 0; y < ext[1]; ++y) {
                ASSERT_TRUE(cursor.read_values({0, y, z}, row));
                for (std::uint64_t x = 0; x < ext[0]; ++x) {
                    const Cell& c = m[x + ext[0] * (y + ext[1] * z)];
                    ASSERT_EQ(row[x], c.value);
                    const VoxelLookup v = terrain.voxel_at({x, y, z});
                    ASSERT_EQ(v.voxel.value, c.value);
                    ASSERT_EQ(v.voxel.material, c.material) << x << " " << y << " " << z;
                    // Solidity depends on the solid bit, while the rule for keeping a page asks
                    // for any nonzero value. The palette has an entry without that bit added, to
                    // keep the two apart.
                    ASSERT_EQ(terrain.solid_at({x, y, z}), (c.value & kSolidBit) != 0);
                }
            }
    };

    // The fixed seed makes a failing step repeatable. Adding, removing or reordering draws changes
    // all edits that follow.
    std::mt19937_64 rng(42);
    const std::uint32_t palette[] = {0, 0, kStone, kSolidBit | 0x102030, kSolidBit | 0x02000000 | 7, 0x00FFFFFF};
    std::optional<TerrainSnapshot> snapshot;
    std::vector<Cell> snapshot_model;
    for (int step = 0; step < 10000; ++step) {
        const std::uint64_t y = rng() % ext[1], z = rng() % ext[2];
        const std::uint64_t x = rng() % ext[0];
        // Since x is below the extent, the modulus is at least 1 and the run ends inside the
        // world. At x 149 it can only be 1 cell long.
        const std::uint64_t n = 1 + rng() % std::min<std::uint64_t>(40, ext[0] - x);
        const int op = static_cast<int>(rng() % 10);
        if (op < 6) {
            std::vector<std::uint32_t> values(n);
            const std::uint32_t base = palette[rng() % 6];
            for (auto& v : values) v = (rng() % 4 == 0) ? palette[rng() % 6] : base;
            const auto material = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 4 : 0);
            t.write_values({x, y, z}, values, material);
            for (std::uint64_t i = 0; i < n; ++i) at(x + i, y, z) = {values[i], material};
        } else if (op < 8) {
            std::vector<std::uint16_t> materials(n);
            for (auto& m : materials) m = static_cast<std::uint16_t>(rng() % 3);
            // Materials written to open slots are ignored by the tree, so the model takes them
            // just where a page exists. Writing materials creates no pages, so this can be asked
            // before the call.
            for (std::uint64_t i = 0; i < n; ++i)
                if (slot_has_page(x + i, y, z)) at(x + i, y, z).material = materials[i];
            t.write_materials({x, y, z}, materials);
        } else {
            const TerrainCell origin{x & ~15ull, y & ~31ull, z & ~15ull};
            const auto bytes = t.compaction_bytes(origin);
            EXPECT_TRUE(t.compact_page_at(origin));
            if (bytes) {
                EXPECT_EQ(t.compaction_bytes(origin), 0u);
            }
        }
        // A run of up to 40 cells can touch four slots, for example x 15..54, and any of them may
        // have lost its last nonzero value.
        for (std::uint64_t sx = x & ~15ull; sx < x + n; sx += 16) settle_slot(sx, y & ~31ull, z & ~15ull);
        for (std::uint64_t i = 0; i < n; ++i) {
            const Cell& c = at(x + i, y, z);
            const VoxelLookup v = t.voxel_at({x + i, y, z});
            ASSERT_EQ(v.voxel.value, c.value) << step;
            ASSERT_EQ(v.voxel.material, c.material) << step;
        }
        expect_counters_exact(t);
        // A failed ASSERT inside a helper returns from that helper alone, so the loop has to look
        // for failures itself and stop at the first bad step.
        if (::testing::Test::HasFailure()) FAIL() << "step " << step;
        if (step == 3000) {
            snapshot = t.snapshot({});
            // The model is copied at the same step as the snapshot. The comparison after the loop
            // then shows that almost 7000 further edits did not reach the shared pages.
            snapshot_model = model;
        }
        if (step % 2500 == 0) check_all(t, model);
    }
    check_all(t, model);
    check_all(snapshot->terrain, snapshot_model);
    expect_counters_exact(snapshot->terrain);
}

}  // namespace
}  // namespace tovek::world::terrain_test
