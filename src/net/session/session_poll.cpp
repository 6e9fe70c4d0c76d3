// The session's own work for one tick, after the pump: held inputs, the
// watchdogs, the recorded input's link flag, the loading allowance, the
// per-tick report while playing and the re-sends of pending requests, the
// JoinRequest while connecting.

#include <cmath>

#include "core/assert.hpp"
#include "net/entity_step.hpp"
#include "net/interpolation_players.hpp"
#include "net/session/client_mod_event.hpp"
#include "net/session/client_session.hpp"
#include "net/session/prediction.hpp"
#include "net/session/session_record.hpp"
#include "net/session/world_load.hpp"
#include "platform/os/memory.hpp"

namespace tovek::net {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::nanoseconds silence_limit = 10s;
constexpr std::chrono::nanoseconds progress_limit = 10s;
constexpr std::chrono::nanoseconds total_limit = 300s;

// The comparison is strict, so exactly 10 seconds of silence still passes. A stamp equal to or
// later than now never counts as exceeded.
bool exceeded(os::MonotonicTime since, os::MonotonicTime now, std::chrono::nanoseconds limit) {
    return now > since && now - since > limit;
}

// Keeps the view angles and leaves everything else at its default, so a stalled client still
// reports where it looks without asking for movement or actions.
sim::TickInput neutral_input(const sim::TickInput& in) {
    sim::TickInput out;
    out.yaw = in.yaw;
    out.pitch = in.pitch;
    return out;
}

}  // namespace

core::Status<> ClientSession::refresh_loading_allowance() {
    auto& r = *r_;
    // A failed memory reading returns here and leaves the previous allowance in place.
    TOVEK_TRY(const auto memory, r.env.memory());
    const std::uint64_t available = os::available_memory(memory) / 2;
    std::uint64_t first = available;
    // The second figure adds half of the current world's footprint. With 8 GiB available and a 2
    // GiB world the pair is 4 GiB and 5 GiB. The sum saturates and is then held to INT64_MAX, a
    // bound that halving already guarantees for the first figure.
    std::uint64_t second = std::min<std::uint64_t>(core::saturating_add(available, world_footprint(r) / 2),
                                                   std::uint64_t{INT64_MAX});
    if (r.allowance_cap) {
        first = std::min(first, *r.allowance_cap);
        second = std::min(second, *r.allowance_cap);
    }
    r.loading_allowance = {first, second};
    return core::ok_unit;
}

// Needs an admitted session. The caller raises input_sequence first, since the status takes its
// number from the record rather than from an argument.
core::Status<> ClientSession::send_client_status(const sim::TickInput& input, std::uint32_t view_tick) {
    auto& r = *r_;
    TOVEK_ASSERT(r.session.has_value(), "playing session");
    protocol::ClientInput status;
    status.session = *r.session;
    status.epoch = r.transfer;
    status.sequence = r.input_sequence;
    status.applied_terrain_sequence = r.terrain_order.delivered_sequence();
    status.allowance = r.loading_allowance[0];
    status.allowance_with_world = r.loading_allowance[1];
    status.world_bytes = world_footprint(r);
    status.input = input;
    status.life = r.own_player.spawn_counter;
    status.view_tick = view_tick;
    // The reference the edit and action requests of this tick carry.
    const auto reference = action_reference();
    status.ack_a = reference[0];
    status.ack_b = reference[1];
    return send_to_server(status);
}

core::Status<> ClientSession::poll_session(sim::TickInput& input) {
    auto& r = *r_;
    // Sampled before the loading step can change the phase. finish_poll wants Playing at both ends
    // of the tick, so the tick in which play begins dispatches no mod event.
    const bool was_playing = r.state == SessionPhase::Playing;

    // Timed navigation records lapse.
    r.navigation.expire(r.tick);

    // Point actions are sent on their own, never held.
    if (r.content) input.actions &= ~r.content->point_actions;
    // Packs the buttons into one word: primary in bit 0, secondary in bit 1, actions from bit 2
    // up. Primary held with actions 5 gives 1 + 20 = 21.
    r.held_inputs = std::uint64_t{input.primary} | std::uint64_t{input.secondary} << 1 |
                    std::uint64_t{input.actions} << 2;
    // A suppressed input stays masked while it is held. Releasing it clears its bit here, so the
    // next press goes through.
    r.suppressed_inputs &= r.held_inputs;
    if (r.suppressed_inputs & 1) input.primary = false;
    if (r.suppressed_inputs & 2) input.secondary = false;
    input.actions &= ~static_cast<std::uint32_t>(r.suppressed_inputs >> 2);

    // The input masking above runs in every phase, so a release is noticed even while the session
    // is not live.
    if (!live_phase(r.state)) return core::ok_unit;

    // Watchdogs.
    if (!r.replay_playing) {
        if (exceeded(r.last_received, r.clock_now, silence_limit)) {
            disconnect_with_message("server timed out after 10 seconds");
            return core::ok_unit;
        }
        // Two limits apply together: 10 seconds without progress, or 300 seconds in total even if
        // data keeps arriving. The catch-up below follows the same rule.
        if (r.world_load && (exceeded(r.world_load->progress_at, r.clock_now, progress_limit) ||
                             exceeded(r.world_load->started, r.clock_now, total_limit))) {
            disconnect_with_message("world transfer exceeded progress/time budget");
            return core::ok_unit;
        }
        if (r.catch_up && (exceeded(r.catch_up->progress_at, r.clock_now, progress_limit) ||
                           exceeded(r.catch_up->started, r.clock_now, total_limit))) {
            disconnect_with_message("world catch-up exceeded progress/time budget");
            return core::ok_unit;
        }
    }

    // The recorded input's link flag.
    const bool stalled = link_stalled();
    if (r.recorder && !r.recorder->stopped()) r.recorder->finalize_input(stalled);

    // Stalled link while playing: keep the server informed, predict nothing.
    if (stalled && r.state == SessionPhase::Playing) {
        // Dropping the unconfirmed inputs means prediction later restarts from the server's state
        // tick instead of from old guesses. Setting the previous eye to the present one leaves no
        // motion between the two.
        r.pending_inputs.clear();
        r.previous_eye = sim::player_eye(r.body);
        // The sequence number rises only on the ticks that send, one in six, so a stall leaves no
        // gaps in the numbering.
        if (r.tick % 6 == 0) {
            r.input_sequence += 1;
            TOVEK_TRY_STATUS(send_client_status(neutral_input(input), view_tick(r.snapshot_clock, r.tick)));
        }
        return finish_poll(was_playing);
    }

    // Social requests.
    TOVEK_TRY_STATUS(send_social_requests());

    // Loading allowance.
    if (r.tick % 60 == 0) TOVEK_TRY_STATUS(refresh_loading_allowance());

    // Loading step.
    if (r.state == SessionPhase::Loading || r.world_load || r.catch_up) {
        TOVEK_TRY_STATUS(load_world_snapshot());
        // The loading step can end the session without returning an error, so the phase is checked
        // before anything else is sent.
        if (r.state == SessionPhase::Disconnected) return core::ok_unit;
    }
    warm_player_samples(r.player_history, kPlayerRingsWarmedPerTick);
    TOVEK_TRY_STATUS(replay_input_sequence());

    // By phase.
    if (r.state == SessionPhase::Playing) {
        TOVEK_TRY_STATUS(playing_step(input));
    } else if (r.state == SessionPhase::Connecting && r.tick % 15 == 0) {
        // Repeats the pump's join announcement every 15 ticks with the same nonce, until the phase
        // leaves Connecting.
        TOVEK_TRY_STATUS(send_to_server(protocol::JoinRequest{r.client_nonce, r.loading_allowance[0],
                                                              r.loading_allowance[1], world_footprint(r)}));
    }
    return finish_poll(was_playing);
}

core::Status<> ClientSession::playing_step(const sim::TickInput& raw) {
    auto& r = *r_;
    // Sanitise a copy.
    const sim::TickInput input = sanitise_input(raw, r.world ? &*r.world : nullptr, r.body,
                                                r.content ? &*r.content : nullptr, r.combat);
    // Camera.
    r.previous_eye = sim::player_eye(r.body);
    // Each tick keeps 65 percent of the camera offset, so 1.0 becomes 0.65, then about 0.42, then
    // 0.27, fading smoothly instead of jumping.
    for (auto& c : r.camera_offset) c *= 0.65f;
    const PendingInput* newest = r.pending_inputs.newest();
    TOVEK_ASSERT(newest != nullptr || r.state_tick.has_value(), "playing authoritative state");
    // The new input belongs to the tick after the newest pending one, or after the server's state
    // when none is pending. With state tick 100 and inputs pending up to 103, it gets 104.
    const std::uint64_t base = newest != nullptr ? newest->tick : *r.state_tick;
    // Objects move on between snapshots with the server's own steps.
    if (r.world && r.content) step_entities();
    // 5, 6. The own player moves ahead of the server.
    if (r.world && r.content) {
        const PredictionWorld at{*r.world, *r.content, r.weather, r.latest.tornadoes};
        predict_own_step(r.body, r.combat, input, static_cast<std::uint32_t>(base + 1), r.previous_eye, at);
        r.own_player.alive = r.combat.health > 0;
    }
    // Input record.
    r.input_sequence += 1;
    // Stored even when there was no world or content to predict with. It shares its sequence
    // number with the status sent next, so the two can be matched.
    r.pending_inputs.push(PendingInput{input, r.input_sequence, base + 1});
    TOVEK_TRY_STATUS(send_client_status(input, view_tick(r.snapshot_clock, r.tick)));
    // 9, 10. Building.
    TOVEK_TRY_STATUS(process_deferred_placement(input.yaw, input.pitch));
    TOVEK_TRY_STATUS(advance_placement_plan(input));
    // Re-sends.
    if (r.tick % 6 == 0) {
        // Sending does not empty a slot, so a request goes out again every sixth tick for as long
        // as its slot stays filled.
        for (auto* slot : {&r.pending_edit, &r.pending_action, &r.pending_client_input}) {
            if (*slot) {
                const protocol::GameMessage copy = **slot;
                TOVEK_TRY_STATUS(send_to_server(copy));
            }
        }
    }
    // A choice still unconfirmed goes out again.
    return resend_expected_action();
}

// Needs both world and content, which playing_step checks before the call.
void ClientSession::step_entities() {
    auto& r = *r_;
    const SessionContent& content = *r.content;
    const std::optional<sim::WeatherState> weather_state = r.weather;
    const StepContext context{content.weather ? &*content.weather : nullptr, weather_state, r.latest.tornadoes,
                              *r.world};
    EntityCollections& e = r.entities;
    // The objects nearest the viewed eye step when a state lists more than
    // one tick can step; the marks follow the collections' step order.
    std::vector<StepCandidate> candidates;
    candidates.reserve(e.grenades.tracks.size() + e.supplies.tracks.size() + e.recon_stations.tracks.size() +
                       e.mines.tracks.size() + e.emplacements.tracks.size() + e.debris.tracks.size());
    // Each size noted between appends is where the next kind's range begins. Three grenade and two
    // supply candidates give supplies = 3 and recon_stations = 5, so marks 3 and 4 belong to
    // supplies. Changing the append order means changing the ranges passed below as well.
    append_step_candidates(e.grenades, candidates);
    const std::size_t supplies = candidates.size();
    append_step_candidates(e.supplies, candidates);
    const std::size_t recon_stations = candidates.size();
    append_step_candidates(e.recon_stations, candidates);
    const std::size_t mines = candidates.size();
    append_step_candidates(e.mines, candidates);
    const std::size_t emplacements = candidates.size();
    append_step_candidates(e.emplacements, candidates);
    const std::size_t debris = candidates.size();
    append_step_candidates(e.debris, candidates);
    const std::vector<std::uint8_t> marks = choose_stepped(candidates, viewed_eye());
    const auto chosen = [&](std::size_t from, std::size_t to) {
        // Empty marks mean no selection was made, and a default choice is passed. Otherwise the
        // span points into marks, which must outlive the step calls.
        return marks.empty() ? StepChoice{} : StepChoice{std::span(marks).subspan(from, to - from)};
    };
    step_grenades(e.grenades, context, chosen(0, supplies));
    step_supplies(e.supplies, context, chosen(supplies, recon_stations));
    step_equipment(e.recon_stations, context, chosen(recon_stations, mines));
    step_equipment(e.mines, context, chosen(mines, emplacements));
    step_emplacements(e.emplacements, r.tick, context, chosen(emplacements, debris));
    // The movement definition is looked up only when debris exists, so its assertion cannot fire
    // for a session without any.
    if (e.debris.tracks.empty()) return;
    const auto* movement = content.nth<defs::MovementDef>(0);
    TOVEK_ASSERT(movement != nullptr, "admitted movement");
    step_debris(e.debris, context, movement->motion.air_shelter, chosen(debris, candidates.size()));
}

core::Status<> ClientSession::finish_poll(bool was_playing) {
    auto& r = *r_;
    // Client mods get their per-tick event while playing.
    if (!was_playing || r.state != SessionPhase::Playing || !r.mod_host || !r.mod_host->has_modules() ||
        !r.content || !r.objective_state) {
        return core::ok_unit;
    }
    const ClientModEvent event = client_mod_event(*r.content, *r.objective_state, r.tick);
    const auto failure = r.mod_host->dispatch(event);
    // Lines and panel text are collected before the failure is acted on, so what a module printed
    // in its failing tick is kept.
    for (auto& line : r.mod_host->take_lines()) r.mod_lines.push_back(std::move(line));
    r.mod_host->copy_panel_lines(r.panel_lines);
    if (failure) disconnect_with_message(*failure);
    return core::ok_unit;
}

}  // namespace tovek::net
