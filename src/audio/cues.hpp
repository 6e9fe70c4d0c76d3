#pragma once
// One-shot sounds: the sound of a presentation event, the thunder of a
// lightning strike, an interface click. Each becomes a validated, weighed
// request in the mixer's pending batch.

#include <cstdint>
#include <optional>

#include "audio/messages.hpp"
#include "audio/mixer.hpp"
#include "defs/weather.hpp"
#include "world/world.hpp"

namespace tovek::audio {

enum class CuePlace : std::uint64_t { None = 0, Point = 1, Surface = 2 };

// Where a cue sounds: nowhere (non-spatial), at a point, or at a point on or
// in solid ground (the occlusion query first moves it into open space).
struct CuePosition {
    CuePlace place = CuePlace::None;
    world::Position position;
};

void make_audio_cue(Mixer& mixer, std::uint64_t sound, const CuePosition& position,
                    std::optional<std::uint64_t> group, bool foreground, float offset);

// Thunder of a strike of energy in [0.01, 1]: heard √energy as far and as
// loud as the strongest, at rate 1.2 - 0.35 energy, after its own wavefront.
void make_thunder_cue(Mixer& mixer, std::uint64_t sound, const world::Position& position, const defs::Storm& storm,
                      float energy, float offset);

// The interface sound request; the caller plays it with Mixer::play_cue.
VoiceRequest interface_sound(std::uint64_t sound);

// The spatial estimate of an event's sound for its diagnostics line.
SpatialParams apply_cue_obstruction(const Mixer& mixer, const CuePosition& position, const world::World* world);

}  // namespace tovek::audio
