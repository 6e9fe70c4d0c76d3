#include "present/model_measures.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace tovek::present::model_measures_test {
namespace {

world::LoadingLedger& roomy_ledger() {
    static world::LoadingLedger ledger([] {
        constexpr std::uint64_t roomy = std::uint64_t{1} << 34;
        return core::Result<os::MemoryStatus>(os::MemoryStatus{roomy, roomy, roomy});
    });
    return ledger;
}

// The walk the frame would make over every vertex in mesh order.
float walked(const mesh::ChunkMesh& m, const ModelMeasures::Position& row) {
    float least = std::numeric_limits<float>::infinity();
    for (const auto& v : m.vertices) {
        least = std::min(least, row[0] * v.position[0] + row[1] * v.position[1] + row[2] * v.position[2]);
    }
    return least;
}

// The corners of a grid of separate boxes, each given twice as a mesh gives
// shared corners, with faces of many positions on every side and zero faces
// at x, y and z = 0. The first vertex, far along the face y = 0, alone has a
// negative zero y.
mesh::ChunkMesh grid_of_boxes() {
    mesh::ChunkMesh m;
    m.vertices.push_back({{2.75f, -0.0f, 2.75f}, {1, 2, 3, 0}});
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < 8; ++c) {
                    const float px = static_cast<float>(2 * x + (c & 1)) * 0.25f;
                    const float py = static_cast<float>(2 * y + ((c >> 1) & 1)) * 0.25f;
                    const float pz = static_cast<float>(2 * z + ((c >> 2) & 1)) * 0.25f;
                    for (int twice = 0; twice < 2; ++twice) m.vertices.push_back({{px, py, pz}, {1, 2, 3, 0}});
                }
    return m;
}

// Over rows along an axis (of either sign, with either zero), tilted by a
// hair, and turned at random: the least height found is the walk's float to
// the bit, signed zeros included. A search that skipped a run holding the
// least, or that took a zero's sign from the wrong corner, differs.
TEST(ModelMeasures, TheLeastAlongARowIsTheWalksFloatToTheBit) {
    const std::vector<mesh::ChunkMesh> models{grid_of_boxes()};
    const std::uint64_t contacts[] = {0};
    auto measured = ModelMeasures::of(models, contacts, roomy_ledger());
    ASSERT_TRUE(measured) << measured.error().text();
    std::vector<ModelMeasures::Position> rows;
    for (const float z : {0.0f, -0.0f})
        for (const float s : {1.0f, -1.0f, 0.75f})
            for (int a = 0; a < 3; ++a) {
                ModelMeasures::Position r{z, z, z};
                r[a] = s;
                rows.push_back(r);
            }
    rows.push_back({-0.0f, 1.0f, -0.0f});
    rows.push_back({-0.0f, 1.0f, 0.0f});
    rows.push_back({-0.0f, -0.0f, 2.0f});
    rows.push_back({1e-7f, 1.0f, -1e-7f});
    rows.push_back({0.0f, 0.99999994f, 3e-4f});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 300; ++i) rows.push_back({unit(random), unit(random), unit(random)});
    int zeros = 0;
    for (const auto& row : rows) {
        const float expected = walked(models[0], row);
        const float found = measured->least_along(0, row);
        if (expected == 0.0f) ++zeros;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(found), std::bit_cast<std::uint32_t>(expected))
            << row[0] << " " << row[1] << " " << row[2] << ": " << found << " against " << expected;
    }
    EXPECT_GT(zeros, 2);
    EXPECT_TRUE(std::signbit(measured->least_along(0, {-0.0f, 1.0f, -0.0f})));
    // A model that is not a contact model has no positions.
    EXPECT_EQ(measured->least_along(1, {0, 1, 0}), std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace tovek::present::model_measures_test
