#pragma once
// The output stream's data callback: catches up with lost time, follows the
// game side's speed and generation, polls the two incoming channels, sends
// the voice reports back, renders one stereo frame at a time and converts
// it to the device's samples. It never waits and never allocates.

#include <cstdint>
#include <memory>
#include <span>

#include "audio/controls.hpp"
#include "audio/output_command.hpp"
#include "audio/voice_mixer.hpp"
#include "platform/audio/audio_layer.hpp"
#include "platform/os/clock.hpp"

namespace tovek::audio {

// Device samples from a mixed value in [-1, 1].
inline std::int16_t to_i16(float v) noexcept {
    const float scaled = std::min(32767.0f, std::max(-32768.0f, v * 32768.0f));
    return static_cast<std::int16_t>(scaled);
}
inline std::uint16_t to_u16(float v) noexcept {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(to_i16(v)) ^ 0x8000u);
}

class OutputCallback {
public:
    OutputCallback(VoiceMixer mixer, BatchChannel::Receiver batches, FrameChannel::Receiver frames,
                   ReportChannel::Sender reports, std::shared_ptr<MixerControls> settings,
                   std::shared_ptr<AudioStats> stats, std::uint16_t channels, std::uint32_t sample_rate,
                   const os::Clock& clock);

    void render(std::span<float> buffer);
    void render(std::span<std::int16_t> buffer);
    void render(std::span<std::uint16_t> buffer);

    const VoiceMixer& mixer() const noexcept { return mixer_; }

private:
    template <class Sample, class Convert>
    void run(std::span<Sample> buffer, Convert convert);
    void adopt_generation();
    void publish(std::uint64_t frames, std::uint64_t nonzero);

    bool started_ = false;
    double first_callback_ms_ = 0.0;
    double rendered_seconds_ = 0.0;
    VoiceMixer mixer_;
    BatchChannel::Receiver batches_;
    FrameChannel::Receiver frames_;
    ReportChannel::Sender reports_;
    os::MonotonicTime created_;
    std::shared_ptr<MixerControls> settings_;
    std::shared_ptr<AudioStats> stats_;
    std::uint64_t channels_;
    std::uint32_t sample_rate_;
    const os::Clock* clock_;
    VoiceBatch batch_;   // received messages land here: no copy on the stack
    ListenerFrame frame_;
    VoiceReports report_{};  // and the outgoing one is made here
    std::array<std::array<float, 2>, 256> scratch_{};
};

// Counts a stream error; prints the session's first as a notification.
void on_output_stream_error(AudioStats& stats, const audio_layer::StreamError& error);

}  // namespace tovek::audio
