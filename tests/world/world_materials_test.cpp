// Edits that name a material check it against the world's list; a world
// whose list has been moved away refuses every material instead of reading
// a list it no longer has.

#include <gtest/gtest.h>

#include "world/world.hpp"

namespace world_materials_test {

using namespace tovek::world;

namespace {

World stone_world() {
    auto w = World::create(WorldBounds{{0, 0, 0}, {16, 32, 16}});
    EXPECT_TRUE(w->set_materials({Material{"stone"}}));
    return std::move(*w);
}

constexpr std::uint64_t kStone = std::uint64_t{1} << 32;

}  // namespace

TEST(WorldMaterials, AMovedFromWorldRefusesMaterialsAndTheNewOwnerKeepsThem) {
    World from = stone_world();
    World owner = std::move(from);
    // The moved-from world holds no list: any material is beyond it.
    EXPECT_FALSE(from.set_voxel({1, 1, 1}, 0x01'10'20'30u | kStone));
    const std::uint16_t one = 1;
    EXPECT_FALSE(from.write_material_run({1, 1, 1}, std::span(&one, 1)));

    EXPECT_TRUE(owner.set_voxel({1, 1, 1}, 0x01'10'20'30u | kStone));
    EXPECT_EQ(owner.voxel_at({1, 1, 1}), (Voxel{0x01'10'20'30u, 1}));
    EXPECT_TRUE(owner.write_material_run({1, 1, 1}, std::span(&one, 1)));
    // Two materials are beyond a list of one.
    EXPECT_FALSE(owner.set_voxel({2, 1, 1}, 0x01'10'20'30u | 2 * kStone));
}

}  // namespace world_materials_test
