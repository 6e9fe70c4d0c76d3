// Voxel model geometry: face collection, greedy merging, T-junction fans,
// tint keys, the pivot and scale, resumable stepping and every failure.
#include "mesh/model_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "assets/payload_builders.hpp"
#include "core/reserve.hpp"

namespace tovek::mesh {
namespace {

struct Cell {
    std::uint16_t x, y, z;
    std::array<std::uint8_t, 3> colour{10, 20, 30};
};

// A model of these cells whose face masks mark exactly the faces that
// border empty space, decoded from its payload.
assets::NativeModel model_of(std::vector<Cell> cells, std::array<std::uint16_t, 3> size,
                             std::array<float, 3> pivot = {0, 0, 0}, float scale = 1.0f) {
    // Keys are int so that a neighbour at -1 can be looked up; it is simply absent and counts as
    // empty space.
    std::set<std::tuple<int, int, int>> filled;
    for (const Cell& c : cells) filled.insert({c.x, c.y, c.z});
    // Orders by z, then y, then x, so a case may list its cells in any order.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    assets::testing::ModelSpec spec;
    spec.sx = size[0], spec.sy = size[1], spec.sz = size[2];
    spec.px = pivot[0], spec.py = pivot[1], spec.pz = pivot[2], spec.scale = scale;
    spec.voxels.clear();
    for (const Cell& c : cells) {
        std::uint8_t mask = 0;
        for (int f = 0; f < 6; ++f) {
            // Bit f belongs to TERRAIN_FACES[f]: a lone voxel gets all six bits, 63, and a voxel
            // with one neighbour gets five.
            const auto& n = TERRAIN_FACES[f].normal;
            if (!filled.count({c.x + n[0], c.y + n[1], c.z + n[2]})) mask |= static_cast<std::uint8_t>(1u << f);
        }
        if (mask == 0) continue;  // hidden inside: not stored
        spec.voxels.push_back({c.x, c.y, c.z, mask, c.colour[0], c.colour[1], c.colour[2]});
    }
    auto m = assets::decode_native_model(assets::testing::model_payload(spec).b);
    EXPECT_TRUE(m.ok()) << m.error().message();
    return std::move(m).value();
}

// Steps with the given budget until complete; counts the calls.
core::Result<ModelGeometry> build(assets::NativeModel model, std::uint64_t budget, std::uint64_t* calls = nullptr) {
    // Takes over the model, so a test that builds twice has to make it twice.
    auto b = ModelGeometryBuilder::start(std::move(model));
    for (std::uint64_t n = 0;; ++n) {
        auto s = b.step(budget);
        if (!s.ok()) return core::fail(s.error());
        // A step may use less than its budget but not more.
        EXPECT_LE(s->steps, budget);
        if (s->complete) {
            // n starts at 0, so the call that completed the build has to be added.
            if (calls) *calls = n + 1;
            break;
        }
    }
    return std::move(b).finish();
}

std::size_t triangles_from(const ChunkMesh& m, std::uint32_t vertex) {
    std::size_t n = 0;
    // Looks only at the first index of each triangle. A fan names its centre first, so for a
    // centre this is the number of triangles in the fan.
    for (std::size_t i = 0; i < m.indices.size(); i += 3) n += m.indices[i] == vertex;
    return n;
}

TEST(ModelGeometry, VertexAndIndexCountsOfSmallModels) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        std::array<std::uint16_t, 3> size;
        std::size_t vertices, indices;
    };
    const std::array<std::uint8_t, 3> other{200, 0, 0};
    // A plain quad takes 4 vertices and 6 indices. With p points inside its edges it becomes a fan
    // of 1 + 4 + p vertices and 4 + p triangles: p = 1 gives 6 and 15, p = 2 gives 7 and 18. The
    // two-colour pair has ten visible faces, none merged: 40 and 60.
    const Case cases[] = {
        {"one voxel: six unit quads", {{0, 0, 0}}, {1, 1, 1}, 24, 36},
        {"4x1x1 bar: long sides merge, no interior points", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {4, 1, 1}, 24, 36},
        // The pair's +z and -z faces merge into 2 x 1 quads with one interior
        // point (5 triangles each, 6 + 15), the -x 1 x 2 quad has two
        // (6 triangles, 7 + 18), the -y 2 x 1 quad none, six unit quads.
        {"T-junctions", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 2, 1}, 6 + 6 + 7 + 4 + 24, 15 + 15 + 18 + 6 + 36},
        {"two colours never merge", {{0, 0, 0}, {1, 0, 0, other}}, {2, 1, 1}, 40, 60},
    };
    for (const Case& c : cases) {
        auto g = build(model_of(c.cells, c.size), ~std::uint64_t{0});
        ASSERT_TRUE(g.ok()) << c.name;
        EXPECT_EQ(g->mesh.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(g->mesh.indices.size(), c.indices) << c.name;
        for (std::uint32_t i : g->mesh.indices) EXPECT_LT(i, g->mesh.vertices.size()) << c.name;
    }
}

TEST(ModelGeometry, TJunctionQuadBecomesAFanAroundItsCentre) {
    auto g = build(model_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 2, 1}), ~std::uint64_t{0});
    ASSERT_TRUE(g.ok());
    const auto& v = g->mesh.vertices;
    // The +z quad of the pair spans x 0..2, y 0..1 at z = 1; its centre.
    const auto centre = std::find_if(v.begin(), v.end(), [](const MeshVertex& m) {
        // The middle of 0..2 and 0..1. A plain quad has no vertex there, so finding one already
        // shows that the fan was made.
        return m.position == std::array<float, 3>{1.0f, 0.5f, 1.0f};
    });
    ASSERT_NE(centre, v.end());
    const auto c = static_cast<std::uint32_t>(centre - v.begin());
    // Four corners and one junction make five boundary points, and a closed fan has as many
    // triangles.
    EXPECT_EQ(triangles_from(g->mesh, c), 5u);
    // Its boundary holds the point x = 1 on the top edge y = 1.
    bool junction = false;
    // The ring follows the centre in the vertex list, at c + 1 to c + 5. The junction is where the
    // upper voxel's +z face has a corner in the middle of this edge.
    for (std::uint32_t k = 1; k <= 5; ++k)
        junction |= v[c + k].position == std::array<float, 3>{1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(junction);
}

TEST(ModelGeometry, BlackVoxelsCarryTheTintKey) {
    // The second voxel has blue 1, to show that only exact black gets the key.
    auto g = build(model_of({{0, 0, 0, {0, 0, 0}}, {1, 0, 0, {0, 0, 1}}}, {2, 1, 1}), ~std::uint64_t{0});
    ASSERT_TRUE(g.ok());
    std::size_t black = 0;
    for (const MeshVertex& m : g->mesh.vertices) {
        const bool is_black = m.colour[0] == 0 && m.colour[1] == 0 && m.colour[2] == 0;
        EXPECT_EQ(m.colour[3], is_black ? 255 : 0);
        black += is_black;
    }
    // Its sixth face is hidden by the neighbour, which leaves 5 * 4 vertices.
    EXPECT_EQ(black, 20u);  // five faces of the black voxel
}

TEST(ModelGeometry, PivotAndScaleMoveTheVertices) {
    std::vector<Cell> cells;
    for (std::uint16_t x = 0; x < 16; ++x) cells.push_back({x, 3, 0});
    auto g = build(model_of(cells, {16, 4, 1}, {8, 0, 8}, 0.0625f), ~std::uint64_t{0});
    ASSERT_TRUE(g.ok());
    const auto& v = g->mesh.vertices;
    EXPECT_NE(std::find_if(v.begin(), v.end(),
                           [](const MeshVertex& m) { return m.position == std::array<float, 3>{0.5f, 0.25f, -0.5f}; }),
              v.end());
    // A vertex is (cell - pivot) * scale. For x that is (0 - 8) / 16 = -0.5 and for y 3 / 16 =
    // 0.1875; at the other end z gives (1 - 8) / 16 = -0.4375.
    EXPECT_EQ(g->min, (Vec3f{-0.5f, 0.1875f, -0.5f}));
    EXPECT_EQ(g->max, (Vec3f{0.5f, 0.25f, -0.4375f}));
}

TEST(ModelGeometry, StepZeroDoesNothingAndFinishNeedsCompletion) {
    auto b = ModelGeometryBuilder::start(model_of({{0, 0, 0}}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}));
    // The second term is the larger one here, 1440 against 464.
    EXPECT_EQ(b.memory_estimate(), 1440u);  // six faces: max(6 · 76 + 8, 6 · 240)
    auto s = b.step(0);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->steps, 0u);
    EXPECT_FALSE(s->complete || s->stage_changed);
    EXPECT_EQ(b.stage(), 0);
    s = b.step(1);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->steps, 1u);
    EXPECT_TRUE(s->stage_changed);  // one voxel: collection is done
    EXPECT_EQ(b.stage(), 1);
    // Finishing after one stage has to give an error, not a partial mesh.
    auto early = std::move(b).finish();
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().message(), kModelGeometryIncomplete);
}

TEST(ModelGeometry, StepsOfOneUnitGiveTheSameMeshAsUnlimitedSteps) {
    // The fixed seed gives the same twelve models in each run.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::vector<Cell> cells;
        // A round uses the first round % 3 + 1 colours, so the models go from one colour, where
        // merging depends on shape alone, to three.
        const std::array<std::array<std::uint8_t, 3>, 3> palette{{{0, 0, 0}, {9, 9, 9}, {200, 100, 50}}};
        for (std::uint16_t z = 0; z < 5; ++z)
            for (std::uint16_t y = 0; y < 4; ++y)
                for (std::uint16_t x = 0; x < 6; ++x)
                    if (rng() % 3 != 0) cells.push_back({x, y, z, palette[rng() % (round % 3 + 1)]});
        if (cells.empty()) continue;
        std::uint64_t calls_one = 0, calls_all = 0;
        auto one = build(model_of(cells, {6, 4, 5}, {3, 0, 2.5f}, 0.5f), 1, &calls_one);
        auto all = build(model_of(cells, {6, 4, 5}, {3, 0, 2.5f}, 0.5f), ~std::uint64_t{0}, &calls_all);
        ASSERT_TRUE(one.ok() && all.ok());
        // Compared element by element, so splitting the work must not change the order of vertices
        // either.
        EXPECT_EQ(one->mesh.vertices, all->mesh.vertices);
        EXPECT_EQ(one->mesh.indices, all->mesh.indices);
        EXPECT_EQ(one->min, all->min);
        EXPECT_EQ(one->max, all->max);
        EXPECT_LE(calls_all, 9u);  // at most one call per stage
        // Hidden cells are not stored, yet the later stages take steps too, so single units still
        // need more calls than there are cells.
        EXPECT_GT(calls_one, cells.size());
    }
}

TEST(ModelGeometry, ShortMemoryAndRefusedModelsAreErrorsThatStay) {
    const auto model = [] { return model_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 2, 1}); };
    // 0 bytes fails the face list; 200 bytes admits it and its scratch but
    // not the quad list.
    for (std::size_t cap : {std::size_t{0}, std::size_t{200}}) {
        // Lasts until the end of each round, so the refused model further down is built without a
        // cap.
        core::ScopedReservationCap limit(cap);
        auto b = ModelGeometryBuilder::start(model());
        // Begins as a success that is not complete, so that the loop makes its first call.
        core::Result<ModelStep> s = ModelStep{};
        while (s.ok() && !s->complete) s = b.step(1000);
        ASSERT_FALSE(s.ok()) << cap;
        EXPECT_EQ(s.error().message(), kModelGeometryNoMemory);
        EXPECT_EQ(s.error().kind(), core::ErrorKind::OutOfMemory);
        // With no memory the builder stays in collection; 200 bytes get it through that and into
        // stage 1 before it fails.
        EXPECT_EQ(b.stage(), cap == 0 ? 0 : 1);
        // Later calls repeat the first error, from step as well as from finish, and do not try
        // again.
        EXPECT_EQ(b.step(1).error().message(), kModelGeometryNoMemory);
        EXPECT_EQ(std::move(b).finish().error().message(), kModelGeometryNoMemory);
    }
    assets::NativeModel bad = model();
    // Changed after decoding, so the builder has to check the model itself. start returns no
    // error; the first step reports it.
    bad.scale = 2.0f;
    auto b = ModelGeometryBuilder::start(std::move(bad));
    EXPECT_EQ(b.step(1).error().message(), assets::kInvalidModelBounds);
    EXPECT_EQ(std::move(b).finish().error().message(), assets::kInvalidModelBounds);
}

}  // namespace
}  // namespace tovek::mesh
