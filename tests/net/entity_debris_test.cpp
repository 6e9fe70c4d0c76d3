/*
 * Merges debris pieces from snapshots into tracks and steps those tracks forward between
 * snapshots. A merge picks each piece's parameters by its profile number and restarts its step
 * count; stepping then moves the current piece by one tick, keeps the earlier one as previous and
 * stops after kMaxStepsPastMerge steps. The stepping tests run the projectile sweep themselves on
 * a second copy and demand exactly equal pieces, so a change to the order of tick, wind and sweep
 * shows up here.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "net/entity_merge.hpp"
#include "net/entity_step.hpp"
#include "sim/projectile_sweep.hpp"
#include "sim/wind_at.hpp"
#include "../sim/weather_test_support.hpp"

namespace tovek::net::test {
namespace {

// Gravity alone varies, so a track's gravity tells which profile its parameters came from.
defs::Debris parameters(float gravity) {
    defs::Debris d;
    d.air_drag = 0.5f;
    d.gravity = gravity;
    d.terminal_speed = 40.0f;
    d.restitution = 0.2f;
    d.friction = 0.4f;
    d.water_drag = 2.0f;
    d.water_buoyancy = 1.0f;
    return d;
}

// Profiles in name order: "a" with debris, "b" without, "c" with.
defs::Weather weather() {
    defs::Weather w;
    w.tornadoes["c"].debris = parameters(30.0f);
    w.tornadoes["a"].debris = parameters(10.0f);
    // Naming "b" is enough to create it without debris. It still takes number 1, which leaves "a"
    // at 0 and "c" at 2 whatever the order of insertion.
    w.tornadoes["b"];
    return w;
}

sim::DebrisPiece piece(std::uint32_t id, std::uint16_t kind) {
    sim::DebrisPiece d;
    d.id = id;
    d.kind = kind;
    d.position.cell = {0, 20, 0};
    d.velocity = {0.0f, 1.0f, 0.0f};
    return d;
}

TEST(EntityDebris, MergeUsesProfilesInNameOrderAndSkipsUnusableOnes) {
    const defs::Weather w = weather();
    DebrisTracks store;
    // Kind 1 is "b", which has no debris, and kind 3 is past the three profiles, so pieces 2 and 4
    // get no track.
    merge_debris(store, 10, std::vector{piece(1, 0), piece(2, 1), piece(3, 2), piece(4, 3)}, w);
    ASSERT_EQ(store.tracks.size(), 2u);
    EXPECT_EQ(store.tracks.at(1).parameters.gravity, 10.0f);
    EXPECT_EQ(store.tracks.at(3).parameters.gravity, 30.0f);

    // These values stand out from what a merge would write, so the checks below can tell a field
    // that was kept from one that was reset.
    store.tracks.at(1).steps = 4;
    store.tracks.at(1).previous.velocity = {9.0f, 9.0f, 9.0f};
    store.tracks.at(3).steps = 4;
    // 1 is updated, its previous kept; 3 now names a profile count past the
    // end and stays exactly as it was.
    auto moved = piece(1, 2);
    moved.velocity = {2.0f, 0.0f, 0.0f};
    merge_debris(store, 12, std::vector{moved, piece(3, 3)}, w);
    ASSERT_EQ(store.tracks.size(), 2u);
    const DebrisTrack& t = store.tracks.at(1);
    EXPECT_EQ(t.current, moved);
    EXPECT_EQ(t.parameters.gravity, 30.0f);
    EXPECT_EQ(t.previous.velocity, (std::array<float, 3>{9.0f, 9.0f, 9.0f}));
    EXPECT_EQ(t.tick, 12u);
    EXPECT_EQ(t.steps, 0);
    EXPECT_EQ(store.tracks.at(3).tick, 10u);
    EXPECT_EQ(store.tracks.at(3).steps, 4);

    // A track lasts only while snapshots name its id. Piece 3 survived the last merge because it
    // was listed, even with an unusable kind; an empty snapshot removes both.
    merge_debris(store, 13, std::vector<sim::DebrisPiece>{}, w);
    EXPECT_TRUE(store.tracks.empty());
}

TEST(EntityDebris, StepsAsAHalfCellCubeWithTheMovementShelter) {
    const defs::Weather w = weather();
    const world::World world = *world::World::create({{-8, 0, -8}, {8, 32, 8}});
    const std::optional<sim::WeatherState> no_state;
    // There is no weather here, so the hand-run sweep below uses a wind of zero.
    const StepContext context{nullptr, no_state, {}, world};
    DebrisTracks store;
    merge_debris(store, 10, std::vector{piece(1, 0)}, w);

    const defs::ProjectileMotion m = debris_motion(parameters(10.0f), 2.5f);
    // parameters() sets neither a radius nor a rest speed. The shelter is the second argument
    // passed through.
    EXPECT_EQ(m.radius, 0.5f);
    EXPECT_EQ(m.rest_speed, 0.6f);
    EXPECT_EQ(m.air_shelter, 2.5f);
    EXPECT_EQ(m.gravity, 10.0f);

    sim::DebrisPiece expected = piece(1, 0);
    for (int tick = 1; tick <= 8; ++tick) {
        // After the step limit nothing moves, but previous still catches up with current: from the
        // seventh call on both equal the final piece.
        const sim::DebrisPiece before = expected;
        if (tick <= kMaxStepsPastMerge) {
            sim::sweep_projectile(expected.position, expected.velocity, world, m, {0.0f, 0.0f, 0.0f});
        }
        step_debris(store, context, 2.5f);
        const DebrisTrack& t = store.tracks.at(1);
        EXPECT_EQ(t.previous, before) << tick;
        EXPECT_EQ(t.current, expected) << tick;
    }
    // Merged at tick 10 and stepped eight times, the track stops at 16, so the limit is six steps
    // and the tick stops with the motion.
    EXPECT_EQ(store.tracks.at(1).tick, 16u);
    EXPECT_NE(expected, piece(1, 0));
}

// Pieces merged from different snapshots step at their own ticks, and each
// meets its own tick's wind: the regional wind and a tornado sampled at that
// tick, as if the weather were sampled for the piece alone.
TEST(EntityDebris, EachPieceMeetsTheWindOfItsOwnTick) {
    const world::World world = sim::weather_test::open_world(32, 64, 4);
    defs::Weather w = sim::weather_test::two_profiles();
    w.regional = defs::Regional{40.0f, 0.5f, 0.6f};
    w.profiles["storm"].values.gust = 0.4f;
    w.tornadoes["funnel"] = sim::weather_test::tornado_profile();
    w.tornadoes["funnel"].debris = parameters(10.0f);
    std::optional<sim::WeatherState> state{sim::WeatherState{}};
    state->from = 0;
    state->to = 1;
    state->duration = 0;
    sim::TornadoRecord tornado;
    tornado.start = sim::weather_test::at({-4, 4, 0}, {0.5f, 0.0f, 0.5f});
    tornado.target = sim::weather_test::at({6, 4, 0}, {0.5f, 0.0f, 0.5f});
    tornado.travel_ticks = 120;
    tornado.seed = 5;
    const std::vector<sim::TornadoRecord> tornadoes{tornado};
    const defs::IndexedWeather numbered(w);
    const StepContext context{&numbered, state, tornadoes, world};

    // Pieces 1 and 3 share tick 10; piece 2 was merged at tick 14.
    DebrisTracks store;
    // The third piece shares its tick with the first but not its position, so wind worked out once
    // per tick and reused for both would be noticed.
    sim::DebrisPiece third = piece(3, 0);
    third.position.cell = {3, 12, -2};
    merge_debris(store, 10, std::vector{piece(1, 0), piece(2, 0), third}, w);
    // One merge stamps all its pieces with the same tick, so the later snapshot is imitated by
    // hand.
    store.tracks.at(2).tick = 14;
    struct Expected {
        std::uint32_t id;
        std::uint32_t tick;
        sim::DebrisPiece piece;
    };
    std::vector<Expected> expected{{1, 10, piece(1, 0)}, {2, 14, piece(2, 0)}, {3, 10, third}};
    const defs::ProjectileMotion m = debris_motion(parameters(10.0f), 2.5f);
    bool windy = false;
    for (int step = 1; step <= kMaxStepsPastMerge; ++step) {
        for (Expected& e : expected) {
            // The tick goes up before the wind is sampled: the first step uses tick 11 for pieces
            // 1 and 3 and 15 for piece 2, each at the position it had before moving.
            ++e.tick;
            const auto wind = sim::wind_at(&numbered, state, tornadoes, world, e.tick, e.piece.position);
            windy = windy || wind != std::array<float, 3>{};
            sim::sweep_projectile(e.piece.position, e.piece.velocity, world, m, wind);
        }
        step_debris(store, context, 2.5f);
        for (const Expected& e : expected) {
            EXPECT_EQ(store.tracks.at(e.id).tick, e.tick) << step;
            EXPECT_EQ(store.tracks.at(e.id).current, e.piece) << "piece " << e.id << " step " << step;
        }
    }
    // Without any wind the comparison would hold even if the ticks were mixed up.
    EXPECT_TRUE(windy);
}

}  // namespace
}  // namespace tovek::net::test
