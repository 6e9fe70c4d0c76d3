#pragma once
// Turns a finished recording into the bytes of a replay file in small steps,
// so that saving never holds a frame for longer than the time it is given.
// The caller hands the finished image to the thread that writes the file.

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "net/replay_recording.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

class ReplayJob {
public:
    enum class State : std::uint8_t { Header, ObjectEntry, ObjectBytes, EventHeader, EventBytes, Done };

    ReplayJob(ReplayJob&&) noexcept = default;
    ReplayJob& operator=(ReplayJob&&) noexcept = default;

    State state() const noexcept { return state_; }
    // For a progress display: bytes of header, object table and raw event
    // stream consumed so far, out of `total`.
    std::uint64_t progress() const noexcept { return progress_; }
    std::uint64_t total() const noexcept { return total_; }
    std::uint64_t max_output() const noexcept { return max_output_; }
    std::uint64_t reserved() const noexcept { return reservation_.reserved(); }

private:
    friend core::Result<ReplayJob> prepare_replay_write(SharedRecording, world::LoadingLedger&);
    friend core::Result<bool> write_replay(ReplayJob&, std::chrono::nanoseconds, const os::Clock&);
    friend core::Result<std::vector<std::uint8_t>> finish_replay_write(ReplayJob);
    ReplayJob(SharedRecording recording, world::LoadingLedger& ledger);

    core::Result<bool> unit();
    core::Status<> flush_block();
    core::Status<> ensure_output_room(std::uint64_t bytes);
    core::Status<> start_event_stream();
    void advance_item();

    std::vector<std::uint8_t> output_;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> scratch_;
    SharedRecording recording_;
    world::LoadingReservation reservation_;
    std::uint64_t index_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t raw_length_ = 0;
    std::uint64_t progress_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t max_output_ = 0;
    State state_ = State::Header;
    bool events_started_ = false;
    std::array<std::uint8_t, 84> item_{};  // the header of the current item
};

// Measures the file and creates the job. Fails with "replay encoded size
// overflow", "replay compressed size overflow" or the ledger's error.
core::Result<ReplayJob> prepare_replay_write(SharedRecording recording,
                                             world::LoadingLedger& ledger = world::loading_ledger());

// Encodes until the budget is used (at least one unit for a non-zero budget)
// or the image is complete; true once complete. A zero budget only reports.
core::Result<bool> write_replay(ReplayJob& job, std::chrono::nanoseconds budget,
                                const os::Clock& clock = os::system_clock());

// The finished file image, or "replay encoding incomplete".
core::Result<std::vector<std::uint8_t>> finish_replay_write(ReplayJob job);

}  // namespace tovek::net
