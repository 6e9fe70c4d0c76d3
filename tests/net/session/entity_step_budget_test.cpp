// The objects a state lists move on between states with the simulation's own
// steps, but a tick steps no more than its budget: past it the objects
// nearest the viewed eye move (across collections, ties to the earlier in
// step order) and the others stand where the state put them until the next
// state corrects them. At or under the budget every object steps exactly as
// the simulation's sweep moves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/session/play_fixture.hpp"
#include "net/step_choice.hpp"
#include "sim/body_step.hpp"
#include "sim/projectile_sweep.hpp"

namespace entity_step_budget_test {

using namespace tovek;
using namespace tovek::net;

namespace {

constexpr std::uint64_t kOwn = 77;
constexpr std::uint32_t kStateTick = 10;

defs::ProjectileMotion thrown_motion() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 20.0f;
    m.terminal_speed = 40.0f;
    m.restitution = 0.5f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.air_shelter = 4.0f;
    return m;
}

// A grenade and a mine (weapons 1 and 2), moving alike.
defs::WeaponDef thrown(const char* id, bool mine) {
    defs::WeaponDef w;
    w.id = id;
    w.mechanism = defs::WeaponMechanism::Projectile;
    w.projectile = thrown_motion();
    if (mine) w.mine = defs::MineDef{};
    return w;
}

world::Position at(const world::Cell3& cell) { return world::Position::create(cell, {0.5f, 0.5f, 0.5f}).value(); }

// The own eye stands at (10, 20, 10): mines beside it, most grenades a few
// cells off, the first four grenades (earliest in step order) farthest.
const world::Position kMineSpot = at({11, 21, 10});
const world::Position kNearSpot = at({14, 24, 10});
const world::Position kFarSpot = at({40, 40, 40});
constexpr std::uint32_t kFarGrenades = 4;
constexpr sim::Vec3f kVelocity{1.0f, 2.0f, 0.5f};
// The farthest fly toward the eye, so the first of them stays the nearest
// of its distance from tick to tick.
constexpr sim::Vec3f kFarVelocity{-5.0f, 0.0f, -5.0f};

sim::ThrownGrenade grenade(std::uint32_t id) {
    sim::ThrownGrenade g;
    g.id = id;
    g.owner = kOwn;
    g.weapon = 1;
    g.position = id <= kFarGrenades ? kFarSpot : kNearSpot;
    g.velocity = id <= kFarGrenades ? kFarVelocity : kVelocity;
    g.fuse = sim::fuse::Timed{30};
    return g;
}

sim::PlacedEquipment mine(std::uint32_t id) {
    sim::PlacedEquipment m;
    m.id = id;
    m.owner = kOwn;
    m.weapon = 2;
    m.position = kMineSpot;
    m.velocity = kVelocity;
    return m;
}

struct Playing {
    tovek::test::SessionWorld w;
    ClientSession s = w.offline();
    tovek::test::RecordingSink& sink = tovek::test::stage_playable(s, kOwn);
    SessionRecord& r = s.record();

    Playing() {
        r.content->definitions.emplace_back(defs::Box<defs::WeaponDef>(thrown("weapon.grenade", false)));
        r.content->definitions.emplace_back(defs::Box<defs::WeaponDef>(thrown("weapon.mine", true)));
        r.combat = protocol::CombatState::initial(3);
        r.body.position = world::Position::create({10, 20, 10}, {0.5f, 0.0f, 0.5f}).value();
        r.previous_eye = sim::player_eye(r.body);
        r.state = SessionPhase::Playing;
    }
    // A state at `tick` listing grenades 1..n and the two mines.
    void send(std::uint32_t tick, std::uint32_t grenades) {
        auto state = tovek::test::sound_state(r, tick);
        for (std::uint32_t id = 1; id <= grenades; ++id) state.grenades.push_back(grenade(id));
        state.mines = {mine(1), mine(2)};
        ASSERT_TRUE(s.handle_server_message(std::move(state)).ok());
        ASSERT_EQ(s.end_reason(), std::nullopt);
        ASSERT_EQ(r.entities.grenades.tracks.size(), grenades);
        ASSERT_EQ(r.entities.mines.tracks.size(), 2u);
    }
    void tick() {
        sim::TickInput input{};
        r.tick += 1;
        ASSERT_TRUE(s.poll_session(input).ok());
    }
};

// Where `steps` of the simulation's sweep take an object from the state, in
// still air.
struct Moved {
    world::Position position;
    sim::Vec3f velocity;
};
Moved swept(const world::Position& from, const sim::Vec3f& velocity, const world::World& world, int steps) {
    Moved m{from, velocity};
    std::optional<sim::Anchor> anchor;
    for (int i = 0; i < steps; ++i) sim::sweep_anchored_projectile(m.position, m.velocity, anchor, world, thrown_motion(), {});
    return m;
}

}  // namespace

TEST(EntityStepBudget, PastTheBudgetTheNearestMoveAndTheOthersStand) {
    struct Row {
        const char* what;
        std::uint32_t grenades;
        // Grenades that stand: among the four farthest, all at one distance,
        // those later in step order lose their step first.
        std::vector<std::uint32_t> standing;
    };
    // With the two mines, 1022 grenades fill the budget exactly.
    const std::uint32_t fill = kMostStepsPerTick - 2;
    const Row rows[] = {
        {"a sound match", 3, {}},
        {"the budget filled", fill, {}},
        {"one past it", fill + 1, {4}},
        {"three past it", fill + 3, {2, 3, 4}},
    };
    for (const Row& row : rows) {
        Playing p;
        p.send(kStateTick, row.grenades);
        const world::World& world = *p.r.world;
        // Every object the sweep moves at all.
        ASSERT_NE(swept(kNearSpot, kVelocity, world, 1).position, kNearSpot);
        ASSERT_NE(swept(kFarSpot, kFarVelocity, world, 1).position, kFarSpot);
        for (int tick = 1; tick <= 2; ++tick) {
            p.tick();
            for (const auto& [id, t] : p.r.entities.grenades.tracks) {
                const bool stands = std::ranges::find(row.standing, id) != row.standing.end();
                const auto& record = t.current.record;
                const sim::ThrownGrenade sent = grenade(id);
                const Moved expected = swept(sent.position, sent.velocity, world, stands ? 0 : tick);
                EXPECT_EQ(record.position, expected.position) << row.what << ": grenade " << id << " tick " << tick;
                EXPECT_EQ(record.velocity, expected.velocity) << row.what << ": grenade " << id << " tick " << tick;
                // Its time passes with the others', so it is drawn where it stands.
                EXPECT_EQ(t.timing.tick, kStateTick + tick) << row.what << ": grenade " << id;
                if (stands) {
                    EXPECT_EQ(t.previous.record, t.current.record) << row.what << ": grenade " << id;
                }
            }
            // The mines come after every grenade in step order, yet are the nearest.
            for (const auto& [id, t] : p.r.entities.mines.tracks) {
                const Moved expected = swept(kMineSpot, kVelocity, world, tick);
                EXPECT_EQ(t.current.position, expected.position) << row.what << ": mine " << id << " tick " << tick;
                EXPECT_EQ(t.current.velocity, expected.velocity) << row.what << ": mine " << id << " tick " << tick;
            }
        }
    }
}

// The budget counts steps: objects owing catch-up after a state older than
// their tracks take more than one each.
TEST(EntityStepBudget, CatchUpStepsCountAgainstTheBudget) {
    // Three ticks past the first state, a state one tick on owes each track
    // two catch-up steps besides the regular one: 342 objects owe 1026.
    constexpr std::uint32_t grenades = 340;
    Playing p;
    p.send(kStateTick, grenades);
    for (int i = 0; i < 3; ++i) p.tick();
    p.send(kStateTick + 1, grenades);
    p.tick();
    const world::World& world = *p.r.world;
    // The budget leaves the last of the farthest grenade's three steps
    // short: it stands, the others of its distance are chosen before it...
    // and every one nearer moves its three.
    std::size_t standing = 0;
    for (const auto& [id, t] : p.r.entities.grenades.tracks) {
        const bool moved = t.current.record.position != grenade(id).position;
        if (!moved) {
            ++standing;
            EXPECT_LE(id, kFarGrenades) << "grenade " << id;
            EXPECT_EQ(t.timing.tick, kStateTick + 4) << "grenade " << id;
            continue;
        }
        const sim::ThrownGrenade sent = grenade(id);
        EXPECT_EQ(t.current.record.position, swept(sent.position, sent.velocity, world, 3).position) << "grenade " << id;
    }
    // 1024 steps hold 341 objects of three: one of the 342 stands.
    EXPECT_EQ(standing, 1u);
    EXPECT_EQ(p.r.entities.grenades.tracks.at(kFarGrenades).current.record.position, grenade(kFarGrenades).position);
}

}  // namespace entity_step_budget_test
