/*
 * Checks the phase that cloud drift adds to a wave and the regional pattern built from two such
 * waves. Offsets are 128-bit integers counting 2^-32 cells, and offset_wave_phase must reduce them
 * to a fraction of a turn without losing the small digits. regional_wave uses whole numbers of
 * waves across the widened map, so the pattern repeats at its edges. One test checks that
 * repetition and the drift as relations between calls, another compares values with the formula
 * worked in doubles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/wave_regional.hpp"
#include "sim/weather_hash.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using core::i128;
using weather_test::at;

TEST(OffsetWavePhase, ExactForHugeOffsets) {
    // 1/3 as a double is 0x15555555555555 * 2^-54.
    const double third = 1.0 / 3.0;
    const i128 m = 0x15555555555555;
    // In cells this is 2^58 + 5 + 3 * 2^-32. Doubles near 2^58 are 64 apart, so converting the
    // offset first would lose the 5 and the fraction.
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
    // A wave number that is not finite gives no phase, even at offset zero where the product might
    // be skipped.
    EXPECT_FALSE(offset_wave_phase({0, 0}, INFINITY, 0.0));
    EXPECT_FALSE(offset_wave_phase({0, 0}, 0.0, std::nan("")));
    EXPECT_EQ(offset_wave_phase({0, 0}, 0.25, 0.5), 0.0);
    // A sum a hair below zero wraps to exactly 1.0 in f64: the phase stays
    // below 1 and reads as 0.
    EXPECT_EQ(offset_wave_phase({1, 0}, -0x1p-30, 0.0), 0.0);
    EXPECT_EQ(offset_wave_phase({0, 1}, 0.0, -0x1p-30), 0.0);
}

TEST(RegionalWave, TilesTheWidenedMapAndDriftsWithTheClouds) {
    const world::WorldBounds bounds{{0, 0, 0}, {100, 32, 60}};
    // The second wavelength is far longer than the map, yet the pattern must still close on itself
    // at the edges.
    for (float wavelength : {30.0f, 1000.0f}) {
        const RegionalField field{{wavelength, 0.5f, 0.8f}, 4242u, 20.0f};  // widened: 120 x 80
        // In cells the offset is (9.25, -22).
        const std::array<i128, 2> offset{i128{37} << 30, -(i128{11} << 33)};
        for (std::int64_t x : {0, 17, 99}) {
            for (std::int64_t z : {3, 41}) {
                const auto p = at({x, 5, z}, {0.25f, 0.0f, 0.75f});
                const auto v = regional_wave(field, p, bounds, offset);
                ASSERT_TRUE(v);
                EXPECT_GE(*v, 0.0f);
                EXPECT_LE(*v, 1.0f);
                EXPECT_NEAR(*regional_wave(field, at({x + 120, 5, z}, p.offset), bounds, offset), *v, 2e-5f);
                // The height changes from 5 to 9 as well: the pattern depends on x and z alone.
                EXPECT_NEAR(*regional_wave(field, at({x, 9, z - 80}, p.offset), bounds, offset), *v, 2e-5f);
                EXPECT_NEAR(*regional_wave(field, p, bounds, {offset[0] + (i128{120} << 32), offset[1]}), *v, 2e-5f);
                // The pattern moves with the drift.
                const std::array<i128, 2> drifted{offset[0] + (i128{7} << 32), offset[1] - (i128{3} << 31)};
                // The drift grew by (7, -1.5) cells; z + 0.75 - 1.5 is cell z - 1 at offset 0.25.
                const auto moved = at({x + 7, 5, z - 1}, {0.25f, 0.0f, 0.25f});
                EXPECT_NEAR(*regional_wave(field, moved, bounds, drifted), *v, 2e-5f);
            }
        }
    }
}

// The wave worked through in doubles, step by step, on a 256 x 200 map
// widened by 30: four waves across x (286 / 70 rounds to 4), three across z
// (230 / 70 rounds to 3), drifted by (5 + 7 * 2^-32, -3) cells.
TEST(RegionalWave, MatchesTheFormulaWorkedInDoubles) {
    const world::WorldBounds bounds{{-100, 0, -60}, {156, 64, 140}};
    const std::uint32_t seed = 1234;
    const RegionalField field{{70.0f, 0.5f, 0.5f}, seed, 30.0f};
    const std::array<i128, 2> offset{(i128{5} << 32) + 7, -(i128{3} << 32)};
    // fmod keeps the sign of its input, so a negative remainder is lifted by one: -0.25 becomes
    // 0.75.
    const auto frac = [](double x) {
        const double f = std::fmod(x, 1.0);
        return f < 0.0 ? f + 1.0 : f;
    };
    const double ex = 286.0, ez = 230.0;
    // The two waves cross the map at different slants. Both coefficients are whole counts over the
    // widened size, which is what lets the pattern tile.
    const double k1x = 4.0 / ex, k1z = 1.0 / ez, k2x = -1.0 / ex, k2z = 3.0 / ez;
    const double drift_x = 5.0 + 7.0 * 0x1p-32, drift_z = -3.0;
    const double d1 = frac(k1x * drift_x + k1z * drift_z), d2 = frac(k2x * drift_x + k2z * drift_z);
    const double h1 = hash_unit(seed ^ 0x935ACD15u), h2 = hash_unit(seed ^ 0x1C7145EFu);
    const double two_pi = 6.283185307179586;
    const std::pair<world::Cell3, world::Offset3> places[] = {
        {{-100, 5, -60}, {0.0f, 0.0f, 0.0f}}, {{10, 5, 33}, {0.25f, 0.0f, 0.75f}},
        {{155, 5, 139}, {0.9f, 0.0f, 0.1f}},  {{-37, 5, 80}, {0.5f, 0.0f, 0.5f}},
        {{60, 5, -12}, {0.125f, 0.0f, 0.375f}}};
    for (const auto& [cell, off] : places) {
        // Positions are measured from the map's minimum corner, not from the world's origin.
        const double x = static_cast<double>(cell[0] + 100) + off[0], z = static_cast<double>(cell[2] + 60) + off[2];
        const double a = two_pi * frac(h1 + frac(k1x * x + k1z * z) - d1);
        const double b = two_pi * frac(h2 + frac(k2x * x + k2z * z) - d2);
        // The cosines sum to between -2 and 2, which a quarter and a half map onto [0, 1] before
        // the final easing.
        const double v = std::clamp((std::cos(a) + std::cos(b)) * 0.25 + 0.5, 0.0, 1.0);
        const auto got = regional_wave(field, at(cell, off), bounds, offset);
        ASSERT_TRUE(got);
        EXPECT_NEAR(*got, (3.0 - 2.0 * v) * v * v, 2e-5) << cell[0] << " " << cell[2];
    }
}

}  // namespace
}  // namespace tovek::sim
