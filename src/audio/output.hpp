#pragma once
// The process's audio output: one long-lived, detached worker thread that
// owns the platform stream, fed through a one-slot mailbox. Each session's
// audio installation builds a wired mixer and posts a start command; the
// worker opens the default device, drops a stream whose session was
// cancelled, and reports a failure once per session. Sound never makes the
// game wait.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "audio/bank.hpp"
#include "audio/mixer.hpp"
#include "audio/output_command.hpp"
#include "audio/output_session.hpp"
#include "core/result.hpp"
#include "platform/audio/audio_layer.hpp"
#include "platform/os/clock.hpp"

namespace tovek::audio {

// Linux keeps thread names to 15 bytes.
inline constexpr const char* kOutputThreadName = "tovek-audio-out";

// Opens the default device, checks its configuration, prints the output line
// and starts a stream that renders the command's session.
core::Result<std::unique_ptr<audio_layer::Stream>> open_output_stream(StartOutput command, audio_layer::Host& host,
                                                                      const os::Clock& clock);

class AudioOutput {
public:
    // Starts a detached thread running the body; fails with the spawn error.
    using Spawner = std::function<core::Status<>(std::function<void()>)>;

    // The clock must outlive every stream (the process's clock does).
    explicit AudioOutput(std::shared_ptr<audio_layer::Host> host, const os::Clock& clock = os::system_clock(),
                         Spawner spawn = {});
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    // Cancels the current session and closes the mailbox; never waits for
    // the worker.
    ~AudioOutput();

    // A wired mixer for the session: its sounds, the master, game and
    // interface volumes and the map's acoustics (kept only when valid).
    std::unique_ptr<Mixer> start(const AudioBank& bank, float master, float game, float interface,
                                 const std::optional<defs::Acoustics>& acoustics);
    AudioOutputHandle post_start(StartOutput command);

    // Whether the worker thread was started (and with which mailbox).
    std::shared_ptr<AudioMailbox> mailbox() const noexcept;

    // The body of the output worker thread.
    static void run_worker(std::shared_ptr<AudioMailbox> mailbox, std::shared_ptr<audio_layer::Host> host,
                           const os::Clock& clock);

private:
    std::shared_ptr<audio_layer::Host> host_;
    const os::Clock* clock_;
    Spawner spawn_;
    std::variant<std::monostate, std::shared_ptr<AudioMailbox>, std::string> worker_;
    std::weak_ptr<OutputSession> current_;
};

}  // namespace tovek::audio
