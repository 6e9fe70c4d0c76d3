#pragma once
// One output frame of one voice: the onset delay, the loop wrap, the
// resampled sample, the gain and occlusion ramps, the occlusion low-pass, the
// muffle of sounds heard by their own propagation and the fade-out. The voice
// mixer runs it frame by frame; the four-voice path runs it on the frames
// where something changes and must give exactly what it gives.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "audio/voice_mixer.hpp"

namespace tovek::audio {

// What a voice keeps from frame to frame.
struct VoiceRun {
    double cursor = 0.0;
    double delay_frames = 0.0;
    float filter = 0.0f;
    float gain_left = 0.0f;
    float gain_right = 0.0f;
    std::uint32_t gain_ramp = 0;
    float occlusion = 0.0f;
    std::uint32_t occlusion_ramp = 0;
    float muffle = 0.0f;
    std::uint32_t fade_frames = 0;
};

// What stays fixed over a block.
struct VoiceLine {
    const std::int16_t* data = nullptr;
    std::size_t count = 0;
    double length = 0.0;
    double advance = 0.0;
    float speed = 1.0f;
    bool looping = false;
    bool own = false;
    bool fading = false;
    std::array<float, 2> target_gains{};
    std::array<float, 2> gain_steps{};
    float occlusion_target = 0.0f;
    float occlusion_step = 0.0f;
    float muffle_target = 0.0f;
};

// The mixer's rates: the occlusion low-pass and muffle smoothing
// coefficients and the source frames per output frame.
struct VoiceRates {
    float lowpass = 0.0f;
    float smoothing = 0.0f;
    double step = 1.0;
};

struct FrameStep {
    bool played = false;  // left and right hold this frame's output
    bool ended = false;   // the voice is done (after this frame's output, if played)
    float left = 0.0f;
    float right = 0.0f;
};

inline float flush_denormal(float v) noexcept { return std::fabs(v) < 1e-20f ? 0.0f : v; }

inline VoiceRun run_of(const OutputVoice& v) noexcept {
    return VoiceRun{v.cursor,    v.delay_frames,          v.filter, v.gains[0], v.gains[1], v.gain_ramp_frames,
                    v.occlusion, v.occlusion_ramp_frames, v.muffle, v.fade_frames};
}

inline void keep_run(OutputVoice& v, const VoiceRun& s) noexcept {
    v.cursor = s.cursor;
    v.delay_frames = s.delay_frames;
    v.filter = s.filter;
    v.gains = {s.gain_left, s.gain_right};
    v.gain_ramp_frames = s.gain_ramp;
    v.occlusion = s.occlusion;
    v.occlusion_ramp_frames = s.occlusion_ramp;
    v.muffle = s.muffle;
    v.fade_frames = s.fade_frames;
}

inline FrameStep step_voice_frame(VoiceRun& s, const VoiceLine& v, const VoiceRates& rates,
                                  MixCounters& counters) noexcept {
    FrameStep out;
    if (s.delay_frames > 0.0) {
        if (v.fading) {
            out.ended = true;
            return out;
        }
        s.delay_frames = std::max(s.delay_frames - v.speed, 0.0);
        if (s.delay_frames == 0.0) ++counters.delayed_onsets;
        return out;
    }
    if (v.looping && s.cursor >= v.length) {
        counters.wraps += static_cast<std::uint64_t>(s.cursor / v.length);
        s.cursor = std::fmod(s.cursor, v.length);
    }
    // The cursor is never negative: truncation is its floor.
    const auto i = static_cast<std::size_t>(s.cursor);
    if (i >= v.count) {
        ++counters.finished;
        out.ended = true;
        return out;
    }
    const double fi = double(i);
    if (s.gain_ramp > 0) {
        if (--s.gain_ramp == 0) {
            s.gain_left = v.target_gains[0];
            s.gain_right = v.target_gains[1];
        } else {
            s.gain_left += v.gain_steps[0];
            s.gain_right += v.gain_steps[1];
        }
    }
    const float a = v.data[i];
    std::size_t next = i + 1;
    if (next >= v.count) next = v.looping ? next % v.count : v.count - 1;
    const float b = v.data[next];
    const float x = (a + (b - a) * static_cast<float>(s.cursor - fi)) * 0x1p-15f;  // exactly / 32768
    s.filter = flush_denormal(s.filter + (x - s.filter) * rates.lowpass);
    if (s.occlusion_ramp > 0) {
        if (--s.occlusion_ramp == 0)
            s.occlusion = v.occlusion_target;
        else
            s.occlusion += v.occlusion_step;
    }
    if (v.own) s.muffle += (v.muffle_target - s.muffle) * rates.smoothing;
    const float c = s.occlusion;
    const float d = std::clamp(c, 0.0f, 1.0f);
    const float wet = (1.0f - c) * s.muffle + c;
    const float fade = v.fading ? std::min(1.0f, static_cast<float>(rates.step * s.fade_frames / 240.0)) : 1.0f;
    const float level = fade * (1.0f - 0.65f * d) * ((s.filter - x) * wet + x);
    out.played = true;
    out.left = level * s.gain_left;
    out.right = level * s.gain_right;
    s.cursor += v.advance;
    if (v.fading) {
        if (s.fade_frames <= 1)
            out.ended = true;
        else
            --s.fade_frames;
    }
    return out;
}

}  // namespace tovek::audio
