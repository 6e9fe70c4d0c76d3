// The server's authoritative picture of one tick: taken only when newer and
// when the session is ready for it, every field checked against the
// installed world and content (a bad one ends the session, nothing
// applied), then applied: lists kept, entity collections merged, the
// predicted player corrected by replaying the inputs the server has not
// seen, the visible correction smoothed.

#include <string>

#include "core/assert.hpp"
#include "net/entity_merge.hpp"
#include "net/serial_tick.hpp"
#include "net/session/prediction.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/session/handler_checks.hpp"
#include "defs/weather.hpp"
#include "sim/body_step.hpp"

namespace tovek::net {

namespace {

inline constexpr std::size_t water_flows_max = 47'127;

void bump(std::uint64_t& counter) {
    if (counter != UINT64_MAX) ++counter;
}


bool alive(const protocol::CombatState& c) { return c.health > 0; }

// The snapshot timeline moves with each applied state's tick; the first one
// anchors it at the client tick it arrived on.
void feed_snapshot_clock(ServerClock& clock, std::uint32_t tick, std::uint64_t client_tick) {
    if (!clock.set) {
        clock.set = true;
        clock.base = tick;
        clock.newest = 0;
        clock.anchor = client_tick;
        clock.offset = 0.0;
        return;
    }
    const auto step = static_cast<std::int32_t>(tick - clock.base);
    if (step <= 0) return;
    clock.newest += static_cast<std::uint64_t>(step);
    clock.base = tick;
    // The render time follows the newest entry at one server tick per client tick.
    clock.offset = static_cast<double>(clock.newest) -
                   static_cast<double>(client_tick > clock.anchor ? client_tick - clock.anchor : 0);
}

// The name of the first field that fails its check, or null.
const char* first_invalid_field(const protocol::ReplicatedState& s, const SessionContent& content,
                                const world::World& world, std::optional<std::uint64_t> own) {
    const StatePlayers owners{s.players, own};
    const bool combat = invalid_combat(s.combat, content);
    bool flows = s.water_flows.size() > water_flows_max;
    for (std::size_t i = 0; !flows && i < s.water_flows.size(); ++i) {
        flows = !protocol::water_flow_valid(s.water_flows[i], world.bounds, s.tick);
    }
    bool debris = false;
    bool tornadoes = false;
    bool weather = false;
    if (content.weather) {
        // Against the content's own weather: a state it cannot produce (a
        // profile it lacks, a blend outside the profile's, a tornado off the
        // world's floor or past the wind cap) would be sampled into values
        // no admitted weather yields.
        for (const auto& d : s.debris) debris = debris || !sim::debris_admissible(d, world, *content.weather);
        tornadoes = !content.weather->accepts_tornadoes(s.tornadoes, world.bounds, static_cast<std::int32_t>(s.tick));
        weather = !s.weather || !content.weather->accepts_state(*s.weather);
    } else {
        debris = !s.debris.empty();
        tornadoes = !s.tornadoes.empty();
        weather = s.weather.has_value();
    }
    const std::pair<const char*, bool> checks[] = {
        {"combat", combat},
        {"water_flows", flows},
        {"debris", debris},
        {"tornadoes", tornadoes},
        {"weather", weather},
        {"players", invalid_players(s.players, content)},
        {"grenades", invalid_grenades(s.grenades, owners, content)},
        {"supplies", invalid_supplies(s.supplies, owners, content)},
        {"recon_stations", invalid_recon_stations(s.recon_stations, owners, content)},
        {"mines", invalid_mines(s.mines, owners, content)},
        {"emplacements", invalid_emplacements(s.emplacements, owners, content)},
        {"smoke", invalid_smoke(s.smoke, content, world)},
    };
    for (const auto& [name, failed] : checks) {
        if (failed) return name;
    }
    return nullptr;
}

}  // namespace

void ClientSession::apply_replicated_state(protocol::ReplicatedState s) {
    auto& r = *r_;
    // Acceptance.
    // A replayed state applies only where the live session could apply it.
    const bool recorded_ready = !r.replay_playing || (r.playback.packet_readiness & 0b0111) == 0b0111;
    const bool ready = (!r.world_load || r.interest_pending) && r.world && r.content_installed && r.objective_state &&
                       recorded_ready;
    if (!ready) {
        bump(r.state_delivery.not_ready);
        return;
    }
    if (r.state_tick && !tick_newer(s.tick, *r.state_tick)) {
        bump(r.state_delivery.stale_tick);
        return;
    }
    if (tick_newer(s.input_ack, r.input_sequence)) {
        bump(r.state_delivery.future_input);
        return;
    }
    if (!r.content) return;
    const auto& content = *r.content;

    // Validation.
    if (const char* field = first_invalid_field(s, content, *r.world, r.session)) {
        r.env.lines->write_line("invalid replicated state field=" + std::string(field) +
                                " tick=" + std::to_string(s.tick) + " revision=" + std::to_string(s.revision) +
                                " players=" + std::to_string(s.players.size()) +
                                " grenades=" + std::to_string(s.grenades.size()) +
                                " smoke=" + std::to_string(s.smoke.size()) +
                                " tornadoes=" + std::to_string(s.tornadoes.size()) +
                                " debris=" + std::to_string(s.debris.size()));
        disconnect_with_message("Invalid server state (" + std::string(field) + ")");
        return;
    }

    // The players' history is paid for before anything of the state is
    // applied: a list the ledger has no room for ends the session.
    if (auto room = reserve_player_samples(r.player_history, s.players.size()); !room) {
        disconnect_with_message(room.error().text());
        return;
    }

    // Application.
    r.state_tick = s.tick;
    bump(r.state_delivery.accepted);
    r.weather = s.weather;
    r.latest.tornadoes = std::move(s.tornadoes);
    if (content.weather) merge_debris(r.entities.debris, s.tick, s.debris, *content.weather);
    r.latest.debris = std::move(s.debris);
    r.state_received_tick = r.tick;
    r.last_received = r.clock_now;

    // Inputs the server has applied.
    std::size_t applied = 0;
    while (applied < r.pending_inputs.size() && !tick_newer(r.pending_inputs.at(applied).sequence, s.input_ack)) ++applied;
    std::vector<PendingInput> remaining;
    remaining.reserve(r.pending_inputs.size() - applied);
    for (std::size_t i = applied; i < r.pending_inputs.size(); ++i) remaining.push_back(r.pending_inputs.at(i));

    // The offset is under a cell, so only a body the server placed at the
    // edge of the coordinate range can refuse it; that eye then counts as is.
    const auto eye = sim::player_eye(r.body);
    const auto visible = eye.translate(world::Vec3d{r.camera_offset[0], r.camera_offset[1], r.camera_offset[2]})
                             .value_or(eye);

    // 8, 9.
    // A new life, or another team, starts the navigation aids over: what
    // the player's side saw before does not carry across.
    bool reset = false;
    if (s.combat.life != r.combat.life) {
        reset = true;
        r.navigation.reset(r.capacity);
    } else {
        reset = alive(s.combat) != alive(r.combat);
        if (s.combat.team != r.combat.team) r.navigation.reset(r.capacity);
    }
    if (reset) {
        remaining.clear();
        r.next_fire_tick = r.tick;
        r.build_ready_tick = r.tick;
    }
    if (s.combat.weapon != r.combat.weapon) r.next_fire_tick = r.tick;

    r.combat = std::move(s.combat);
    r.confirmed_jetpack = r.combat.action;
    r.own_player.spawn_counter = r.combat.life;
    r.own_player.held_tool = r.combat.weapon;
    r.own_player.reload_ticks = r.combat.reload_ticks;
    r.own_player.alive = alive(r.combat);
    r.own_player_tick = r.tick;
    r.state_revision = s.revision;

    if (!r.world_load) {
        r.world_revision = std::max(r.world_revision, s.revision_floor);
        r.state_ready = s.in_play;
        if (s.in_play) {
            r.catch_up.reset();
            r.interest_pending = false;
        }
    }

    // 12, 13.
    merge_grenades(r.entities.grenades, s.tick, s.grenades, content.definitions);
    if (has_contact_fused_grenade(r.entities.grenades)) {
        const auto* humanoid = content.nth<defs::HumanoidDef>(0);
        TOVEK_ASSERT(humanoid != nullptr, "admitted humanoid geometry");
        // Volumes the ledger has no room for end the session.
        if (auto made = refresh_contact_volumes(r.entities.grenades, *humanoid, s.players, content.definitions);
            !made) {
            disconnect_with_message(made.error().text());
            return;
        }
    }
    merge_supplies(r.entities.supplies, s.tick, s.supplies, content.definitions);
    merge_recon_stations(r.entities.recon_stations, s.tick, s.recon_stations, content.definitions);
    merge_mines(r.entities.mines, s.tick, s.mines, content.definitions);
    merge_emplacements(r.entities.emplacements, s.tick, r.tick, s.emplacements, content.definitions);
    r.latest.recon_stations = std::move(s.recon_stations);
    r.latest.mines = std::move(s.mines);
    r.latest.emplacements = std::move(s.emplacements);
    r.latest.supplies = std::move(s.supplies);
    r.latest.grenades = std::move(s.grenades);
    r.latest.smoke = std::move(s.smoke);
    r.latest.water_flows = std::move(s.water_flows);

    r.body = s.own_body;

    // 15, 16. Prediction replay of the inputs the server has not yet seen,
    // each at its own tick.
    TOVEK_ASSERT(r.world.has_value(), "loaded world");
    if (!remaining.empty()) {
        const PredictionWorld at{*r.world, content, r.weather, r.latest.tornadoes};
        std::uint32_t tick = s.tick;
        for (auto& entry : remaining) {
            ++tick;
            // The input now stands at this tick of the server's timeline:
            // the next predicted step follows on from it.
            entry.tick = tick;
            predict_own_step(r.body, r.combat, entry.input, tick, sim::player_eye(r.body), at);
        }
    }
    r.pending_inputs.clear();
    for (const auto& entry : remaining) r.pending_inputs.push(entry);

    // Smoothing.
    const auto corrected = sim::player_eye(r.body);
    r.camera_offset = {};
    if (!reset) {
        const auto d = visible.difference(corrected);
        const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (squared < 1.0) {
            r.camera_offset = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
        }
    }
    r.previous_eye = corrected;
    feed_snapshot_clock(r.snapshot_clock, s.tick, r.tick);
    const auto recorded = record_player_samples(r.player_history, s.tick, r.tick, s.players);
    TOVEK_ASSERT(recorded.ok(), "the players' history reserved");
    r.navigation.tracker.apply_player_sightings(s.tick, r.tick, s.players);
    r.latest.players = std::move(s.players);
    enter_playing();
}

}  // namespace tovek::net
