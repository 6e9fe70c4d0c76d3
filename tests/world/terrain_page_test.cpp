#include "world/terrain_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tovek::world {
namespace {

constexpr PageDims kFull{16, 32, 16};
constexpr std::uint32_t kStone = kSolidBit | 0x808080;
constexpr std::uint32_t kGrass = kSolidBit | 0x20A020;

// Fills a page row by row with a value per voxel index.
template <class F>
TerrainPage filled(PageDims dims, F value_of, std::uint16_t material = 0) {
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
    EXPECT_LT((Voxel{kStone, 1}), (Voxel{kGrass, 2}));
    EXPECT_LT((Voxel{kGrass, 2}), (Voxel{kStone, 2}));
    EXPECT_EQ(Voxel::from_key((Voxel{kStone, 7}).key()), (Voxel{kStone, 7}));
}

TEST(TerrainPage, ByteSizesOfTheRepresentations) {
    TerrainPage dense = filled(kFull, [](std::uint32_t i) { return kStone + (i % 300); });
    EXPECT_EQ(dense.byte_size(), 33912u);
    TerrainPage with_materials = filled(kFull, [](std::uint32_t i) { return kStone + (i % 300); }, 3);
    EXPECT_EQ(with_materials.byte_size(), 50352u);
    EXPECT_EQ(with_materials.material_payload(), 2u * 8192);

    TerrainPage uniform = filled(kFull, [](std::uint32_t) { return kStone; });
    uniform.compact();
    ASSERT_TRUE(std::holds_alternative<UniformValues>(uniform.values()));
    EXPECT_EQ(uniform.byte_size(), 1152u);
    EXPECT_FALSE(uniform.needs_compaction());

    TerrainPage two = filled(kFull, [](std::uint32_t i) { return i % 2 ? kStone : kGrass; });
    two.compact();
    ASSERT_TRUE(std::holds_alternative<Palette8Values>(two.values()));
    EXPECT_EQ(two.byte_size(), 9352u);  // 8,192 + 16 instead of 32,768
    EXPECT_EQ(TerrainPage::max_bytes(kFull), 14u * 8192);
    EXPECT_FALSE(TerrainPage::max_bytes({0, 1, 1}));
    EXPECT_FALSE(TerrainPage::max_bytes({17, 1, 1}));
}

TEST(TerrainPage, CompactionThresholds) {
    TerrainPage tiny = filled({1, 2, 1}, [](std::uint32_t) { return kStone; });
    tiny.compact();  // D = 8 is below the 9 bytes a uniform page needs
    EXPECT_TRUE(std::holds_alternative<DenseValues>(tiny.values()));
    EXPECT_FALSE(tiny.needs_compaction());
    TerrainPage three = filled({1, 3, 1}, [](std::uint32_t) { return kStone; });
    three.compact();
    EXPECT_TRUE(std::holds_alternative<UniformValues>(three.values()));

    // 257 keys: 16-bit indices pay off on a full page but not on a small one.
    TerrainPage wide = filled(kFull, [](std::uint32_t i) { return kStone + (i % 257); });
    const TerrainPage before = wide;
    wide.compact();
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
    page.write_materials(0, fives);
    EXPECT_EQ(page.material_payload(), 32u);
    TerrainPage clone = page.clone_dense();
    EXPECT_EQ(clone.revision(), page.revision());
    page.write_materials(0, zeros);  // copies the shared array, then drops it
    EXPECT_EQ(page.material_payload(), 0u);
    EXPECT_EQ(clone.voxel(0).material, 5);
    EXPECT_NE(clone.revision(), page.revision());

    clone.compact();
    EXPECT_EQ(clone.material_payload(), 2u * 2);  // two keys: stone with 5 and stone with 0
    const DenseValues back = clone.to_dense();
    ASSERT_TRUE(back.materials.data);
    EXPECT_EQ(back.materials.nonzero, 4u);
}

TEST(TerrainPage, RevisionsPerWrite) {
    TerrainPage page = TerrainPage::create({16, 1, 1});
    const std::vector<std::uint32_t> run(3, kStone);
    std::uint64_t r0 = page.revision();
    page.write_values(2, run, 0);
    const std::uint64_t r1 = page.revision();
    EXPECT_GT(r1, r0);
    page.write_values(2, run, 7);  // material changes: two revisions
    const std::uint64_t r2 = page.revision();
    page.write_values(2, run, 7);  // same material: one
    const std::uint64_t r3 = page.revision();
    EXPECT_GE(r2 - r1, 2u);
    EXPECT_GE(r3 - r2, 1u);
    EXPECT_EQ(page.solid_rows()[0], 0b11100);
    EXPECT_EQ(page.occupied(), 3u);
    const std::vector<std::uint32_t> air(2, 0);
    page.write_values(3, air, 0);
    EXPECT_EQ(page.solid_rows()[0], 0b00100);
    EXPECT_EQ(page.occupied(), 1u);
    EXPECT_TRUE(page.values_equal(2, std::vector<std::uint32_t>{kStone, 0, 0}));
    EXPECT_TRUE(page.materials_all(2, 1, 7));
    EXPECT_TRUE(page.materials_all(3, 2, 0));
}

TEST(TerrainPage, FromVoxels) {
    std::vector<Voxel> voxels(2 * 3 * 1);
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
    EXPECT_EQ(one->page->solid_rows()[2], 1u);
    EXPECT_EQ(one->page->voxel(4), (Voxel{kStone, 2}));
    voxels[1] = {0x123456, 0};  // colour without the solid bit
    EXPECT_FALSE(TerrainPage::from_voxels({0, 0, 0}, {2, 3, 1}, voxels));
    voxels[1] = {0, 3};  // material on air
    EXPECT_FALSE(TerrainPage::from_voxels({0, 0, 0}, {2, 3, 1}, voxels));
}

TEST(TerrainPage, EqualityIgnoresRepresentation) {
    TerrainPage a = filled(kFull, [](std::uint32_t i) { return i % 3 ? kStone : kGrass; });
    TerrainPage b = a.clone_dense();
    b.compact();
    EXPECT_TRUE(std::holds_alternative<Palette8Values>(b.values()));
    EXPECT_EQ(a, b);
    b.write_values(0, std::vector<std::uint32_t>{kStone}, 0);
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace tovek::world
