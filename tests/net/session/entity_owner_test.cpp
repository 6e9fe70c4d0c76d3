// Objects in a replicated state belong to players of that state: a
// grenade whose thrower is neither listed nor the own player ends the
// session like any other inconsistent field.

#include <gtest/gtest.h>

#include "net/session/handler_checks.hpp"
#include "net/session/play_fixture.hpp"

using namespace tovek;
using namespace tovek::net;

namespace {

// Stages a playable offline session for each row, hands it a state carrying one grenade, and
// compares the session's end reason with the one expected for that grenade's owner. The ownership
// lookup is then checked directly, without a session.
defs::WeaponDef grenade_weapon() {
    defs::WeaponDef w;
    w.id = "weapon.grenade";
    w.mechanism = defs::WeaponMechanism::Projectile;
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 20.0f;
    m.terminal_speed = 40.0f;
    m.restitution = 0.5f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.air_shelter = 4.0f;
    w.projectile = m;
    return w;
}

sim::ThrownGrenade grenade(std::uint64_t owner) {
    sim::ThrownGrenade g;
    g.id = 1;
    g.owner = owner;
    // Weapon indices count weapon definitions from 0, so 1 needs a second weapon in the content.
    g.weapon = 1;
    g.position = world::Position::create({20, 30, 20}, {0.5f, 0.5f, 0.5f}).value();
    g.fuse = sim::fuse::Timed{30};
    return g;
}

}  // namespace

TEST(EntityOwners, ObjectsBelongToPlayersOfTheState) {
    struct Row {
        const char* what;
        std::uint64_t owner;
        std::optional<std::string> end;
    };
    const Row rows[] = {
        {"the own player", 77, std::nullopt},
        {"a listed player", 900, std::nullopt},
        {"nobody in the state", 901, "Invalid server state (grenades)"},
    };
    for (const Row& row : rows) {
        // A fresh session per row, since a rejected state ends the one it reached.
        tovek::test::SessionWorld w;
        auto s = w.offline();
        tovek::test::stage_playable(s);
        auto& r = s.record();
        r.content->definitions.emplace_back(defs::Box<defs::WeaponDef>(grenade_weapon()));
        r.combat = protocol::CombatState::initial(2);
        auto state = tovek::test::sound_state(r, 10);
        protocol::ReplicatedPlayer other;
        other.id = 900;
        other.position = world::Position::create({30, 10, 30}, {0.5f, 0.0f, 0.5f}).value();
        // Only 900 is listed: 77 passes solely as the own player, and 901 matches neither.
        state.players = {other};
        state.grenades = {grenade(row.owner)};
        // The call reports ok even for the rejected row; the rejection shows only in the end
        // reason.
        ASSERT_TRUE(s.handle_server_message(std::move(state)).ok());
        EXPECT_EQ(s.end_reason(), row.end) << row.what;
    }

    protocol::ReplicatedPlayer listed;
    listed.id = 5;
    const StatePlayers owners{std::span(&listed, 1), 9};
    EXPECT_TRUE(owners.names(5));
    EXPECT_TRUE(owners.names(9));
    EXPECT_FALSE(owners.names(6));
    // With nobody listed and no own player, id 0 must not match the absent id.
    EXPECT_FALSE((StatePlayers{{}, std::nullopt}).names(0));
}
