#pragma once
// The output side's sound engine, owned by the output callback alone: 64
// playing and 64 fading voices with their own admission and stealing rule,
// linear resampling from 48 kHz, ramped gains, the occlusion low-pass,
// playback speed, onset delays, the reverb send and a peak limiter. It takes
// the game side's batches and listener frames and describes its spatial
// voices back.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "audio/bank.hpp"
#include "audio/messages.hpp"
#include "audio/reverb.hpp"
#include "audio/lane_scratch.hpp"

namespace tovek::audio {

struct VoiceLine;

struct OutputVoice {
    bool spatial = false;
    world::Position position;
    std::optional<std::uint64_t> group;
    std::optional<OwnPropagation> own_propagation;
    bool fading = false;
    std::uint32_t fade_frames = 0;
    double delay_frames = 0.0;
    std::uint64_t id = 0;
    std::uint64_t sound = 0;
    double cursor = 0.0;
    std::array<float, 2> target_gains{};
    std::array<float, 2> gain_steps{};
    float range = kDefaultRange;
    std::array<float, 2> gains{};
    float volume = 0.0f;
    std::uint32_t gain_ramp_frames = 0;
    float occlusion = 0.0f;
    float occlusion_target = 0.0f;
    float occlusion_step = 0.0f;
    std::uint32_t occlusion_ramp_frames = 0;
    float filter = 0.0f;
    float muffle = 0.0f;
    float muffle_target = 0.0f;
    bool looping = false;
    bool echo = false;
    bool surface_source = false;
    bool interface = false;
    bool foreground = false;
};

struct MixCounters {
    std::uint64_t echo_started = 0;
    std::uint64_t delayed_onsets = 0;
    std::uint64_t reverb_frames = 0;
    std::uint64_t looping_started = 0;
    std::uint64_t wraps = 0;
    std::uint64_t started = 0;
    std::uint64_t foreground_started = 0;
    std::uint64_t rejected = 0;
    std::uint64_t foreground_rejected = 0;
    std::uint64_t evicted = 0;
    std::uint64_t foreground_evicted = 0;
    std::uint64_t foreground_silent_evicted = 0;
    std::uint64_t finished = 0;
    std::uint64_t peak = 0;
    std::uint64_t signal_frames = 0;
    std::uint64_t limited_frames = 0;
    std::uint64_t clipped_frames = 0;
};

// (audible foreground, plain, level), compared lexicographically.
struct VoiceKey {
    bool foreground = false;
    bool plain = false;
    float level = 0.0f;
    friend bool operator<(const VoiceKey& a, const VoiceKey& b) noexcept {
        if (a.foreground != b.foreground) return b.foreground;
        if (a.plain != b.plain) return b.plain;
        return a.level < b.level;
    }
};

class VoiceMixer {
public:
    VoiceMixer(std::uint32_t sample_rate, std::vector<Sound> sounds, std::vector<std::vector<float>> envelopes,
               const std::optional<defs::Acoustics>& acoustics);

    void start_voice(const VoiceRequest& request);
    void fade_group(std::uint64_t group);
    std::pair<float, float> render_frame(float world_gain, float interface_gain);
    // Renders out.size() stereo frames, exactly as as many render_frame
    // calls would, up to eight voices side by side over the block.
    void render_block(float world_gain, float interface_gain, std::span<std::array<float, 2>> out);
    void skip(double seconds);
    VoiceReports reports() const;
    // The same into a caller's record, every entry written.
    void fill_reports(VoiceReports& out) const noexcept;
    VoiceKey voice_key(const OutputVoice& voice) const noexcept;
    // Only when all 64 playing slots are in use.
    std::size_t choose_victim() const noexcept;

    void apply_voice_batch(VoiceBatch& batch);
    void apply_listener_frame(const ListenerFrame& frame);
    // Removes every non-interface voice, empties the ambient requests, takes
    // the generation and clears the reverb.
    void retire_generation(std::uint32_t generation);

    std::uint32_t speed_mode = 1;
    std::uint32_t generation = 0;
    MixCounters counters;

    const std::array<std::optional<OutputVoice>, kVoiceSlots>& voices() const noexcept { return voices_; }
    const ListenerFrame& frame() const noexcept { return frame_; }
    const Reverb& reverb() const noexcept { return reverb_; }
    double step() const noexcept { return step_; }
    // Looping voices of the playing bank.
    std::uint64_t looping_playing() const noexcept;

private:
    float envelope_at(std::uint64_t sound, double cursor) const noexcept;
    float voice_speed(const OutputVoice& v) const noexcept;
    static constexpr std::size_t kBlockFrames = 512;
    struct BlockSums {
        std::array<std::array<float, kBlockFrames>, 2> sum;
        std::array<std::array<float, kBlockFrames>, 2> mix;
        std::array<std::array<float, kBlockFrames>, 2> send;
    };
    VoiceLine line_of(const OutputVoice& voice) const noexcept;
    void render_voice(std::optional<OutputVoice>& slot, std::size_t frames, float world_gain, float interface_gain);
    void render_chunk(float world_gain, float interface_gain, std::span<std::array<float, 2>> out);
    BlockSums sums_{};
    // The rest of a block's working memory lives with the mixer too: it is
    // written when the mixer is made, on the thread that builds the stream,
    // so the output callback never pays for touching fresh memory (a page
    // fault can take milliseconds while the system reclaims memory).
    LaneScratch lanes_{};
    std::array<std::array<float, kBlockFrames>, 2> wet_{};

    std::array<std::optional<OutputVoice>, kVoiceSlots> voices_{};
    std::array<std::optional<OutputVoice>, kVoiceSlots> fading_{};
    ListenerFrame frame_;
    std::vector<Sound> sounds_;
    std::vector<std::vector<float>> envelopes_;
    double step_;
    float limiter_envelope_ = 1.0f;
    float limiter_release_;
    Reverb reverb_;
    float lowpass_;
    float smoothing_;
    std::uint32_t short_fade_;
    std::uint32_t long_ramp_;
};

}  // namespace tovek::audio
