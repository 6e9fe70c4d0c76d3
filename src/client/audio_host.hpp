#pragma once
// The audio host: the output worker the sessions' audio plays on and the
// current session's mixer.

#include <memory>

#include "audio/mixer.hpp"
#include "audio/output.hpp"

namespace tovek::client {

class AudioHost final {
public:
    // The output is released after the mixer: the mixer cancels its session,
    // the output closes the worker's mailbox without waiting for it.
    std::unique_ptr<audio::AudioOutput> output;
    std::unique_ptr<audio::Mixer> mixer = std::make_unique<audio::Mixer>();
};

}  // namespace tovek::client
