/*
 * Checks edits to a tree of water pages: when uniform pages and nodes fold, when the world counts
 * as complete, how page identities change, and that copies keep their contents while the source is
 * edited. The fixed cases compare exact counts and node kinds, with page_content building pages by
 * hand for store_page and place_page. The parameterised test applies random edits to both a
 * WaterColumns and a flat Model, which expect_matches compares column by column. Each edit has to
 * reach both, since Model cannot follow the tree by itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "world/water_columns.hpp"
#include "water_test_support.hpp"

namespace tovek::world {
namespace {

using water_test::check_tree;
using water_test::region;

// A page content as a loader would build it: the given columns unknown and
// the given regions, everything else known and dry.
WaterPage page_content(std::uint64_t px, std::uint64_t pz, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& unknown,
                       const std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<WaterRegion>>& wet) {
    WaterPage page;
    page.identity = next_water_page_identity();
    for (const auto& [x, z] : unknown) {
        const std::uint32_t c = WaterPage::column_index(x, z);
        // Bit c of the mask stands for column c, spread over 64-bit words: c = 84 sets bit 20 of
        // word 1.
        page.unknown_mask[c / 64] |= std::uint64_t(1) << (c % 64);
        ++page.unknown_count;
    }
    // Regions are appended in column order and each end is the running total, so column c owns the
    // range from the previous end to its own. With two regions in column 0 and one in column 2,
    // the ends begin 2, 2, 3; a column without water repeats the end before it.
    for (std::uint32_t c = 0; c < 256; ++c) {
        const auto it = wet.find({px + c % 16, pz + c / 16});
        if (it != wet.end()) page.regions.insert(page.regions.end(), it->second.begin(), it->second.end());
        page.column_ends[c] = page.regions.size();
    }
    return page;
}

TEST(WaterEdits, EdgePageCollapsesAtItsInExtentColumns) {
    // 21 columns wide: the page at x 16 holds 5 x 16 = 80 in-extent columns.
    WaterColumns columns = WaterColumns::known_dry(21, 16);
    ASSERT_EQ(columns.levels, 1u);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> unknown;
    for (std::uint64_t z = 0; z < 16; ++z) {
        for (std::uint64_t x = 16; x < 21; ++x) unknown.emplace_back(x, z);
    }
    const auto last = unknown.back();
    unknown.pop_back();
    columns.store_page(16, 0, page_content(16, 0, unknown, {}));
    EXPECT_FALSE(columns.refresh_complete());
    const WaterNode& slot = columns.root.interior()->children[1];
    ASSERT_NE(slot.page(), nullptr);
    EXPECT_EQ(slot.page()->unknown_count, 79u);
    check_tree(columns);

    unknown.push_back(last);
    // With 80 of 80 columns unknown the slot turns Unknown. The page's other 176 columns lie
    // outside the extents and are not marked, so a fold that waited for 256 unknown columns would
    // not happen here.
    columns.store_page(16, 0, page_content(16, 0, unknown, {}));
    EXPECT_TRUE(columns.root.interior()->children[1].is_unknown());
    check_tree(columns);

    // From an unknown world, one known column makes a page of 79 unknown
    // columns, and putting Unknown back folds the whole tree.
    WaterColumns fresh = WaterColumns::all_unknown(21, 16);
    // An empty region list means known and dry, not unknown. The result is the tree's
    // completeness: of 336 columns 335 are still unknown, so it is false.
    EXPECT_FALSE(fresh.set_column_regions(20, 5, {}));
    ASSERT_NE(fresh.root.interior(), nullptr);
    EXPECT_EQ(fresh.root.interior()->children[1].page()->unknown_count, 79u);
    check_tree(fresh);
    fresh.place_page(16, 0, WaterNode::unknown());
    EXPECT_TRUE(fresh.root.is_unknown());
    EXPECT_FALSE(fresh.refresh_complete());
}

TEST(WaterEdits, DryingTheOnlyWetColumnFoldsToTheRoot) {
    WaterColumns columns = WaterColumns::known_dry(300, 300);
    ASSERT_EQ(columns.levels, 2u);
    const std::vector<WaterRegion> wet = {region(200, 210, 3, 1000)};
    EXPECT_TRUE(columns.set_column_regions(200, 210, wet));
    ASSERT_NE(columns.root.interior(), nullptr);
    const WaterPage& page = *columns.slot_of(200, 210).page();
    // A node's subtree_bytes counts the node itself as well as everything beneath it: here root,
    // level-1 node and page.
    EXPECT_EQ(columns.root.interior()->subtree_bytes, 2 * kWaterInteriorBytes + page.charge());
    // The charge follows the vector's capacity rather than its size, so spare room left by growth
    // is paid for too.
    EXPECT_EQ(page.charge(), kWaterPageBaseBytes + kWaterRegionBytes * page.regions.capacity());
    check_tree(columns);
    // Folding runs upward: the page has no water left and becomes Empty, which leaves the level-1
    // node with nothing but Empty children, and then the root.
    EXPECT_TRUE(columns.set_column_regions(200, 210, {}));
    EXPECT_TRUE(columns.root.is_empty());
}

TEST(WaterEdits, LastUnknownColumnOfAPage) {
    for (const bool wet_last : {false, true}) {
        WaterColumns columns = WaterColumns::all_unknown(16, 16);
        ASSERT_EQ(columns.levels, 0u);
        // Sixteen by sixteen columns fit one page, so the root itself is the page. The loop goes x
        // fastest and ends with c = 254, which is (14, 15), leaving (15, 15) as the one unknown
        // column.
        for (std::uint64_t c = 0; c < 255; ++c) {
            EXPECT_FALSE(columns.set_column_regions(c % 16, c / 16, {}));
        }
        ASSERT_NE(columns.root.page(), nullptr);
        EXPECT_EQ(columns.root.page()->unknown_count, 1u);
        const std::vector<WaterRegion> wet = {region(15, 15, 0, 10)};
        EXPECT_TRUE(columns.set_column_regions(15, 15, wet_last ? std::span<const WaterRegion>(wet)
                                                                 : std::span<const WaterRegion>()));
        EXPECT_TRUE(columns.complete);
        if (wet_last) {
            ASSERT_NE(columns.root.page(), nullptr);
            EXPECT_EQ(columns.root.page()->unknown_count, 0u);
        } else {
            EXPECT_TRUE(columns.root.is_empty());
        }
        check_tree(columns);
    }
}

TEST(WaterEdits, IdentityRenewsOnEveryEditAndSnapshotsStay) {
    WaterColumns columns = WaterColumns::known_dry(200, 200);
    const std::vector<WaterRegion> wet = {region(5, 6, 1, 700, 200, -32768, 12, 4)};
    columns.set_column_regions(5, 6, wet);
    const std::uint64_t first = columns.slot_of(5, 6).page()->identity;

    const WaterColumns snapshot = columns;
    EXPECT_TRUE(water_test::same_object(snapshot.root, columns.root));
    // The snapshot shares the old root and page, so this edit has to build new ones; writing in
    // place would change the identity seen through the snapshot as well.
    columns.set_column_regions(5, 6, wet);  // same regions, still a change
    const std::uint64_t second = columns.slot_of(5, 6).page()->identity;
    EXPECT_GT(second, first);
    EXPECT_FALSE(water_test::same_object(snapshot.root, columns.root));
    EXPECT_EQ(snapshot.slot_of(5, 6).page()->identity, first);
    EXPECT_TRUE(snapshot == columns);  // identities are not content

    const std::vector<WaterRegion> more = {region(7, 6, 0, 256)};
    columns.set_column_regions(7, 6, more);
    columns.set_column_regions(5, 6, {});
    EXPECT_EQ(snapshot.slot_of(5, 6).page()->identity, first);
    EXPECT_TRUE(regions_equal(snapshot.regions_of(5, 6), wet));
    EXPECT_TRUE(snapshot.regions_of(7, 6).empty());
    EXPECT_TRUE(columns.regions_of(5, 6).empty());
    check_tree(snapshot);
    check_tree(columns);
}

// A worker reads a snapshot while the owner keeps editing the tree it was
// taken from (run under ThreadSanitizer too).
TEST(WaterEdits, SnapshotReadWhileTheOwnerEdits) {
    WaterColumns live = WaterColumns::known_dry(256, 256);
    for (std::uint64_t i = 0; i < 256; ++i) {
        const std::vector<WaterRegion> wet = {region(i, (i * 7) % 256, 1, 600)};
        live.set_column_regions(i, (i * 7) % 256, wet);
    }
    const WaterColumns snapshot = live;
    std::uint64_t seen = 0;
    std::thread reader([&] {
        for (int round = 0; round < 20; ++round) {
            WaterRegionIter iter(snapshot.root);
            while (auto column = iter.next()) seen += column->size();
        }
    });
    // The edits go round the same 256 columns. As 256 is not a multiple of 3, a column met at i
    // and again at i + 256 gets a different remainder, so columns are both wetted and dried.
    for (std::uint64_t i = 0; i < 2000; ++i) {
        const std::uint64_t x = (i * 13) % 256, z = (i * 29) % 256;
        const std::vector<WaterRegion> wet = {region(x, z, 2, 900)};
        live.set_column_regions(x, z, i % 3 == 0 ? std::span<const WaterRegion>() : std::span<const WaterRegion>(wet));
    }
    // seen is a plain integer, so the join must come before it is read. Each of the 20 rounds
    // counts the 256 columns wetted at the start, one region each, giving 5,120 whatever the edits
    // did.
    reader.join();
    EXPECT_EQ(seen, 20u * 256u);
}

// Random edits of all three kinds against a plain map of columns.
class WaterModelTest : public ::testing::TestWithParam<std::tuple<std::uint64_t, std::uint64_t, bool>> {};

// Plain reference for the tree: known has one flag per column, and wet keeps entries only for
// columns with water. An unknown column must be set with no regions, since set does not check that
// the two agree.
struct Model {
    std::uint64_t x_extent = 0;
    std::uint64_t z_extent = 0;
    std::vector<char> known;  // x fastest
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<WaterRegion>> wet;

    bool is_known(std::uint64_t x, std::uint64_t z) const { return known[z * x_extent + x] != 0; }
    void set(std::uint64_t x, std::uint64_t z, bool is_known_now, std::vector<WaterRegion> regions) {
        known[z * x_extent + x] = is_known_now;
        if (regions.empty()) {
            wet.erase({x, z});
        } else {
            wet[{x, z}] = std::move(regions);
        }
    }
};

// A failed ASSERT returns from this function only, so a caller that wants to stop has to ask
// HasFatalFailure itself.
void expect_matches(const WaterColumns& columns, const Model& model) {
    static const std::vector<WaterRegion> none;
    for (std::uint64_t z = 0; z < model.z_extent; ++z) {
        for (std::uint64_t x = 0; x < model.x_extent; ++x) {
            ASSERT_EQ(columns.is_column_known(x, z), model.is_known(x, z)) << x << "," << z;
            const auto it = model.wet.find({x, z});
            ASSERT_TRUE(regions_equal(columns.regions_of(x, z), it == model.wet.end() ? none : it->second))
                << x << "," << z;
            const auto box = columns.known_box_at(x, z);
            ASSERT_EQ(box.has_value(), model.is_known(x, z)) << x << "," << z;
            if (box) {
                // The box must contain the asked column, stay inside the extents, and be one
                // column wide or begin on a page boundary. Its size is otherwise left open, so the
                // loops check each column it claims.
                ASSERT_TRUE(box->x0 <= x && x < box->x1 && box->z0 <= z && z < box->z1);
                ASSERT_LE(box->x1, model.x_extent);
                ASSERT_LE(box->z1, model.z_extent);
                ASSERT_TRUE(box->x1 - box->x0 == 1 || (box->x0 % 16 == 0));
                for (std::uint64_t bz = box->z0; bz < box->z1; ++bz) {
                    for (std::uint64_t bx = box->x0; bx < box->x1; ++bx) ASSERT_TRUE(model.is_known(bx, bz));
                }
                // A page answers for all of its columns, so a 1 x 1 box in
                // a partly unknown page is not known as a box.
                bool page_known = true;
                // Clearing the low four bits gives the page corner: x = 20 becomes 16. In a world
                // 21 wide the page there is 5 columns wide, and the loops stop at that.
                const std::uint64_t px = x & ~std::uint64_t(15), pz = z & ~std::uint64_t(15);
                for (std::uint64_t bz = pz; bz < pz + water_page_width(model.z_extent, pz); ++bz) {
                    for (std::uint64_t bx = px; bx < px + water_page_width(model.x_extent, px); ++bx) {
                        page_known = page_known && model.is_known(bx, bz);
                    }
                }
                ASSERT_EQ(columns.box_known(*box), page_known) << x << "," << z;
            }
        }
    }
    check_tree(columns);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> page_identities(const WaterColumns& columns) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::uint64_t pz = 0; pz < columns.z_extent; pz += 16) {
        for (std::uint64_t px = 0; px < columns.x_extent; px += 16) {
            // Slots without a page are left out, so a page that appears or folds also changes the
            // list. The key is unique while px stays below 65,536; the widest footprint here is
            // 1,100.
            if (const WaterPage* page = columns.slot_of(px, pz).page()) out.emplace_back(px + pz * 65536, page->identity);
        }
    }
    return out;
}

TEST_P(WaterModelTest, RandomEditsMatchAPlainModel) {
    // Plain variables: lambdas below capture them.
    const std::uint64_t x_extent = std::get<0>(GetParam());
    const std::uint64_t z_extent = std::get<1>(GetParam());
    const bool start_known = std::get<2>(GetParam());
    std::mt19937_64 rng(x_extent * 1000003 + z_extent * 7 + start_known);
    const std::uint64_t height = 64;
    WaterColumns columns =
        start_known ? WaterColumns::known_dry(x_extent, z_extent) : WaterColumns::all_unknown(x_extent, z_extent);
    Model model{x_extent, z_extent, std::vector<char>(x_extent * z_extent, start_known), {}};

    // Draws from 0 to n - 1. n must not be 0, because n - 1 would wrap to the largest value.
    const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    // Edits cluster on a few pages so that pages fill, empty and fold.
    const std::uint64_t page_cols = (x_extent + 15) / 16, page_rows = (z_extent + 15) / 16;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> hot;
    for (int i = 0; i < 4; ++i) hot.emplace_back(pick(page_cols) * 16, pick(page_rows) * 16);
    hot.emplace_back((page_cols - 1) * 16, (page_rows - 1) * 16);  // the edge page
    const auto random_page = [&] {
        if (pick(4) != 0) return hot[pick(hot.size())];
        return std::make_pair(pick(page_cols) * 16, pick(page_rows) * 16);
    };
    const auto random_column = [&] {
        const auto [px, pz] = random_page();
        return std::make_pair(px + pick(water_page_width(x_extent, px)), pz + pick(water_page_width(z_extent, pz)));
    };
    const auto random_regions = [&](std::uint64_t x, std::uint64_t z) {
        std::vector<WaterRegion> out;
        const std::uint64_t count = pick(3) == 0 ? 0 : 1 + pick(3);
        std::uint64_t floor = pick(10);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t bottom = floor + pick(4);
            if (bottom >= height) break;
            // Bottoms count whole cells and tops count 256ths of one, so room is the space up to
            // the ceiling in the finer unit. For bottom 63 it is 256, and top falls between 16,129
            // and 16,384, the ceiling itself.
            const core::u128 room = core::u128(height) * 256 - core::u128(bottom) * 256;
            const core::u128 top = core::u128(bottom) * 256 + 1 + static_cast<core::u128>(pick(std::min<std::uint64_t>(static_cast<std::uint64_t>(room), 1500)));
            const auto flow = [&] { return static_cast<std::int16_t>(static_cast<std::int64_t>(pick(65536)) - 32768); };
            out.push_back(region(x, z, bottom, top, static_cast<std::uint8_t>(1 + pick(255)), flow(), flow(),
                                 static_cast<std::uint32_t>(pick(3))));
            // Rounding up keeps the next region clear of this one: a top of 1000 gives floor 4,
            // since cell 3 is partly filled.
            floor = static_cast<std::uint64_t>((top + 255) / 256);
        }
        return out;
    };

    struct Snapshot {
        WaterColumns columns;
        Model model;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> identities;
    };
    std::vector<Snapshot> snapshots;

    const int operations = 4000;
    for (int op = 0; op < operations; ++op) {
        const std::uint64_t kind = pick(100);
        if (kind < 86) {
            const auto [x, z] = random_column();
            const std::vector<WaterRegion> regions = random_regions(x, z);
            const bool complete = columns.set_column_regions(x, z, regions);
            model.set(x, z, true, regions);
            ASSERT_EQ(complete, columns.complete);
            ASSERT_TRUE(regions_equal(columns.regions_of(x, z), regions));
            ASSERT_TRUE(columns.is_column_known(x, z));
        } else if (kind < 96) {
            // A page as a loader delivers it, some columns still unknown.
            const auto [px, pz] = random_page();
            std::vector<std::pair<std::uint64_t, std::uint64_t>> unknown;
            std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<WaterRegion>> wet;
            const std::uint64_t unknown_share = pick(3);  // none, some, all
            for (std::uint64_t z = pz; z < pz + water_page_width(z_extent, pz); ++z) {
                for (std::uint64_t x = px; x < px + water_page_width(x_extent, px); ++x) {
                    if (unknown_share == 2 || (unknown_share == 1 && pick(3) == 0)) {
                        unknown.emplace_back(x, z);
                        model.set(x, z, false, {});
                    } else {
                        auto regions = pick(4) == 0 ? random_regions(x, z) : std::vector<WaterRegion>();
                        // The model takes its copy before wet takes the vector itself; in the
                        // other order it would be given a moved-from vector.
                        model.set(x, z, true, regions);
                        if (!regions.empty()) wet[{x, z}] = std::move(regions);
                    }
                }
            }
            columns.store_page(px, pz, page_content(px, pz, unknown, wet));
            columns.refresh_complete();
        } else {
            // Uniform nodes and whole pages put in place, as a restore does.
            const auto [px, pz] = random_page();
            const std::uint64_t what = pick(3);
            std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<WaterRegion>> wet;
            for (std::uint64_t z = pz; z < pz + water_page_width(z_extent, pz); ++z) {
                for (std::uint64_t x = px; x < px + water_page_width(x_extent, px); ++x) {
                    std::vector<WaterRegion> regions;
                    // wet is empty only at the page's first column, so that column always draws,
                    // and each later one draws with a chance of one in five.
                    if (what == 2 && (wet.empty() || pick(5) == 0)) regions = random_regions(x, z);
                    // A page of known dry columns belongs in the tree as Empty, so a first column
                    // that drew nothing gets the thinnest region, 1/256 of a cell.
                    if (what == 2 && regions.empty() && wet.empty()) regions = {region(x, z, 0, 1)};
                    model.set(x, z, what != 0, regions);
                    if (!regions.empty()) wet[{x, z}] = std::move(regions);
                }
            }
            WaterNode node = what == 0   ? WaterNode::unknown()
                             : what == 1 ? WaterNode::empty()
                                         : WaterNode::make_page(page_content(px, pz, {}, wet));
            columns.place_page(px, pz, std::move(node));
            columns.refresh_complete();
        }
        if (op % 500 == 499) {
            expect_matches(columns, model);
            if (HasFatalFailure()) return;
            snapshots.push_back({columns, model, page_identities(columns)});
        }
    }
    expect_matches(columns, model);
    // Every earlier copy still holds what it held when it was taken.
    for (const Snapshot& s : snapshots) {
        expect_matches(s.columns, s.model);
        // Identities are compared apart from the contents, as a shared page edited in place could
        // end with equal regions and still show a newer number.
        EXPECT_EQ(page_identities(s.columns), s.identities);
    }
}

// The footprints differ in depth: 10 x 7 lies within one page, 21 x 37 has cut-off pages on both
// sides, 150 x 300 needs two levels, and 1100 x 40 passes the 1,024 columns of two levels and
// needs a third.
INSTANTIATE_TEST_SUITE_P(Footprints, WaterModelTest,
                         ::testing::Values(std::make_tuple(150, 300, false), std::make_tuple(150, 300, true),
                                           std::make_tuple(21, 37, false), std::make_tuple(10, 7, true),
                                           std::make_tuple(1100, 40, false)));

}  // namespace
}  // namespace tovek::world
