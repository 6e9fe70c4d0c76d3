#include <gtest/gtest.h>

#include <cmath>

#include "sim/wave_regional.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using core::i128;
using weather_test::at;

TEST(OffsetWavePhase, ExactForHugeOffsets) {
    // 1/3 as a double is 0x15555555555555 * 2^-54.
    const double third = 1.0 / 3.0;
    const i128 m = 0x15555555555555;
    const i128 big = (i128{1} << 90) + (i128{5} << 32) + 3;
    // frac(third * (2^58 + 5 + 3 * 2^-32)), from exact integer arithmetic.
    const i128 scaled = (m * 5) % (i128{1} << 54);
    const double expected = static_cast<double>(scaled) * 0x1p-54 + third * 3.0 * 0x1p-32;
    const auto phase = offset_wave_phase({big, 0}, third, 0.0);
    ASSERT_TRUE(phase);
    EXPECT_NEAR(*phase, expected, 1e-12);
    // Negative offsets and the other axis.
    const auto neg = offset_wave_phase({0, -big}, 0.0, third);
    ASSERT_TRUE(neg);
    EXPECT_NEAR(*neg, 1.0 - expected, 1e-12);
    EXPECT_FALSE(offset_wave_phase({0, 0}, INFINITY, 0.0));
    EXPECT_FALSE(offset_wave_phase({0, 0}, 0.0, std::nan("")));
    EXPECT_EQ(offset_wave_phase({0, 0}, 0.25, 0.5), 0.0);
}

TEST(RegionalWave, TilesTheWidenedMapAndDriftsWithTheClouds) {
    const world::WorldBounds bounds{{0, 0, 0}, {100, 32, 60}};
    for (float wavelength : {30.0f, 1000.0f}) {
        const RegionalField field{{wavelength, 0.5f, 0.8f}, 4242u, 20.0f};  // widened: 120 x 80
        const std::array<i128, 2> offset{i128{37} << 30, -(i128{11} << 33)};
        for (std::int64_t x : {0, 17, 99}) {
            for (std::int64_t z : {3, 41}) {
                const auto p = at({x, 5, z}, {0.25f, 0.0f, 0.75f});
                const auto v = regional_wave(field, p, bounds, offset);
                ASSERT_TRUE(v);
                EXPECT_GE(*v, 0.0f);
                EXPECT_LE(*v, 1.0f);
                EXPECT_NEAR(*regional_wave(field, at({x + 120, 5, z}, p.offset), bounds, offset), *v, 2e-5f);
                EXPECT_NEAR(*regional_wave(field, at({x, 9, z - 80}, p.offset), bounds, offset), *v, 2e-5f);
                EXPECT_NEAR(*regional_wave(field, p, bounds, {offset[0] + (i128{120} << 32), offset[1]}), *v, 2e-5f);
                // The pattern moves with the drift.
                const std::array<i128, 2> drifted{offset[0] + (i128{7} << 32), offset[1] - (i128{3} << 31)};
                const auto moved = at({x + 7, 5, z - 1}, {0.25f, 0.0f, 0.25f});
                EXPECT_NEAR(*regional_wave(field, moved, bounds, drifted), *v, 2e-5f);
            }
        }
    }
}

}  // namespace
}  // namespace tovek::sim
