#pragma once
// The stereo reverberator of one output stream: per channel four damped
// feedback combs and two allpasses, fed by the world's spatial one-shot
// voices with a 35 % cross-feed, its level gliding to the game side's target.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "defs/scene.hpp"

namespace tovek::audio {

struct ReverbLine {
    std::vector<float> buffer;
    std::uint64_t position = 0;
    float feedback = 0.0f;
    float filter = 0.0f;
};

struct AllpassLine {
    std::vector<float> buffer;
    std::uint64_t position = 0;
};

struct ReverbChannel {
    std::array<ReverbLine, 4> combs;
    std::array<AllpassLine, 2> allpasses;
};

// Delay-line lengths in samples at a rate for channel 0 (left) or 1 (right):
// the rate times the base delay plus the channel's spread, in single
// precision, rounded half away from zero, at least 1.
std::size_t comb_length(std::uint32_t rate, int channel, float base_seconds) noexcept;
std::size_t allpass_length(std::uint32_t rate, int channel, float base_seconds) noexcept;

ReverbLine make_reverb_line(std::uint32_t rate, int channel, float base_seconds, double decay_seconds);

class Reverb {
public:
    Reverb(const std::optional<defs::Acoustics>& acoustics, std::uint32_t rate);

    bool on() const noexcept { return channels_.has_value(); }
    std::pair<float, float> process(float send_left, float send_right) noexcept;
    // As many process calls as there are frames, their outputs in the wet spans.
    void process_block(std::span<const float> send_left, std::span<const float> send_right,
                       std::span<float> wet_left, std::span<float> wet_right) noexcept;
    void skip(double seconds) noexcept;
    void clear() noexcept;
    void set_target(float target) noexcept { target_ = target; }

    const std::optional<std::array<ReverbChannel, 2>>& channels() const noexcept { return channels_; }
    float damping() const noexcept { return damping_; }
    float level() const noexcept { return level_; }

private:
    // Frames processed per piece; the piece's level and comb sums are kept
    // here, written when the reverb is made, rather than on the caller's
    // stack.
    static constexpr std::size_t kPiece = 512;
    std::array<float, kPiece> piece_level_{};
    std::array<float, kPiece> piece_sum_{};
    std::optional<std::array<ReverbChannel, 2>> channels_;
    double decay_seconds_ = 1.0;
    float damping_ = 0.0f;
    float amount_ = 0.0f;
    float level_ = 0.0f;
    float target_ = 0.0f;
    float level_smoothing_ = 0.0f;
    std::uint32_t rate_ = 48000;
};

}  // namespace tovek::audio
