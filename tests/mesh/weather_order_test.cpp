// Far-to-near weather triangles: whole triangles only, ties by index,
// total order on NaN distances, exact buffer growth, release on empty.
#include "mesh/weather_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/reserve.hpp"

namespace tovek::mesh {
namespace {

MeshVertex at(float x, float y, float z) { return {{x, y, z}, {}}; }

TEST(WeatherOrder, SortsWholeTrianglesFarthestFirstAndKeepsTheTail) {
    // Triangle 0 near (centroid x = 1), triangle 1 far (x = 10).
    const std::vector<MeshVertex> v{at(0, 0, 0), at(1, 0, 0), at(2, 0, 0), at(9, 0, 0), at(10, 0, 0), at(11, 0, 0)};
    // Seven indices make two whole triangles and one left over; the trailing 4 must stay last and
    // unsorted.
    std::vector<std::uint32_t> idx{0, 1, 2, 3, 4, 5, 4};
    WeatherOrder order;
    ASSERT_TRUE(sort_weather_triangles(order, v, idx, {0, 0, 0}).ok());
    EXPECT_EQ(idx, (std::vector<std::uint32_t>{3, 4, 5, 0, 1, 2, 4}));
    // One entry per whole triangle, 7 / 3 = 2, with no spare capacity from growth.
    EXPECT_EQ(order.entries.capacity(), 2u);
}

TEST(WeatherOrder, TiesGoByFirstIndexAndPositiveNaNComesFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<MeshVertex> v{at(1, 0, 0), at(0, 1, 0), at(-1, 0, 0), at(0, -1, 0), at(nan, 0, 0),
                                    at(0, 0, 1e30f)};
    // Four triangles at the same distance from the origin eye, one with a NaN
    // centroid, one far away.
    std::vector<std::uint32_t> idx{3, 3, 3, 0, 0, 0, 2, 2, 2, 1, 1, 1, 4, 4, 4, 5, 5, 5};
    WeatherOrder order;
    ASSERT_TRUE(sort_weather_triangles(order, v, idx, {0, 0, 0}).ok());
    EXPECT_EQ(idx, (std::vector<std::uint32_t>{4, 4, 4, 5, 5, 5, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST(WeatherOrder, LongListsSortTheSameWay) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-50, 50);
    std::vector<MeshVertex> v;
    for (int i = 0; i < 300; ++i) v.push_back(at(std::round(u(rng)), std::round(u(rng)), 0));
    std::vector<std::uint32_t> idx;
    for (int t = 0; t < 100; ++t)
        for (int k = 0; k < 3; ++k) idx.push_back(static_cast<std::uint32_t>(rng() % 300));
    WeatherOrder order;
    ASSERT_TRUE(sort_weather_triangles(order, v, idx, {1, 2, 3}).ok());
    // Comparing each triangle with the one before it is enough to prove the whole list descends.
    for (std::size_t t = 1; t < 100; ++t) {
        const auto dist = [&](std::size_t tri) {
            double d = 0;
            for (int a = 0; a < 3; ++a) {
                // Widening the first term makes the whole sum double; the result is the centroid's
                // offset from the eye at (1, 2, 3).
                const double c = (double(v[idx[3 * tri]].position[a]) + v[idx[3 * tri + 1]].position[a] +
                                  v[idx[3 * tri + 2]].position[a]) / 3.0 - std::array<double, 3>{1, 2, 3}[a];
                d += c * c;
            }
            return d;
        };
        // Squared distances reach at most 51² + 52² + 3² = 5314, where neighbouring floats lie
        // about 0.0005 apart, so the slack absorbs rounding but not a real misorder.
        EXPECT_GE(dist(t - 1) + 1e-3, dist(t));
    }
}

TEST(WeatherOrder, EmptyListFreesTheBufferAndShortMemoryLeavesTheList) {
    const std::vector<MeshVertex> v{at(0, 0, 0), at(1, 0, 0), at(2, 0, 0)};
    std::vector<std::uint32_t> idx{2, 1, 0, 0, 1, 2};
    // All the calls below share this buffer, so their order matters: refused while empty, filled,
    // reused, then released.
    WeatherOrder order;
    {
        // With nothing reserved yet, the two entries need memory that the zero cap denies; the cap
        // ends with this block.
        core::ScopedReservationCap cap(0);
        auto r = sort_weather_triangles(order, v, idx, {0, 0, 0});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), kWeatherSortNoMemory);
        EXPECT_EQ(idx, (std::vector<std::uint32_t>{2, 1, 0, 0, 1, 2}));
    }
    ASSERT_TRUE(sort_weather_triangles(order, v, idx, {0, 0, 0}).ok());
    EXPECT_EQ(order.entries.capacity(), 2u);
    {
        core::ScopedReservationCap cap(0);  // the buffer is reused: no reservation
        EXPECT_TRUE(sort_weather_triangles(order, v, idx, {0, 0, 0}).ok());
    }
    std::vector<std::uint32_t> none;
    ASSERT_TRUE(sort_weather_triangles(order, v, none, {0, 0, 0}).ok());
    EXPECT_EQ(order.entries.capacity(), 0u);
}

}  // namespace
}  // namespace tovek::mesh
