#pragma once
// The one snapshot of a session's network health, and its text form as the
// disconnect line and the diagnostics print it.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/session/session_phase.hpp"
#include "protocol/frame_assembler.hpp"
#include "transport/connection.hpp"

namespace tovek::net {

// Counters saturate at their largest value.
struct StateDeliveryStats {
    std::uint64_t received = 0;
    std::uint64_t accepted = 0;
    std::uint64_t wrong_transfer = 0;
    std::uint64_t not_ready = 0;
    std::uint64_t stale_tick = 0;
    std::uint64_t future_input = 0;
    std::uint64_t wrong_frame_generation = 0;
    friend bool operator==(const StateDeliveryStats&, const StateDeliveryStats&) = default;
};

struct StreamStats {
    std::uint64_t parts = 0;
    std::uint64_t completed = 0;
    std::uint64_t replaced_incomplete = 0;
    std::uint64_t expired = 0;
    std::uint64_t decode_errors = 0;
    std::uint64_t latest_frame_bytes = 0;
    std::uint64_t max_frame_bytes = 0;
    std::uint64_t latest_frame_parts = 0;
    std::uint64_t max_frame_parts = 0;
    friend bool operator==(const StreamStats&, const StreamStats&) = default;
};

struct AssemblyStats {
    std::uint64_t parts = 0;
    std::uint64_t completed = 0;
    std::uint64_t replaced_incomplete = 0;
    std::uint64_t expired = 0;
    std::uint64_t decode_errors = 0;
    std::array<StreamStats, 4> streams{};
    friend bool operator==(const AssemblyStats&, const AssemblyStats&) = default;
};

// The frame assembler's counters under the names the statistics use.
AssemblyStats assembly_stats(const protocol::FrameAssembler& assembler);

struct NetworkStats {
    SessionPhase status = SessionPhase::Idle;
    bool recovering = false;
    std::optional<std::uint64_t> session;
    std::chrono::nanoseconds received_ago{0};
    std::chrono::nanoseconds max_poll_gap{0};
    std::optional<std::uint32_t> state_tick;
    StateDeliveryStats state_delivery;
    AssemblyStats frames;
    std::optional<transport::ConnectionStats> transport;
};

// "1.5s", "250ms", "12.5µs", "999ns", "0ns": the largest of s, ms, µs and
// ns that keeps the value at least 1, with the exact decimal fraction and
// no trailing zeros.
std::string format_duration(std::chrono::nanoseconds duration);

// "NetworkStats { status: Playing, recovering: false, ... }", nested records
// in the same form, optional values as None or Some(value).
std::string format_network_stats(const NetworkStats& stats);

}  // namespace tovek::net
