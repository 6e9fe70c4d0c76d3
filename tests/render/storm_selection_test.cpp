// Which storm cells a frame builds: every drawn puff lies in a storm's box,
// storms out of view are left out, the few of a match are written exactly
// as before, and a horde is cut to the nearest within the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/instance_batches.hpp"
#include "render/weather/storm_cells.hpp"
#include "render/weather/storm_selection.hpp"
#include "weather_test_support.hpp"

namespace tovek::render::storm_selection_test {
namespace {

using weather_test::at;

sim::TornadoSample funnel(const world::Position& base) {
    sim::TornadoSample t;
    t.base = base;
    t.strength = 1.0f;
    t.core_radius = 2.0f;
    t.top_radius = 6.0f;
    t.height = 40.0f;
    t.taper = 1.0f;
    t.sway = 3.0f;
    t.seed = 77;
    t.age_seconds = 12.0f;
    return t;
}

// The view of an eye at the origin looking along -z: |x| and |y| within
// 20 cells, at most 400 cells ahead, nothing behind.
ViewFrustum box_view() {
    ViewFrustum f;
    f.planes = {{{1, 0, 0, 20}, {-1, 0, 0, 20}, {0, 1, 0, 20}, {0, -1, 0, 20}, {0, 0, 1, 400}, {0, 0, -1, 0}}};
    return f;
}

defs::TornadoProfile profile(float radius, float top, float height) {
    defs::TornadoProfile p;
    p.core_radius = 2.0f;
    p.ceiling = 60.0f;
    p.top_radius = top;
    p.supercell_radius = radius;
    p.supercell_height = height;
    p.cloud_darkness = 0.5f;
    return p;
}

struct StormFixture : ::testing::Test {
    WeatherVisuals v;
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    // Puffs taller and wider than the cube: the box must follow the model.
    std::vector<mesh::ChunkMesh> models{build_unit_cube(), build_unit_cube()};
    world::Position eye = at({0, 0, 0}, {0.0f, 0.0f, 0.0f});

    void reset(bool clouds) {
        defs::Weather w;
        w.seed = 4242;
        if (clouds) {
            defs::Clouds c;
            c.spacing = 24.0f;
            c.height = 30.0f;
            c.span = 64.0f;
            c.size = {8.0f, 3.0f, 8.0f};
            c.fronts = false;
            w.clouds = c;
        }
        w.tornadoes["a"] = profile(30.0f, 6.0f, 8.0f);
        w.tornadoes["b"] = profile(40.0f, 3.0f, 4.0f);
        WeatherPresentation presentation = WeatherPresentation::of(w);
        presentation.tornado_models = {{0, 0, 1}, {0, 0, 1}};
        v.reset(std::move(presentation));
        v.world_bounds = world::WorldBounds{{-256, -32, -256}, {256, 64, 256}};
    }

    void SetUp() override {
        for (auto& vertex : models[1].vertices) {
            vertex.position[0] *= 2.0f;
            vertex.position[1] *= 3.0f;
        }
        reset(false);
    }

    // The rows of the envelope and the full detail, of every tornado or of
    // those chosen.
    std::vector<CloudInstance> rows(const std::vector<std::uint32_t>* chosen, const world::Cell3& reference) {
        LocalStorms storms;
        StormSink sink{&storms, 1u << 20, 0};
        if (chosen) {
            EXPECT_TRUE(write_storm_envelope(v, *chosen, sample, 0.0f, reference, 0.0, sink));
            EXPECT_TRUE(write_storm_detail(v, *chosen, sample, 0.0f, reference, 1.0, sink));
        } else {
            EXPECT_TRUE(write_storm_envelope(v, sample, 0.0f, reference, 0.0, sink));
            EXPECT_TRUE(write_storm_detail(v, sample, 0.0f, reference, 1.0, sink));
        }
        std::vector<CloudInstance> out;
        for (const LocalStormEntry& e : storms.entries) {
            out.insert(out.end(), e.envelope.begin(), e.envelope.end());
            out.insert(out.end(), e.detail.begin(), e.detail.end());
        }
        return out;
    }

    std::vector<std::uint32_t> selected(std::uint64_t bound) {
        std::vector<std::uint32_t> out;
        select_storms(v, models, eye, box_view(), bound, out);
        return out;
    }
};

bool same_rows(const std::vector<CloudInstance>& a, const std::vector<CloudInstance>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CloudInstance)) == 0;
}

// Each storm alone at full detail, hanging at the funnel top or at the
// deck, leaning, swaying, turning: every vertex of every drawn puff lies
// in its box.
TEST_F(StormFixture, EveryDrawnPuffLiesInTheStormsBox) {
    struct Row {
        const char* name;
        bool clouds;
        float tilt_x, tilt_z, sway, age, height;
        std::uint16_t profile = 0;
        std::uint32_t seed = 77;
    };
    const Row rows_of[] = {
        {"upright", false, 0.0f, 0.0f, 0.0f, 12.0f, 40.0f},
        {"leaning", false, 15.0f, -9.0f, 0.0f, 12.0f, 40.0f},
        {"swaying, young", false, 0.0f, 0.0f, 12.0f, -7.3f, 25.0f, 0, 5},
        {"wide cell", false, 3.0f, 3.0f, 2.0f, 40.0f, 60.0f, 1, 901},
        {"under the deck", true, -4.0f, 6.0f, 5.0f, 12.0f, 40.0f},
        {"wide cell under the deck", true, 0.0f, 0.0f, 1.0f, 3.0f, 40.0f, 1, 31337},
    };
    const world::Cell3 reference{3, 1, -2};
    const ModelReach reach = model_reach(models[1]);
    for (const Row& row : rows_of) {
        reset(row.clouds);
        sim::TornadoSample t = funnel(at({10, 4, -30}, {0.25f, 0.0f, 0.75f}));
        t.tilt_offset = {row.tilt_x, row.tilt_z};
        t.sway = row.sway;
        t.age_seconds = row.age;
        t.height = row.height;
        t.profile = row.profile;
        t.seed = row.seed;
        v.tornadoes = {t};
        const std::vector<CloudInstance> drawn = rows(nullptr, reference);
        ASSERT_GT(drawn.size(), 6u) << row.name;
        const auto box = storm_box(v, t, reach, reference);
        ASSERT_TRUE(box.has_value()) << row.name;
        for (const CloudInstance& c : drawn) {
            const ModelInstance& m = c.tinted.model;
            for (const mesh::MeshVertex& vertex : models[1].vertices) {
                const auto& p = vertex.position;
                for (int k = 0; k < 3; ++k) {
                    const auto& r = k == 0 ? m.row_x : k == 1 ? m.row_y : m.row_z;
                    const float at_k = r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3];
                    ASSERT_LE(std::fabs(at_k - box->centre[k]), box->half[k]) << row.name << " axis " << k;
                }
            }
        }
    }
    // Without world bounds no cell is placed and no box is formed: such a
    // storm counts as seen.
    v.world_bounds.reset();
    EXPECT_FALSE(storm_box(v, v.tornadoes[0], reach, reference).has_value());
}

// A match's few storms: those behind the eye or far off to the side are
// left out; the rest, in view, are written exactly as every storm was, row
// for row in the same order.
TEST_F(StormFixture, TheFewInViewAreWrittenAsBefore) {
    for (const bool clouds : {false, true}) {
        SCOPED_TRACE(clouds ? "under the deck" : "at the funnel tops");
        reset(clouds);
        v.tornadoes = {funnel(at({0, -20, -60})), funnel(at({0, -20, 200})), funnel(at({200, -20, -60})),
                       funnel(at({-5, -20, -200})), funnel(at({0, -20, 14}))};
        v.tornadoes[3].profile = 1;
        // The last stands behind the eye, yet its cell reaches past it.
        EXPECT_EQ(selected(kStormEnvelopeCells), (std::vector<std::uint32_t>{0, 3, 4}));

        v.tornadoes = {v.tornadoes[0], v.tornadoes[3], v.tornadoes[4]};
        const std::vector<std::uint32_t> all = selected(kStormEnvelopeCells);
        ASSERT_EQ(all, (std::vector<std::uint32_t>{0, 1, 2}));
        for (double detail : {0.0, 0.5, 1.0}) EXPECT_EQ(storm_cell_count(v, all, detail), storm_cell_count(v, detail));
        const std::vector<CloudInstance> before = rows(nullptr, eye.cell);
        ASSERT_GT(before.size(), 18u);
        EXPECT_TRUE(same_rows(rows(&all, eye.cell), before));
    }
}

// Thousands of storms in view: the nearest are kept, in list order, their
// envelopes within the bound; the nearest alone is kept however small the
// bound.
TEST_F(StormFixture, AHordeIsCutToTheNearestWithinTheBound) {
    v.tornadoes.clear();
    for (std::int64_t i = 0; i < 5'000; ++i)
        v.tornadoes.push_back(funnel(at({(i * 7) % 31 - 15, -40, -100 - (i * 13) % 250})));
    const std::uint64_t bound = 40 * 6 + 3;
    const std::vector<std::uint32_t> kept = selected(bound);
    ASSERT_EQ(kept.size(), 40u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_LE(storm_cell_count(v, kept, 0.0), bound);
    // No storm left out is nearer than one kept.
    auto depth = [&](std::uint32_t i) { return -v.tornadoes[i].base.cell[2]; };
    std::int64_t farthest_kept = 0;
    for (std::uint32_t i : kept) farthest_kept = std::max(farthest_kept, depth(i));
    for (std::uint32_t i = 0; i < v.tornadoes.size(); ++i)
        if (!std::binary_search(kept.begin(), kept.end(), i)) {
            ASSERT_GE(depth(i), farthest_kept) << i;
        }
    EXPECT_EQ(selected(3).size(), 1u);
    EXPECT_LE(selected(kStormEnvelopeCells).size(), kStormEnvelopeCells / 6);
}

}  // namespace
}  // namespace tovek::render::storm_selection_test
