/*
 * Checks one terrain page at a time: how its voxels are stored, which form compaction picks, what
 * each write does to revisions and row masks, and how pages are built from and stored back to
 * little-endian cells. Most tests fill a page through a function of the voxel index, which runs
 * along x, then y, then z, and then compare sizes, representations or single voxels. The block
 * helpers lay a page's cells inside a larger buffer, so the row-based builder must follow strides.
 * Since page equality ignores representation, the tests check the form separately where it
 * matters.
 */
#include "world/terrain_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tovek::world::terrain_page_test {
namespace {

constexpr PageDims kFull{16, 32, 16};
constexpr std::uint32_t kStone = kSolidBit | 0x808080;
constexpr std::uint32_t kGrass = kSolidBit | 0x20A020;

// Fills a page row by row with a value per voxel index.
template <class F>
TerrainPage filled(PageDims dims, F value_of, std::uint16_t material = 0) {
    // The index of a row's first voxel is r * dims.x, so on a 16-wide page row 2 starts at 32.
    // Each row is written whole, and the page stays as the writes leave it; callers that want a
    // compact form call compact() themselves.
    TerrainPage page = TerrainPage::create(dims);
    std::vector<std::uint32_t> row(dims.x);
    for (std::uint32_t r = 0; r < dims.rows(); ++r) {
        for (std::uint32_t x = 0; x < dims.x; ++x) row[x] = value_of(r * dims.x + x);
        page.write_values(r * dims.x, row, material);
    }
    return page;
}

TEST(TerrainPage, VoxelsOrderByValueThenMaterial) {
    // The 48-bit key: material above the value's 32 bits.
    EXPECT_LT((Voxel{0xFFFFFFFF, 0}), (Voxel{1, 1}));
    // Stone has the larger value but the smaller material, so material decides here; in the next
    // check the materials tie and the value decides.
    EXPECT_LT((Voxel{kStone, 1}), (Voxel{kGrass, 2}));
    EXPECT_LT((Voxel{kGrass, 2}), (Voxel{kStone, 2}));
    EXPECT_EQ(Voxel::from_key((Voxel{kStone, 7}).key()), (Voxel{kStone, 7}));
}

TEST(TerrainPage, ByteSizesOfTheRepresentations) {
    TerrainPage dense = filled(kFull, [](std::uint32_t i) { return kStone + (i % 300); });
    // A full page has 8,192 voxels in 512 rows. The values take 4 * 8,192 = 32,768 bytes, and the
    // other 1,144 are the 120 + 1,024 that the compaction test also counts. Materials add 2 bytes
    // per voxel, 16,384, plus 56 more.
    EXPECT_EQ(dense.byte_size(), 33912u);
    TerrainPage with_materials = filled(kFull, [](std::uint32_t i) { return kStone + (i % 300); }, 3);
    EXPECT_EQ(with_materials.byte_size(), 50352u);
    EXPECT_EQ(with_materials.material_payload(), 2u * 8192);

    TerrainPage uniform = filled(kFull, [](std::uint32_t) { return kStone; });
    uniform.compact();
    ASSERT_TRUE(std::holds_alternative<UniformValues>(uniform.values()));
    // One key of 8 bytes replaces the whole value array: 1,144 + 8 = 1,152.
    EXPECT_EQ(uniform.byte_size(), 1152u);
    EXPECT_FALSE(uniform.needs_compaction());

    TerrainPage two = filled(kFull, [](std::uint32_t i) { return i % 2 ? kStone : kGrass; });
    two.compact();
    ASSERT_TRUE(std::holds_alternative<Palette8Values>(two.values()));
    EXPECT_EQ(two.byte_size(), 9352u);  // 8,192 + 16 instead of 32,768
    EXPECT_EQ(TerrainPage::max_bytes(kFull), 14u * 8192);
    // A dimension of zero, or one beyond the 16 x 32 x 16 slot, has no valid size, so the result
    // is empty rather than a number.
    EXPECT_FALSE(TerrainPage::max_bytes({0, 1, 1}));
    EXPECT_FALSE(TerrainPage::max_bytes({17, 1, 1}));
}

TEST(TerrainPage, CompactionThresholds) {
    TerrainPage tiny = filled({1, 2, 1}, [](std::uint32_t) { return kStone; });
    tiny.compact();  // D = 8 is below the 9 bytes a uniform page needs
    EXPECT_TRUE(std::holds_alternative<DenseValues>(tiny.values()));
    EXPECT_FALSE(tiny.needs_compaction());
    // Three voxels take 12 dense bytes, which is enough for the uniform form to pay off.
    TerrainPage three = filled({1, 3, 1}, [](std::uint32_t) { return kStone; });
    three.compact();
    EXPECT_TRUE(std::holds_alternative<UniformValues>(three.values()));

    // 257 keys: 16-bit indices pay off on a full page but not on a small one.
    TerrainPage wide = filled(kFull, [](std::uint32_t i) { return kStone + (i % 257); });
    // The copy keeps the dense form, so the later equality check compares content across two
    // representations.
    const TerrainPage before = wide;
    wide.compact();
    // With 257 keys a one-byte index no longer reaches every palette entry. Two-byte indices cost
    // 2 * 8,192 + 8 * 257 = 18,440 bytes against 32,768 dense; on the 512-voxel page below, the
    // same palette costs 3,080 against 2,048, so that page stays dense.
    ASSERT_TRUE(std::holds_alternative<Palette16Values>(wide.values()));
    const auto& palette = std::get<Palette16Values>(wide.values()).palette;
    EXPECT_EQ(palette.size(), 257u);
    EXPECT_TRUE(std::is_sorted(palette.begin(), palette.end()));
    EXPECT_EQ(wide, before);
    EXPECT_EQ(wide.byte_size(), 120 + 1024 + 8 * 257 + 2 * 8192u);
    TerrainPage narrow = filled({16, 32, 1}, [](std::uint32_t i) { return kStone + (i % 257); });
    narrow.compact();  // 2 * 512 + 8 * 257 is not below 4 * 512
    EXPECT_TRUE(std::holds_alternative<DenseValues>(narrow.values()));
}

TEST(TerrainPage, MaterialsPayloadAndSharing) {
    TerrainPage page = filled({4, 2, 2}, [](std::uint32_t) { return kStone; });
    const std::vector<std::uint16_t> fives(4, 5), zeros(4, 0);
    // A single nonzero material gives the whole page an array: 16 voxels at 2 bytes are 32, though
    // only the first row of four is set.
    page.write_materials(0, fives);
    EXPECT_EQ(page.material_payload(), 32u);
    // The clone must be taken before the zeros are written: it shares the material array at that
    // point, which is what makes the next write have to copy. It keeps the same revision until one
    // of the two pages changes.
    TerrainPage clone = page.clone_dense();
    EXPECT_EQ(clone.revision(), page.revision());
    page.write_materials(0, zeros);  // copies the shared array, then drops it
    EXPECT_EQ(page.material_payload(), 0u);
    EXPECT_EQ(clone.voxel(0).material, 5);
    EXPECT_NE(clone.revision(), page.revision());

    clone.compact();
    EXPECT_EQ(clone.material_payload(), 2u * 2);  // two keys: stone with 5 and stone with 0
    // Going back to dense must rebuild the full material array and its count of nonzero entries,
    // here the four voxels of row 0.
    const DenseValues back = clone.to_dense();
    ASSERT_TRUE(back.materials.data);
    EXPECT_EQ(back.materials.nonzero, 4u);
}

TEST(TerrainPage, RevisionsPerWrite) {
    TerrainPage page = TerrainPage::create({16, 1, 1});
    const std::vector<std::uint32_t> run(3, kStone);
    // Nothing else takes revisions while this test runs, so each write
    // advances the process-wide counter by exactly what it consumed.
    std::uint64_t r0 = page.revision();
    page.write_values(2, run, 0);  // values change, the material stays 0: one revision
    const std::uint64_t r1 = page.revision();
    EXPECT_EQ(r1 - r0, 1u);
    page.write_values(2, run, 7);  // material changes: two revisions
    const std::uint64_t r2 = page.revision();
    page.write_values(2, run, 7);  // same material: one
    const std::uint64_t r3 = page.revision();
    EXPECT_EQ(r2 - r1, 2u);
    EXPECT_EQ(r3 - r2, 1u);
    // Bit x of a row mask stands for the voxel at x, so a run of three starting at 2 sets bits 2,
    // 3 and 4. Writing air over 3 and 4 leaves only bit 2, and the occupied count follows.
    EXPECT_EQ(page.solid_rows()[0], 0b11100);
    EXPECT_EQ(page.occupied(), 3u);
    const std::vector<std::uint32_t> air(2, 0);
    page.write_values(3, air, 0);
    EXPECT_EQ(page.solid_rows()[0], 0b00100);
    EXPECT_EQ(page.occupied(), 1u);
    EXPECT_TRUE(page.values_equal(2, std::vector<std::uint32_t>{kStone, 0, 0}));
    EXPECT_TRUE(page.materials_all(2, 1, 7));
    // Writing air with material 0 also cleared the 7 that those two voxels had.
    EXPECT_TRUE(page.materials_all(3, 2, 0));
}

TEST(TerrainPage, FromVoxels) {
    std::vector<Voxel> voxels(2 * 3 * 1);
    // Three refusals: an origin that is not on a slot boundary, five voxels where the dimensions
    // need six, and a zero dimension. Each returns no region at all, unlike the all-air input
    // below, which returns a region whose page is null.
    EXPECT_FALSE(TerrainPage::from_voxels({1, 0, 0}, {2, 3, 1}, voxels));
    EXPECT_FALSE(TerrainPage::from_voxels({0, 0, 0}, {2, 3, 1}, std::span(voxels).first(5)));
    EXPECT_FALSE(TerrainPage::from_voxels({0, 0, 0}, {0, 3, 1}, {}));
    const auto empty = TerrainPage::from_voxels({16, 32, 0}, {2, 3, 1}, voxels);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->page);
    voxels[4] = {kStone, 2};
    const auto one = TerrainPage::from_voxels({16, 32, 0}, {2, 3, 1}, voxels);
    ASSERT_TRUE(one && one->page);
    EXPECT_EQ(one->page->occupied(), 1u);
    // Index 4 in a page 2 wide is x = 0 of row 4 / 2 = 2, so that row's mask is 1.
    EXPECT_EQ(one->page->solid_rows()[2], 1u);
    EXPECT_EQ(one->page->voxel(4), (Voxel{kStone, 2}));
    voxels[1] = {0x123456, 0};  // colour without the solid bit
    EXPECT_FALSE(TerrainPage::from_voxels({0, 0, 0}, {2, 3, 1}, voxels));
    voxels[1] = {0, 3};  // material on air
    EXPECT_FALSE(TerrainPage::from_voxels({0, 0, 0}, {2, 3, 1}, voxels));
}

// A page slot's voxels embedded in a larger little-endian block (values,
// then a parallel material block), at an offset inside it, as a map chunk
// holding several pages lays them out.
struct RowBlock {
    std::size_t x = 0, y = 0, z = 0;  // block size
    std::vector<std::uint8_t> values, materials;
    // Gives a cell index, not a byte offset; callers multiply by 4 for values and by 2 for
    // materials.
    std::size_t at(std::size_t px, std::size_t py, std::size_t pz) const { return px + x * (py + y * pz); }
};

template <class F>
RowBlock embed(PageDims dims, F voxel_of, std::size_t ox, std::size_t oy, std::size_t oz) {
    // The block is larger than the page on the far side of every axis, and on the near side by the
    // offset. A 5 x 7 x 3 page at (3, 2, 1) sits in an 11 x 11 x 5 block, so neither rows nor
    // layers of the page are contiguous.
    RowBlock b{ox + dims.x + 3, oy + dims.y + 2, oz + dims.z + 1, {}, {}};
    // Cells outside the page hold bytes the page must not read.
    b.values.assign(4 * b.x * b.y * b.z, 0xEE);
    b.materials.assign(2 * b.x * b.y * b.z, 0xEE);
    for (std::uint32_t i = 0; i < dims.voxels(); ++i) {
        const Voxel v = voxel_of(i);
        // For that page, voxel 38 is local (3, 0, 1), which lands at (6, 2, 2) in the block: cell
        // 6 + 11 * (2 + 11 * 2) = 270.
        const std::size_t c = b.at(ox + i % dims.x, oy + i / dims.x % dims.y, oz + i / dims.x / dims.y);
        for (int k = 0; k < 4; ++k) b.values[4 * c + k] = static_cast<std::uint8_t>(v.value >> (8 * k));
        for (int k = 0; k < 2; ++k) b.materials[2 * c + k] = static_cast<std::uint8_t>(v.material >> (8 * k));
    }
    return b;
}

// Both strides count cells: b.x to the next row, b.x * b.y to the next layer. The result points
// into the block's vectors, so the block must outlive its use. A null material pointer means that
// there is no material block.
PageRowsLe rows_of(const RowBlock& b, std::size_t ox, std::size_t oy, std::size_t oz, bool materials) {
    const std::size_t c = b.at(ox, oy, oz);
    return {b.values.data() + 4 * c, materials ? b.materials.data() + 2 * c : nullptr, b.x, b.x * b.y};
}

TEST(TerrainPage, FromRowsBuildsWhatRowWritesAndCompactionBuild) {
    struct Case {
        const char* name;
        PageDims dims;
        Voxel (*voxel_of)(std::uint32_t);
    };
    // The key counts choose the form. In the 600-key case i % 600 already fixes whether i is even,
    // because 600 is even, so the alternating material adds no further keys.
    const Case cases[] = {
        {"uniform", kFull, [](std::uint32_t) { return Voxel{kStone, 0}; }},
        {"uniform with a material", kFull, [](std::uint32_t) { return Voxel{kStone, 2}; }},
        {"air and two colours", kFull, [](std::uint32_t i) { return i % 3 == 0 ? Voxel{} : Voxel{i % 2 ? kStone : kGrass, 0}; }},
        {"materials on some", kFull, [](std::uint32_t i) { return Voxel{kStone + i % 5, static_cast<std::uint16_t>(i % 7 == 0)}; }},
        {"257 keys", kFull, [](std::uint32_t i) { return Voxel{kStone + i % 257, 0}; }},
        {"600 keys", kFull, [](std::uint32_t i) { return Voxel{kGrass + i % 600, static_cast<std::uint16_t>(i % 2)}; }},
        {"all distinct", kFull, [](std::uint32_t i) { return Voxel{kStone + i, 0}; }},
        {"all distinct with materials", kFull, [](std::uint32_t i) { return Voxel{kStone + i, 9}; }},
        {"clipped slot", {5, 7, 3}, [](std::uint32_t i) { return i % 4 ? Voxel{kStone, 0} : Voxel{}; }},
        {"too small to compact", {1, 2, 1}, [](std::uint32_t) { return Voxel{kGrass, 0}; }},
    };
    // One workspace serves every case, so whatever a full page leaves in it must not leak into the
    // smaller pages that follow.
    PageBuildWorkspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reference: the page written row by row, its materials set, compacted.
        TerrainPage expected = TerrainPage::create(c.dims);
        std::vector<std::uint32_t> row(c.dims.x);
        std::vector<std::uint16_t> materials(c.dims.x);
        for (std::uint32_t r = 0; r < c.dims.rows(); ++r) {
            for (std::uint32_t x = 0; x < c.dims.x; ++x) {
                row[x] = c.voxel_of(r * c.dims.x + x).value;
                materials[x] = c.voxel_of(r * c.dims.x + x).material;
            }
            expected.write_values(r * c.dims.x, row, 0);
            expected.write_materials(r * c.dims.x, materials);
        }
        expected.compact();

        const RowBlock block = embed(c.dims, c.voxel_of, 3, 2, 1);
        const auto built = TerrainPage::from_rows({32, 64, 16}, c.dims, rows_of(block, 3, 2, 1, true), workspace);
        ASSERT_TRUE(built && built->page);
        const TerrainPage& page = *built->page;
        EXPECT_EQ(built->origin, (TerrainCell{32, 64, 16}));
        EXPECT_EQ(built->dims, c.dims);
        EXPECT_EQ(page, expected);
        // Needed besides the equality check above, which would also pass for a page left in
        // another form.
        EXPECT_EQ(page.values().index(), expected.values().index());
        EXPECT_EQ(page.byte_size(), expected.byte_size());
        EXPECT_EQ(page.material_payload(), expected.material_payload());
        EXPECT_EQ(page.occupied(), expected.occupied());
        EXPECT_TRUE(std::ranges::equal(page.solid_rows(), expected.solid_rows()));
        EXPECT_FALSE(page.needs_compaction());
        for (std::uint32_t i = 0; i < c.dims.voxels(); ++i) ASSERT_EQ(page.voxel(i), expected.voxel(i)) << i;
    }
}

// Whole pages out as little-endian cells, from every representation, give
// back exactly the cells they were built from.
TEST(TerrainPage, StoredCellsAreTheCellsThePageWasBuiltFrom) {
    struct Case {
        const char* name;
        PageDims dims;
        Voxel (*voxel_of)(std::uint32_t);
        // Index 0 is dense, 1 uniform, 2 a palette with one-byte indices and 3 a palette with
        // two-byte indices.
        std::size_t form;  // index into PageValues
    };
    const Case cases[] = {
        {"uniform", kFull, [](std::uint32_t) { return Voxel{kStone, 0}; }, 1},
        {"uniform with a material", kFull, [](std::uint32_t) { return Voxel{kStone, 2}; }, 1},
        {"air and two colours", kFull, [](std::uint32_t i) { return i % 3 == 0 ? Voxel{} : Voxel{i % 2 ? kStone : kGrass, 0}; }, 2},
        {"materials on some", kFull, [](std::uint32_t i) { return Voxel{kStone + i % 5, static_cast<std::uint16_t>(i % 7 == 0)}; }, 2},
        {"600 keys", kFull, [](std::uint32_t i) { return Voxel{kGrass + i % 600, static_cast<std::uint16_t>(i % 2)}; }, 3},
        {"all distinct", kFull, [](std::uint32_t i) { return Voxel{kStone + i, 0}; }, 0},
        {"all distinct with materials", kFull, [](std::uint32_t i) { return Voxel{kStone + i, static_cast<std::uint16_t>(i % 3 ? 9 : 0x1234)}; }, 0},
        {"clipped slot", {5, 7, 3}, [](std::uint32_t i) { return i % 4 ? Voxel{kStone, 0} : Voxel{}; }, 2},
    };
    PageBuildWorkspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t n = c.dims.voxels();
        std::vector<std::uint8_t> values(4 * n), materials(2 * n);
        bool any_material = false;
        for (std::uint32_t i = 0; i < n; ++i) {
            const Voxel v = c.voxel_of(i);
            for (int k = 0; k < 4; ++k) values[4 * i + k] = static_cast<std::uint8_t>(v.value >> (8 * k));
            for (int k = 0; k < 2; ++k) materials[2 * i + k] = static_cast<std::uint8_t>(v.material >> (8 * k));
            any_material = any_material || v.material != 0;
        }
        // The page fills its buffers exactly here, so the strides are simply its own width and its
        // width times height.
        const auto built = TerrainPage::from_rows({0, 0, 0}, c.dims, {values.data(), materials.data(), c.dims.x,
                                                                     std::size_t{c.dims.x} * c.dims.y}, workspace);
        ASSERT_TRUE(built && built->page);
        EXPECT_EQ(built->page->values().index(), c.form);
        // The dense clone holds the same cells, so both forms must store identical bytes.
        const TerrainPage dense = built->page->clone_dense();
        for (const TerrainPage* page : {static_cast<const TerrainPage*>(built->page.get()), &dense}) {
            // Stale bytes in the buffers must all be overwritten.
            std::vector<std::uint8_t> out_values(4 * n, 0xEE), out_materials(2 * n, 0xEE);
            // The return value tells whether a nonzero material was stored; without a material
            // buffer it is false even when the page has materials.
            EXPECT_EQ(page->store_le(out_values, out_materials), any_material);
            EXPECT_TRUE(out_values == values);
            EXPECT_TRUE(out_materials == materials);
            // Values alone when no material buffer is given.
            std::vector<std::uint8_t> only_values(4 * n, 0xEE);
            EXPECT_FALSE(page->store_le(only_values, {}));
            EXPECT_TRUE(only_values == values);
        }
    }
}

TEST(TerrainPage, FromRowsRefusesWhatFromVoxelsRefuses) {
    PageBuildWorkspace workspace;
    const PageDims dims{2, 3, 1};
    // The block dies when the lambda returns, yet the tests go on reading the page, so a built
    // page must hold its own cells and not point into the rows.
    auto build = [&](Voxel (*voxel_of)(std::uint32_t), const TerrainCell& origin, bool materials) {
        const RowBlock block = embed(dims, voxel_of, 1, 1, 1);
        return TerrainPage::from_rows(origin, dims, rows_of(block, 1, 1, 1, materials), workspace);
    };
    const auto air = build([](std::uint32_t) { return Voxel{}; }, {16, 32, 0}, true);
    ASSERT_TRUE(air);
    EXPECT_FALSE(air->page);
    EXPECT_FALSE(build([](std::uint32_t) { return Voxel{kStone, 0}; }, {1, 0, 0}, true));
    EXPECT_FALSE(build([](std::uint32_t i) { return i == 1 ? Voxel{0x123456, 0} : Voxel{}; }, {0, 0, 0}, true));
    EXPECT_FALSE(build([](std::uint32_t i) { return i == 4 ? Voxel{0, 3} : Voxel{kStone, 0}; }, {0, 0, 0}, true));
    // Without a material block the materials are zero: nothing lies on air.
    const auto plain = build([](std::uint32_t i) { return i == 4 ? Voxel{0, 3} : Voxel{kStone, 0}; }, {0, 0, 0}, false);
    ASSERT_TRUE(plain && plain->page);
    EXPECT_EQ(plain->page->occupied(), 5u);
    EXPECT_EQ(plain->page->material_payload(), 0u);
    EXPECT_FALSE(TerrainPage::from_rows({0, 0, 0}, {0, 3, 1}, {}, workspace));
}

TEST(TerrainPage, EqualityIgnoresRepresentation) {
    TerrainPage a = filled(kFull, [](std::uint32_t i) { return i % 3 ? kStone : kGrass; });
    TerrainPage b = a.clone_dense();
    b.compact();
    EXPECT_TRUE(std::holds_alternative<Palette8Values>(b.values()));
    EXPECT_EQ(a, b);
    // Voxel 0 was grass, since 0 % 3 is 0, so this write to a palette page changes exactly one
    // voxel.
    b.write_values(0, std::vector<std::uint32_t>{kStone}, 0);
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace tovek::world::terrain_page_test
