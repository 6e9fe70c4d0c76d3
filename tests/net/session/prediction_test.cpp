// The own player's prediction: the Playing step's input sanitising and its
// one simulated step, the replay of unacknowledged inputs when a state
// arrives (each at its own tick, with the wind of that tick), the jetpack
// released with its action bit, and the timed navigation records that
// lapse between updates.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../sim/weather_test_support.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/prediction.hpp"
#include "sim/body_step.hpp"
#include "sim/wind_at.hpp"

namespace prediction_test {

using namespace tovek;
using namespace tovek::net;
using tovek::test::SessionWorld;

namespace {

world::Position cell_at(const world::Cell3& cell, const world::Offset3& offset = {0.5f, 0.0f, 0.5f}) {
    return world::Position::create(cell, offset).value();
}

// A Playing session over the small world, its movement one that walks.
struct Playing {
    SessionWorld w;
    ClientSession s = w.offline();
    tovek::test::RecordingSink& sink = tovek::test::stage_playable(s);
    SessionRecord& r = s.record();

    Playing() {
        r.content->definitions.replace(2, defs::Definition(defs::MovementDef{"movement.default", "", sim::test::walking()}));
        r.state = SessionPhase::Playing;
        r.state_tick = 50;
        r.combat.health = 100;
        r.combat.max_health = 100;
        r.own_player.alive = true;
        r.body.position = cell_at({10, 20, 10});
        r.previous_eye = sim::player_eye(r.body);
    }
    const defs::Movement& movement() const { return r.content->nth<defs::MovementDef>(0)->motion; }
    std::vector<protocol::ClientInput> reports() const {
        std::vector<protocol::ClientInput> out;
        for (const auto& m : sink.messages()) {
            if (const auto* i = std::get_if<protocol::ClientInput>(&m)) out.push_back(*i);
        }
        return out;
    }
    void tick(sim::TickInput input) {
        r.tick += 1;
        ASSERT_TRUE(s.poll_session(input).ok());
    }
};

sim::TickInput walk_forward() {
    sim::TickInput in;
    in.forward = 1;
    in.yaw = 0.5f;
    in.pitch = -0.25f;
    in.actions = 0b101;
    return in;
}

}  // namespace

TEST(Prediction, InvalidInputBecomesZeroInTheReportAndTheRing) {
    struct Row {
        const char* what;
        sim::TickInput input;
    };
    sim::TickInput forward2 = walk_forward();
    forward2.forward = 2;
    sim::TickInput pitch = walk_forward();
    pitch.pitch = 1.55f;
    sim::TickInput nan_yaw = walk_forward();
    nan_yaw.yaw = std::numeric_limits<float>::quiet_NaN();
    for (const Row& row : {Row{"forward 2", forward2}, Row{"pitch 1.55", pitch}, Row{"NaN yaw", nan_yaw}}) {
        Playing t;
        t.tick(row.input);
        ASSERT_EQ(t.r.pending_inputs.size(), 1u) << row.what;
        EXPECT_EQ(t.r.pending_inputs.at(0).input, sim::TickInput{}) << row.what;
        EXPECT_EQ(t.r.pending_inputs.at(0).tick, 51u) << row.what;
        ASSERT_EQ(t.reports().size(), 1u) << row.what;
        EXPECT_EQ(t.reports()[0].input, sim::TickInput{}) << row.what;
    }
}

TEST(Prediction, ABodyOutsideOpenSpaceKeepsOnlyTheAim) {
    Playing t;
    // Terrain not loaded yet around the body.
    t.r.world.emplace(std::move(*world::World::create_uncovered(tovek::test::small_bounds)));
    t.tick(walk_forward());
    sim::TickInput aim;
    aim.yaw = 0.5f;
    aim.pitch = -0.25f;
    EXPECT_EQ(t.r.pending_inputs.at(0).input, aim);

    // In open space the valid input is used whole.
    Playing open;
    open.tick(walk_forward());
    EXPECT_EQ(open.r.pending_inputs.at(0).input, walk_forward());
}

TEST(Prediction, TheOwnPlayerTakesOneStepPerTick) {
    Playing t;
    sim::PlayerBody expected = t.r.body;
    (void)sim::resolve_body_collision(expected, walk_forward(), *t.r.world, t.movement(), {}, std::nullopt);
    t.tick(walk_forward());
    EXPECT_EQ(t.r.body, expected);
    EXPECT_NE(t.r.body.position, cell_at({10, 20, 10}));  // it fell and moved

    // Dead, or stuck in a solid cell: not stepped.
    Playing dead;
    dead.r.combat.health = 0;
    const sim::PlayerBody before = dead.r.body;
    dead.tick(walk_forward());
    EXPECT_EQ(dead.r.body, before);

    Playing stuck;
    ASSERT_TRUE(stuck.r.world->set_voxel({10, 21, 10}, 0x01336699u));
    EXPECT_TRUE(body_cells(*stuck.r.world, stuck.r.body));
    const sim::PlayerBody held = stuck.r.body;
    stuck.tick(walk_forward());
    EXPECT_EQ(stuck.r.body, held);
}

TEST(Prediction, BodyCellsCountsOnlyRealOverlap) {
    Playing t;
    auto& world = *t.r.world;
    // Standing exactly on a block: touching is not overlapping.
    ASSERT_TRUE(world.set_voxel({10, 19, 10}, 0x01336699u));
    EXPECT_FALSE(body_cells(world, t.r.body));
    // A block beside the body, 0.45 + 0.5 away from its centre, is not
    // overlapped either; one diagonal at head height inside the box is.
    ASSERT_TRUE(world.set_voxel({11, 20, 10}, 0x01336699u));
    EXPECT_FALSE(body_cells(world, t.r.body));
    t.r.body.position = cell_at({10, 20, 10}, {0.8f, 0.0f, 0.8f});
    EXPECT_TRUE(body_cells(world, t.r.body));
}

TEST(Prediction, ReplayStepsEachUnacknowledgedInputAtItsTickWithItsWind) {
    Playing t;
    // An open world with a floor, a weather blending from calm to storm and
    // a tornado passing near the body: the wind differs from tick to tick.
    // The state is one this content can produce, so it is admitted.
    t.r.world.emplace(sim::weather_test::open_world(32, 64, 4));
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.profiles["storm"].blend_seconds = {60, 600};
    defs::TornadoProfile funnel = sim::weather_test::tornado_profile();
    funnel.speed = 5.0f;  // 10 cells in 120 ticks
    weather.tornadoes["funnel"] = funnel;
    t.r.content->weather = weather;
    defs::Movement dragged = sim::test::walking();
    dragged.air_drag = 0.05f;  // the air pushes the body
    t.r.content->definitions.replace(2, defs::Definition(defs::MovementDef{"movement.default", "", dragged}));
    sim::WeatherState state;
    state.from = 0;
    state.to = 1;
    state.start = 60;
    state.duration = 120;
    t.r.weather = state;
    sim::TornadoRecord tornado;
    tornado.start = cell_at({0, 0, 0}, {0.5f, 0.0f, 0.5f});  // on the world's floor
    tornado.target = cell_at({10, 0, 0}, {0.5f, 0.0f, 0.5f});
    tornado.birth_tick = 0;
    tornado.travel_ticks = 120;
    tornado.seed = 5;
    t.r.state_tick = 90;
    t.r.input_sequence = 5;
    for (std::uint32_t seq = 1; seq <= 5; ++seq) t.r.pending_inputs.push(PendingInput{walk_forward(), seq, 90 + seq});

    auto server = tovek::test::sound_state(t.r, 100);
    server.input_ack = 2;
    server.own_body.position = cell_at({3, 8, 1});
    server.tornadoes = {tornado};
    server.weather = state;
    t.r.combat.health = 100;
    server.combat.health = 100;

    // Inputs 3, 4 and 5 remain; they run at ticks 101, 102 and 103.
    sim::PlayerBody expected = server.own_body;
    sim::PlayerBody windless = server.own_body;
    const sim::TornadoRecord list[] = {tornado};
    const defs::IndexedWeather numbered(weather);
    for (std::uint32_t tick = 101; tick <= 103; ++tick) {
        const auto wind = sim::wind_at(&numbered, state, list, *t.r.world, tick, sim::player_eye(expected));
        (void)sim::resolve_body_collision(expected, walk_forward(), *t.r.world, t.movement(),
                                          {wind[0], wind[1], wind[2]}, std::nullopt);
        (void)sim::resolve_body_collision(windless, walk_forward(), *t.r.world, t.movement(), {}, std::nullopt);
    }
    ASSERT_TRUE(t.s.handle_server_message(std::move(server)).ok());
    ASSERT_EQ(t.r.state_delivery.accepted, 1u) << t.s.end_reason().value_or("");
    EXPECT_EQ(t.r.pending_inputs.size(), 3u);
    EXPECT_EQ(t.r.body, expected);
    EXPECT_NE(t.r.body.velocity, windless.velocity);
}

TEST(Prediction, AJetpackStopsBurningWhenItsActionIsReleased) {
    SessionContent content = tovek::test::small_content();
    defs::WeaponDef pack;
    pack.id = "weapon.pack";
    pack.jetpack = defs::JetpackDef{"mod.a.boost", 20.0f, 5.0f, 100, 3, 10, 5, {}};
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(pack)));
    content.jetpack_controls = {JetpackEntry{*std::get<defs::Box<defs::WeaponDef>>(content.definitions.back())->jetpack, 3}};
    sim::CombatState combat = sim::CombatState::initial(2);
    combat.action = sim::JetpackState{.fuel = 50, .ignition = 3, .recovery = 10, .weapon = 1, .active = true};

    // Bit 3 held: burning on.
    release_unheld_jetpack(content, combat, 1u << 3);
    EXPECT_TRUE(combat.action->active);
    EXPECT_EQ(combat.action->ignition, 3u);
    // Any other bit: released.
    release_unheld_jetpack(content, combat, 1u << 2);
    EXPECT_FALSE(combat.action->active);
    EXPECT_EQ(combat.action->ignition, 0u);
    EXPECT_EQ(combat.action->fuel, 50u);

    // The sanitised input of a body outside open space keeps that bit only.
    sim::TickInput in;
    in.yaw = 0.25f;
    in.actions = 0b1111;
    sim::PlayerBody body;
    const sim::TickInput kept = sanitise_input(in, nullptr, body, &content, combat);
    EXPECT_EQ(kept.actions, 1u << 3);
    EXPECT_EQ(kept.yaw, 0.25f);
}

TEST(Prediction, PointActionsAreNeverHeld) {
    Playing t;
    t.r.content->point_actions = 0b10;
    sim::TickInput in;
    in.actions = 0b11;
    t.tick(in);
    EXPECT_EQ(t.r.held_inputs, 0b01u << 2);
}

TEST(NavigationExpiry, TimedRecordsLapseBetweenUpdates) {
    // Reports judged at their update's tick 100, received at local tick 10.
    TimedNavigationList<protocol::MapSensorReport> reports;
    protocol::MapSensorReport long_lived;
    long_lived.observed = 95;
    long_lived.expires = 110;
    protocol::MapSensorReport short_lived;
    short_lived.observed = 99;
    short_lived.expires = 101;
    reports.apply_at_tick(100, 10, {long_lived, short_lived});
    ASSERT_EQ(reports.entries().size(), 2u);
    reports.expire_at_tick(11);  // 1 + 1 < 2 fails: the short one lapses
    ASSERT_EQ(reports.entries().size(), 1u);
    EXPECT_EQ(reports.entries()[0], long_lived);
    reports.expire_at_tick(19);  // 9 + 5 < 15
    EXPECT_EQ(reports.entries().size(), 1u);
    reports.expire_at_tick(20);  // 10 + 5 = 15
    EXPECT_TRUE(reports.entries().empty());

    // Signals on the running estimate of the server's tick.
    TimedNavigationList<protocol::MapSignal> signals;
    protocol::MapSignal a;
    a.issued = 90;
    a.expires = 105;
    protocol::MapSignal b;
    b.issued = 100;
    b.expires = 103;
    signals.apply_estimated(100, 10, {a, b});
    signals.expire_estimated(13);  // the estimate is 103: b's 3 ticks are up
    ASSERT_EQ(signals.entries().size(), 1u);
    EXPECT_EQ(signals.entries()[0], a);
    EXPECT_EQ(signals.clock()->server, 103u);
    EXPECT_EQ(signals.clock()->local, 13u);
    signals.expire_estimated(14);
    EXPECT_EQ(signals.entries().size(), 1u);
    signals.expire_estimated(15);
    EXPECT_TRUE(signals.entries().empty());

    // More than 2^31 - 1 ticks without an update empties the list.
    signals.apply_estimated(200, 20, {a});
    protocol::MapSignal forever;
    forever.issued = 200;
    forever.expires = 200 + 0xFFFF'FFFFull;
    signals.apply_estimated(201, 21, {forever});
    signals.expire_estimated(21 + 0x8000'0000ull);
    EXPECT_TRUE(signals.entries().empty());
}

TEST(Prediction, ANewLifeStartsTheNavigationAidsOver) {
    for (const bool new_life : {false, true}) {
        Playing t;
        t.r.navigation.reset(16);
        t.r.navigation.tracker.record_sighting(5, 40, 1, true, false);
        ASSERT_NE(t.r.navigation.tracker.sighting(5), nullptr);
        auto state = tovek::test::sound_state(t.r, 60);
        if (new_life) state.combat.life = t.r.combat.life + 1;
        ASSERT_TRUE(t.s.handle_server_message(std::move(state)).ok());
        ASSERT_EQ(t.r.state_delivery.accepted, 1u) << t.s.end_reason().value_or("");
        EXPECT_EQ(t.r.navigation.tracker.sighting(5) != nullptr, !new_life) << new_life;
    }
}

// The navigation aids belong to the side the player is on, the prediction to
// the body it steers: another team clears the first and keeps the second, a
// death keeps the first and drops the second, a new life drops both.
TEST(Prediction, TeamChangeClearsTheNavigationAidsAndDeathClearsThePrediction) {
    struct Row {
        const char* what;
        std::uint8_t team;
        std::uint8_t health;
        bool new_life;
        bool navigation_kept;
        std::size_t pending_left;
        std::uint64_t next_fire_tick;
    };
    const Row rows[] = {
        {"same life, same team", 0, 100, false, true, 2, 500},
        {"another team", 1, 100, false, false, 2, 500},
        {"died on the same team", 0, 0, false, true, 0, 70},
        {"a new life on another team", 1, 100, true, false, 0, 70},
    };
    for (const auto& row : rows) {
        Playing t;
        t.r.content->definitions.emplace_back(defs::TeamDef{"team.blue", "Blue", {}});
        t.r.navigation.reset(16);
        t.r.navigation.tracker.record_sighting(5, 40, 1, true, false);
        protocol::MapSignal signal;
        signal.issued = 40;
        signal.expires = 400;
        t.r.navigation.signals.apply_estimated(45, 60, {signal});
        t.r.tick = 70;
        t.r.next_fire_tick = 500;
        t.r.input_sequence = 3;
        for (std::uint32_t seq = 1; seq <= 3; ++seq) t.r.pending_inputs.push(PendingInput{walk_forward(), seq, 50 + seq});

        auto state = tovek::test::sound_state(t.r, 60);
        state.input_ack = 1;
        state.combat.team = row.team;
        state.combat.health = row.health;
        if (row.new_life) state.combat.life = t.r.combat.life + 1;
        ASSERT_TRUE(t.s.handle_server_message(std::move(state)).ok());
        ASSERT_EQ(t.r.state_delivery.accepted, 1u) << row.what << ": " << t.s.end_reason().value_or("");
        EXPECT_EQ(t.r.navigation.tracker.sighting(5) != nullptr, row.navigation_kept) << row.what;
        EXPECT_EQ(t.r.navigation.signals.entries().size(), row.navigation_kept ? 1u : 0u) << row.what;
        EXPECT_EQ(t.r.pending_inputs.size(), row.pending_left) << row.what;
        EXPECT_EQ(t.r.next_fire_tick, row.next_fire_tick) << row.what;
        EXPECT_EQ(t.r.combat.team, row.team) << row.what;
    }
}

// The state's jetpack burns; the input the server has not seen yet lets go
// of its action, so the prediction stops it. The session keeps both: the
// jetpack as the state confirmed it and as predicted on top.
TEST(Prediction, TheConfirmedJetpackStaysAsTheStateSentItBesideThePredictedOne) {
    Playing t;
    defs::WeaponDef pack;
    pack.id = "weapon.pack";
    pack.jetpack = defs::JetpackDef{"mod.acme.jets/1.fly", 20.0f, 5.0f, 100, 3, 10, 5, defs::HeldDef{{}, {}, 1.0f}};
    t.r.content->definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(pack)));
    t.r.content->jetpack_controls = {
        JetpackEntry{*std::get<defs::Box<defs::WeaponDef>>(t.r.content->definitions.back())->jetpack, 3}};
    t.r.combat = sim::CombatState::initial(2);
    t.r.combat.health = 100;
    t.r.combat.max_health = 100;
    t.r.combat.life = 1;
    t.r.input_sequence = 2;
    for (std::uint32_t seq = 1; seq <= 2; ++seq) t.r.pending_inputs.push(PendingInput{walk_forward(), seq, 50 + seq});

    auto state = tovek::test::sound_state(t.r, 60);
    state.input_ack = 1;
    const sim::JetpackState burning{.fuel = 50, .ignition = 3, .recovery = 10, .weapon = 1, .active = true};
    state.combat.action = burning;
    ASSERT_TRUE(t.s.handle_server_message(std::move(state)).ok());
    ASSERT_EQ(t.r.state_delivery.accepted, 1u) << t.s.end_reason().value_or("");
    EXPECT_EQ(t.r.confirmed_jetpack, burning);
    ASSERT_TRUE(t.r.combat.action.has_value());
    EXPECT_FALSE(t.r.combat.action->active);
    EXPECT_EQ(t.r.combat.action->ignition, 0u);
}

}  // namespace prediction_test
