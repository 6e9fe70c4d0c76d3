#pragma once
// A scriptable audio output layer for tests: its default configuration,
// whether it has a device, failures of building and playing, an open that
// waits on a latch until the test releases it, stream errors on demand, and
// the data callback pumped by the test with a buffer it owns.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_layer.hpp"

namespace tovek::audio_layer {

class FakeAudio {
public:
    struct Script {
        std::string host_name = "fake";
        bool has_device = true;
        bool supports_output = true;
        SupportedConfig config{};
        std::optional<std::string> config_error{};
        std::optional<std::string> build_error{};
        std::optional<std::string> play_error{};
    };

    FakeAudio();
    explicit FakeAudio(Script script);

    // The host to hand to the output; it shares this fake's state.
    std::shared_ptr<Host> host();

    void set_script(Script script);
    // While held, a stream build waits until release_open.
    void hold_open();
    void release_open();
    // Waits until a build is waiting on the held latch.
    void wait_until_opening();

    // Waits (up to about five seconds) until the number of live, playing
    // streams equals n; false on time-out.
    bool wait_for_playing(std::size_t n);
    std::size_t playing_streams();
    std::size_t builds();

    // Calls the playing stream's data callback once with a zeroed buffer of
    // that many samples; empty when no stream plays or its format differs.
    std::vector<float> pump_f32(std::size_t samples);
    std::vector<std::int16_t> pump_i16(std::size_t samples);
    std::vector<std::uint16_t> pump_u16(std::size_t samples);
    // Calls the playing stream's error callback; false without a stream.
    bool raise_error(const StreamError& error);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tovek::audio_layer
