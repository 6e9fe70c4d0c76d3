#pragma once
// The audio host: the output worker the sessions' audio plays on and the
// current session's mixer.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/output.hpp"

namespace tovek::audio_layer {
class Host;
}  // namespace tovek::audio_layer

namespace tovek::client {

// The player's volume settings a session's mixer starts with.
struct AudioLevels {
    float master = 1.0f;
    float game = 1.0f;
    float ui = 1.0f;
};

class AudioHost final {
public:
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

    // The output is released after the mixer: the mixer cancels its session,
    // the output closes the worker's mailbox without waiting for it.
    std::unique_ptr<audio::AudioOutput> output;
    std::unique_ptr<audio::Mixer> mixer = std::make_unique<audio::Mixer>();
};

}  // namespace tovek::client
