#pragma once
// The audio host: the output worker the sessions' audio plays on and the
// current session's mixer. The handlers reach the mixer through what each
// step does with it: make it audible or silent, set its speed, move the
// listener and send the sources, drive the loops, tornadoes, weather beds
// and ambience of a tick, advance the water search of a frame, and play
// and stop cues. They read it whole only through a const view.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "world/position.hpp"

namespace tovek::audio_layer {
class Host;
}  // namespace tovek::audio_layer

namespace tovek::defs {
struct Acoustics;
struct Storm;
}  // namespace tovek::defs

namespace tovek::sim {
struct TornadoSample;
}  // namespace tovek::sim

namespace tovek::world {
struct World;
}  // namespace tovek::world

namespace tovek::audio {
struct AmbienceEntry;
struct AudioBank;
class AudioOutput;
class InterfaceRun;
class Mixer;
struct SpatialParams;
struct CuePosition;
struct EntityLoopSource;
struct ObservedEntities;
struct TornadoAudio;
}  // namespace tovek::audio

namespace tovek::client {

// The player's volume settings a session's mixer starts with.
struct AudioLevels {
    float master = 1.0f;
    float game = 1.0f;
    float ui = 1.0f;
};

class AudioHost final {
public:
    // The mixer's and the output's declarations stay with the files that
    // play.
    AudioHost();
    ~AudioHost();

    // A session's audio: a mixer wired to a new output session (the output
    // worker and SDL's audio start with the first one, on this thread), at
    // normal speed, with the map's ambience and the weather beds. A null
    // host means SDL's default driver.
    void start_session(const audio::AudioBank& bank, AudioLevels levels,
                       const std::optional<defs::Acoustics>& acoustics,
                       std::span<const audio::AmbienceEntry> ambience,
                       const std::optional<std::vector<std::uint64_t>>& weather_beds,
                       std::shared_ptr<audio_layer::Host> host);
    // A silent mixer in place of the session's; the released one prints
    // its session's lines first.
    void replace_mixer();
    // The player's volumes, read by the output on its next block.
    void set_levels(AudioLevels levels);

    // What the session's mixer holds, read-only (the diagnostics lines and
    // the tests read it).
    const audio::Mixer& mixer() const noexcept { return *mixer_; }

    // The session is heard only while its view is on screen; silencing
    // drops the sounds queued so far.
    void set_audible(bool audible);
    bool audible() const;
    // A replay plays its sounds at its clock's speed (a speed the mixer
    // already plays at changes nothing).
    void set_playback_speed(float speed);
    // A replay's seek: what played before the jump stops.
    void stop_all_voices();

    // A tick's audio, in the order the tick calls it: the players' loops,
    // the listener, the sources, then (while audible) the weather beds'
    // levels, the tornadoes and the ambience around the listener.
    void update_player_loops(std::span<const std::optional<std::uint64_t>> loop_sounds,
                             audio::EntityLoopSource& source);
    void place_listener(const world::Position& listener, const std::array<float, 3>& lateral);
    void send_sources(const world::World* world);
    void level_weather_beds(const std::array<float, 2>& levels, std::span<const float> surface_levels,
                            const std::array<float, 2>& shelter);
    void voice_tornadoes(std::span<const sim::TornadoSample> tornadoes, const world::Position& listener,
                         const audio::TornadoAudio& tornado_audio);
    void choose_ambience(const world::Position& listener, const std::array<float, 3>& lateral,
                         const audio::ObservedEntities& entities, const world::World* world);

    // A frame's work slot: the water search goes on within its allowance.
    void advance_water_search(const world::World& world, std::chrono::nanoseconds allowance);

    // Cues: a run of interface clicks, an event's sound (grouped by its
    // owner, so the owner can stop it) and its spatial estimate, and a
    // strike's thunder.
    void play_interface_run(const audio::InterfaceRun& run);
    void play_event_cue(std::uint64_t sound, const audio::CuePosition& position, std::optional<std::uint64_t> owner,
                        bool foreground, float offset);
    audio::SpatialParams estimate_cue(const audio::CuePosition& position, const world::World* world) const;
    void stop_cue(std::uint64_t owner);
    void play_thunder(std::uint64_t sound, const world::Position& position, const defs::Storm& storm, float energy,
                      float offset);

private:
    // The output is released after the mixer: the mixer cancels its session,
    // the output closes the worker's mailbox without waiting for it.
    std::unique_ptr<audio::AudioOutput> output_;
    std::unique_ptr<audio::Mixer> mixer_;
};

}  // namespace tovek::client
