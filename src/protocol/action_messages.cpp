/*
 * Translates action requests and their results between structs and wire fields. Reading and
 * writing must keep the same field order, because the bytes carry no field tags. An action is one
 * kind byte followed by a body whose length depends on the kind, so the angles after it have no
 * fixed offset. Values that a decoder refuses are checked on the encoding side before the first
 * byte is written.
 */
#include "protocol/action_messages.hpp"

#include <cmath>

#include "protocol/view_angles.hpp"

namespace tovek::protocol {
namespace {

// These bounds match the last enumerators, Repair and Reloading. A new enumerator needs its bound
// raised too, or the decoder refuses it.
constexpr std::uint8_t ACTION_KIND_MAX = 8;
constexpr std::uint8_t ACTION_OUTCOME_MAX = 4;

// Shared by the slot, weapon and item fields: 254 is the largest value accepted.
DecodeResult<std::uint8_t> read_choice_byte(ReadCursor& in) {
    TOVEK_TRY(const std::uint8_t b, in.read_u8());
    if (b == ACTION_BYTE_NONE) return core::fail(DecodeError::Invalid);
    return b;
}

// Reads only the body, since the caller has consumed the kind byte. Kinds without fields read
// nothing, and the order within a body must match write_action.
DecodeResult<Action> read_action(ReadCursor& in, std::uint8_t kind) {
    switch (static_cast<ActionKind>(kind)) {
    case ActionKind::SelectTool: {
        action::SelectTool a;
        TOVEK_TRY(a.slot, read_choice_byte(in));
        return Action(a);
    }
    case ActionKind::Fire: return Action(action::Fire{});
    case ActionKind::Reload: return Action(action::Reload{});
    case ActionKind::ChooseWeapon: {
        action::ChooseWeapon a;
        TOVEK_TRY(a.weapon, read_choice_byte(in));
        return Action(a);
    }
    case ActionKind::Prime: return Action(action::Prime{});
    case ActionKind::Use: {
        action::Use a;
        TOVEK_TRY(a.on_self, in.read_bool());
        return Action(a);
    }
    case ActionKind::ChooseLoadout: {
        action::ChooseLoadout a;
        TOVEK_TRY(a.index, in.read_u16());
        TOVEK_TRY(a.item, read_choice_byte(in));
        return Action(a);
    }
    case ActionKind::Detonate: return Action(action::Detonate{});
    case ActionKind::Repair: return Action(action::Repair{});
    }
    // The switch has no default; a kind outside the enumeration ends here.
    return core::fail(DecodeError::Invalid);
}

// Encoding counterpart of read_choice_byte. The loadout index is not restricted, and actions
// without such a byte pass.
bool action_valid(const Action& a) noexcept {
    if (const auto* s = std::get_if<action::SelectTool>(&a)) return s->slot != ACTION_BYTE_NONE;
    if (const auto* w = std::get_if<action::ChooseWeapon>(&a)) return w->weapon != ACTION_BYTE_NONE;
    if (const auto* l = std::get_if<action::ChooseLoadout>(&a)) return l->item != ACTION_BYTE_NONE;
    return true;
}

// The kind byte comes from the variant index. Alternatives without a branch here are complete
// after that byte.
void write_action(ByteWriter& out, const Action& a) {
    out.put_u8(static_cast<std::uint8_t>(action_kind(a)));
    if (const auto* s = std::get_if<action::SelectTool>(&a)) {
        out.put_u8(s->slot);
    } else if (const auto* w = std::get_if<action::ChooseWeapon>(&a)) {
        out.put_u8(w->weapon);
    } else if (const auto* u = std::get_if<action::Use>(&a)) {
        out.put_bool(u->on_self);
    } else if (const auto* l = std::get_if<action::ChooseLoadout>(&a)) {
        out.put_u16(l->index);
        out.put_u8(l->item);
    }
}

}  // namespace

// A value outside the enumeration gives "Unknown" instead of running off the end.
std::string_view action_outcome_name(ActionOutcome outcome) noexcept {
    switch (outcome) {
    case ActionOutcome::Applied: return "Applied";
    case ActionOutcome::Unavailable: return "Unavailable";
    case ActionOutcome::Cooldown: return "Cooldown";
    case ActionOutcome::Empty: return "Empty";
    case ActionOutcome::Reloading: return "Reloading";
    }
    return "Unknown";
}

// Fields are stored as they are read, so after a failure m may hold a mix of new and old values.
DecodeStatus read_payload(ReadCursor& in, ActionRequest& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.request, in.read_u32());
    TOVEK_TRY(m.life, in.read_u16());
    TOVEK_TRY(const std::uint8_t kind, in.read_u8());
    // The kind is judged before any of its body is read, so a bad kind is Invalid even when the
    // message ends right after it.
    if (kind > ACTION_KIND_MAX) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.action, read_action(in, kind));
    // Both angles are read before either is judged, so a message cut inside
    // the pitch is a length fault whatever its yaw holds.
    TOVEK_TRY(m.yaw, in.read_f32());
    TOVEK_TRY(m.pitch, in.read_f32());
    if (!std::isfinite(m.yaw) || !std::isfinite(m.pitch)) return core::fail(DecodeError::Invalid);
    if (!view_angles_valid(m.yaw, m.pitch)) return core::fail(DecodeError::Invalid);
    TOVEK_TRY(m.view_tick, in.read_u32());
    TOVEK_TRY(m.ack_a, in.read_u32());
    TOVEK_TRY(m.ack_b, in.read_u32());
    return core::ok_unit;
}

// Refusal comes before the first put, so it adds nothing to the buffer. A Fire request takes 39
// bytes: 18 up to life, 1 for the kind, 8 for the angles and 12 for the last three fields.
// ChooseLoadout adds 3.
EncodeStatus write_payload(ByteWriter& out, const ActionRequest& m) {
    if (!view_angles_valid(m.yaw, m.pitch) || !action_valid(m.action)) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.request);
    out.put_u16(m.life);
    write_action(out, m.action);
    out.put_f32(m.yaw);
    out.put_f32(m.pitch);
    out.put_u32(m.view_tick);
    out.put_u32(m.ack_a);
    out.put_u32(m.ack_b);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, ActionResult& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.epoch, in.read_u32());
    TOVEK_TRY(m.request, in.read_u32());
    TOVEK_TRY(const std::uint8_t outcome, in.read_u8());
    if (outcome > ACTION_OUTCOME_MAX) return core::fail(DecodeError::Invalid);
    // The cast follows the range check, so a decoded outcome is always a named one.
    m.outcome = static_cast<ActionOutcome>(outcome);
    TOVEK_TRY(m.seed, in.read_u32());
    TOVEK_TRY(m.hits, in.read_u8());
    return core::ok_unit;
}

// The payload has a fixed size of 22 bytes.
EncodeStatus write_payload(ByteWriter& out, const ActionResult& m) {
    // An enumeration can hold any byte; send only what a peer would accept.
    const auto outcome = static_cast<std::uint8_t>(m.outcome);
    if (outcome > ACTION_OUTCOME_MAX) return core::fail(EncodeError::Invalid);
    out.put_u64(m.session);
    out.put_u32(m.epoch);
    out.put_u32(m.request);
    out.put_u8(outcome);
    out.put_u32(m.seed);
    out.put_u8(m.hits);
    return core::ok_unit;
}

}  // namespace tovek::protocol
