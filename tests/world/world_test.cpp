/*
 * Exercises the edits and point queries of a world: single voxels, runs of voxels and materials,
 * water columns, and cells whose content is not known. Edits report success as a bool, and the
 * tests check both the answer and that a refused edit left the old content in place. Voxel and run
 * calls take absolute coordinates, while water columns and the make_unknown helper count from the
 * world's lower corner. One test applies random edits to a world and a flat array together, then
 * compares them cell by cell, directly and through a WorldCursor.
 */
#include "world/world.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "world/terrain_revision.hpp"
#include "world_test_support.hpp"

namespace tovek::world {
namespace {

using namespace world_test;

// Writes the low byte first, the order in which write_voxel_run reads values: 0x01000000 becomes
// 00 00 00 01.
std::vector<std::uint8_t> le_bytes(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

// Sets the id alone; the other fields keep their defaults, which set_materials accepts.
Material material(std::string id) {
    Material m;
    m.id = std::move(id);
    return m;
}

TEST(World, ContainsAndConstruction) {
    World w = make({0, 0, 0}, {16, 32, 16});
    // The upper corner is exclusive: with a size of 16 the last x is 15, and 16 is already
    // outside.
    EXPECT_TRUE(w.contains({15, 31, 15}));
    EXPECT_FALSE(w.contains({16, 0, 0}));
    EXPECT_FALSE(w.contains({-1, 0, 0}));
    EXPECT_EQ(w.voxel_at({3, 4, 5}), Voxel{});
    EXPECT_FALSE(w.closed_cell({3, 4, 5}));
    EXPECT_EQ(w.voxel_state({3, 4, 5}).kind, VoxelState::Kind::Known);
    // A fresh world is known to be empty without storing anything for it.
    EXPECT_EQ(w.byte_size(), 0u);
    // Bounds need a positive size on every axis. Here the height is 0, and in the next line x
    // would run from 5 down to 4.
    EXPECT_FALSE(World::create({{0, 0, 0}, {16, 0, 16}}).has_value());
    EXPECT_FALSE(World::create({{5, 0, 0}, {4, 1, 1}}).has_value());
}

TEST(World, UncoveredWorldIsUnknownInsideAndOutsideIsOutside) {
    auto w = World::create_uncovered({{-40, -8, 100}, {-8, 56, 132}});
    ASSERT_TRUE(w.has_value());
    // The first two cells are opposite corners, the lowest cell and the last one inside. An
    // unknown cell has no voxel value but counts as closed.
    for (const Cell3 c : {Cell3{-40, -8, 100}, Cell3{-9, 55, 131}, Cell3{-20, 0, 110}}) {
        EXPECT_FALSE(w->voxel_at(c).has_value());
        EXPECT_TRUE(w->closed_cell(c));
        EXPECT_EQ(w->voxel_state(c).kind, VoxelState::Kind::Unknown);
    }
    // Each cell lies just past one face: x one below the minimum, x and y equal to the exclusive
    // maximum, z one below the minimum. Outside cells also have no value, but they are not closed,
    // so voxel_at alone cannot tell the two kinds apart.
    for (const Cell3 c : {Cell3{-41, 0, 110}, Cell3{-8, 0, 110}, Cell3{-20, 56, 110}, Cell3{-20, 0, 99}}) {
        EXPECT_FALSE(w->voxel_at(c).has_value());
        EXPECT_FALSE(w->closed_cell(c));
        EXPECT_EQ(w->voxel_state(c).kind, VoxelState::Kind::Outside);
    }
    // A single write does not make an unknown cell known; it is refused.
    EXPECT_FALSE(w->set_voxel({-20, 0, 110}, packed(kSolid)));
}

TEST(World, SetVoxelChecksMaterialBoundsAndKnowledge) {
    World w = make({-64, -64, -64}, {0, 0, 0});
    ASSERT_TRUE(w.set_materials({material("stone"), material("dirt")}));
    // Material numbers start at 1, and 0 names none. With two materials in the list 2 is the last
    // valid number and 3 is refused.
    EXPECT_FALSE(w.set_voxel({-5, -5, -5}, packed(kSolid, 3)));
    EXPECT_TRUE(w.set_voxel({-5, -5, -5}, packed(kSolid, 2)));
    EXPECT_EQ(w.voxel_at({-5, -5, -5}), (Voxel{kSolid, 2}));
    EXPECT_TRUE(w.closed_cell({-5, -5, -5}));
    EXPECT_FALSE(w.set_voxel({0, -5, -5}, packed(kSolid)));
    // The helper counts from the lower corner, so {0, 0, 0} is absolute {-64, -64, -64}. The
    // unknown node is 16 cells wide and covers x from -64 to -49, which is why the write at -48
    // succeeds.
    make_unknown(w, {0, 0, 0});
    EXPECT_FALSE(w.set_voxel({-64, -64, -64}, packed(kSolid)));
    EXPECT_TRUE(w.closed_cell({-64, -64, -64}));
    EXPECT_TRUE(w.set_voxel({-64 + 16, -64, -64}, packed(kSolid)));
}

TEST(World, VoxelRunValueValidity) {
    struct Case {
        std::uint32_t value;
        bool accepted;
    };
    const Case cases[] = {
        {0x00000000, true},  {0x01000000, true},  {0x01ABCDEF, true},  {0x03000001, true},
        {0xF9102030, true},  {0xFB000000, false}, {0x02000000, false}, {0xFD000000, false},
        {0x00000001, false}, {0x05123456, true},  {0xFF000000, false}, {0x07000000, false},
    };
    for (const Case& c : cases) {
        // A new world for each case, so a value written earlier cannot pass for the result of this
        // one.
        World w = make({0, 0, 0}, {32, 32, 32});
        EXPECT_EQ(World::valid_run_value(c.value), c.accepted) << std::hex << c.value;
        // The tested value comes second, behind a valid one. This shows whether the whole run is
        // checked before its first cell is written.
        const auto bytes = le_bytes({0x01000000, c.value});
        EXPECT_EQ(w.write_voxel_run({3, 4, 5}, bytes), c.accepted) << std::hex << c.value;
        EXPECT_EQ(w.voxel_at({4, 4, 5})->value, c.accepted ? c.value : 0u);
        // A refused run writes nothing, not even its valid first value.
        EXPECT_EQ(w.voxel_at({3, 4, 5})->value, c.accepted ? 0x01000000u : 0u);
    }
}

TEST(World, VoxelRunRefusals) {
    World w = make({10, 0, 0}, {74, 64, 64});
    // Six bytes are one value and a half, and a run must consist of whole four-byte values.
    const std::vector<std::uint8_t> six(6, 0);
    EXPECT_FALSE(w.write_voxel_run({10, 0, 0}, six));
    EXPECT_FALSE(w.write_voxel_run({9, 0, 0}, le_bytes({kSolid})));
    // x runs from 10 to 73, so one value fits at the last cell, while a second would land on 74
    // and the whole run is refused.
    EXPECT_TRUE(w.write_voxel_run({73, 0, 0}, le_bytes({kSolid})));
    EXPECT_FALSE(w.write_voxel_run({73, 0, 0}, le_bytes({kSolid, kSolid})));
    // A run that crosses into an unknown node is refused whole.
    make_unknown(w, {16, 0, 0});  // absolute x 26 to 41
    // Six values cover x 22 to 27 and enter the unknown node at 26. Four values cover 22 to 25 and
    // stop just before it.
    EXPECT_FALSE(w.write_voxel_run({22, 0, 0}, le_bytes({kSolid, kSolid, kSolid, kSolid, kSolid, kSolid})));
    EXPECT_EQ(w.voxel_at({22, 0, 0}), Voxel{});
    EXPECT_TRUE(w.write_voxel_run({22, 0, 0}, le_bytes({kSolid, kSolid, kSolid, kSolid})));
    // A long run across pages lands value by value.
    std::vector<std::uint32_t> values;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < 60; ++i) {
        // Every third value is empty and the others carry their index, for example 0x01000004 for
        // i = 4, so a value landing in the wrong cell shows up.
        const std::uint32_t v = (i % 3 == 0) ? 0 : (0x01000000u | i);
        values.push_back(v);
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    ASSERT_TRUE(w.write_voxel_run({12, 40, 50}, bytes));  // crosses pages above the unknown node
    for (std::int64_t i = 0; i < 60; ++i) {
        EXPECT_EQ(w.voxel_at({12 + i, 40, 50})->value, values[i]);
        EXPECT_EQ(w.closed_cell({12 + i, 40, 50}), values[i] != 0);
    }
    expect_counters_exact(w.terrain);
}

// A long run takes exactly the page revisions of one terrain write: no page
// is written twice because the run is decoded in pieces.
TEST(World, LongVoxelRunWritesEachPageOnce) {
    // The starts place the run differently against the 16-cell pages. From 0 it covers cells 0 to
    // 539 in 34 pages; from 11 it covers 11 to 550 in 35.
    for (const std::int64_t first : {0, 5, 11}) {
        World w = make({-8, 0, 0}, {600, 32, 16});
        // Copied before the write, so both terrains start out equal and receive the same values by
        // two routes.
        Terrain reference = w.terrain;
        std::vector<std::uint32_t> values;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < 540; ++i) {
            // The largest product is 539 * 7919 = 4268341, below 0xFFFFFF, so the remainder
            // changes nothing and the values are all different.
            const std::uint32_t v = 0x01000000u | (i * 7919u % 0xFFFFFFu);
            values.push_back(v);
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
        // Three readings enclose the two writes in the same way, so whatever a reading itself adds
        // is equal in both differences and cancels out.
        const std::uint64_t before = next_terrain_revision();
        ASSERT_TRUE(w.write_voxel_run({first - 8, 3, 4}, bytes));
        const std::uint64_t middle = next_terrain_revision();
        // The terrain counts cells from its own corner, so it gets first where the world was given
        // first - 8.
        reference.write_values({static_cast<std::uint64_t>(first), 3, 4}, values, 0);
        const std::uint64_t after = next_terrain_revision();
        EXPECT_EQ(middle - before, after - middle) << first;
        EXPECT_TRUE(w.terrain == reference) << first;
    }
}

TEST(World, MaterialRuns) {
    World w = make({0, 0, 0}, {32, 32, 32});
    ASSERT_TRUE(w.set_materials({material("a"), material("b")}));
    // Makes cell 0 solid, cell 1 empty and cell 2 solid. The material run that follows must
    // therefore give 0 to the middle cell.
    ASSERT_TRUE(w.write_voxel_run({0, 1, 1}, le_bytes({kSolid, 0, 0x01000000})));
    const std::vector<std::uint16_t> ok{2, 0, 1};
    EXPECT_TRUE(w.write_material_run({0, 1, 1}, ok));
    EXPECT_EQ(w.voxel_at({0, 1, 1}), (Voxel{kSolid, 2}));
    EXPECT_EQ(w.voxel_at({2, 1, 1}), (Voxel{0x01000000, 1}));
    // The second entry names a material for the empty cell, so the run is refused whole. Its first
    // entry would have cleared the material of cell 0, which the check further down still finds to
    // be 2.
    const std::vector<std::uint16_t> on_air{0, 1};
    EXPECT_FALSE(w.write_material_run({0, 1, 1}, on_air));
    const std::vector<std::uint16_t> too_big{3};
    EXPECT_FALSE(w.write_material_run({0, 1, 1}, too_big));
    // Nothing was written at this cell, so it is empty and cannot take a material either.
    const std::vector<std::uint16_t> outside_page{1};
    EXPECT_FALSE(w.write_material_run({0, 20, 20}, outside_page));
    // Three entries from x = 31 would reach 33 in a world that ends at 31.
    EXPECT_FALSE(w.write_material_run({31, 1, 1}, ok));
    EXPECT_EQ(w.voxel_at({0, 1, 1}), (Voxel{kSolid, 2}));
    // Voxels naming materials freeze the list.
    EXPECT_FALSE(w.set_materials({material("c")}));
}

TEST(World, SetMaterialsRules) {
    struct Case {
        const char* name;
        std::vector<Material> list;
        bool accepted;
    };
    // Changes one field of a material that is otherwise accepted, so a refusal can be traced to
    // that field.
    auto with = [](auto change) {
        Material m = material("ok.id_1-2");
        change(m);
        return m;
    };
    // The numeric cases sit on the limits: speed passes at 256 and fails at 0 and 257, restitution
    // passes at 256 and fails at 257, and resistance fails at 0.
    const std::vector<Case> cases = {
        {"plain", {material("stone"), material("dirt")}, true},
        {"duplicate", {material("stone"), material("stone")}, false},
        {"upper case", {material("Stone")}, false},
        {"empty id", {material("")}, false},
        {"space", {material("a b")}, false},
        {"speed 0", {with([](Material& m) { m.speed = 0; })}, false},
        {"speed 257", {with([](Material& m) { m.speed = 257; })}, false},
        {"speed 256 restitution 256", {with([](Material& m) { m.speed = 256; m.restitution = 256; })}, true},
        {"restitution 257", {with([](Material& m) { m.restitution = 257; })}, false},
        {"resistance 0", {with([](Material& m) { m.resistance = 0; })}, false},
        {"empty list", {}, true},
        {"every allowed byte", {material("abcdefghijklmnopqrstuvwxyz0123456789._-")}, true},
    };
    for (const Case& c : cases) {
        World w = make({0, 0, 0}, {16, 32, 16});
        // Gives every case a list to lose. A refused list must leave this single entry, and an
        // accepted one replaces it, even with an empty list.
        ASSERT_TRUE(w.set_materials({material("before")}));
        EXPECT_EQ(w.set_materials(c.list), c.accepted) << c.name;
        EXPECT_EQ(w.materials->size(), c.accepted ? c.list.size() : 1u) << c.name;
    }
    World w = make({0, 0, 0}, {16, 32, 16});
    // This list breaks two rules at once, the count and the ban on duplicates, so the distinct ids
    // below are needed to test the count by itself.
    EXPECT_FALSE(w.set_materials(std::vector<Material>(65536, material("x"))));
    // The count alone: distinct ids, one past the most a voxel can name.
    std::vector<Material> many;
    for (int i = 0; i < 65536; ++i) many.push_back(material("m" + std::to_string(i)));
    EXPECT_FALSE(w.set_materials(many));
    // Leaves 65535 entries. A 16-bit material number with 0 reserved for none can name 1 to 65535,
    // so this is the longest list that fits.
    many.pop_back();
    EXPECT_TRUE(w.set_materials(many));
}

TEST(World, EmptyLikeSharesMaterialsAndByteSizeCountsRootAndIndexes) {
    World w = make({0, 0, 0}, {16, 32, 16});
    ASSERT_TRUE(w.set_materials({material("stone")}));
    ASSERT_TRUE(w.set_voxel({1, 1, 1}, packed(kSolid, 1)));
    const World e = World::empty_like(w);
    // The pointers are equal, so the new world shares the list object and does not copy it.
    EXPECT_EQ(e.materials.get(), w.materials.get());
    EXPECT_EQ(e.bounds, w.bounds);
    EXPECT_EQ(e.voxel_at({1, 1, 1}), Voxel{});
    // The world is exactly one page in size, so its root is that page with no interior above it.
    ASSERT_NE(w.terrain.root().as_page(), nullptr);
    const std::uint64_t page_bytes = w.terrain.root().as_page()->byte_size();
    // The material list adds nothing to the size; the page is all that is counted until water
    // arrives.
    EXPECT_EQ(w.byte_size(), page_bytes);
    const WaterRegion r = water_test::region(2, 3, 1, 700, 255, 10, 0);
    ASSERT_TRUE(w.replace_water_column(2, 3, std::span(&r, 1)));
    EXPECT_EQ(w.byte_size(), page_bytes + w.water.root.page()->charge() + 512);
}

TEST(World, BoxKnown) {
    World w = make({0, 0, 0}, {64, 64, 40});
    EXPECT_TRUE(w.box_known({{0, 0, 0}, {64, 64, 40}}));
    // Box corners must lie on multiples of 16, 32 and 16. The z maximum of 40 is not a multiple
    // but is allowed because the world ends there, whereas 48 is refused as beyond it.
    EXPECT_TRUE(w.box_known({{16, 32, 32}, {32, 64, 40}}));
    EXPECT_FALSE(w.box_known({{8, 0, 0}, {32, 32, 16}}));   // misaligned min
    EXPECT_FALSE(w.box_known({{0, 0, 0}, {20, 32, 16}}));   // misaligned max
    EXPECT_FALSE(w.box_known({{0, 0, 0}, {64, 64, 48}}));   // beyond the extent
    EXPECT_FALSE(w.box_known({{16, 0, 0}, {16, 32, 16}}));  // empty
    // Covers x 48 to 63, y 32 to 63 and z 0 to 15. A box ending at x = 48 stops just short of it
    // and stays known.
    make_unknown(w, {48, 32, 0});
    EXPECT_FALSE(w.box_known({{0, 0, 0}, {64, 64, 40}}));
    EXPECT_TRUE(w.box_known({{0, 0, 0}, {48, 64, 40}}));
    // A box is known only if its water is known too, so the box now fails although its terrain has
    // not changed.
    make_water_unknown(w);
    EXPECT_FALSE(w.box_known({{0, 0, 0}, {16, 32, 16}}));
    // An empty list still makes the column known, as a column without water. One column is not
    // enough; the box needs all 16 * 16 = 256 of them.
    ASSERT_TRUE(w.replace_water_column(3, 3, {}));
    EXPECT_FALSE(w.box_known({{0, 0, 0}, {16, 32, 16}}));
    for (std::uint64_t x = 0; x < 16; ++x)
        for (std::uint64_t z = 0; z < 16; ++z) ASSERT_TRUE(w.replace_water_column(x, z, {}));
    EXPECT_TRUE(w.box_known({{0, 0, 0}, {16, 32, 16}}));
    EXPECT_FALSE(w.box_known({{0, 0, 0}, {32, 32, 16}}));
}

// Random edits against a flat model of a world with negative bounds, some
// unknown terrain and partly unknown water; the world's and the cursor's
// point queries must agree with the model everywhere.
TEST(World, PointQueriesAgreeWithFlatModel) {
    const Cell3 min{-100, -40, 30};
    const Cell3 size{48, 64, 40};
    World w = make(min, {min[0] + size[0], min[1] + size[1], min[2] + size[2]});
    make_unknown(w, {32, 32, 16});
    make_water_unknown(w);
    std::mt19937_64 rng(7);
    auto idx = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        // x varies fastest, then y, then z. One step in x moves the index by 1, in y by 48 and in
        // z by 48 * 64 = 3072.
        return static_cast<std::size_t>(((z - min[2]) * size[1] + (y - min[1])) * size[0] + (x - min[0]));
    };
    auto terrain_unknown = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        // The same node as make_unknown above: 32 / 16 = 2, 32 / 32 = 1 and 16 / 16 = 1.
        // Subtracting the minimum first keeps the operands from being negative, where division
        // would round toward zero and blur the node borders.
        return (x - min[0]) / 16 == 2 && (y - min[1]) / 32 == 1 && (z - min[2]) / 16 == 1;
    };
    std::vector<std::uint32_t> model(static_cast<std::size_t>(size[0] * size[1] * size[2]), 0);
    // One flag per column, false at first because the water of the whole world was just made
    // unknown.
    std::vector<bool> water_known(static_cast<std::size_t>(size[0] * size[2]), false);
    for (int i = 0; i < 3000; ++i) {
        const std::int64_t x = min[0] + static_cast<std::int64_t>(rng() % size[0]);
        const std::int64_t y = min[1] + static_cast<std::int64_t>(rng() % size[1]);
        const std::int64_t z = min[2] + static_cast<std::int64_t>(rng() % size[2]);
        switch (rng() % 3) {
            case 0: {
                const std::uint32_t v = rng() % 2 ? kSolid : 0;
                EXPECT_EQ(w.set_voxel({x, y, z}, packed(v)), !terrain_unknown(x, y, z));
                if (!terrain_unknown(x, y, z)) model[idx(x, y, z)] = v;
                break;
            }
            case 1: {
                const std::uint64_t n = 1 + rng() % 20;
                // Skips a run that would leave the world in x. The break ends the switch, and the
                // loop goes on to the next edit.
                if (x + static_cast<std::int64_t>(n) > min[0] + size[0]) break;
                std::vector<std::uint8_t> bytes;
                std::vector<std::uint32_t> values;
                for (std::uint64_t k = 0; k < n; ++k) {
                    const std::uint32_t v = rng() % 2 ? (0x01000000u | static_cast<std::uint32_t>(rng() % 0xFFFFFF)) : 0;
                    values.push_back(v);
                    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
                }
                // One unknown cell refuses the whole run. Twenty values from offset 20 reach
                // offset 39 and so enter the unknown node at 32 if y and z match; the model is
                // then left alone.
                bool known = true;
                for (std::uint64_t k = 0; k < n; ++k) known &= !terrain_unknown(x + static_cast<std::int64_t>(k), y, z);
                EXPECT_EQ(w.write_voxel_run({x, y, z}, bytes), known);
                if (known)
                    for (std::uint64_t k = 0; k < n; ++k) model[idx(x + static_cast<std::int64_t>(k), y, z)] = values[k];
                break;
            }
            default: {
                EXPECT_TRUE(w.replace_water_column(static_cast<std::uint64_t>(x - min[0]),
                                                   static_cast<std::uint64_t>(z - min[2]), {}));
                // About a thousand such draws fall on 48 * 40 = 1920 columns, so known and unknown
                // columns are both present in the comparison.
                water_known[static_cast<std::size_t>((z - min[2]) * size[0] + (x - min[0]))] = true;
            }
        }
    }
    expect_counters_exact(w.terrain);
    WorldCursor cursor(w);
    for (std::int64_t z = min[2]; z < min[2] + size[2]; ++z)
        for (std::int64_t y = min[1]; y < min[1] + size[1]; ++y)
            for (std::int64_t x = min[0]; x < min[0] + size[0]; ++x) {
                const bool unknown = terrain_unknown(x, y, z);
                const std::uint32_t v = model[idx(x, y, z)];
                const bool wk = water_known[static_cast<std::size_t>((z - min[2]) * size[0] + (x - min[0]))];
                // Any one of three things closes a cell: unknown terrain, a nonzero voxel, or
                // unknown water in its column. An empty cell is therefore closed until its column
                // has been replaced.
                const bool closed = unknown || v != 0 || !wk;
                ASSERT_EQ(w.closed_cell({x, y, z}), closed) << x << " " << y << " " << z;
                ASSERT_EQ(cursor.closed_cell({x, y, z}), closed) << x << " " << y << " " << z;
                if (unknown) {
                    ASSERT_FALSE(w.voxel_at({x, y, z}).has_value());
                } else {
                    ASSERT_EQ(w.voxel_at({x, y, z}), (Voxel{v, 0}));
                }
                EXPECT_EQ(w.column_water_known(x, z), wk);
            }
    // Whole rows through the cursor, as the map encoder reads them.
    for (std::int64_t z = min[2]; z < min[2] + size[2]; z += 7)
        for (std::int64_t y = min[1]; y < min[1] + size[1]; y += 5) {
            // The filler shows whether a refused read touched the row. A row crossing the unknown
            // node must keep 0xEE in every byte, including the cells that are known.
            std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(size[0]), 0xEE);
            bool any_unknown = false;
            for (std::int64_t x = min[0]; x < min[0] + size[0]; ++x) any_unknown |= terrain_unknown(x, y, z);
            ASSERT_EQ(cursor.read_values({min[0], y, z}, row), !any_unknown);
            for (std::int64_t x = min[0]; x < min[0] + size[0]; ++x) {
                const std::size_t i = static_cast<std::size_t>(x - min[0]);
                const std::uint32_t expect = any_unknown ? 0xEEEEEEEEu : model[idx(x, y, z)];
                // Puts the value together low byte first. The top byte is widened to unsigned
                // before the shift, since shifting it by 24 as a signed int could reach the sign
                // bit.
                const std::uint32_t got = row[4 * i] | (row[4 * i + 1] << 8) | (row[4 * i + 2] << 16) |
                                          (std::uint32_t{row[4 * i + 3]} << 24);
                ASSERT_EQ(got, expect);
            }
        }
}

TEST(WorldCursor, ReadValuesRefusals) {
    World w = make({0, 0, 0}, {32, 32, 32});
    WorldCursor cursor(w);
    std::vector<std::uint8_t> out(8, 0xAB);
    EXPECT_FALSE(cursor.read_values({-1, 0, 0}, out));
    // Eight bytes ask for two values, and the second would be at x = 32, outside the world.
    EXPECT_FALSE(cursor.read_values({31, 0, 0}, out));
    std::vector<std::uint8_t> odd(7, 0xAB);
    EXPECT_FALSE(cursor.read_values({0, 0, 0}, odd));
    EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0xAB));
    // Cells 30 and 31 are the last two, so this read fits. The zeros replacing 0xAB show that
    // empty cells are written out and not skipped.
    EXPECT_TRUE(cursor.read_values({30, 0, 0}, out));
    EXPECT_EQ(out, std::vector<std::uint8_t>(8, 0));
}

}  // namespace
}  // namespace tovek::world
