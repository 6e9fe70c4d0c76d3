// The player's tool actions and choices: one ActionRequest in flight at a
// time, each checked locally first so that a request the server would
// refuse anyway is not sent; tool, weapon and loadout choices are kept as
// the expected action until the server confirms them, and the reference
// pair tells the server which earlier request a new one follows. Declared
// point actions travel as team signals.

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "net/session/client_session.hpp"
#include "net/session/match_rules.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

namespace act = protocol::action;

namespace {

// The replay's tool-operation sub-kinds.
enum ToolOperation : std::uint8_t {
    // These numbers are handed to the recorder as the operation's kind, so a new operation takes a
    // new number and leaves the existing ones alone.
    kSelectTool = 0,
    kChooseWeapon = 1,
    kReload = 2,
    kPrime = 3,
    kFire = 4,
    kUseAlly = 5,
    kUseSelf = 6,
    kDetonate = 7,
    kRepair = 8,
};

// The argument holds the tool slot or weapon index for the two choices. It stays 0 for the rest,
// and operations without an aim, such as reload and detonate, leave both angles at 0.
replay_op::Action tool_operation(ToolOperation kind, std::uint8_t argument = 0, float yaw = 0.0f, float pitch = 0.0f) {
    return replay_op::Action{kind, argument, yaw, pitch};
}

// What every action request and point action carries: the session, the
// transfer, the life it belongs to and the reference it follows.
template <class Request>
void fill_request_header(Request& m, const SessionRecord& r) {
    // Callers must have checked for the Playing state first, as send_action and
    // request_point_action do; the session is dereferenced on the next line.
    TOVEK_ASSERT(r.session.has_value(), "playing session");
    m.session = *r.session;
    m.epoch = r.transfer;
    m.life = r.combat.life;
    // This is the current reference, not the predicted one. For that reason send_action lets a
    // choice out only when the reference it was predicted with equals this pair.
    m.ack_a = r.action_reference[0];
    m.ack_b = r.action_reference[1];
}

}  // namespace

// Starts from the predicted pair. If a choice is expected but is not the request in flight, the
// second number is replaced by the id that choice will go out under.
std::array<std::uint32_t, 2> ClientSession::action_reference() const {
    const auto& r = *r_;
    auto pair = predicted_reference(r);
    if (r.expected_action) {
        // Null both when nothing is pending and when the pending message is not an ActionRequest;
        // either way the expected choice has not been sent yet.
        const auto* sent = r.pending_action ? std::get_if<protocol::ActionRequest>(&*r.pending_action) : nullptr;
        if (sent == nullptr || !expected_matches(*r.expected_action, *sent)) {
            // A different pending request still occupies next_action_id, so the choice comes one
            // after it. With next_action_id at 12 the choice gets 12 when nothing is pending, and
            // 13 behind another request.
            pair[1] = r.next_action_id + (r.pending_action ? 1u : 0u);
        }
    }
    return pair;
}

// The common gate for tool actions and choices. False means that nothing was sent and the caller
// may try again later; an error comes only from the send itself.
core::Result<bool> ClientSession::send_action(const protocol::Action& action, float yaw, float pitch) {
    auto& r = *r_;
    if (r.state != SessionPhase::Playing || link_stalled() || r.pending_action) return false;
    if (last_team_request(r.social)) return false;
    // While a choice awaits confirmation only that same choice may go out,
    // and only under the reference it was predicted with.
    if (r.expected_action && (r.expected_action->action != action || r.expected_action->reference != r.action_reference)) {
        return false;
    }
    protocol::ActionRequest m;
    fill_request_header(m, r);
    m.request = r.next_action_id;
    m.action = action;
    m.yaw = yaw;
    m.pitch = pitch;
    m.view_tick = view_tick(r.snapshot_clock, r.tick);
    TOVEK_TRY_STATUS(send_gated(std::move(m), r.pending_action));
    return true;
}

// True means the choice was accepted and stored, not that it has gone out: the answer of
// send_action is dropped on purpose and only its errors are passed on. A newer choice replaces an
// older one that is still waiting.
core::Result<bool> ClientSession::send_choice(const protocol::Action& choice) {
    auto& r = *r_;
    r.deferred_placement.reset();
    // Stored before the send, because send_action compares the action with r.expected_action and
    // would refuse a choice that differs from an older one. The reference is computed before the
    // assignment, so it comes from the state the previous choice left.
    r.expected_action = ExpectedAction{predicted_reference(r), choice};
    TOVEK_TRY_STATUS(send_action(choice, 0.0f, 0.0f));
    // Not sent now (another action is pending): the poll sends it later.
    return true;
}

core::Result<bool> ClientSession::select_tool(std::uint8_t slot) {
    auto& r = *r_;
    // Recorded ahead of the checks, so a refused request is part of the recording as well. The
    // object must live until the method returns: while it does, record_depth stays raised and
    // nothing done inside is recorded a second time.
    RecordedOperation op(r, tool_operation(kSelectTool, slot));
    if (!r.content || r.content->weapon(slot) == nullptr || !loadout_allows(r, slot)) return false;
    if (r.state != SessionPhase::Playing) return false;
    return send_choice(act::SelectTool{slot});
}

core::Result<bool> ClientSession::choose_weapon(std::uint8_t weapon) {
    auto& r = *r_;
    RecordedOperation op(r, tool_operation(kChooseWeapon, weapon));
    // With loadouts the loadout choice takes the weapon choice's place.
    if (!r.content || r.content->weapon(weapon) == nullptr || !r.content->loadout_table.empty()) return false;
    if (r.state != SessionPhase::Playing) return false;
    return send_choice(act::ChooseWeapon{weapon});
}

core::Result<bool> ClientSession::choose_loadout(std::uint16_t row, std::uint8_t weapon) {
    auto& r = *r_;
    RecordedOperation op(r, replay_op::Selection{row, weapon});
    if (r.state != SessionPhase::Playing || !r.content || row >= r.content->loadout_table.size()) return false;
    const defs::ResolvedLoadout& loadout = r.content->loadout_table[row];
    // A set next_team takes precedence over the current team, so the loadout is judged by the team
    // the player is going to.
    const std::uint16_t team = r.combat.next_team.value_or(r.combat.team);
    // A loadout without a team list is open to every team, while an empty list admits none. The
    // binary search relies on the list being sorted in ascending order.
    if (loadout.teams && !std::binary_search(loadout.teams->begin(), loadout.teams->end(), team)) return false;
    // The weapon must appear as a primary item of this loadout; a match on a non-primary item is
    // refused, and so is a loadout with no items.
    const bool listed = std::any_of(loadout.items.begin(), loadout.items.end(), [&](const auto& item) {
        return item.primary != 0 && item.weapon == weapon;
    });
    if (!listed) return false;
    return send_choice(act::ChooseLoadout{row, weapon});
}

// Works out from the held weapon which checks apply, then hands over to send_action, which also
// enforces the Playing state for weapons that skip the stocked test.
core::Result<bool> ClientSession::request_fire(float yaw, float pitch) {
    auto& r = *r_;
    RecordedOperation op(r, tool_operation(kFire, 0, yaw, pitch));
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr) return false;
    const std::uint8_t held = r.combat.weapon;
    const bool utility = w->mechanism == defs::WeaponMechanism::Utility;
    // Of the utility tools only supply and recon ones are fired; treatment and repair go through
    // request_use and request_repair.
    if (utility && !w->supply && !w->recon) return false;
    // Supply, recon, mines and emplacements need the own view, stock in hand, no running task and,
    // where the weapon asks for it, no sprint. A plain gun is not stocked and skips this block.
    const bool stocked = w->supply || w->recon || (!utility && (w->mine || w->emplacement));
    if (stocked && !(r.state == SessionPhase::Playing && r.view == view_own && stock_of(r, held) > 0 &&
                     r.combat.task_remaining == 0 && !(w->sprint_blocks_use && r.body.sprinting))) {
        return false;
    }
    if (!loadout_allows(r, held) || !own_alive(r)) return false;
    if (r.tick < r.next_fire_tick) return false;
    // A running reload blocks the shot unless the weapon may interrupt it and still has stock;
    // with nothing left the reload has to finish.
    if (r.combat.reload_ticks > 0 && !(w->interrupt_reload && stock_of(r, held) > 0)) return false;
    // The cooldown counts from the last combat record, so the ticks since then are held against
    // it: a cooldown of 10 refuses at 9 elapsed ticks and passes at 10.
    if (ticks_since_record(r) < r.combat.place_cooldown) return false;
    TOVEK_TRY(const bool sent, send_action(act::Fire{}, yaw, pitch));
    // Only a request that was sent starts the interval, so a refused one can be retried on the
    // next tick. Sent at tick 100 with an interval of 6, the next shot is possible from tick 106.
    if (sent) r.next_fire_tick = r.tick + w->interval;
    return sent;
}

core::Result<bool> ClientSession::request_prime(float yaw, float pitch) {
    auto& r = *r_;
    RecordedOperation op(r, tool_operation(kPrime, 0, yaw, pitch));
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || w->mechanism == defs::WeaponMechanism::Utility || w->mine || w->emplacement) return false;
    if (!loadout_allows(r, r.combat.weapon)) return false;
    return send_action(act::Prime{}, yaw, pitch);
}

// No check of the held weapon is made here; the gates in send_action alone decide.
core::Result<bool> ClientSession::request_reload() {
    RecordedOperation op(*r_, tool_operation(kReload));
    return send_action(act::Reload{}, 0.0f, 0.0f);
}

core::Result<bool> ClientSession::request_use(bool on_self, float yaw, float pitch) {
    auto& r = *r_;
    RecordedOperation op(r, tool_operation(on_self ? kUseSelf : kUseAlly, 0, yaw, pitch));
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || w->mechanism != defs::WeaponMechanism::Utility || !w->treatment) return false;
    if (!loadout_allows(r, r.combat.weapon)) return false;
    const auto wanted = on_self ? defs::WeaponAction::UseSelf : defs::WeaponAction::UseAlly;
    // The wanted use may sit on either the primary or the secondary action; the request is refused
    // only when it is on neither.
    if (w->primary != wanted && w->secondary != wanted) return false;
    if (!own_alive(r) || r.state != SessionPhase::Playing || r.view != view_own || r.combat.task_remaining != 0 ||
        stock_of(r, r.combat.weapon) == 0) {
        return false;
    }
    return send_action(act::Use{on_self}, yaw, pitch);
}

core::Result<bool> ClientSession::request_detonate() {
    auto& r = *r_;
    RecordedOperation op(r, tool_operation(kDetonate));
    if (r.state != SessionPhase::Playing || r.view != view_own || !own_alive(r)) return false;
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || !loadout_allows(r, r.combat.weapon)) return false;
    // The charge is tested before its activation is read, so a weapon without one never reaches
    // the dereference. A charge that is not activated remotely is refused.
    if (w->secondary != defs::WeaponAction::Detonate || !w->surface_charge ||
        !std::holds_alternative<defs::RemoteActivation>(w->surface_charge->activation)) {
        return false;
    }
    return send_action(act::Detonate{}, 0.0f, 0.0f);
}

core::Result<bool> ClientSession::request_repair(float yaw, float pitch) {
    auto& r = *r_;
    RecordedOperation op(r, tool_operation(kRepair, 0, yaw, pitch));
    const defs::WeaponDef* w = held_weapon(r);
    if (w == nullptr || !w->repair || w->mechanism != defs::WeaponMechanism::Utility ||
        w->primary != defs::WeaponAction::Repair) {
        return false;
    }
    const auto& c = r.combat;
    // The block cost may use up the whole supply: a cost of 5 passes with 5 blocks and is refused
    // with 4.
    if (!loadout_allows(r, c.weapon) || !own_alive(r) || r.state != SessionPhase::Playing || r.view != view_own ||
        r.body.sprinting || c.task_remaining != 0 || c.reload_ticks != 0 || c.place_cooldown != 0 ||
        w->repair->block_cost > c.blocks) {
        return false;
    }
    return send_action(act::Repair{}, yaw, pitch);
}

// Does by hand what RecordedOperation does for other requests, because record_operation would
// stamp the entry with r.clock_now and the bootstrap mark has a condition of its own here.
core::Status<> ClientSession::pump_connection() {
    auto& r = *r_;
    const auto now = r.env.clock->now_monotonic();
    // Recorded with the time the pump runs at, not the session clock.
    const bool outermost = r.record_depth == 0;
    if (outermost && r.recorder && !r.replay_playing) r.recorder->record(replay_op::Pump{}, now);
    ++r.record_depth;
    // The result is held instead of returned at once, so the depth is lowered again on failure
    // too; a depth left raised would keep later operations out of the recording.
    auto pumped = connect_session(now);
    --r.record_depth;
    // The bootstrap mark follows a complete session, also when the pump ran
    // inside another recorded operation.
    const bool moves = outermost || (pumped.ok() && r.world);
    if (moves && session_bootstrap_complete(r) && r.recorder && !r.recorder->stopped()) r.recorder->mark_bootstrap();
    return pumped;
}

// Returns nothing on success and otherwise the reason as text.
std::optional<std::string> ClientSession::request_point_action(std::uint8_t action,
                                                               const protocol::SignalTarget& target) {
    auto& r = *r_;
    if (!protocol::signal_target_valid(target)) return "invalid point target";
    // The last condition refuses the signal while an expected or predicted action would move the
    // reference, since the message carries r.action_reference and would name the wrong
    // predecessor.
    if (r.state != SessionPhase::Playing || link_stalled() || !own_alive(r) || r.combat.life == 0 ||
        r.view != view_own || last_team_request(r.social) || r.pending_client_input ||
        action_reference() != r.action_reference) {
        return "point action is unavailable";
    }
    if (!r.content || !accepts_point_target(*r.content, action)) {
        return "action does not accept a point target";
    }
    if (auto sent = send_client_input(action, target); !sent.ok()) return std::string(sent.error().message());
    return std::nullopt;
}

// Makes no checks itself and needs a playing session. It has its own counter and pending slot,
// apart from those of ActionRequest, and records only at this point, after request_point_action
// has accepted the target.
core::Status<> ClientSession::send_client_input(std::uint8_t action, const protocol::SignalTarget& target) {
    auto& r = *r_;
    RecordedOperation op(r, replay_op::PointAction{action, target});
    protocol::TeamSignal m;
    fill_request_header(m, r);
    m.sequence = r.next_client_input_id;
    m.signal = action;
    m.target = target;
    return send_gated(std::move(m), r.pending_client_input);
}

core::Status<> ClientSession::resend_expected_action() {
    auto& r = *r_;
    if (r.pending_action || last_team_request(r.social) || !r.expected_action) return core::ok_unit;
    // The reference has moved on from the one the choice was predicted with. send_action would
    // refuse the choice, and while it stayed stored it would also block every different action, so
    // it is dropped.
    if (r.expected_action->reference != r.action_reference) {
        r.expected_action.reset();
        return core::ok_unit;
    }
    // Copied so that send_action does not work on a reference into r.expected_action. If it
    // answers false, for instance on a stalled link, the choice stays stored for the next call.
    const protocol::Action action = r.expected_action->action;
    TOVEK_TRY_STATUS(send_action(action, 0.0f, 0.0f));
    return core::ok_unit;
}

}  // namespace tovek::net
