#pragma once
// One output session as both threads see it: the shared token with its
// state, the controls and the counters; the worker's one-slot mailbox; and
// the game side's handle, whose release cancels the session.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "audio/controls.hpp"

namespace tovek::audio {

enum class OutputSessionState : std::uint8_t { Starting = 0, Running = 1, Cancelled = 2, Failed = 3 };

struct OutputSession {
    OutputSession(std::shared_ptr<MixerControls> s, std::shared_ptr<AudioStats> st)
        : settings(std::move(s)), stats(std::move(st)) {}
    std::shared_ptr<MixerControls> settings;
    std::shared_ptr<AudioStats> stats;
    std::atomic<OutputSessionState> state{OutputSessionState::Starting};

    OutputSessionState load() const noexcept { return state.load(std::memory_order_acquire); }
    // active := false, state := Cancelled.
    void cancel() noexcept;
};

// Moves a live session to Failed and prints "audio unavailable: {text}"; a
// session already cancelled or failed reports nothing, so each session
// reports at most once.
void report_audio_unavailable(OutputSession& session, std::string_view text);

struct StartOutput;

struct AudioMailbox {
    AudioMailbox();
    ~AudioMailbox();
    std::mutex lock;  // "audio mailbox"
    std::unique_ptr<StartOutput> pending;
    bool closed = false;
    std::condition_variable wakeup;
    std::atomic<bool> worker_alive{true};

    // Closes the mailbox; a command still pending is cancelled and dropped.
    void close();
    void wake_all();
};

class AudioOutputHandle {
public:
    AudioOutputHandle(std::shared_ptr<OutputSession> session, std::weak_ptr<AudioMailbox> mailbox)
        : session_(std::move(session)), mailbox_(std::move(mailbox)) {}
    AudioOutputHandle(AudioOutputHandle&&) noexcept = default;
    AudioOutputHandle& operator=(AudioOutputHandle&& other) noexcept;
    AudioOutputHandle(const AudioOutputHandle&) = delete;
    AudioOutputHandle& operator=(const AudioOutputHandle&) = delete;
    // Cancels the session and wakes the worker so it drops the stream.
    ~AudioOutputHandle();

    // Whether the session's stream plays; reports "output worker stopped"
    // once when the worker is gone.
    bool is_running() const;
    const std::shared_ptr<OutputSession>& session() const noexcept { return session_; }

private:
    void release() noexcept;
    std::shared_ptr<OutputSession> session_;
    std::weak_ptr<AudioMailbox> mailbox_;
};

}  // namespace tovek::audio
