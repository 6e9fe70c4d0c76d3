#pragma once
// Captures a running session into a recording. The net session owns the
// recorder while recording is active, checks its own conditions (not a
// replay, no suppression) before calling, and takes the finished recording
// when the player stops. Recording never fails the session: after any error
// the recorder stops, keeps the reason for the interface, and records
// nothing more.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"
#include "net/replay_operation.hpp"
#include "net/replay_recording.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

// What the recorder takes from the session when recording begins.
struct ReplaySessionFacts {
    std::uint64_t session_id = 0;  // the join's client nonce
    std::uint64_t tick = 0;
    bool complete_content = false;     // flag bit 0
    bool native_presentation = false;  // flag bit 1
    std::optional<ReplayHash> identity;  // the locally verified manifest identity
};

class ReplayRecorder {
public:
    static core::Result<ReplayRecorder> begin(const ReplaySessionFacts& session, os::MonotonicTime now,
                                              world::LoadingLedger& ledger = world::loading_ledger());

    ReplayRecorder(ReplayRecorder&&) noexcept = default;
    ReplayRecorder& operator=(ReplayRecorder&&) noexcept = default;

    // Records one operation; nothing once stopped. Errors are returned and
    // leave the recorder as it was.
    core::Status<> append(const ReplayOperation& op, os::MonotonicTime now);
    // append, stopping the recording on error.
    void record(const ReplayOperation& op, os::MonotonicTime now);
    void record_packet(std::span<const std::uint8_t> message, std::uint8_t readiness, os::MonotonicTime now);
    void record_allowance(std::uint32_t sequence, os::MonotonicTime now);
    // Writes the recovery byte of the latest input, recorded since the last
    // call.
    void finalize_input(bool recovery);
    void record_object(const ReplayHash& hash, SharedBytes bytes);
    void check_memory();
    void mark_bootstrap();
    // The events up to the last commit; nothing when there are none.
    std::optional<SharedRecording> finish() &&;

    bool stopped() const noexcept { return stopped_; }
    const std::optional<std::string>& stop_message() const noexcept { return stop_message_; }
    const ReplayRecording& recording() const noexcept { return *recording_; }

private:
    ReplayRecorder(std::unique_ptr<ReplayRecording> recording, world::LoadingLedger& ledger, os::MonotonicTime start);
    void stop(const core::Error& error);

    std::optional<std::size_t> last_input_;
    std::unique_ptr<ReplayRecording> recording_;
    world::LoadingLedger* ledger_;
    os::MonotonicTime start_;
    std::uint64_t last_time_ns_ = 0;
    std::uint64_t committed_count_ = 0;
    bool stopped_ = false;
    std::optional<std::string> stop_message_;
};

}  // namespace tovek::net
