/*
 * Turns two send signals into a stereo wet signal: for each output channel, four parallel damped
 * combs are averaged and passed through two allpasses in series. The constructor decides whether
 * channels exist; without them process_block writes zeros and skip changes nothing. Line
 * positions, filter values and the gliding level carry over between calls, so blocks must be
 * processed in playing order. skip ages that state by a stretch of time without rendering it, and
 * clear silences it.
 */
#include "audio/reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/output_command.hpp"

namespace tovek::audio {
namespace {

// Base delays before the channel spread. At 48000 Hz the first comb is 1425.6, rounded to 1426
// samples, on channel 0 and 1460.64, rounded to 1461, on channel 1, so the two sides do not echo
// in step.
constexpr std::array<float, 4> kCombSeconds{0.0297f, 0.0371f, 0.0411f, 0.0437f};
constexpr std::array<float, 2> kAllpassSeconds{0.005f, 0.0017f};
constexpr float kCombSpread = 0.00073f;
constexpr float kAllpassSpread = 0.00031f;

// A decaying feedback loop would otherwise sink into subnormal floats, which many processors
// handle slowly.
inline float flush(float v) noexcept { return std::fabs(v) < 1e-20f ? 0.0f : v; }

template <class Line>
float& at(Line& line) noexcept {
    return line.buffer[line.position];
}
template <class Line>
void advance(Line& line) noexcept {
    // Wraps by comparison, which relies on position being below the buffer size beforehand.
    if (++line.position == line.buffer.size()) line.position = 0;
}

std::size_t length_of(std::uint32_t rate, float seconds) noexcept {
    const float samples = static_cast<float>(rate) * seconds;
    // The minimum of 1 keeps a line non-empty, as the reads at its position and the modulo in skip
    // require.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::round(samples)));
}

}  // namespace

std::size_t comb_length(std::uint32_t rate, int channel, float base_seconds) noexcept {
    return length_of(rate, base_seconds + kCombSpread * static_cast<float>(channel));
}

std::size_t allpass_length(std::uint32_t rate, int channel, float base_seconds) noexcept {
    return length_of(rate, base_seconds + kAllpassSpread * static_cast<float>(channel));
}

ReverbLine make_reverb_line(std::uint32_t rate, int channel, float base_seconds, double decay_seconds) {
    const std::size_t length = comb_length(rate, channel, base_seconds);
    ReverbLine line;
    line.buffer.assign(length, 0.0f);
    // One pass through the line lasts length / rate seconds, and the gain per pass is chosen so
    // that passes add up to a factor of 0.001 (60 dB) over decay_seconds. With 1426 samples at
    // 48000 Hz and a decay of 1 s it is about 0.814. The rounded length is used, so the decay fits
    // the real line.
    line.feedback = static_cast<float>(std::pow(10.0, -3.0 * double(length) / (double(rate) * decay_seconds)));
    return line;
}

Reverb::Reverb(const std::optional<defs::Acoustics>& acoustics, std::uint32_t rate)
    : level_smoothing_(static_cast<float>(1.0 - std::exp(-1.0 / (0.06 * rate)))), rate_(rate) {
    // Returning here leaves channels_ empty, which is what on() and the other methods test.
    if (!acoustics || !acoustics_valid(*acoustics) || acoustics->reverb_gain == 0.0f) return;
    decay_seconds_ = acoustics->decay_seconds;
    std::array<ReverbChannel, 2> channels;
    for (int c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < 4; ++k)
            channels[c].combs[k] = make_reverb_line(rate, c, kCombSeconds[k], decay_seconds_);
        for (std::size_t k = 0; k < 2; ++k)
            channels[c].allpasses[k].buffer.assign(allpass_length(rate, c, kAllpassSeconds[k]), 0.0f);
    }
    channels_ = std::move(channels);
    // Keeps the damping cutoff below half the sample rate: at 48000 Hz it is capped at 21600 Hz.
    const double hz = std::min(double(acoustics->damping_hz), 0.45 * rate);
    damping_ = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate));
    amount_ = acoustics->reverb_gain;
}

std::pair<float, float> Reverb::process(float send_left, float send_right) noexcept {
    float wet_left = 0.0f, wet_right = 0.0f;
    process_block(std::span(&send_left, 1), std::span(&send_right, 1), std::span(&wet_left, 1),
                  std::span(&wet_right, 1));
    return {wet_left, wet_right};
}

// The size of wet_left sets the frame count; the other three spans must hold at least as many.
void Reverb::process_block(std::span<const float> send_left, std::span<const float> send_right,
                           std::span<float> wet_left, std::span<float> wet_right) noexcept {
    const std::size_t frames = wet_left.size();
    if (!channels_) {
        std::fill_n(wet_left.begin(), frames, 0.0f);
        std::fill_n(wet_right.begin(), frames, 0.0f);
        return;
    }
    // Pieces fit the fixed scratch arrays: 1200 frames run as 512, 512 and 176.
    for (std::size_t from = 0; from < frames; from += kPiece) {
        const std::size_t n = std::min(kPiece, frames - from);
        const std::array<const float*, 2> sends{send_left.data() + from, send_right.data() + from};
        const std::array<float*, 2> wets{wet_left.data() + from, wet_right.data() + from};
        std::array<float, kPiece>& level = piece_level_;
        // The level curve is worked out once per piece because both channels read it; advancing it
        // inside the channel loop would make it glide twice per frame.
        for (std::size_t f = 0; f < n; ++f) {
            level_ += (target_ - level_) * level_smoothing_;
            level[f] = level_;
        }
        for (int c = 0; c < 2; ++c) {
            ReverbChannel& ch = (*channels_)[c];
            // The four combs side by side: each one's damping filter is a
            // recurrence, and four at once keep the processor busy while
            // each waits on its own. Their outputs add in comb order.
            struct Comb {
                float* line;
                std::size_t length;
                std::size_t position;
                float filter;
                float feedback;
            };
            std::array<Comb, 4> combs;
            for (std::size_t k = 0; k < 4; ++k)
                combs[k] = Comb{ch.combs[k].buffer.data(), ch.combs[k].buffer.size(), ch.combs[k].position,
                                ch.combs[k].filter, ch.combs[k].feedback};
            std::array<float, kPiece>& sum = piece_sum_;
            for (std::size_t f = 0; f < n; ++f) {
                // The weights add up to 1, so equal sends keep their level. A send of 1 on the
                // left alone feeds 0.65 to the left combs and 0.35 to the right.
                const float input = (0.65f * sends[c][f] + 0.35f * sends[1 - c][f]) * level[f];
                float s = 0.0f;
#pragma GCC unroll 4
                for (std::size_t k = 0; k < 4; ++k) {
                    Comb& comb = combs[k];
                    // Read before the slot is overwritten: it holds what was stored one full line
                    // length ago.
                    const float y = comb.line[comb.position];
                    comb.filter = flush(comb.filter + (y - comb.filter) * damping_);
                    // Scaling the input by 1 - feedback gives a constant input unit gain, so a
                    // longer decay does not raise the comb's steady level.
                    comb.line[comb.position] = flush(comb.filter * comb.feedback + (1.0f - comb.feedback) * input);
                    if (++comb.position == comb.length) comb.position = 0;
                    s += y;
                }
                sum[f] = s;
            }
            // The loop advanced local copies; without this the next piece would restart from stale
            // positions and filters.
            for (std::size_t k = 0; k < 4; ++k) {
                ch.combs[k].position = combs[k].position;
                ch.combs[k].filter = combs[k].filter;
            }
            for (std::size_t f = 0; f < n; ++f) {
                const float s = sum[f] * 0.25f;
                auto& a1 = ch.allpasses[0];
                const float z = at(a1);
                // Allpass step with coefficient 0.5: echoes are spread while the gain stays equal
                // at every frequency. On an empty line an input of 1 gives -0.5 out and stores
                // 0.75.
                const float u = z - 0.5f * s;
                at(a1) = flush(s + 0.5f * u);
                advance(a1);
                auto& a2 = ch.allpasses[1];
                const float z2 = at(a2);
                const float w = z2 - 0.5f * u;
                at(a2) = flush(u + 0.5f * w);
                advance(a2);
                // The level scales the output as well as the comb input, so lowering the target
                // also fades a tail already in the lines.
                wets[c][f] = w * amount_ * level[f];
            }
        }
    }
}

void Reverb::skip(double t) noexcept {
    if (!channels_ || !std::isfinite(t) || t <= 0.0) return;
    // The decay over t as one factor: t equal to decay_seconds_ gives 0.001.
    const float h = static_cast<float>(std::pow(10.0, -3.0 * t / decay_seconds_));
    auto skip_line = [&](auto& line) {
        const double length = double(line.buffer.size());
        const double period = length / rate_;
        // Taking the remainder first keeps the integer conversion small for a long t. At 48000 Hz,
        // 0.1 s is 4800 samples, which moves a 1426-sample line by 522. Rounding can reach the
        // full length, which the modulo below turns into 0.
        const auto moved = static_cast<std::uint64_t>(std::round(std::fmod(t, period) * rate_));
        line.position = (line.position + moved) % line.buffer.size();
        for (float& v : line.buffer) v = flush(v * h);
    };
    for (auto& ch : *channels_) {
        for (auto& comb : ch.combs) {
            skip_line(comb);
            comb.filter = flush(comb.filter * h);
        }
        for (auto& ap : ch.allpasses) skip_line(ap);
    }
    // Closed form of the per-frame glide; its 0.06 s must match the constructor's. From 0 towards
    // 1, a skip of 0.06 s reaches about 0.632.
    level_ = static_cast<float>(std::exp(-t / 0.06) * (level_ - target_) + target_);
}

// Positions may stay, since a zeroed line reads the same from anywhere. The target also stays, so
// the level glides up to it again from 0.
void Reverb::clear() noexcept {
    if (channels_)
        for (auto& ch : *channels_) {
            for (auto& comb : ch.combs) {
                std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
                comb.filter = 0.0f;
            }
            for (auto& ap : ch.allpasses) std::fill(ap.buffer.begin(), ap.buffer.end(), 0.0f);
        }
    level_ = 0.0f;
}

}  // namespace tovek::audio
