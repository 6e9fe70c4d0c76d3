#pragma once
// A session staged as the loading steps would leave it: admitted, its
// content installed (one team, one weapon, a movement, a humanoid), a
// 64-cell world installed with its disposal scratch, an objective state
// received. Replicated states built by `sound_state` pass every check.

#include "net/session/session_fixture.hpp"
#include "protocol/replicated_state.hpp"
#include "protocol/session_description.hpp"

namespace tovek::test {

inline net::SessionContent small_content() {
    net::SessionContent c;
    c.definitions.emplace_back(defs::TeamDef{"team.red", "Red", {}});
    defs::WeaponDef rifle;
    rifle.id = "weapon.rifle";
    rifle.label = "Rifle";
    c.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(rifle)));
    defs::MovementDef movement;
    movement.id = "movement.default";
    c.definitions.emplace_back(std::move(movement));
    defs::HumanoidDef humanoid;
    humanoid.id = "humanoid.default";
    c.definitions.emplace_back(std::move(humanoid));
    return c;
}

inline constexpr world::WorldBounds small_bounds{{0, 0, 0}, {64, 64, 64}};

inline void install_small_world(net::SessionRecord& r) {
    auto world = world::World::create(small_bounds);
    auto scratch = world::WorldRetirement::with_capacity(*world, 1ull << 30);
    (void)r.disposal.admit_workspace(1ull << 30);
    r.disposal.replace_scratch(std::nullopt, std::move(*scratch));
    r.world.emplace(std::move(*world));
    r.installed_interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    r.interest = r.installed_interest;
    r.terrain_order.install(0, protocol::CellBox{{0, 0, 0}, {64, 64, 64}});
}

// Loading, content and world in place, an objective state received.
inline RecordingSink& stage_playable(net::ClientSession& s, std::uint64_t id = 77) {
    auto& sink = stage_admitted(s, net::SessionPhase::Loading, id);
    auto& r = s.record();
    r.content = small_content();
    r.content_installed = true;
    r.combat = protocol::CombatState::initial(1);
    install_small_world(r);
    protocol::ObjectiveState objective;
    objective.session = id;
    objective.record.teams.resize(1);
    r.objective_state = objective;
    r.last_received = r.clock_now;
    return sink;
}

inline protocol::WaterFlow sound_flow() {
    protocol::WaterFlow f;
    f.source = world::Position{{5, 10, 4}, {0.0f, 0.5f, 0.5f}};
    f.landing = world::Position{{5, 2, 4}, {0.5f, 0.0f, 0.5f}};
    return f;
}

inline protocol::ReplicatedState sound_state(const net::SessionRecord& r, std::uint32_t tick) {
    protocol::ReplicatedState s;
    s.session = *r.session;
    s.epoch = r.transfer;
    s.tick = tick;
    s.input_ack = r.input_sequence;
    s.in_play = true;
    s.combat = r.combat;
    s.own_body = r.body;
    return s;
}

}  // namespace tovek::test
