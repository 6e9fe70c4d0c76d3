// The session-scoped messages past the dispatcher's checks: world updates,
// the objective state, and the results that close the player's requests.

#include <string>

#include "map/native_decoder.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/serial_tick.hpp"
#include "net/session/handler_checks.hpp"
#include "net/session/observer_handles.hpp"

namespace tovek::net {

namespace {


bool is_choice(const protocol::Action& a) {
    return std::holds_alternative<protocol::action::SelectTool>(a) ||
           std::holds_alternative<protocol::action::ChooseWeapon>(a) ||
           std::holds_alternative<protocol::action::ChooseLoadout>(a);
}

// What the client watches: the view's mode, the team for a team view, and
// the watched player's id, life and team while a sample of them exists.
struct ObserverSummary {
    std::uint8_t mode = 0;
    std::uint8_t index = 0;
    bool sampled = false;
    std::uint64_t id = 0;
    std::uint16_t life = 0;
    std::uint8_t team = 0;
    friend bool operator==(const ObserverSummary&, const ObserverSummary&) = default;
};

ObserverSummary observer_summary(const SessionRecord& r) {
    ObserverSummary s;
    s.mode = r.view;
    if (r.view == static_cast<std::uint8_t>(protocol::ObservedSubject::Kind::Team)) s.index = r.view_index;
    const std::size_t n = r.observer.size();
    if (n != 0 && r.observer.sample(n - 1).state) {
        const auto& sample = *r.observer.sample(n - 1).state;
        s.sampled = true;
        s.id = sample.id;
        s.life = sample.life;
        s.team = sample.team;
    }
    return s;
}

}  // namespace

core::Status<> ClientSession::handle_world_message(protocol::GameMessage message) {
    auto& r = *r_;
    switch (protocol::kind_of(message)) {
    case protocol::MessageKind::ReplicatedState:
        apply_replicated_state(std::move(std::get<protocol::ReplicatedState>(message)));
        break;
    case protocol::MessageKind::WorldTransferPart:
        handle_transfer_part(std::get<protocol::WorldTransferPart>(message));
        break;
    case protocol::MessageKind::TerrainChange:
        handle_terrain_change(std::get<protocol::TerrainChange>(message));
        break;
    case protocol::MessageKind::WaterUpdate:
        handle_water_update(std::get<protocol::WaterUpdate>(message));
        break;
    case protocol::MessageKind::ObserverView:
        handle_observer_view(std::get<protocol::ObserverView>(message));
        break;
    case protocol::MessageKind::NavigationState:
        handle_navigation_state(std::move(std::get<protocol::NavigationState>(message)));
        break;
    case protocol::MessageKind::ObjectiveState:
        handle_objective_state(std::move(std::get<protocol::ObjectiveState>(message)));
        break;
    case protocol::MessageKind::EditResult: {
        const auto& m = std::get<protocol::EditResult>(message);
        if (!r.pending_edit) break;
        const auto* sent = std::get_if<protocol::EditRequest>(&*r.pending_edit);
        if (sent == nullptr || sent->request != m.request) break;
        const bool blocked = m.outcome == protocol::EditOutcome::Obstructed || m.outcome == protocol::EditOutcome::Occupied;
        if (blocked && sent->place) r.build_ready_tick = std::min(r.build_ready_tick, r.tick + 6);
        r.pending_edit.reset();
        if (m.outcome != protocol::EditOutcome::Occupied && m.outcome != protocol::EditOutcome::RateLimited) {
            r.deferred_placement.reset();
        }
        r.last_edit_result = EditResultRecord{m.request, m.outcome, m.revision};
        ++r.next_edit_id;
        r.last_received = r.clock_now;
        r.env.lines->write_line("edit result id=" + std::to_string(m.request) + ": " +
                                std::string(protocol::edit_outcome_name(m.outcome)) +
                                ", revision=" + std::to_string(m.revision));
        break;
    }
    case protocol::MessageKind::ActionResult: {
        const auto& m = std::get<protocol::ActionResult>(message);
        if (!r.pending_action) break;
        const auto* sent = std::get_if<protocol::ActionRequest>(&*r.pending_action);
        if (sent == nullptr || sent->request != m.request) break;
        if (r.expected_action && expected_matches(*r.expected_action, *sent)) r.expected_action.reset();
        const bool choice = is_choice(sent->action);
        if (m.outcome != protocol::ActionOutcome::Applied && choice) r.suppressed_inputs |= r.held_inputs;
        if (m.outcome == protocol::ActionOutcome::Applied && choice && sent->ack_a == r.action_reference[0] &&
            sent->ack_b == r.action_reference[1]) {
            r.action_reference[1] = m.request;
        }
        r.pending_action.reset();
        r.last_action_result =
            ActionResultRecord{m.request, m.seed, m.hits, static_cast<std::uint8_t>(m.outcome)};
        ++r.next_action_id;
        r.last_received = r.clock_now;
        r.env.lines->write_line("action result id=" + std::to_string(m.request) + ": " +
                                std::string(protocol::action_outcome_name(m.outcome)) +
                                ", hits=" + std::to_string(m.hits) + " seed=" + std::to_string(m.seed));
        break;
    }
    case protocol::MessageKind::Social:
        return handle_social_message(std::get<protocol::Social>(message));
    case protocol::MessageKind::TeamSignalResult: {
        const auto& m = std::get<protocol::TeamSignalResult>(message);
        if (!r.pending_client_input) break;
        const auto* sent = std::get_if<protocol::TeamSignal>(&*r.pending_client_input);
        if (sent == nullptr || sent->sequence != m.sequence) break;
        r.pending_client_input.reset();
        ++r.next_client_input_id;
        r.last_received = r.clock_now;
        break;
    }
    default:
        break;
    }
    return core::ok_unit;
}

void ClientSession::handle_observer_view(const protocol::ObserverView& m) {
    auto& r = *r_;
    if (r.state != SessionPhase::Playing || !r.content) return;
    // Replayed: only what arrived live with content while Playing.
    if (r.replay_playing && (r.playback.packet_readiness & 0b1010) != 0b1010) return;
    const auto& content = *r.content;
    bool undefined = m.subject.kind == protocol::ObservedSubject::Kind::Team && m.subject.team >= content.teams();
    if (m.sample) undefined = undefined || observer_handles_undefined(*m.sample, content);
    if (undefined) {
        disconnect_with_message("observer view references an undefined handle");
        return;
    }
    const ObserverSummary before = observer_summary(r);
    // A refused (old or repeated) view is not news from the server.
    if (!r.observer.push(m, r.tick)) return;
    // The view byte follows the latest view taken: nobody (0), a player
    // (1), or the own player on a team (2, the team in the index byte).
    r.view = r.observer.header()[0];
    r.view_index = r.observer.header()[1];
    r.last_received = r.clock_now;
    // Watching someone else, or another life of them, starts the navigation
    // aids over: what they showed belonged to the previous view.
    if (observer_summary(r) != before) r.navigation.reset(r.capacity);
}

void ClientSession::handle_navigation_state(protocol::NavigationState m) {
    auto& r = *r_;
    if (r.state != SessionPhase::Playing || !r.session) return;
    // A state for a player this client does not view is not for it. While
    // watching a player that is the observed one (its team known); else the
    // own player, whose team is known only when viewing its own team alive.
    std::uint64_t viewed = *r.session;
    std::uint16_t life = r.own_player.spawn_counter;
    std::optional<std::uint8_t> team;
    if (r.view == static_cast<std::uint8_t>(protocol::ObservedSubject::Kind::Player)) {
        const std::size_t n = r.observer.size();
        if (n != 0 && r.observer.sample(n - 1).state) {
            const auto& sample = *r.observer.sample(n - 1).state;
            viewed = sample.id;
            life = sample.life;
            team = sample.team;
        }
    } else if (r.view == static_cast<std::uint8_t>(protocol::ObservedSubject::Kind::Team) && life != 0) {
        team = r.view_index;
    }
    if (m.viewer != viewed || m.life != life || m.team != team) return;
    if (!r.content) return;
    const auto& content = *r.content;
    const defs::Navigation* navigation = content.nth<defs::Navigation>(0);
    // Sensor reports are positions of enemies: a content that never shows
    // enemy players allows none. Every contact belongs to a defined team.
    bool sound = navigation != nullptr &&
                 (m.sensor_reports.empty() || (m.team && navigation->enemy_players != defs::EnemyVisibility::Never));
    // Counted once: each count walks the definitions.
    const std::size_t teams = content.teams();
    for (const auto& subject : m.subjects) sound = sound && subject.team < teams;
    if (!sound) {
        disconnect_with_message("navigation state differs from admitted definitions");
        return;
    }
    // Signals are placed for a side: only the own player's view, on its
    // own defined team, shows them; a watched player's side keeps its own.
    const bool own_viewed = r.view != view_observing;
    std::erase_if(m.signals, [&](const protocol::MapSignal& signal) {
        return !own_viewed || signal.team != r.view_index || signal.team >= teams;
    });
    r.navigation.apply(std::move(m), r.tick);
}

void ClientSession::handle_objective_state(protocol::ObjectiveState m) {
    auto& r = *r_;
    // Replayed: only what arrived live with content present.
    if (r.replay_playing && (r.playback.packet_readiness & 0b0010) == 0) return;
    // The wire's tick is the objective sequence.
    if (r.objective_sequence && !tick_newer(m.tick, *r.objective_sequence)) return;
    if (r.state == SessionPhase::Loading && !m.record.targets.empty() && !r.map_description) return;
    if (!r.content) return;
    const auto& content = *r.content;
    const auto& rec = m.record;
    const bool stage_ok = !rec.detail || rec.detail->a < content.lifecycle_stages;
    const bool sound = rec.teams.size() == content.teams() && stage_ok &&
                       rec.markers.size() == content.count<defs::ControlPointDef>() &&
                       rec.supply_points.size() == content.count<defs::MapSupplyDef>() &&
                       !invalid_damageable_targets(rec.targets, content,
                                                   r.map_description ? r.map_description->description.get() : nullptr);
    if (!sound) {
        disconnect_with_message("objective state differs from resolved definitions");
        return;
    }
    r.objective_sequence = m.tick;
    r.objectives.apply(m, r.tick);
    r.objective_state = std::move(m);
    r.last_received = r.clock_now;
}

}  // namespace tovek::net
