#pragma once
// Team signals and their results, the water acknowledgement and the
// refusal of a join.

#include <cstdint>
#include <string_view>
#include <variant>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

namespace signal_target {
// Along the view direction.
struct Direction {
    float yaw = 0.0f;    // finite, |yaw| <= 3.1415927
    float pitch = 0.0f;  // finite, |pitch| <= 1.54
    friend bool operator==(const Direction&, const Direction&) = default;
};
// A point picked on the map: a column of the world and the place inside it.
struct MapPoint {
    std::int64_t cell_x = 0;
    std::int64_t cell_z = 0;
    float fraction_x = 0.0f;  // finite, in [0, 1)
    float fraction_z = 0.0f;  // finite, in [0, 1)
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};
}  // namespace signal_target

// Alternatives in wire order, so the index is the tag byte.
using SignalTarget = std::variant<signal_target::Direction, signal_target::MapPoint>;

bool signal_target_valid(const SignalTarget& target) noexcept;
DecodeResult<SignalTarget> read_signal_target(ReadCursor& in);
// Appends the tag byte and the fields; refuses what the reader refuses.
EncodeStatus write_signal_target(ByteWriter& out, const SignalTarget& target);

struct TeamSignal {
    static constexpr MessageKind kind = MessageKind::TeamSignal;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t sequence = 0;  // matched by the TeamSignalResult
    std::uint16_t life = 0;
    std::uint8_t signal = 0;  // index among the session's declared team signals
    SignalTarget target;
    std::uint32_t ack_a = 0;
    std::uint32_t ack_b = 0;
    friend bool operator==(const TeamSignal&, const TeamSignal&) = default;
};

struct TeamSignalResult {
    static constexpr MessageKind kind = MessageKind::TeamSignalResult;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t sequence = 0;
    bool accepted = false;
    friend bool operator==(const TeamSignalResult&, const TeamSignalResult&) = default;
};

struct WaterAck {
    static constexpr MessageKind kind = MessageKind::WaterAck;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t update = 0;    // the water update reported on
    std::uint32_t received = 0;  // parts of it held
    std::uint32_t budget = 0;    // largest water payload taken next, in bytes
    bool complete = false;       // applied, or one the client already had
    friend bool operator==(const WaterAck&, const WaterAck&) = default;
};

struct JoinRefused {
    static constexpr MessageKind kind = MessageKind::JoinRefused;
    std::uint64_t join_token = 0;  // of the refused join
    std::uint8_t reason = 0;       // any value
    friend bool operator==(const JoinRefused&, const JoinRefused&) = default;
};

// The text with which the client ends a refused join.
std::string_view join_refusal_text(std::uint8_t reason) noexcept;

DecodeStatus read_payload(ReadCursor& in, TeamSignal& m);
DecodeStatus read_payload(ReadCursor& in, TeamSignalResult& m);
DecodeStatus read_payload(ReadCursor& in, WaterAck& m);
DecodeStatus read_payload(ReadCursor& in, JoinRefused& m);
EncodeStatus write_payload(ByteWriter& out, const TeamSignal& m);
EncodeStatus write_payload(ByteWriter& out, const TeamSignalResult& m);
EncodeStatus write_payload(ByteWriter& out, const WaterAck& m);
EncodeStatus write_payload(ByteWriter& out, const JoinRefused& m);

}  // namespace tovek::protocol
