/*
 * Holds the objective data for one tick together with the limits, checks and payload functions
 * that guard its wire form. ObjectiveRecord carries the objectives themselves, while
 * ObjectiveState adds the message's session, epoch and tick and the per-team presence bits. Teams
 * are referred to by their index in the record's team list, so that list's order matters to the
 * focus team and to each marker. A message is valid when its record passes objective_state_valid
 * and its bits pass presence_matches.
 */
#pragma once
// The server's picture of the match objectives at one tick.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/byte_writer.hpp"
#include "protocol/frame_header.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"
#include "world/position.hpp"

namespace tovek::protocol {

// Keeps team indexes within 0..253 and the count within one byte.
inline constexpr std::size_t OBJECTIVE_TEAMS_MAX = 254;
// The largest value of the 16-bit count on the wire.
inline constexpr std::size_t CAPTURE_MARKERS_MAX = 65'535;
// This count and the target count travel in 32 bits, so the limits here are tighter than the
// field.
inline constexpr std::size_t SUPPLY_POINTS_MAX = 113'359;
inline constexpr std::size_t TARGETS_MAX = 104'857;
inline constexpr std::uint16_t COUNTDOWN_MAX = 3600;
// Inclusive, like COUNTDOWN_MAX.
inline constexpr std::uint16_t FLAG_RETURN_MAX = 7200;

struct FlagState {
    world::Position position;   // all zero when the flag's presence bit is clear
    std::uint64_t carrier = 0;  // 0 when nobody carries it
    // Nonzero only while carrier is 0.
    std::uint16_t return_ticks = 0;
    friend bool operator==(const FlagState&, const FlagState&) = default;
};

struct TeamObjective {
    std::uint16_t score = 0;
    std::uint16_t generation = 0;
    world::Position anchor;  // all zero when its presence bit is clear
    FlagState flag;
    friend bool operator==(const TeamObjective&, const TeamObjective&) = default;
};

struct CaptureMarker {
    world::Position position;
    // Both indexes point into ObjectiveRecord::teams and, when both are present, must differ.
    std::optional<std::uint8_t> owner;
    std::optional<std::uint8_t> capturer;
    std::uint16_t progress = 0;  // nonzero only while a capturer is present
    bool contested = false;
    friend bool operator==(const CaptureMarker&, const CaptureMarker&) = default;
};

struct SupplyPoint {
    world::Position position;
    bool available = false;
    friend bool operator==(const SupplyPoint&, const SupplyPoint&) = default;
};

struct TargetState {
    world::Position position;
    std::uint32_t health = 0;
    friend bool operator==(const TargetState&, const TargetState&) = default;
};

// Sent whole or not at all: a tag byte, then six more bytes when present.
struct ObjectiveDetail {
    std::uint16_t a = 0;
    std::uint32_t b = 0;
    friend bool operator==(const ObjectiveDetail&, const ObjectiveDetail&) = default;
};

struct ObjectiveRecord {
    // Must be below teams.size(), so it is absent when there are no teams.
    std::optional<std::uint8_t> focus_team;
    std::uint16_t countdown = 0;
    bool running = false;
    std::optional<ObjectiveDetail> detail;
    std::vector<TeamObjective> teams;
    std::vector<CaptureMarker> markers;
    std::vector<SupplyPoint> supply_points;
    std::vector<TargetState> targets;
    friend bool operator==(const ObjectiveRecord&, const ObjectiveRecord&) = default;
};

struct ObjectiveState {
    static constexpr MessageKind kind = MessageKind::ObjectiveState;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t tick = 0;
    ObjectiveRecord record;
    std::vector<bool> anchor_present;  // one per team
    std::vector<bool> flag_present;    // one per team
    friend bool operator==(const ObjectiveState&, const ObjectiveState&) = default;
};

bool objective_state_valid(const ObjectiveRecord& record) noexcept;
// Every team whose presence bit is clear has an all-zero anchor or flag.
bool presence_matches(const std::vector<bool>& anchor_present, const std::vector<bool>& flag_present,
                      const ObjectiveRecord& record) noexcept;

DecodeResult<FlagState> read_flag_state(ReadCursor& in);
// Takes n from the caller, as the list carries no length of its own.
DecodeResult<std::vector<bool>> read_bit_list(ReadCursor& in, std::size_t n);

std::optional<FrameHeader> frame_header_of(const ObjectiveState& m) noexcept;

DecodeStatus read_payload(ReadCursor& in, ObjectiveState& m);
EncodeStatus write_payload(ByteWriter& out, const ObjectiveState& m);

}  // namespace tovek::protocol
