#pragma once
// One recorded step of a session: the tick's input, a player request, a
// server message exactly as received, or a piece of session bookkeeping.
// The encoding is one tag byte followed by the step's fields; the
// alternatives of ReplayOperation are in tag order, so the variant index is
// the tag.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "protocol/social_message.hpp"
#include "protocol/team_messages.hpp"
#include "sim/tick_input.hpp"

namespace tovek::net {

// Largest encoded operation: a server message tag, its readiness byte and a
// whole datagram.
inline constexpr std::size_t REPLAY_OPERATION_MAX = 1186;
inline constexpr std::size_t REPLAY_DATAGRAM_MAX = 1153;
inline constexpr std::size_t REPLAY_NAME_MAX = 32;
inline constexpr float REPLAY_YAW_MAX = 3.1415927f;
inline constexpr float REPLAY_PITCH_MAX = 1.54f;

namespace replay_op {
struct Input {
    std::uint8_t recovery = 0;  // 1 when the link was stalled at the tick's poll
    sim::TickInput input;
    friend bool operator==(const Input&, const Input&) = default;
};
struct Pump {
    friend bool operator==(const Pump&, const Pump&) = default;
};
struct ServerMessage {
    std::uint8_t readiness = 0;        // below 16
    std::vector<std::uint8_t> bytes;   // the datagram as received
    friend bool operator==(const ServerMessage&, const ServerMessage&) = default;
};
struct Action {
    std::uint8_t kind = 0;  // 0..8
    std::uint8_t argument = 0;
    float first = 0.0f;
    float second = 0.0f;
    friend bool operator==(const Action&, const Action&) = default;
};
struct BlockEdit {
    std::uint8_t flag = 0;  // 0 remove, 1 place
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const BlockEdit&, const BlockEdit&) = default;
};
struct EditRequest {
    std::uint8_t flag = 0;
    std::array<std::int64_t, 3> cell{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const EditRequest&, const EditRequest&) = default;
};
struct PlaceLine {
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const PlaceLine&, const PlaceLine&) = default;
};
struct ClearPlacementPreview {
    friend bool operator==(const ClearPlacementPreview&, const ClearPlacementPreview&) = default;
};
struct CancelPlacement {
    friend bool operator==(const CancelPlacement&, const CancelPlacement&) = default;
};
// A social request; stored inside a bare Social message whose session and
// counters are zero.
struct Social {
    protocol::social::RequestKind request;
    friend bool operator==(const Social&, const Social&) = default;
};
struct PlayerName {
    std::string name;
    friend bool operator==(const PlayerName&, const PlayerName&) = default;
};
struct ContentConfirmation {
    std::array<std::uint8_t, 32> identity{};
    friend bool operator==(const ContentConfirmation&, const ContentConfirmation&) = default;
};
struct AllowanceSequence {
    std::uint32_t sequence = 0;
    friend bool operator==(const AllowanceSequence&, const AllowanceSequence&) = default;
};
// A point action (a direction or a point on the map); stored inside a bare
// team-signal message whose session and counters are zero.
struct PointAction {
    std::uint8_t signal = 0;
    protocol::SignalTarget target;
    friend bool operator==(const PointAction&, const PointAction&) = default;
};
struct Selection {
    std::uint16_t row = 0;
    std::uint8_t choice = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
};
struct PlaceStencil {
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const PlaceStencil&, const PlaceStencil&) = default;
};
}  // namespace replay_op

using ReplayOperation =
    std::variant<replay_op::Input, replay_op::Pump, replay_op::ServerMessage, replay_op::Action,
                 replay_op::BlockEdit, replay_op::EditRequest, replay_op::PlaceLine,
                 replay_op::ClearPlacementPreview, replay_op::CancelPlacement, replay_op::Social,
                 replay_op::PlayerName, replay_op::ContentConfirmation, replay_op::AllowanceSequence,
                 replay_op::PointAction, replay_op::Selection, replay_op::PlaceStencil>;

inline constexpr std::uint8_t REPLAY_TAG_INPUT = 0;
inline constexpr std::uint8_t REPLAY_TAG_SERVER_MESSAGE = 2;
inline constexpr std::uint8_t REPLAY_TAG_ALLOWANCE_SEQUENCE = 12;

inline std::uint8_t replay_tag(const ReplayOperation& op) noexcept {
    return static_cast<std::uint8_t>(op.index());
}

// The tag and its fields, exactly the encoded size. Refuses an input out of
// range, a name that is not display text, embedded messages that do not
// encode, and whatever else decode_replay_operation would refuse (with its
// text): what this accepts decodes to the same operation.
core::Result<std::vector<std::uint8_t>> encode_replay_operation(const ReplayOperation& op);

// The whole input must be one operation.
core::Result<ReplayOperation> decode_replay_operation(std::span<const std::uint8_t> bytes);

}  // namespace tovek::net
