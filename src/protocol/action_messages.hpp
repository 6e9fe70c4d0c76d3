#pragma once
// Use of the held tool or weapon and changes of what the player carries,
// and the server's answer to each.

#include <cstdint>
#include <string_view>
#include <variant>

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

// Wire values of the action byte.
enum class ActionKind : std::uint8_t {
    SelectTool = 0,
    Fire = 1,
    Reload = 2,
    ChooseWeapon = 3,
    Prime = 4,
    Use = 5,
    ChooseLoadout = 6,
    Detonate = 7,
    Repair = 8,
};

// Slot, weapon and item bytes of 255 are refused: 255 means "none" to the
// server.
inline constexpr std::uint8_t ACTION_BYTE_NONE = 255;

namespace action {
struct SelectTool {
    std::uint8_t slot = 0;
    friend bool operator==(const SelectTool&, const SelectTool&) = default;
};
struct Fire {
    friend bool operator==(const Fire&, const Fire&) = default;
};
struct Reload {
    friend bool operator==(const Reload&, const Reload&) = default;
};
struct ChooseWeapon {
    std::uint8_t weapon = 0;
    friend bool operator==(const ChooseWeapon&, const ChooseWeapon&) = default;
};
struct Prime {
    friend bool operator==(const Prime&, const Prime&) = default;
};
struct Use {
    bool on_self = false;  // use_self rather than use_ally
    friend bool operator==(const Use&, const Use&) = default;
};
struct ChooseLoadout {
    std::uint16_t index = 0;
    std::uint8_t item = 0;
    friend bool operator==(const ChooseLoadout&, const ChooseLoadout&) = default;
};
struct Detonate {
    friend bool operator==(const Detonate&, const Detonate&) = default;
};
struct Repair {
    friend bool operator==(const Repair&, const Repair&) = default;
};
}  // namespace action

// Alternatives in wire order, so the index is the action byte.
using Action = std::variant<action::SelectTool, action::Fire, action::Reload, action::ChooseWeapon, action::Prime,
                            action::Use, action::ChooseLoadout, action::Detonate, action::Repair>;

inline ActionKind action_kind(const Action& a) noexcept { return static_cast<ActionKind>(a.index()); }

struct ActionRequest {
    static constexpr MessageKind kind = MessageKind::ActionRequest;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t request = 0;  // matched by the ActionResult
    std::uint16_t life = 0;     // the sender's life counter
    Action action;
    float yaw = 0.0f;    // finite, |yaw| <= 3.1415927; 0 for requests without aim
    float pitch = 0.0f;  // finite, |pitch| <= 1.54; 0 for requests without aim
    std::uint32_t view_tick = 0;
    std::uint32_t ack_a = 0;
    std::uint32_t ack_b = 0;
    friend bool operator==(const ActionRequest&, const ActionRequest&) = default;
};

enum class ActionOutcome : std::uint8_t {
    Applied = 0,
    Unavailable = 1,
    Cooldown = 2,
    Empty = 3,
    Reloading = 4,
};

// The name is also the text printed for the outcome.
std::string_view action_outcome_name(ActionOutcome outcome) noexcept;

struct ActionResult {
    static constexpr MessageKind kind = MessageKind::ActionResult;
    std::uint64_t session = 0;
    std::uint32_t epoch = 0;
    std::uint32_t request = 0;
    ActionOutcome outcome = ActionOutcome::Applied;
    std::uint32_t seed = 0;
    std::uint8_t hits = 0;
    friend bool operator==(const ActionResult&, const ActionResult&) = default;
};

DecodeStatus read_payload(ReadCursor& in, ActionRequest& m);
DecodeStatus read_payload(ReadCursor& in, ActionResult& m);
EncodeStatus write_payload(ByteWriter& out, const ActionRequest& m);
EncodeStatus write_payload(ByteWriter& out, const ActionResult& m);

}  // namespace tovek::protocol
