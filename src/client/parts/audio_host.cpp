/*
 * Owns the audio output and the current mixer, and forwards the handlers' requests to that mixer.
 * The output is created by the first start_session and reused by later ones, while the mixer is
 * replaced for each session. Between sessions a stand-alone mixer takes its place, so the
 * forwarding methods use mixer_ without a null check.
 */
#include "client/parts/audio_host.hpp"

#include "audio/ambience.hpp"
#include "audio/cues.hpp"
#include "audio/interface_run.hpp"
#include "audio/mixer.hpp"
#include "audio/moving_sources.hpp"
#include "audio/output.hpp"
#include "audio/weather_beds.hpp"
#include "platform/audio/sdl_audio.hpp"

namespace tovek::client {

// Starts with a mixer tied to no output, so volumes and cues can be set before any session exists.
AudioHost::AudioHost() : mixer_(std::make_unique<audio::Mixer>()) {}
AudioHost::~AudioHost() = default;

void AudioHost::start_session(const audio::AudioBank& bank, AudioLevels levels,
                              const std::optional<defs::Acoustics>& acoustics,
                              std::span<const audio::AmbienceEntry> ambience,
                              const std::optional<std::vector<std::uint64_t>>& weather_beds,
                              std::shared_ptr<audio_layer::Host> host) {
    // `host` counts only when the output is first created; later sessions keep the existing
    // output, whatever host they pass.
    if (!output_) output_ = std::make_unique<audio::AudioOutput>(host ? host : audio_layer::start_sdl_audio());
    mixer_.reset();  // the previous session's lines come first
    mixer_ = output_->start(bank, levels.master, levels.game, levels.ui, acoustics);
    // Speed and audibility are set afresh, so a replay's speed or a silenced view does not carry
    // over from the session before.
    mixer_->set_playback_speed(1.0f);
    mixer_->set_active(true);
    mixer_->reset_ambience(ambience);
    mixer_->add_weather_sources(weather_beds);
}

void AudioHost::replace_mixer() {
    // The old mixer is destroyed before the new one is built; a plain assignment would build the
    // new one first and reverse that order.
    mixer_.reset();
    mixer_ = std::make_unique<audio::Mixer>();
}

// Stores straight into the controls shared with the output, which is why no restart is needed.
// `game` drives the world volume and `ui` the interface volume.
void AudioHost::set_levels(AudioLevels levels) {
    mixer_->controls->master_volume.store(levels.master);
    mixer_->controls->world_volume.store(levels.game);
    mixer_->controls->interface_volume.store(levels.ui);
}

void AudioHost::set_audible(bool audible) { mixer_->set_active(audible); }
// Reads the mixer's own flag, so there is no second copy here to keep in step.
bool AudioHost::audible() const { return mixer_->controls->active.load(); }
void AudioHost::set_playback_speed(float speed) { mixer_->set_playback_speed(speed); }
void AudioHost::stop_all_voices() { mixer_->stop_all_voices(); }

void AudioHost::update_player_loops(std::span<const std::optional<std::uint64_t>> loop_sounds,
                                    audio::EntityLoopSource& source) {
    audio::update_entity_loops(*mixer_, loop_sounds, source);
}

void AudioHost::place_listener(const world::Position& listener, const std::array<float, 3>& lateral) {
    mixer_->update_listener(listener, lateral);
}

// `world` is a pointer because a tick may have no world to give; it is passed on as it is.
void AudioHost::send_sources(const world::World* world) { mixer_->update_sources(world); }

void AudioHost::voice_tornadoes(std::span<const sim::TornadoSample> tornadoes, const world::Position& listener,
                                const audio::TornadoAudio& tornado_audio) {
    audio::update_tornado_voices(*mixer_, tornadoes, listener, tornado_audio);
}

void AudioHost::level_weather_beds(const std::array<float, 2>& levels, std::span<const float> surface_levels,
                                   const std::array<float, 2>& shelter) {
    audio::apply_weather_bed_levels(*mixer_, levels, surface_levels, shelter);
}

void AudioHost::choose_ambience(const world::Position& listener, const std::array<float, 3>& lateral,
                                const audio::ObservedEntities& entities, const world::World* world) {
    audio::update_ambience(*mixer_, listener, lateral, entities, world);
}

void AudioHost::advance_water_search(const world::World& world, std::chrono::nanoseconds allowance) {
    // The same world is passed twice, as the one to search and as the optional one.
    mixer_->update_water_audio(world, &world, allowance);
}

void AudioHost::play_interface_run(const audio::InterfaceRun& run) { run.play(*mixer_); }

void AudioHost::play_event_cue(std::uint64_t sound, const audio::CuePosition& position,
                               std::optional<std::uint64_t> owner, bool foreground, float offset) {
    audio::make_audio_cue(*mixer_, sound, position, owner, foreground, offset);
}

// Only computes the cue's spatial parameters, obstruction by the world included; being const, it
// leaves the choice of mixer untouched and plays nothing itself.
audio::SpatialParams AudioHost::estimate_cue(const audio::CuePosition& position, const world::World* world) const {
    return audio::apply_cue_obstruction(*mixer_, position, world);
}

// `owner` is the id that play_event_cue was given for the sound.
void AudioHost::stop_cue(std::uint64_t owner) { mixer_->stop_cue(owner); }

void AudioHost::play_thunder(std::uint64_t sound, const world::Position& position, const defs::Storm& storm,
                             float energy, float offset) {
    audio::make_thunder_cue(*mixer_, sound, position, storm, energy, offset);
}

}  // namespace tovek::client
