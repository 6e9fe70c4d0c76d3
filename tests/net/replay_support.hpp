#pragma once
// Helpers shared by the replay tests: a ledger with a fixed picture of the
// machine, a clock that moves on every reading, recordings built from
// operations, and files assembled byte by byte.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/replay_operation.hpp"
#include "net/replay_recording.hpp"
#include "platform/os/clock.hpp"
#include "protocol/game_message.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net::test {

using Bytes = std::vector<std::uint8_t>;

// A ledger whose capacity is half of `memory` bytes.
std::unique_ptr<world::LoadingLedger> fixed_ledger(std::uint64_t memory = std::uint64_t{1} << 34);

// Every reading moves the clock on by `step`, so a budget of one step runs
// exactly one unit of work per call.
class SteppingClock final : public os::Clock {
public:
    explicit SteppingClock(std::chrono::nanoseconds step = std::chrono::milliseconds(1)) : step_(step) {}
    os::MonotonicTime now_monotonic() const override;
    os::WallTime now_wall() const override { return {}; }

private:
    std::chrono::nanoseconds step_;
    mutable os::MonotonicTime now_{};
};

Bytes bytes_of(const std::string& text);
Bytes encoded(const ReplayOperation& op);
Bytes encoded_message(const protocol::GameMessage& message);
ReplayHash hash_of(const Bytes& bytes);

// A valid input operation.
ReplayOperation input_op(float yaw = 0.5f, std::uint8_t recovery = 0);
// A session description answering the join nonce `session`, naming the three
// objects given.
protocol::SessionDescription description(std::uint64_t session, const Bytes& manifest, const Bytes& description_object,
                                         const Bytes& snapshot);

struct RecordingBuilder {
    std::uint64_t session_id = 7;
    std::uint64_t start_tick = 1000;
    std::uint8_t flags = 3;
    ReplayHash identity{};
    std::vector<std::pair<Bytes, bool>> objects;  // bytes, whether the hash is right
    std::vector<std::pair<Bytes, std::uint64_t>> events;

    RecordingBuilder& object(Bytes bytes) {
        objects.emplace_back(std::move(bytes), true);
        return *this;
    }
    RecordingBuilder& event(const ReplayOperation& op, std::uint64_t time_ns) {
        events.emplace_back(encoded(op), time_ns);
        return *this;
    }
    RecordingBuilder& raw_event(Bytes op, std::uint64_t time_ns) {
        events.emplace_back(std::move(op), time_ns);
        return *this;
    }
    // Objects sorted by hash, as a recorder keeps them.
    SharedRecording build(world::LoadingLedger& ledger) const;
};

// A recording with a bootstrap, names, inputs, requests and messages.
RecordingBuilder sample_session();

// Writes the recording with a budget of one unit per call; fails the test
// on an error.
Bytes write_whole(const SharedRecording& recording, world::LoadingLedger& ledger);
// Reads a file to its end; the error if any.
core::Result<SharedRecording> read_whole(Bytes file, world::LoadingLedger& ledger);

// Raw file assembly for refusals.
struct FileImage {
    std::uint8_t magic_last = '1';
    std::uint8_t reserved = 0;
    std::uint8_t protocol = 91;
    std::uint8_t flags = 3;
    std::uint8_t format = 2;
    std::uint64_t session_id = 7;
    std::uint64_t start_tick = 0;
    std::uint64_t object_count = 0;
    std::uint64_t event_count = 0;
    std::uint64_t raw_length = 0;
    Bytes body;  // everything after the header

    Bytes bytes() const;
    // Appends an object entry with the right hash.
    FileImage& object(const Bytes& bytes);
    // Appends the raw stream as blocks of at most `block` bytes, each with
    // its true lengths; sets raw_length and event_count when asked.
    FileImage& stream(const Bytes& raw, std::size_t block = 65'536);
};

// The raw stream of a list of (time, operation).
Bytes raw_stream(const std::vector<std::pair<std::uint64_t, Bytes>>& events);
Bytes lz4(const Bytes& raw);

}  // namespace tovek::net::test
