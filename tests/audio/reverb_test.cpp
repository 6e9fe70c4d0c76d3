// The reverberator: line lengths and feedback from the acoustics, the
// damping limit, cross-feed, and the decay of skipped time.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/reverb.hpp"

namespace tovek::audio {
namespace {

defs::Acoustics acoustics(float decay = 1.0f, float damping = 8000.0f, float gain = 0.5f) {
    return defs::Acoustics{false, 20.0f, 16.0f, 0.0f, gain, decay, damping};
}

TEST(Reverb, LinesAtFortyEightKilohertz) {
    const Reverb reverb(acoustics(), 48000);
    ASSERT_TRUE(reverb.on());
    const std::size_t combs[2][4] = {{1426, 1781, 1973, 2098}, {1461, 1816, 2008, 2133}};
    const std::size_t allpasses[2][2] = {{240, 82}, {255, 96}};
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ((*reverb.channels())[c].combs[k].buffer.size(), combs[c][k]) << c << " comb " << k;
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ((*reverb.channels())[c].allpasses[k].buffer.size(), allpasses[c][k]) << c << " allpass " << k;
    }
    // 10^(-3 × 1426 / 48000) for a one-second decay.
    EXPECT_NEAR((*reverb.channels())[0].combs[0].feedback, 0.81447f, 5e-6f);
}

TEST(Reverb, DampingIsLimitedBelowNyquist) {
    // 20 kHz at 22,050 Hz is held to 0.45 × 22,050 = 9,922.5 Hz.
    EXPECT_NEAR(Reverb(acoustics(1.0f, 20000.0f), 22050).damping(), 0.94084f, 5e-6f);
    EXPECT_NEAR(Reverb(acoustics(1.0f, 1000.0f), 48000).damping(), 1.0f - std::exp(-2.0f * 3.14159265f / 48.0f),
                1e-6f);
}

TEST(Reverb, OffWithoutGainOrValidAcoustics) {
    for (const auto& a : {std::optional<defs::Acoustics>{}, std::optional(acoustics(1.0f, 8000.0f, 0.0f)),
                          std::optional(acoustics(20.0f))}) {
        Reverb reverb(a, 48000);
        EXPECT_FALSE(reverb.on());
        reverb.set_target(1.0f);
        EXPECT_EQ(reverb.process(1.0f, 1.0f), (std::pair{0.0f, 0.0f}));
    }
}

TEST(Reverb, ALeftImpulseReachesTheRightOutput) {
    Reverb reverb(acoustics(), 48000);
    reverb.set_target(1.0f);
    float right = 0.0f;
    reverb.process(1.0f, 0.0f);
    for (int i = 0; i < 3000; ++i) right = std::max(right, std::fabs(reverb.process(0.0f, 0.0f).second));
    EXPECT_GT(right, 0.0f);
}

TEST(Reverb, TenSecondsSkippedAtOneSecondDecayFlushEverything) {
    Reverb reverb(acoustics(), 48000);
    reverb.set_target(1.0f);
    for (int i = 0; i < 4000; ++i) reverb.process(0.5f, -0.25f);
    reverb.skip(10.0);
    for (const auto& ch : *reverb.channels()) {
        for (const auto& comb : ch.combs) {
            for (float v : comb.buffer) ASSERT_EQ(v, 0.0f);
            EXPECT_EQ(comb.filter, 0.0f);
        }
        for (const auto& ap : ch.allpasses)
            for (float v : ap.buffer) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_NEAR(reverb.level(), 1.0f, 1e-6f);  // the level has glided to its target
}

}  // namespace
}  // namespace tovek::audio
