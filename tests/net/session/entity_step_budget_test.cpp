// The objects a state lists move on between states with the simulation's own
// steps, but a tick steps no more than its budget: past it the objects
// nearest the viewed eye move (across collections, ties to the earlier in
// step order) and the others stand where the state put them until the next
// state corrects them. At or under the budget every object steps exactly as
// the simulation's sweep moves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../sim/weather_test_support.hpp"
#include "net/entity_step.hpp"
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

// The own eye stands at (10, 20, 10): the first mine and debris piece beside
// it, most grenades a few cells off, the first four grenades (earliest in
// step order) farther, the second mine and piece farthest.
const world::Position kBesideSpot = at({11, 21, 10});
const world::Position kNearSpot = at({14, 24, 10});
const world::Position kFarSpot = at({40, 40, 40});
const world::Position kFarthestSpot = at({60, 60, 60});
constexpr std::uint32_t kFarGrenades = 4;
constexpr sim::Vec3f kVelocity{1.0f, 2.0f, 0.5f};
// The far ones fly toward the eye, so the first of a distance to move stays
// the nearest of it from tick to tick.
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
    m.position = id == 1 ? kBesideSpot : kFarthestSpot;
    m.velocity = id == 1 ? kVelocity : kFarVelocity;
    return m;
}

sim::DebrisPiece piece(std::uint32_t id) {
    sim::DebrisPiece d;
    d.id = id;
    d.voxel = 0x01'80'60'40u;
    d.position = id == 1 ? kBesideSpot : kFarthestSpot;
    d.velocity = id == 1 ? kVelocity : kFarVelocity;
    return d;
}

defs::Debris debris_parameters() {
    defs::Debris d;
    d.air_drag = 0.5f;
    d.gravity = 10.0f;
    d.terminal_speed = 40.0f;
    d.restitution = 0.2f;
    d.friction = 0.4f;
    d.water_drag = 2.0f;
    d.water_buoyancy = 1.0f;
    return d;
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
        defs::MovementDef movement{"movement.default", "", {}};
        movement.motion.air_shelter = 2.5f;
        r.content->definitions.replace(2, defs::Definition(std::move(movement)));
        // Still air: one windless profile, and a funnel that throws debris.
        defs::Weather weather;
        weather.profiles["still"].values = sim::weather_test::profile_values(200, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f);
        weather.tornadoes["funnel"].debris = debris_parameters();
        r.content->weather = weather;
        r.state = SessionPhase::Playing;
    }
    float air_shelter() const { return r.content->nth<defs::MovementDef>(0)->motion.air_shelter; }
    // A state at `tick` listing grenades 1..n, two mines and two pieces.
    void send(std::uint32_t tick, std::uint32_t grenades) {
        auto state = tovek::test::sound_state(r, tick);
        state.weather = sim::WeatherState{};
        for (std::uint32_t id = 1; id <= grenades; ++id) state.grenades.push_back(grenade(id));
        state.mines = {mine(1), mine(2)};
        state.debris = {piece(1), piece(2)};
        ASSERT_TRUE(s.handle_server_message(std::move(state)).ok());
        ASSERT_EQ(s.end_reason(), std::nullopt);
        ASSERT_EQ(r.entities.grenades.tracks.size(), grenades);
        ASSERT_EQ(r.entities.mines.tracks.size(), 2u);
        ASSERT_EQ(r.entities.debris.tracks.size(), 2u);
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
Moved swept_piece(const sim::DebrisPiece& from, const world::World& world, float air_shelter, int steps) {
    Moved m{from.position, from.velocity};
    for (int i = 0; i < steps; ++i)
        sim::sweep_projectile(m.position, m.velocity, world, debris_motion(debris_parameters(), air_shelter), {});
    return m;
}

}  // namespace

TEST(EntityStepBudget, PastTheBudgetTheNearestMoveAndTheOthersStand) {
    struct Row {
        const char* what;
        std::uint32_t grenades;
        // What stands: the farthest first; of a distance, the later in step
        // order (grenades, mines, debris; each by id) first.
        std::vector<std::uint32_t> standing_grenades;
        bool mine_stands;
        bool piece_stands;
    };
    // With the two mines and two pieces, 1020 grenades fill the budget.
    const std::uint32_t fill = kMostStepsPerTick - 4;
    const Row rows[] = {
        {"a sound match", 3, {}, false, false},
        {"the budget filled", fill, {}, false, false},
        {"one past it", fill + 1, {}, false, true},
        {"three past it", fill + 3, {4}, true, true},
        {"five past it", fill + 5, {2, 3, 4}, true, true},
    };
    for (const Row& row : rows) {
        Playing p;
        p.send(kStateTick, row.grenades);
        const world::World& world = *p.r.world;
        // Every object the sweep moves at all.
        ASSERT_NE(swept(kNearSpot, kVelocity, world, 1).position, kNearSpot);
        ASSERT_NE(swept(kFarSpot, kFarVelocity, world, 1).position, kFarSpot);
        ASSERT_NE(swept(kBesideSpot, kVelocity, world, 1).position, kBesideSpot);
        ASSERT_NE(swept_piece(piece(1), world, p.air_shelter(), 1).position, kBesideSpot);
        for (int tick = 1; tick <= 2; ++tick) {
            p.tick();
            for (const auto& [id, t] : p.r.entities.grenades.tracks) {
                const bool stands = std::ranges::find(row.standing_grenades, id) != row.standing_grenades.end();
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
            // The first mine and piece come after every grenade in step
            // order, yet are the nearest.
            for (const auto& [id, t] : p.r.entities.mines.tracks) {
                const bool stands = id == 2 && row.mine_stands;
                const Moved expected = swept(mine(id).position, mine(id).velocity, world, stands ? 0 : tick);
                EXPECT_EQ(t.current.position, expected.position) << row.what << ": mine " << id << " tick " << tick;
                EXPECT_EQ(t.current.velocity, expected.velocity) << row.what << ": mine " << id << " tick " << tick;
                EXPECT_EQ(t.timing.tick, kStateTick + tick) << row.what << ": mine " << id;
                if (stands) {
                    EXPECT_EQ(t.previous, t.current) << row.what << ": mine " << id;
                }
            }
            for (const auto& [id, t] : p.r.entities.debris.tracks) {
                const bool stands = id == 2 && row.piece_stands;
                const Moved expected = swept_piece(piece(id), world, p.air_shelter(), stands ? 0 : tick);
                EXPECT_EQ(t.current.position, expected.position) << row.what << ": piece " << id << " tick " << tick;
                EXPECT_EQ(t.current.velocity, expected.velocity) << row.what << ": piece " << id << " tick " << tick;
                EXPECT_EQ(t.tick, kStateTick + tick) << row.what << ": piece " << id;
                if (stands) {
                    EXPECT_EQ(t.previous, t.current) << row.what << ": piece " << id;
                }
            }
        }
    }
}

// The budget counts steps: objects owing catch-up after a state older than
// their tracks take more than one each.
TEST(EntityStepBudget, CatchUpStepsCountAgainstTheBudget) {
    // Three ticks past the first state, a state one tick on owes each track
    // of a grenade or mine two catch-up steps besides the regular one: 339
    // grenades and 2 mines owe 1023 steps, the pieces (which owe none) two.
    constexpr std::uint32_t grenades = 339;
    Playing p;
    p.send(kStateTick, grenades);
    for (int i = 0; i < 3; ++i) p.tick();
    p.send(kStateTick + 1, grenades);
    p.tick();
    const world::World& world = *p.r.world;
    // Nearest first: the first mine (3 steps) and piece (1), the grenades
    // (1017 steps): 1021 of 1024; then, farthest, the second mine's 3 steps
    // fill the budget and the second piece, after it in step order, stands.
    for (const auto& [id, t] : p.r.entities.grenades.tracks) {
        const sim::ThrownGrenade sent = grenade(id);
        EXPECT_EQ(t.current.record.position, swept(sent.position, sent.velocity, world, 3).position) << "grenade " << id;
    }
    for (const auto& [id, t] : p.r.entities.mines.tracks)
        EXPECT_EQ(t.current.position, swept(mine(id).position, mine(id).velocity, world, 3).position) << "mine " << id;
    const auto& first = p.r.entities.debris.tracks.at(1);
    EXPECT_EQ(first.current.position, swept_piece(piece(1), world, p.air_shelter(), 1).position);
    const auto& second = p.r.entities.debris.tracks.at(2);
    EXPECT_EQ(second.current.position, piece(2).position);
    EXPECT_EQ(second.tick, kStateTick + 2);
}

}  // namespace entity_step_budget_test
