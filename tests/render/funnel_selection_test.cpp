// Which funnels a frame builds: every placed vertex lies in a funnel's box,
// funnels out of view are left out, the few of a match are built exactly as
// before, and a horde is cut to the nearest within the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/instance_batches.hpp"
#include "render/weather/funnel_selection.hpp"
#include "render/weather/tornado_geometry.hpp"
#include "weather_test_support.hpp"

namespace tovek::render::funnel_selection_test {
namespace {

using weather_test::at;

sim::TornadoSample funnel(const world::Position& base) {
    sim::TornadoSample t;
    t.base = base;
    t.strength = 1.0f;
    t.core_radius = 2.0f;
    t.top_radius = 10.0f;
    t.height = 40.0f;
    t.taper = 1.0f;
    t.sway = 3.0f;
    t.tangential = 10.0f;
    t.seed = 77;
    t.age_seconds = 12.0f;
    return t;
}

// The view of an eye at the origin looking along -z: |x| and |y| within
// 20 cells, at most 200 cells ahead, nothing behind.
ViewFrustum box_view() {
    ViewFrustum f;
    f.planes = {{{1, 0, 0, 20}, {-1, 0, 0, 20}, {0, 1, 0, 20}, {0, -1, 0, 20}, {0, 0, 1, 200}, {0, 0, -1, 0}}};
    return f;
}

struct FunnelFixture : ::testing::Test {
    WeatherVisuals v;
    sim::WeatherSample sample;
    std::vector<mesh::ChunkMesh> models{build_unit_cube(), build_unit_cube()};
    world::Position eye = at({0, 0, 0}, {0.0f, 0.0f, 0.0f});

    void SetUp() override {
        defs::Weather w;
        defs::TornadoProfile p;
        p.core_radius = 2.0f;
        p.ceiling = 60.0f;
        p.top_radius = 10.0f;
        p.particle_size = 7.5f;
        w.tornadoes["a"] = p;
        // Rings of many dust puffs: fine puffs, and coarse ones.
        p.core_radius = 2.0f;
        p.particle_size = 0.5f;
        w.tornadoes["b"] = p;
        p.core_radius = 20.0f;
        p.particle_size = 7.5f;
        w.tornadoes["c"] = p;
        WeatherPresentation presentation = WeatherPresentation::of(w);
        presentation.tornado_models = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        v.reset(std::move(presentation));
        // Puffs taller and larger than the cube: the reach must follow the
        // model.
        for (auto& vertex : models[0].vertices) vertex.position[1] *= 2.0f;
        for (auto& vertex : models[1].vertices)
            for (float& c : vertex.position) c *= 3.0f;
        sample.cloud_tint = {1.0f, 1.0f, 1.0f};
    }

    std::vector<std::uint32_t> selected(std::uint64_t bound) {
        std::vector<std::uint32_t> out;
        select_funnels(v, models, eye, box_view(), bound, out);
        return out;
    }
};

// Each funnel alone at full detail, with or without its dust ring: every vertex in
// its box, whatever the lean, sway, strength or age.
TEST_F(FunnelFixture, EveryPlacedVertexLiesInTheFunnelsBox) {
    struct Row {
        const char* name;
        float tilt_x, tilt_z, sway, strength, age, height, top;
        bool dust;
        std::uint16_t profile = 0;
        float core = 2.0f;
    };
    const Row rows[] = {
        {"upright", 0.0f, 0.0f, 0.0f, 1.0f, 12.0f, 40.0f, 10.0f, true},
        {"leaning", 15.0f, -9.0f, 0.0f, 1.0f, 12.0f, 40.0f, 10.0f, false},
        {"swaying", 0.0f, 0.0f, 12.0f, 1.0f, 3.0f, 40.0f, 10.0f, false},
        {"strong", -4.0f, 6.0f, 5.0f, 2.5f, 40.0f, 25.0f, 14.0f, true},
        {"young", 3.0f, 3.0f, 2.0f, 0.6f, -7.3f, 40.0f, 1.0f, true},
        {"narrow top", 0.0f, 0.0f, 1.0f, 1.0f, 12.0f, 80.0f, 0.5f, false},
        {"thin, swaying", 0.0f, 0.0f, 20.0f, 1.0f, 3.0f, 40.0f, 1.0f, false},
        {"wide fine ring, young", 0.0f, 0.0f, 0.0f, 1.0f, -7.3f, 2.0f, 1.0f, true, 1, 20.0f},
        {"coarse ring", 0.0f, 0.0f, 0.0f, 1.0f, 12.0f, 2.0f, 1.0f, true, 2},
    };
    const world::Cell3 reference{3, 1, -2};
    const ModelReach reach_funnel = model_reach(models[0]);
    const ModelReach reach_dust = model_reach(models[1]);
    for (const Row& row : rows) {
        sim::TornadoSample t = funnel(at({10, 4, -30}, {0.25f, 0.0f, 0.75f}));
        t.tilt_offset = {row.tilt_x, row.tilt_z};
        t.sway = row.sway;
        t.strength = row.strength;
        t.age_seconds = row.age;
        t.height = row.height;
        t.top_radius = row.top;
        t.profile = row.profile;
        t.core_radius = row.core;
        v.tornadoes = {t};
        v.tornado_ground_colours = {{row.dust, {0.5f, 0.5f, 0.5f}}};
        TornadoGeometry g;
        ASSERT_TRUE(build_tornado_geometry(v, g, models, sample, reference, 1.0));
        ASSERT_FALSE(g.vertices.empty());
        const auto box = funnel_box(t, v.profile_of(t), reach_funnel, row.dust, reach_dust, reference);
        ASSERT_TRUE(box.has_value()) << row.name;
        for (const mesh::MeshVertex& vertex : g.vertices)
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::fabs(vertex.position[k] - box->centre[k]), box->half[k]) << row.name << " axis " << k;
    }
    // A taper that lets the radius grow without bound gives no box: such a
    // funnel counts as seen.
    sim::TornadoSample wild = funnel(at({0, 0, -30}));
    wild.taper = -1.0f;
    EXPECT_FALSE(funnel_box(wild, v.profile_of(wild), {1.0f, 1.0f}, false, {}, reference).has_value());
}

// A match's few funnels: those behind the eye or off to the side are left
// out; the rest, in view, are built exactly as every funnel was.
TEST_F(FunnelFixture, TheFewInViewAreBuiltAsBefore) {
    v.tornadoes = {funnel(at({0, -4, -30})), funnel(at({0, -4, 60})), funnel(at({90, -4, -30})),
                   funnel(at({-5, -4, -120})), funnel(at({0, -4, 18}))};
    v.tornado_ground_colours = {{true, {0.5f, 0.5f, 0.5f}}, {true, {0.2f, 0.2f, 0.2f}}, {false, {}}, {false, {}},
                                {true, {0.1f, 0.1f, 0.1f}}};
    // The last stands behind the eye, yet its dust and puffs reach past it.
    EXPECT_EQ(selected(kFunnelMinimumUnits), (std::vector<std::uint32_t>{0, 3, 4}));

    v.tornadoes = {v.tornadoes[0], v.tornadoes[3], v.tornadoes[4]};
    v.tornado_ground_colours = {v.tornado_ground_colours[0], v.tornado_ground_colours[3], v.tornado_ground_colours[4]};
    const std::vector<std::uint32_t> all = selected(kFunnelMinimumUnits);
    ASSERT_EQ(all, (std::vector<std::uint32_t>{0, 1, 2}));
    for (double detail : {0.0, 0.4, 1.0}) {
        TornadoGeometry before, after;
        ASSERT_TRUE(build_tornado_geometry(v, before, models, sample, {0, 0, 0}, detail));
        ASSERT_TRUE(build_tornado_geometry(v, all, after, models, sample, {0, 0, 0}, detail));
        EXPECT_EQ(tornado_geometry_size(v, all, models, detail), tornado_geometry_size(v, models, detail));
        ASSERT_EQ(after.vertices.size(), before.vertices.size()) << detail;
        EXPECT_TRUE(std::equal(after.vertices.begin(), after.vertices.end(), before.vertices.begin(),
                               [](const mesh::MeshVertex& a, const mesh::MeshVertex& b) {
                                   return a.position == b.position && a.colour == b.colour;
                               }))
            << detail;
        EXPECT_EQ(after.indices, before.indices) << detail;
    }
}

// Thousands of funnels in view: the nearest are kept, in list order, their
// smallest geometry within the bound; the nearest alone is kept however
// large.
TEST_F(FunnelFixture, AHordeIsCutToTheNearestWithinTheBound) {
    v.tornadoes.clear();
    for (std::int64_t i = 0; i < 5'000; ++i) v.tornadoes.push_back(funnel(at({(i * 7) % 31 - 15, -4, -30 - (i * 13) % 150})));
    const std::uint64_t one = funnel_geometry_size(v, models, 0, 0.0).units();
    const std::uint64_t bound = 40 * one + one / 2;
    const std::vector<std::uint32_t> kept = selected(bound);
    ASSERT_EQ(kept.size(), 40u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_LE(tornado_geometry_size(v, kept, models, 0.0).units(), bound);
    // No funnel left out is nearer than one kept.
    auto depth = [&](std::uint32_t i) { return -v.tornadoes[i].base.cell[2]; };
    std::int64_t farthest_kept = 0;
    for (std::uint32_t i : kept) farthest_kept = std::max(farthest_kept, depth(i));
    for (std::uint32_t i = 0; i < v.tornadoes.size(); ++i)
        if (!std::binary_search(kept.begin(), kept.end(), i)) {
            ASSERT_GE(depth(i), farthest_kept) << i;
        }
    EXPECT_EQ(selected(one / 2).size(), 1u);
}

}  // namespace
}  // namespace tovek::render::funnel_selection_test
