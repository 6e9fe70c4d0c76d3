/*
 * Steps equipment and emplacement stores locally between snapshots and compares the results with
 * the simulation's own sweep run on a copy of the record. Each test builds a track by hand, with
 * its timing set as a merge might leave it, and passes a context without weather. The helpers
 * share one motion, so both sides of a comparison move under the same constants.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "net/entity_merge.hpp"
#include "net/entity_step.hpp"
#include "sim/projectile_sweep.hpp"

namespace tovek::net::test {
namespace {

// Used both in a track's timing and in the direct sweeps; the exact comparisons hold only while
// the two agree.
defs::ProjectileMotion motion() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 10.0f;
    m.terminal_speed = 50.0f;
    m.restitution = 0.3f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.water_drag = 1.0f;
    m.water_buoyancy = 1.0f;
    m.air_drag = 0.1f;
    m.air_shelter = 1.0f;
    return m;
}

world::World open_world() { return *world::World::create({{-8, 0, -8}, {8, 32, 8}}); }

// Starts in mid-air with a sideways and an upward speed, so a single sweep already changes the
// record.
sim::PlacedEquipment falling(std::uint32_t id) {
    sim::PlacedEquipment e;
    e.id = id;
    e.owner = 1;
    e.position.cell = {0, 20, 0};
    e.position.offset = {0.5f, 0.5f, 0.5f};
    e.velocity = {1.0f, 2.0f, 0.0f};
    return e;
}

// Previous and current begin equal, at tick 100, so any difference afterwards comes from stepping.
EquipmentTrack track_of(const sim::PlacedEquipment& r, std::uint8_t steps, std::uint8_t catch_up) {
    return EquipmentTrack{r, r, TrackTiming{motion(), 100, steps, catch_up}};
}

// The same record advanced n times by the simulation's sweep directly.
sim::PlacedEquipment swept(sim::PlacedEquipment r, const world::World& w, int n) {
    for (int i = 0; i < n; ++i) {
        sim::sweep_anchored_projectile(r.position, r.velocity, r.anchor, w, motion(), {0.0f, 0.0f, 0.0f});
    }
    return r;
}

TEST(EntityStep, StepsMatchTheSimulationAndStopAfterSix) {
    const world::World w = open_world();
    const std::optional<sim::WeatherState> no_weather;
    const StepContext context{nullptr, no_weather, {}, w};
    struct Case {
        std::uint8_t steps, catch_up;
        int taken;  // sweeps in the first tick
        std::uint8_t steps_after;
    };
    // Sweeps taken are the smaller of catch_up + 1 and 6 - steps. With 0 and 3 that is 4; with 4
    // and 5 only 2 are left.
    const Case cases[] = {
        {0, 0, 1, 1},
        {0, 3, 4, 4},
        {0, 5, 6, 6},
        {4, 5, 2, 6},  // catch-up runs out of allowance, the regular step too
        {6, 2, 0, 6},  // pending catch-up dropped without a step
    };
    // Guards the table: if a sweep left the record unchanged, the comparisons would pass whatever
    // number of steps was taken.
    ASSERT_NE(swept(falling(1), w, 1), falling(1));
    for (const Case& k : cases) {
        EquipmentTracks store;
        store.tracks.emplace(1, track_of(falling(1), k.steps, k.catch_up));
        step_equipment(store, context);
        const EquipmentTrack& t = store.tracks.at(1);
        EXPECT_EQ(t.current, swept(falling(1), w, k.taken)) << int(k.catch_up);
        EXPECT_EQ(t.timing.steps, k.steps_after);
        EXPECT_EQ(t.timing.catch_up, 0);
        // The tick moves once per sweep taken, so four sweeps end at 104 and a track out of
        // allowance stays at 100.
        EXPECT_EQ(t.timing.tick, 100u + static_cast<std::uint32_t>(k.taken));
        // The next tick: previous is where the first tick ended.
        step_equipment(store, context);
        EXPECT_EQ(t.previous, swept(falling(1), w, k.taken));
        // Only tracks still below the limit move again: those at 1 and 4 steps do, those at 6
        // stand still.
        const int more = k.steps_after < kMaxStepsPastMerge ? 1 : 0;
        EXPECT_EQ(t.current, swept(falling(1), w, k.taken + more));
    }
}

TEST(EntityStep, EmplacementsRecordTheLocalTickEvenWhenEmpty) {
    const world::World w = open_world();
    const std::optional<sim::WeatherState> no_weather;
    const StepContext context{nullptr, no_weather, {}, w};
    EmplacementTracks store;
    step_emplacements(store, 77, context);
    EXPECT_EQ(store.last_local, 77u);
}

TEST(EntityStep, SupplyStaysOnASolidRegionAndFallsElsewhere) {
    const std::optional<sim::WeatherState> no_weather;
    auto resting = falling(1);
    // The supporting cell lies directly below the supply's cell at y 20, and the normal points up.
    resting.anchor = sim::Anchor{{0, 19, 0}, {0, 1, 0}};
    resting.position.offset = {0.5f, 0.0f, 0.5f};

    // Everything unknown: the support is a uniformly solid region.
    const world::World solid = *world::World::create_uncovered({{-8, 0, -8}, {8, 32, 8}});
    EquipmentTracks store;
    store.tracks.emplace(1, track_of(resting, 0, 0));
    step_supplies(store, StepContext{nullptr, no_weather, {}, solid});
    auto expected = resting;
    // The speed of {1, 2, 0} is cleared while position and anchor stay as they were.
    expected.velocity = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(store.tracks.at(1).current, expected);

    // The support lies outside the world, or the cell is open: it falls and
    // loses its rest until the next snapshot.
    for (const world::Cell3 support : {world::Cell3{0, 19, 0}, world::Cell3{100, 19, 0}}) {
        // Runs for two supports: a cell inside these bounds, which is open, and one at x 100,
        // beyond the edge at 8.
        const world::World w = open_world();
        auto r = resting;
        r.anchor->cell = support;
        EquipmentTracks s;
        s.tracks.emplace(1, track_of(r, 0, 0));
        step_supplies(s, StepContext{nullptr, no_weather, {}, w});
        auto moved = r;
        // The expected record loses its anchor before the sweep, and keeps its speed, so it moves
        // as a free body in that same step.
        moved.anchor.reset();
        sim::sweep_projectile_in_bounds(moved.position, moved.velocity, w, motion(), {0.0f, 0.0f, 0.0f});
        EXPECT_EQ(s.tracks.at(1).current, moved);
        EXPECT_FALSE(s.tracks.at(1).current.anchor.has_value());
    }
}

}  // namespace
}  // namespace tovek::net::test
