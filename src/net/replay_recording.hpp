#pragma once
// A recorded session held in memory: the content objects it needs and its
// timed operations. Published recordings are shared read-only; every byte
// they hold is admitted by the loading ledger through their reservation,
// which goes back to the ledger when the last reference is dropped.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/result.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

using ReplayHash = std::array<std::uint8_t, 32>;
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct ReplayObject {
    ReplayHash hash{};  // SHA-256 of the bytes
    SharedBytes bytes;
};

struct ReplayEvent {
    SharedBytes bytes;         // one encoded operation
    std::uint64_t time_ns = 0;  // since the recording began; never decreasing
};

// Flag bits of a recording; playback needs both session conditions.
inline constexpr std::uint8_t REPLAY_FLAG_COMPLETE_CONTENT = 1;
inline constexpr std::uint8_t REPLAY_FLAG_NATIVE_PRESENTATION = 2;
inline constexpr std::uint8_t REPLAY_FLAG_IDENTITY = 4;
inline constexpr std::uint8_t REPLAY_FLAGS_MAX = 7;

// What the bookkeeping of a recording costs beyond the bytes it holds.
inline constexpr std::uint64_t REPLAY_RECORDING_BYTES = 152;
inline constexpr std::uint64_t REPLAY_OBJECT_ENTRY_BYTES = 40;
inline constexpr std::uint64_t REPLAY_OBJECT_SLOT_BYTES = 40;
inline constexpr std::uint64_t REPLAY_EVENT_ENTRY_BYTES = 40;
inline constexpr std::uint64_t REPLAY_EVENT_SLOT_BYTES = 16;

struct ReplayRecording {
    std::vector<ReplayObject> objects;  // ascending by hash, no two equal
    std::vector<ReplayEvent> events;    // in recording order
    world::LoadingReservation reservation;
    std::uint64_t session_id = 0;  // the recorded join's nonce, which its description repeats
    std::uint64_t start_tick = 0;
    ReplayHash identity{};  // meaningful only with REPLAY_FLAG_IDENTITY
    std::uint64_t accounted_bytes = REPLAY_RECORDING_BYTES;
    bool complete = false;  // holds a playable bootstrap; not stored in files
    std::uint8_t flags = 0;
};

// Shared by the recorder, the playback and the file jobs; when the last
// holder lets go, the buffers are freed and the reservation goes back to
// the ledger.
using SharedRecording = std::shared_ptr<const ReplayRecording>;

// The list capacity after adding one element to a list of `size` elements
// with capacity `capacity`: doubled when full, the first capacity 1.
std::uint64_t grown_capacity(std::uint64_t size, std::uint64_t capacity) noexcept;

}  // namespace tovek::net
