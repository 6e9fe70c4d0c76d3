// Replicated states: which are taken, the order of the field checks and the
// failure line, and what an applied state leaves behind.

#include <gtest/gtest.h>

#include "../../sim/weather_test_support.hpp"
#include "net/session/play_fixture.hpp"
#include "net/interpolation_players.hpp"
#include "world/loading_ledger.hpp"

namespace session_state_test {

using namespace tovek;
using namespace tovek::net;
using tovek::test::SessionWorld;

namespace {

struct Staged {
    SessionWorld w;
    ClientSession s = w.offline();
    tovek::test::RecordingSink& sink = tovek::test::stage_playable(s);
    SessionRecord& r = s.record();

    void apply(protocol::ReplicatedState state) { ASSERT_TRUE(s.handle_server_message(std::move(state)).ok()); }
};

}  // namespace

TEST(ReplicatedState, AcceptanceByTickAndAcknowledgedInput) {
    Staged t;
    t.r.input_sequence = 40;
    t.apply(tovek::test::sound_state(t.r, 10));
    EXPECT_EQ(t.r.state_delivery.accepted, 1u);
    EXPECT_EQ(t.r.state_tick, 10u);
    // A state applied while Loading with the world complete ends the loading.
    EXPECT_EQ(t.s.state(), SessionPhase::Playing);
    EXPECT_EQ(t.w.lines.lines.back(), "playing session=77");

    t.apply(tovek::test::sound_state(t.r, 10));
    EXPECT_EQ(t.r.state_delivery.stale_tick, 1u);

    auto ahead = tovek::test::sound_state(t.r, 11);
    ahead.input_ack = 41;
    t.apply(ahead);
    EXPECT_EQ(t.r.state_delivery.future_input, 1u);
    EXPECT_EQ(t.r.state_tick, 10u);

    // A tick that wrapped past 2^32 - 1 is newer.
    t.r.state_tick = 0xFFFF'FFF0u;
    t.apply(tovek::test::sound_state(t.r, 3));
    EXPECT_EQ(t.r.state_delivery.accepted, 2u);
    EXPECT_EQ(t.r.state_tick, 3u);
}

// The rings kept of every listed player are the server's to size: an
// applied state's list is reserved from the process's loading ledger for as
// long as the session keeps its history.
TEST(ReplicatedState, TheListedPlayersHistoryIsChargedToTheLedger) {
    constexpr std::size_t kPlayers = 4'000;
    world::LoadingLedger& ledger = world::loading_ledger();
    const std::uint64_t before = ledger.state().reserved;
    {
        Staged t;
        t.s.apply_capacity(static_cast<std::uint16_t>(kPlayers));
        auto state = tovek::test::sound_state(t.r, 10);
        for (std::size_t i = 0; i < kPlayers; ++i) {
            protocol::ReplicatedPlayer p;
            p.id = 1'000 + i;
            p.position = world::Position{{static_cast<std::int64_t>(2 + i % 60), 2, static_cast<std::int64_t>(2 + i / 60 % 60)}, {}};
            state.players.push_back(p);
        }
        t.apply(std::move(state));
        ASSERT_EQ(t.r.state_delivery.accepted, 1u) << t.s.end_reason().value_or("");
        ASSERT_EQ(t.r.player_history.slots.size(), kPlayers);
        EXPECT_GE(ledger.state().reserved - before, t.r.player_history.slots.capacity() * sizeof(PlayerSampleRing));
    }
    EXPECT_EQ(ledger.state().reserved, before);
}

TEST(ReplicatedState, NotReadyWithoutObjectiveOrContent) {
    Staged t;
    t.r.objective_state.reset();
    t.apply(tovek::test::sound_state(t.r, 10));
    EXPECT_EQ(t.r.state_delivery.not_ready, 1u);
    EXPECT_EQ(t.s.state(), SessionPhase::Loading);
}

TEST(ReplicatedState, AcknowledgedInputsLeaveThePendingRing) {
    Staged t;
    t.r.state = SessionPhase::Playing;
    t.r.state_tick = 1;
    for (std::uint32_t seq = 1; seq <= 5; ++seq) t.r.pending_inputs.push(PendingInput{{}, seq, seq});
    t.r.input_sequence = 5;
    auto state = tovek::test::sound_state(t.r, 2);
    state.input_ack = 3;
    t.apply(state);
    ASSERT_EQ(t.r.pending_inputs.size(), 2u);
    EXPECT_EQ(t.r.pending_inputs.at(0).sequence, 4u);
    state = tovek::test::sound_state(t.r, 3);
    state.input_ack = 5;
    t.apply(state);
    EXPECT_EQ(t.r.pending_inputs.size(), 0u);
}

// The inputs replayed after a state stand at the ticks that follow the
// state's, and the next predicted step follows on from the last of them,
// however far the server's ticks moved from those the inputs were sent at.
TEST(ReplicatedState, ReplayedInputsTakeTheTicksAfterTheState) {
    Staged t;
    t.r.state = SessionPhase::Playing;
    t.r.state_tick = 1;
    for (std::uint32_t seq = 1; seq <= 5; ++seq) t.r.pending_inputs.push(PendingInput{{}, seq, 1 + seq});
    t.r.input_sequence = 5;
    auto state = tovek::test::sound_state(t.r, 20);
    state.input_ack = 3;
    t.apply(state);
    ASSERT_EQ(t.r.pending_inputs.size(), 2u);
    EXPECT_EQ(t.r.pending_inputs.at(0).tick, 21u);
    EXPECT_EQ(t.r.pending_inputs.at(1).tick, 22u);

    sim::TickInput input;
    ASSERT_TRUE(t.s.poll_session(input).ok());
    ASSERT_EQ(t.r.pending_inputs.size(), 3u);
    EXPECT_EQ(t.r.pending_inputs.at(2).sequence, 6u);
    EXPECT_EQ(t.r.pending_inputs.at(2).tick, 23u);
}

TEST(ReplicatedState, WaterFlowCountLimit) {
    for (const std::size_t count : {std::size_t{47'127}, std::size_t{47'128}}) {
        Staged t;
        auto state = tovek::test::sound_state(t.r, 12);
        state.revision = 9;
        ASSERT_TRUE(protocol::water_flow_valid(tovek::test::sound_flow(), t.r.world->bounds, 12));
        state.water_flows.assign(count, tovek::test::sound_flow());
        t.apply(std::move(state));
        if (count == 47'127) {
            EXPECT_EQ(t.r.state_delivery.accepted, 1u);
            EXPECT_EQ(t.r.latest.water_flows.size(), count);
        } else {
            ASSERT_GE(t.w.lines.lines.size(), 2u);
            EXPECT_EQ(t.w.lines.lines[0],
                      "invalid replicated state field=water_flows tick=12 revision=9 players=0 grenades=0 smoke=0 "
                      "tornadoes=0 debris=0");
            EXPECT_EQ(t.s.end_reason(), "Invalid server state (water_flows)");
            EXPECT_EQ(t.r.state_delivery.accepted, 0u);
        }
    }
}

TEST(ReplicatedState, TheEarliestFailingFieldIsNamed) {
    Staged t;
    auto state = tovek::test::sound_state(t.r, 12);
    protocol::ReplicatedPlayer stranger;
    stranger.id = 5;
    stranger.team = 1;  // one team is defined
    state.players.push_back(stranger);
    protocol::SmokeRecord smoke;
    smoke.weapon = 3;  // one weapon is defined
    state.smoke.push_back(smoke);
    t.apply(std::move(state));
    EXPECT_EQ(t.w.lines.lines.at(0),
              "invalid replicated state field=players tick=12 revision=0 players=1 grenades=0 smoke=1 tornadoes=0 "
              "debris=0");
    EXPECT_EQ(t.s.end_reason(), "Invalid server state (players)");
}

// An engaged jetpack names one of the content's jetpack controls: with one
// control, index 0 passes and index 1 refuses the state.
TEST(ReplicatedState, AnEngagedJetpackNamesAJetpackControl) {
    for (const std::uint8_t index : {0, 1}) {
        Staged t;
        t.r.content->jetpack_controls.push_back(JetpackEntry{});
        auto state = tovek::test::sound_state(t.r, 12);
        protocol::ReplicatedPlayer flier;
        flier.id = 5;
        flier.position = world::Position{{8, 2, 8}, {0.5f, 0.0f, 0.5f}};
        flier.link = protocol::PlayerLink{index, true};
        state.players.push_back(flier);
        t.apply(std::move(state));
        if (index == 0) {
            EXPECT_FALSE(t.s.end_reason().has_value()) << *t.s.end_reason();
        } else {
            EXPECT_EQ(t.s.end_reason(), "Invalid server state (players)");
        }
    }
}

// Smoke sits where its weapon's smoke would in this world and is still
// alive. A radius-1 smoke at offset 0.5 spans floor(-0.5) = -1 to
// ceil(1.5) = 2 around its cell: 3 cells, 6 samples per axis; at the
// world's edge the grid is clamped to the bounds. Lifetime 10 s ends at
// age 600 ticks.
TEST(ReplicatedState, SmokeSitsWhereItsWeaponsSmokeWouldAndLives) {
    struct Row {
        const char* what;
        world::Cell3 cell;
        world::Cell3 corner;
        std::array<std::uint16_t, 3> dims;
        std::uint32_t age;
        bool refused;
    };
    const Row rows[] = {
        {"three cells around its own", {8, 2, 8}, {7, 1, 7}, {6, 6, 6}, 0, false},
        {"in its last tick", {8, 2, 8}, {7, 1, 7}, {6, 6, 6}, 599, false},
        {"past its lifetime", {8, 2, 8}, {7, 1, 7}, {6, 6, 6}, 600, true},
        {"a cell aside", {8, 2, 8}, {8, 1, 7}, {6, 6, 6}, 0, true},
        {"a grid too large", {8, 2, 8}, {7, 1, 7}, {8, 6, 6}, 0, true},
        {"clamped at the world's edge", {0, 2, 8}, {0, 1, 7}, {4, 6, 6}, 0, false},
        {"unclamped at the world's edge", {0, 2, 8}, {-1, 1, 7}, {6, 6, 6}, 0, true},
    };
    for (const Row& row : rows) {
        Staged t;
        defs::WeaponDef launcher;
        launcher.id = "weapon.smoke";
        launcher.label = "Smoke";
        defs::SmokeDef smoke;
        smoke.radius = 1.0f;
        smoke.growth_seconds = 1.0f;
        smoke.lifetime_seconds = 10.0f;
        smoke.fade_seconds = 2.0f;
        smoke.extinction = 1.0f;
        launcher.smoke = smoke;
        t.r.content->definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(launcher)));
        t.r.combat = protocol::CombatState::initial(2);
        auto state = tovek::test::sound_state(t.r, 12);
        protocol::SmokeRecord field;
        field.id = 1;
        field.weapon = 1;
        field.position = world::Position{row.cell, {0.5f, 0.5f, 0.5f}};
        field.age_ticks = row.age;
        field.corner = row.corner;
        field.dims = row.dims;
        field.density.assign(std::size_t{row.dims[0]} * row.dims[1] * row.dims[2], 40);
        state.smoke.push_back(std::move(field));
        t.apply(std::move(state));
        if (row.refused) {
            EXPECT_EQ(t.s.end_reason(), "Invalid server state (smoke)") << row.what;
        } else {
            EXPECT_FALSE(t.s.end_reason().has_value()) << row.what << ": " << *t.s.end_reason();
            EXPECT_EQ(t.r.state_delivery.accepted, 1u) << row.what;
        }
    }
}

TEST(ReplicatedState, WeatherRecordsWithoutWeatherContent) {
    Staged t;
    auto state = tovek::test::sound_state(t.r, 12);
    state.tornadoes.emplace_back();
    t.apply(std::move(state));
    EXPECT_EQ(t.s.end_reason(), "Invalid server state (tornadoes)");
}

// With weather in the content, the state's weather and tornadoes must be
// ones that weather can produce: the profiles it has, a blend within the next
// profile's range, tornadoes on the world's floor and, all together, within
// the wind cap (an envelope of 6 plus 21.25 per funnel: eight fit under
// 181.02, nine do not).
TEST(ReplicatedState, WeatherTheContentCannotProduceIsRefused) {
    defs::Weather weather = sim::weather_test::two_profiles();
    weather.profiles["storm"].blend_seconds = {60, 600};
    defs::TornadoProfile funnel = sim::weather_test::tornado_profile();
    funnel.speed = 5.0f;
    weather.tornadoes["funnel"] = funnel;

    const auto funnels = [](std::uint32_t count, std::int64_t y) {
        std::vector<defs::TornadoRecord> list;
        for (std::uint32_t i = 0; i < count; ++i) {
            defs::TornadoRecord t;
            t.id = i + 1;
            t.start = world::Position{{std::int64_t{i}, y, 5}, {0.5f, 0.0f, 0.5f}};
            t.target = world::Position{{std::int64_t{i} + 10, y, 5}, {0.5f, 0.0f, 0.5f}};
            t.travel_ticks = 120;  // 10 cells at 5 cells a second
            list.push_back(t);
        }
        return list;
    };
    defs::WeatherState blending;
    blending.from = 0;
    blending.to = 1;
    blending.duration = 120;

    struct Row {
        const char* what;
        std::uint16_t to;
        std::uint32_t duration;
        std::vector<defs::TornadoRecord> tornadoes;
        const char* field;  // null: applied
    };
    const Row rows[] = {
        {"calm to storm over 120 ticks, eight funnels", 1, 120, funnels(8, 0), nullptr},
        {"a profile the weather lacks", 2, 120, {}, "weather"},
        {"a blend shorter than the storm's", 1, 59, {}, "weather"},
        {"a blend longer than the storm's", 1, 601, {}, "weather"},
        {"no blend between two profiles", 1, 0, {}, "weather"},
        {"a funnel above the floor", 1, 120, funnels(1, 4), "tornadoes"},
        {"nine funnels past the wind cap", 1, 120, funnels(9, 0), "tornadoes"},
    };
    for (const Row& row : rows) {
        Staged t;
        t.r.content->weather = weather;
        auto state = tovek::test::sound_state(t.r, 12);
        defs::WeatherState w = blending;
        w.to = row.to;
        w.duration = row.duration;
        state.weather = w;
        state.tornadoes = row.tornadoes;
        t.apply(std::move(state));
        if (row.field == nullptr) {
            EXPECT_EQ(t.r.state_delivery.accepted, 1u) << row.what << ": " << t.s.end_reason().value_or("");
            EXPECT_EQ(t.r.latest.tornadoes.size(), row.tornadoes.size()) << row.what;
        } else {
            EXPECT_EQ(t.s.end_reason(), std::string("Invalid server state (") + row.field + ")") << row.what;
            EXPECT_EQ(t.r.state_delivery.accepted, 0u) << row.what;
        }
    }
}

TEST(ReplicatedState, SmoothingKeepsOnlyCorrectionsBelowOneCell) {
    struct Row {
        float dy;
        float expected;
    };
    // The visible eye minus the corrected one: squared length exactly 1.0 is
    // not smoothed.
    for (const Row row : {Row{1.0f, 0.0f}, Row{0.5f, 0.5f}, Row{0.25f, 0.25f}}) {
        Staged t;
        t.r.state = SessionPhase::Playing;
        t.r.state_tick = 1;
        t.r.body.position = world::Position{{10, 20, 10}, {0.5f, 0.0f, 0.5f}};
        auto state = tovek::test::sound_state(t.r, 2);
        state.own_body.position = world::Position{{10, 20, 10}, {0.5f, 0.0f, 0.5f}}.translate({0, -row.dy, 0}).value();
        t.apply(std::move(state));
        EXPECT_EQ(t.r.camera_offset[0], 0.0f);
        EXPECT_FLOAT_EQ(t.r.camera_offset[1], row.expected) << row.dy;
        EXPECT_EQ(t.r.camera_offset[2], 0.0f);
    }
}

TEST(ReplicatedState, NewSpawnCounterDropsThePendingInputs) {
    Staged t;
    t.r.state = SessionPhase::Playing;
    t.r.state_tick = 1;
    t.r.tick = 500;
    t.r.input_sequence = 3;
    for (std::uint32_t seq = 1; seq <= 3; ++seq) t.r.pending_inputs.push(PendingInput{{}, seq, seq});
    auto state = tovek::test::sound_state(t.r, 2);
    state.input_ack = 1;
    state.combat.life = 4;
    t.apply(std::move(state));
    EXPECT_EQ(t.r.pending_inputs.size(), 0u);
    EXPECT_EQ(t.r.next_fire_tick, 500u);
    EXPECT_EQ(t.r.build_ready_tick, 500u);
    EXPECT_EQ(t.r.own_player.spawn_counter, 4u);
}

}  // namespace session_state_test
