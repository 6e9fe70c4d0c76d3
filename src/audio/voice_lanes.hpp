#pragma once
// Up to eight voices rendered side by side, one per vector lane. A voice's
// low-pass filter is a recurrence, so one voice alone waits on it every
// frame; eight voices in step wait on it once. The frames where anything
// changes (an onset, a loop wrap, the sound's last sample, the end of a
// ramp) run the one-voice frame step, and the sums take each voice's output
// in voice order, so the result is exactly that of the voices one by one.

#include <array>
#include <cstddef>
#include <span>

#include "audio/lane_scratch.hpp"
#include "audio/voice_frame.hpp"

namespace tovek::audio {

struct LaneVoice {
    VoiceLine line;
    VoiceRun run;
    float bus = 1.0f;     // finite
    bool sends = false;   // feeds the reverb
    bool ended = false;   // out: the voice finished within the block
};

// The sums a block of voices adds into, each frames long.
struct MixTargets {
    std::array<float*, 2> sum{};
    std::array<float*, 2> mix{};
    std::array<float*, 2> send{};
};

// Whether a voice can take a lane: one that is fading out, or whose sound or
// ramps are too long for 32-bit lanes, renders alone.
bool lane_ready(const VoiceLine& line, const VoiceRun& run) noexcept;

// Renders frames (at most kLaneBlockFrames) of 1 to 8 ready voices into the
// targets, updating each voice's run and ended flag.
void render_lanes(std::span<LaneVoice> voices, std::size_t frames, const VoiceRates& rates, MixCounters& counters,
                  LaneScratch& scratch, const MixTargets& targets) noexcept;

}  // namespace tovek::audio
