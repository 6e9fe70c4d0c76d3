// The reverberator: line lengths and feedback from the acoustics, the
// damping limit, cross-feed, an impulse response against a plain model of
// the reverberator, and the decay of skipped time.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// The reverberator written out sample by sample in double precision, one
// line at a time, from its description: four damped feedback combs and two
// allpasses per channel at 48 kHz, each channel fed 65 % of its own send and
// 35 % of the other's times the gliding level.
class PlainReverb {
public:
    PlainReverb(double decay_seconds, double damping_hz, double amount) : amount_(amount) {
        const std::size_t combs[2][4] = {{1426, 1781, 1973, 2098}, {1461, 1816, 2008, 2133}};
        const std::size_t allpasses[2][2] = {{240, 82}, {255, 96}};
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < 4; ++k) {
                comb_[c][k].assign(combs[c][k], 0.0);
                feedback_[c][k] = std::pow(10.0, -3.0 * double(combs[c][k]) / (48000.0 * decay_seconds));
            }
            for (int k = 0; k < 2; ++k) allpass_[c][k].assign(allpasses[c][k], 0.0);
        }
        damping_ = 1.0 - std::exp(-2.0 * 3.141592653589793 * damping_hz / 48000.0);
    }

    std::array<double, 2> step(double send_left, double send_right) {
        level_ += (1.0 - level_) * (1.0 - std::exp(-1.0 / (0.06 * 48000.0)));
        const double sends[2] = {send_left, send_right};
        std::array<double, 2> wet{};
        for (int c = 0; c < 2; ++c) {
            const double input = (0.65 * sends[c] + 0.35 * sends[1 - c]) * level_;
            double s = 0.0;
            for (int k = 0; k < 4; ++k) {
                std::vector<double>& line = comb_[c][k];
                const double y = line[at_ % line.size()];
                filter_[c][k] += (y - filter_[c][k]) * damping_;
                line[at_ % line.size()] = filter_[c][k] * feedback_[c][k] + (1.0 - feedback_[c][k]) * input;
                s += 0.25 * y;
            }
            std::vector<double>& first = allpass_[c][0];
            const double u = first[at_ % first.size()] - 0.5 * s;
            first[at_ % first.size()] = s + 0.5 * u;
            std::vector<double>& second = allpass_[c][1];
            const double w = second[at_ % second.size()] - 0.5 * u;
            second[at_ % second.size()] = u + 0.5 * w;
            wet[c] = w * amount_ * level_;
        }
        ++at_;
        return wet;
    }

private:
    std::vector<double> comb_[2][4];
    std::vector<double> allpass_[2][2];
    double feedback_[2][4]{};
    double filter_[2][4]{};
    double damping_ = 0.0;
    double amount_ = 0.0;
    double level_ = 0.0;
    std::size_t at_ = 0;
};

// An impulse in the left send while the level still glides up from 0: the
// first echo leaves comb 1 of each side after its length (1426 samples on
// the left, 1461 on the right, the right one fed by the 35 % cross-feed),
// and every sample of a third of a second, recirculations included, is the
// plain model's.
TEST(Reverb, AnImpulseRingsAsThePlainModelDoes) {
    Reverb reverb(acoustics(1.0f, 6000.0f, 0.6f), 48000);
    reverb.set_target(1.0f);
    PlainReverb plain(1.0, 6000.0, 0.6);
    constexpr std::size_t kFrames = 16000;
    std::vector<std::array<double, 2>> got(kFrames), want(kFrames);
    for (std::size_t f = 0; f < kFrames; ++f) {
        const float send = f == 0 ? 1.0f : 0.0f;
        const auto [left, right] = reverb.process(send, 0.0f);
        got[f] = {left, right};
        want[f] = plain.step(send, 0.0);
    }
    // Worked by hand: the level after n + 1 glides is 1 - (1 - k)^(n + 1),
    // k = 1 - exp(-1 / 2880); the first echo passes the 1/4 comb mix, and
    // the two allpasses as -1/2 and then -1/2 again.
    const double k = 1.0 - std::exp(-1.0 / 2880.0);
    const auto level = [k](std::size_t n) { return 1.0 - std::pow(1.0 - k, double(n + 1)); };
    const double first_left = 0.0625 * (1.0 - std::pow(10.0, -3.0 * 1426.0 / 48000.0)) * 0.65 * level(0) * 0.6 * level(1426);
    const double first_right = 0.0625 * (1.0 - std::pow(10.0, -3.0 * 1461.0 / 48000.0)) * 0.35 * level(0) * 0.6 * level(1461);
    EXPECT_EQ(got[1425][0], 0.0);
    EXPECT_NEAR(got[1426][0], first_left, 1e-5 * first_left);
    EXPECT_EQ(got[1460][1], 0.0);
    EXPECT_NEAR(got[1461][1], first_right, 1e-5 * first_right);
    EXPECT_NEAR(want[1426][0], first_left, 1e-9 * first_left);

    double peak = 0.0;
    for (const auto& w : want) peak = std::max({peak, std::fabs(w[0]), std::fabs(w[1])});
    ASSERT_GT(peak, 0.0);
    std::size_t differing = 0;
    for (std::size_t f = 0; f < kFrames; ++f) {
        for (int c = 0; c < 2; ++c) {
            if (std::fabs(got[f][c] - want[f][c]) > 1e-4 * peak) {
                if (differing++ < 5) ADD_FAILURE() << "frame " << f << " channel " << c << ": " << got[f][c] << " vs " << want[f][c];
            }
        }
    }
    EXPECT_EQ(differing, 0u);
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
