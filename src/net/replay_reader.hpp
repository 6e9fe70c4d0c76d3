#pragma once
// Turns the bytes of a replay file into a shared recording in small steps,
// refusing anything that does not hold together: every object is checked
// against its hash, every event decoded, and the session's bootstrap
// (its description and the objects it requires) looked for on the way.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.hpp"
#include "net/replay_recording.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

class ReplayDecodeJob {
public:
    ReplayDecodeJob(ReplayDecodeJob&&) noexcept = default;
    ReplayDecodeJob& operator=(ReplayDecodeJob&&) noexcept = default;

    bool finished() const noexcept { return finished_; }
    std::uint64_t cursor() const noexcept { return cursor_; }
    std::uint64_t file_size() const noexcept { return file_.size(); }
    const ReplayRecording& recording() const noexcept { return *recording_; }

private:
    friend core::Result<ReplayDecodeJob> read_replay_header(std::vector<std::uint8_t>, world::LoadingLedger&);
    friend core::Result<bool> read_replay(ReplayDecodeJob&, std::chrono::nanoseconds, const os::Clock&);
    friend core::Result<SharedRecording> finish_replay_read(ReplayDecodeJob);
    ReplayDecodeJob(std::vector<std::uint8_t> file, world::LoadingLedger& ledger);

    struct ObjectInProgress {
        ReplayHash hash{};
        std::uint64_t declared = 0;
        std::shared_ptr<std::vector<std::uint8_t>> bytes;
        crypto::Sha256 sha;
    };

    core::Result<bool> unit();
    std::uint64_t bytes_left() const noexcept { return file_.size() - cursor_; }
    core::Status<> object_entry();
    core::Status<> object_bytes();
    core::Status<> fill(std::uint64_t target);
    core::Status<> load_block();
    core::Status<> complete_event();
    core::Status<> check_bootstrap(std::span<const std::uint8_t> datagram);
    core::Status<> grow_scratch(std::uint64_t event_capacity, std::uint64_t block_capacity);

    std::vector<std::uint8_t> file_;
    std::vector<std::uint8_t> block_;
    std::uint64_t block_position_ = 0;
    std::vector<std::uint8_t> event_buffer_;
    std::unique_ptr<ReplayRecording> recording_;
    world::LoadingReservation scratch_reservation_;
    std::uint64_t cursor_ = 0;
    std::uint64_t objects_left_ = 0;
    std::uint64_t events_left_ = 0;
    std::uint64_t raw_left_ = 0;
    std::optional<ObjectInProgress> current_object_;
    std::uint64_t last_time_ = 0;
    std::uint64_t tick_ = 0;
    bool bootstrap_verified_ = false;
    bool input_seen_ = false;
    bool finished_ = false;
};

// Checks the header against the file's length and creates the job; nothing
// that depends on the counts is allocated before they are found possible.
core::Result<ReplayDecodeJob> read_replay_header(std::vector<std::uint8_t> file,
                                                 world::LoadingLedger& ledger = world::loading_ledger());

// Reads until the budget is used (at least one step for a non-zero budget)
// or the file is fully checked; true once finished. A zero budget only
// reports.
core::Result<bool> read_replay(ReplayDecodeJob& job, std::chrono::nanoseconds budget,
                               const os::Clock& clock = os::system_clock());

// The recording of a finished job, or "replay decoding incomplete".
core::Result<SharedRecording> finish_replay_read(ReplayDecodeJob job);

}  // namespace tovek::net
