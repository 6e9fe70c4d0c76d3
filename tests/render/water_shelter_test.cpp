// Local water of a chunk built from the mesher's real water quads: corners
// carried over rebuilds, animated when a world change moves them, their
// shelter probed by rays and exchanged across chunk seams.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "chunk_test_support.hpp"
#include "mesh/water_surface.hpp"
#include "render/water/water_probes.hpp"
#include "render/water/water_shelter.hpp"

namespace tovek::render {
namespace {

using namespace test;

constexpr core::u128 kLevel35 = 3 * 256 + 128;  // 3.5 cells above the lowest row

// A 32 x 32 x 16 world (two chunks along x) with a square pool of columns
// [x0, x1) x [2, 6) from row 1 up to `level`.
world::World pool_world(std::uint64_t x0, std::uint64_t x1, core::u128 level) {
    world::World w = make_world({0, 0, 0}, {32, 32, 16});
    for (std::uint64_t x = x0; x < x1; ++x)
        for (std::uint64_t z = 2; z < 6; ++z) water(w, x, z, 1, level);
    w.refresh_water_summary();
    return w;
}

mesh::ChunkMesh water_mesh(const world::World& w, const world::Cell3& origin) {
    mesh::ChunkMesh m;
    m.reset(origin);
    mesh::mesh_wet_columns(m, w, origin, {16, 32, 16}, 0, 32);
    return m;
}

WaterShelter built(const world::World& w, const mesh::ChunkMesh& m, WaterMotionMemo& memo, bool keep = true) {
    WaterShelter s;
    build_shelter_water_vertices(s, w, m, 1, memo, keep);
    return s;
}

// The corner of the shelter at relative (x, z) with a source, if any.
LocalWaterVertex* surface_corner(WaterShelter& s, float x, float z) {
    for (LocalWaterVertex& v : s.vertices)
        if (v.has_source && v.position[0] == x && v.position[2] == z) return &v;
    return nullptr;
}

TEST(WaterShelter, CornersMatchTheMeshAndCarryOverUnchanged) {
    const world::World w = pool_world(2, 4, kLevel35);
    const mesh::ChunkMesh m = water_mesh(w, {0, 0, 0});
    ASSERT_GT(m.water_index_count, 0u);
    WaterMotionMemo memo;
    WaterShelter s = built(w, m, memo);

    // One attribute record per water vertex, whose target height is the
    // vertex's own height and which points at a corner of the same place.
    ASSERT_EQ(s.attributes.size(), m.vertices.size());
    std::map<std::array<float, 3>, int> distinct;
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        EXPECT_EQ(s.attributes[v].started[2], m.vertices[v].position[1]) << v;
        EXPECT_EQ(s.attributes[v].previous[0], m.vertices[v].position[1]) << "memo off: placed at once";
        EXPECT_EQ(s.vertices[s.corner_index[v]].position, m.vertices[v].position);
        distinct[m.vertices[v].position] += 1;
    }
    EXPECT_LE(s.vertices.size(), 2 * distinct.size()) << "shared corners are kept once per source flag";
    EXPECT_GE(s.vertices.size(), distinct.size());
    EXPECT_TRUE(std::is_sorted(s.vertices.begin(), s.vertices.end(), water_corner_less));
    // The 2 x 4 pool's surface corners: 3 x 5 of them at its level.
    int surface = 0;
    for (float x = 2; x <= 4; ++x)
        for (float z = 2; z <= 6; ++z) {
            const LocalWaterVertex* c = surface_corner(s, x, z);
            ASSERT_NE(c, nullptr) << x << "," << z;
            EXPECT_EQ(c->position[1], 3.5f);
            surface += 1;
        }
    EXPECT_EQ(surface, 15);
    ASSERT_TRUE(s.box.has_value());
    EXPECT_EQ(s.box->min[0], 2.0f);
    EXPECT_EQ(s.box->max[0], 4.0f);
    EXPECT_EQ(s.box->max[1], 3.5f);
    EXPECT_EQ(s.box->min[1], 1.0f) << "the pool's sides reach down to its bottom";

    // Probed and rebuilt from the same mesh: every corner keeps its state.
    for (std::size_t i = 0; i < s.vertices.size(); ++i) update_water_probes(s, w, {1.0f, 0.0f, 0.0f}, 5);
    const std::vector<LocalWaterVertex> before = s.vertices;
    const std::uint64_t counter = s.change_counter;
    build_shelter_water_vertices(s, w, m, 6, memo, true);
    ASSERT_EQ(s.vertices.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(s.vertices[i].shelter, before[i].shelter);
        EXPECT_EQ(s.vertices[i].motion, before[i].motion);
        EXPECT_EQ(s.vertices[i].current, before[i].current);
        EXPECT_EQ(s.vertices[i].sky_generation, before[i].sky_generation);
    }
    EXPECT_EQ(s.change_counter, counter) << "a kept rebuild is no change";
    EXPECT_EQ(s.change_stamp, 6u);
    build_shelter_water_vertices(s, w, m, 7, memo, false);
    EXPECT_EQ(s.change_counter, counter + 1);
}

TEST(WaterShelter, ARiseAnimatesFromTheShownHeightUnlessTerrainIsInTheWay) {
    const world::World low = pool_world(2, 4, kLevel35);
    WaterMotionMemo memo;
    WaterShelter s = built(low, water_mesh(low, {0, 0, 0}), memo);
    for (std::size_t i = 0; i < s.vertices.size(); ++i) update_water_probes(s, low, {0.0f, 0.0f, 1.0f}, 5);
    const WaterShelterState probed = surface_corner(s, 3, 4)->shelter;
    ASSERT_TRUE(probed.initialised);

    // The water rises by a quarter cell; one world change at 10 s moves
    // every corner, all starting then, from the height on screen (the old
    // one, its animation long over) over the clamped 0.12 s.
    const world::World high = pool_world(2, 4, kLevel35 + 64);
    WaterShelter open = s;
    memo.note_change(10.0);
    build_shelter_water_vertices(open, high, water_mesh(high, {0, 0, 0}), 9, memo, true);
    for (float x = 2; x <= 4; ++x)
        for (float z = 2; z <= 6; ++z) {
            const LocalWaterVertex& c = *surface_corner(open, x, z);
            EXPECT_EQ(c.position[1], 3.75f);
            EXPECT_EQ(c.shelter, probed) << "shelter kept along a clear path";
            EXPECT_FALSE(c.sky_generation.has_value()) << "moved: sky probed again";
            EXPECT_DOUBLE_EQ(c.motion.start, 10.0);
            EXPECT_NEAR(c.motion.duration, 0.12f, 1e-7f);
            EXPECT_NEAR(c.motion.previous_height + static_cast<float>(c.motion.reference_y), 3.5f, 1e-6f);
            EXPECT_NEAR(c.motion.target_height + static_cast<float>(c.motion.reference_y), 3.75f, 1e-6f);
        }
    const auto& a = open.attributes[0];
    EXPECT_EQ(a.started[0], 0.0f);
    EXPECT_EQ(a.started[1], 10.0f);

    // A slab through the old surface, the water now standing on top of it:
    // nothing could have flowed up through the slab, so the corners start
    // fresh.
    world::World capped = make_world({0, 0, 0}, {32, 32, 16});
    for (std::int64_t x = 1; x < 5; ++x)
        for (std::int64_t z = 1; z < 7; ++z) put(capped, {x, 3, z});
    for (std::uint64_t x = 2; x < 4; ++x)
        for (std::uint64_t z = 2; z < 6; ++z) water(capped, x, z, 4, kLevel35 + 512);
    capped.refresh_water_summary();
    WaterShelter blocked = s;
    build_shelter_water_vertices(blocked, capped, water_mesh(capped, {0, 0, 0}), 9, memo, true);
    const LocalWaterVertex* c = surface_corner(blocked, 3, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->position[1], 5.5f);
    EXPECT_FALSE(c->shelter.initialised);
    EXPECT_EQ(c->motion.duration, 0.0f);
}

TEST(WaterShelter, EmptyMeshesGiveAnEmptyRecordThatNoCellReaches) {
    const world::World w = pool_world(2, 4, kLevel35);
    WaterMotionMemo memo;
    WaterShelter s = built(w, water_mesh(w, {16, 0, 0}), memo);
    EXPECT_TRUE(s.vertices.empty());
    EXPECT_TRUE(s.attributes.empty());
    EXPECT_FALSE(s.box.has_value());
    EXPECT_FALSE(local_water_affected_by_cell(s, {17, 2, 3}));

    // The pool's record: a cell 8 across and 3 above its top reaches it.
    const WaterShelter pool = built(w, water_mesh(w, {0, 0, 0}), memo);
    EXPECT_TRUE(local_water_affected_by_cell(pool, {4 + 8, 3 + 3, 4}));
    EXPECT_FALSE(local_water_affected_by_cell(pool, {4 + 9, 3 + 3, 10}));
}

TEST(WaterShelter, CornerOrderIsByRawBitsAndSearchesFindNegativeCorners) {
    const auto corner = [](float x, float y, float z, bool source) {
        LocalWaterVertex v;
        v.position = {x, y, z};
        v.has_source = source;
        return v;
    };
    struct Row {
        LocalWaterVertex a, b;
        bool less;
    };
    const Row rows[] = {
        {corner(1, 0, 0, true), corner(-1, 0, 0, true), true},  // negative after positive
        {corner(0, 5, 1, true), corner(0, 0, 2, true), true},   // z before y
        {corner(0, 1, 0, false), corner(0, 1, 0, true), true},  // no source first
        {corner(0, 1, 0, true), corner(0, 1, 0, false), false},
    };
    for (const Row& r : rows) EXPECT_EQ(water_corner_less(r.a, r.b), r.less);
    EXPECT_TRUE(same_water_corner(corner(0, 1, 0, true), corner(0, 1, 0, true)));
    EXPECT_FALSE(same_water_corner(corner(0, 1, 0, true), corner(-0.0f, 1, 0, true)));

    std::vector<LocalWaterVertex> list{corner(-2, 1, 3, true), corner(4, 1, 3, true), corner(-2, 7, 3, true),
                                       corner(4, 1, -3, true)};
    std::sort(list.begin(), list.end(), water_corner_less);
    const auto [lo, hi] = water_column_range(list, {-2, 0, 3});
    EXPECT_EQ(hi - lo, 2u);
    for (std::size_t i = lo; i < hi; ++i) EXPECT_EQ(list[i].position[0], -2.0f);
    const auto [lo2, hi2] = water_column_range(list, {4, 0, -3});
    EXPECT_EQ(hi2 - lo2, 1u);
}

// One corner of an open world at (4, 2.5, 4) relative to the origin.
WaterShelter single_corner() {
    WaterShelter s;
    LocalWaterVertex v;
    v.has_source = true;
    v.position = {4.0f, 2.5f, 4.0f};
    s.vertices.push_back(v);
    s.corner_index.push_back(0);
    s.box = water_corner_box(s.vertices);
    return s;
}

TEST(WaterProbes, RaysMeasureWindAndSky) {
    world::World w = make_world({0, 0, 0}, {32, 32, 16});
    WaterShelter s = single_corner();

    // No wind: exposure 0 and only the five sky rays; the open sky is 1.
    EXPECT_EQ(update_water_probes(s, w, {0.0f, 0.0f, 0.0f}, 10), 1u);
    EXPECT_EQ(s.probe_rays, 5u);
    EXPECT_EQ(s.vertices[0].shelter.target, (std::array<float, 2>{0.0f, 1.0f}));
    EXPECT_EQ(s.vertices[0].shelter.smoothed, (std::array<float, 2>{0.0f, 1.0f})) << "first step takes the target";
    ASSERT_EQ(s.attributes.size(), 1u);
    EXPECT_EQ(s.attributes[0].surface[1], 1.0f);

    // Wind from +x with a wall upwind at x = 6 (2 cells away), 3 rows high:
    // each of the six rays scores its hit distance / 8, capped at 1.
    for (std::int64_t y = 0; y < 4; ++y)
        for (std::int64_t z = 0; z < 16; ++z) put(w, {6, y, z});
    s.probe_cursor = 0;
    update_water_probes(s, w, {-3.0f, 0.0f, 0.0f}, 10);
    EXPECT_EQ(s.probe_rays, 5u + 6u) << "the sky is not recast without a change";
    float expected = 0.0f;
    for (float side : {0.8f, 0.0f, -0.8f})
        for (float up : {0.0f, 0.45f}) {
            const float len = std::sqrt(1.0f + side * side + up * up);
            const float t = 2.0f * len;  // to the plane x = 6 along (1, up, side)/len
            const float y = 2.51f + up * t / len;
            expected += y < 4.0f ? std::min(1.0f, t * 0.125f) : 1.0f;
        }
    EXPECT_NEAR(s.vertices[0].shelter.target[0], expected / 6.0f, 1e-5f);

    // A turn of 0.5° casts nothing, of 2° the six wind rays.
    const auto turned = [](double degrees) {
        const double r = degrees * 3.14159265358979 / 180.0;
        return std::array<float, 3>{static_cast<float>(-std::cos(r)), 0.0f, static_cast<float>(std::sin(r))};
    };
    s.probe_cursor = 0;
    update_water_probes(s, w, turned(0.5), 11);
    EXPECT_EQ(s.probe_rays, 11u);
    s.probe_cursor = 0;
    update_water_probes(s, w, turned(2.0), 12);
    EXPECT_EQ(s.probe_rays, 17u);

    // A changed cell recasts the sky: a roof over the corner closes it.
    for (std::int64_t x = 0; x < 16; ++x)
        for (std::int64_t z = 0; z < 16; ++z) put(w, {x, 6, z});
    s.change_counter += 1;
    s.probe_cursor = 0;
    update_water_probes(s, w, turned(2.0), 12 + 45);
    EXPECT_EQ(s.probe_rays, 17u + 6u + 5u);
    EXPECT_EQ(s.vertices[0].shelter.target[1], 0.0f);
    // 45 ticks later a step closes 1 - 1/e of the gap.
    EXPECT_NEAR(s.vertices[0].shelter.smoothed[1], 1.0f - 0.6321206f, 1e-6f);

    // A probe cell inside terrain: both targets 0, no rays.
    put(w, {4, 2, 4});
    s.change_counter += 1;
    s.probe_cursor = 0;
    const std::uint64_t rays = s.probe_rays;
    update_water_probes(s, w, turned(2.0), 60);
    EXPECT_EQ(s.probe_rays, rays);
    EXPECT_EQ(s.vertices[0].shelter.target, (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(WaterEdges, SeamCornersEndWithTheNewerShelterOnBothSides) {
    // A pool across the seam x = 16 between two chunks.
    const world::World w = pool_world(14, 18, kLevel35);
    WaterMotionMemo memo;
    WaterShelter a = built(w, water_mesh(w, {0, 0, 0}), memo);
    WaterShelter b = built(w, water_mesh(w, {16, 0, 0}), memo);
    for (std::size_t i = 0; i < a.vertices.size(); ++i) update_water_probes(a, w, {0.0f, 0.0f, 1.0f}, 10);
    for (std::size_t i = 0; i < b.vertices.size(); ++i) update_water_probes(b, w, {0.0f, 0.0f, 1.0f}, 10);
    // Chunk b holds newer (made-up) values at its seam corner z = 4.
    LocalWaterVertex* seam_b = surface_corner(b, 0, 4);
    ASSERT_NE(seam_b, nullptr);
    seam_b->shelter.smoothed = {0.125f, 0.375f};
    seam_b->shelter.stamp = 20;

    std::vector<WaterEdgeSample> samples;
    iter_water_edges(a, samples);
    for (const WaterEdgeSample& e : samples) {
        const world::Vec3d p = e.position.relative_to(a.origin);
        EXPECT_TRUE(p[0] == 0 || p[0] == 16 || p[2] == 0 || p[2] == 16);
    }
    fill_edge_samples(a, samples);
    fill_edge_samples(b, samples);
    EXPECT_TRUE(apply_edge_samples(a, w, samples, 21, false));
    apply_edge_samples(b, w, samples, 21, false);
    const LocalWaterVertex& seam_a = *surface_corner(a, 16, 4);
    EXPECT_EQ(seam_a.shelter, seam_b->shelter);
    EXPECT_EQ(seam_a.shelter.smoothed, (std::array<float, 2>{0.125f, 0.375f}));
    for (std::size_t v = 0; v < a.attributes.size(); ++v)
        if (a.vertices[a.corner_index[v]].position == seam_a.position && a.vertices[a.corner_index[v]].has_source) {
            EXPECT_EQ(a.attributes[v].surface[1], 0.375f);
        }

    // An older stamp does not win back.
    seam_b->shelter.smoothed = {0.9f, 0.9f};
    seam_b->shelter.stamp = 15;
    samples.clear();
    iter_water_edges(a, samples);
    fill_edge_samples(a, samples);
    fill_edge_samples(b, samples);
    apply_edge_samples(a, w, samples, 22, false);
    EXPECT_EQ(surface_corner(a, 16, 4)->shelter.smoothed, (std::array<float, 2>{0.125f, 0.375f}));

    // The corner at (16, 16) of a chunk gives one sample.
    WaterShelter corner;
    LocalWaterVertex v;
    v.position = {16.0f, 1.0f, 16.0f};
    corner.vertices.push_back(v);
    samples.clear();
    iter_water_edges(corner, samples);
    EXPECT_EQ(samples.size(), 1u);
}

}  // namespace
}  // namespace tovek::render
