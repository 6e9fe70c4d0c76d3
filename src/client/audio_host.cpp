/*
 * Keeps one audio output across sessions while each session gets its own mixer, released before
 * its successor is made. Replacing the mixer leaves the output in place for the next start.
 */
#include "client/audio_host.hpp"

#include "platform/audio/sdl_audio.hpp"

namespace tovek::client {

void AudioHost::start_session(const audio::AudioBank& bank, AudioLevels levels,
                              const std::optional<defs::Acoustics>& acoustics,
                              std::span<const audio::AmbienceEntry> ambience,
                              const std::optional<std::vector<std::uint64_t>>& weather_beds,
                              std::shared_ptr<audio_layer::Host> host) {
    // The host argument counts only while no output exists; later calls reuse the first output and
    // ignore it.
    if (!output) output = std::make_unique<audio::AudioOutput>(host ? host : audio_layer::start_sdl_audio());
    mixer.reset();  // the previous session's lines come first
    mixer = output->start(bank, levels.master, levels.game, levels.ui, acoustics);
    mixer->set_playback_speed(1.0f);
    mixer->set_active(true);
    mixer->reset_ambience(ambience);
    mixer->add_weather_sources(weather_beds);
}

void AudioHost::replace_mixer() {
    mixer.reset();
    mixer = std::make_unique<audio::Mixer>();
}

}  // namespace tovek::client
