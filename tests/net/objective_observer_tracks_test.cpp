// Objective and observed-player histories sampled at the render time.

#include <gtest/gtest.h>

#include <cmath>

#include "net/objective_tracks.hpp"
#include "net/observer_track.hpp"

namespace tovek::net {
namespace {

// Shorthand for a position: whole cells first, then the fraction within the cell on each axis. The
// result of create is dereferenced directly, so arguments must be ones it accepts; the tests keep
// fractions from 0 to just under 1.
world::Position at(std::int64_t x, std::int64_t y, std::int64_t z, float fx = 0.0f, float fy = 0.0f, float fz = 0.0f) {
    return *world::Position::create({x, y, z}, {fx, fy, fz});
}

// Blending uses the two present samples around the requested time. At 11, between counts 10 and
// 14, the weight is (11 - 10) / (14 - 10) = 0.25, so x goes from 0 to 1. Had the absent sample at
// 12 been kept, x = 50 would pull the result far off.
TEST(PositionTrack, SamplesClampToTheEndsAndBlendBetween) {
    PositionTrack track;
    track.append({true, 10, at(0, 0, 0)});
    track.append({false, 12, at(50, 0, 0)});  // absent samples are skipped
    track.append({true, 14, at(4, 0, 0)});
    EXPECT_EQ(sample_position_track(track, 3.0), at(0, 0, 0));
    EXPECT_EQ(sample_position_track(track, 20.0), at(4, 0, 0));
    EXPECT_EQ(sample_position_track(track, 11.0), at(1, 0, 0));
    EXPECT_EQ(sample_position_track(track, 13.0), at(3, 0, 0));

    // Eleven present samples have now been appended: counts 10, 14 and 20 to 28. With 21 left in
    // front, the track holds 21 to 28, so 10, 14 and 20 were pushed out.
    for (int i = 0; i < 9; ++i) track.append({true, 20u + i, at(i, 0, 0)});
    EXPECT_EQ(track.size, kTrackSamples);
    EXPECT_EQ(track.samples[0].count, 21u);  // the oldest went first
}

TEST(SamePlace, AThousandthAcrossAndEightCellsUpOrDown) {
    EXPECT_TRUE(same_place(at(5, 5, 5, 0.5f), at(5, 5, 5, 0.5009f)));
    EXPECT_FALSE(same_place(at(5, 5, 5, 0.5f), at(5, 5, 5, 0.502f)));
    EXPECT_TRUE(same_place(at(5, 5, 5, 0.0f, 0.0f, 0.9995f), at(5, 5, 6)));  // measured across the cell edge
    EXPECT_TRUE(same_place(at(5, 13, 5), at(5, 5, 5)));
    EXPECT_FALSE(same_place(at(5, 13, 5, 0.0f, 0.01f), at(5, 5, 5)));
}

// A running match with bases 10 cells apart along x, each flag 20 cells above its base, and one
// control point. Tests apply it, change a field and apply it again, so a difference in the history
// comes from that change.
protocol::ObjectiveRecord record(std::size_t teams) {
    protocol::ObjectiveRecord r;
    r.running = true;
    r.teams.resize(teams);
    for (std::size_t i = 0; i < teams; ++i) {
        r.teams[i].anchor = at(10 * static_cast<std::int64_t>(i), 0, 0);
        r.teams[i].flag.position = at(10 * static_cast<std::int64_t>(i), 20, 0);
    }
    r.markers = {{at(100, 0, 0, 0.5f), std::nullopt, std::nullopt, 0, false}};
    return r;
}

// The first number passed to apply orders the updates, and the second is the snapshot tick on
// which the update arrived. The first move, 0.0005 sideways, is within the limit and extends the
// track; the next, 0.002, exceeds it and restarts the track.
TEST(ObjectiveTracks, ControlPointsGlideOnlyWithinTheSamePlace) {
    ObjectiveTracks t;
    auto r = record(1);
    t.apply(1, 1, {1}, {1}, r);
    r.markers[0].position = at(100, 0, 0, 0.5005f);
    t.apply(2, 2, {1}, {1}, r);
    EXPECT_EQ(t.sample(2, 0.0f).control_points.size(), 1u);
    r.markers[0].position = at(100, 0, 0, 0.5025f);  // 0.002 sideways
    t.apply(3, 3, {1}, {1}, r);
    // One sample left: the point shows at its new place at every render time.
    EXPECT_EQ(t.sample(3, 0.0f).control_points[0], at(100, 0, 0, 0.5025f));
    // Tick 1000 is far past the newest sample, so the end is held. Agreeing with the early sample
    // at tick 3 shows that no older place is left to blend from.
    EXPECT_EQ(t.sample(1000, 0.0f).control_points[0], at(100, 0, 0, 0.5025f));

    // A stale update changes nothing.
    r.markers[0].position = at(0, 0, 0);
    // The arrival tick moves on to 4 but the update number is still 3, and the number decides.
    // Otherwise the point would jump to the origin.
    t.apply(3, 4, {1}, {1}, r);
    EXPECT_EQ(t.sample(1000, 0.0f).control_points[0], at(100, 0, 0, 0.5025f));
}

TEST(ObjectiveTracks, AFallingFlagKeepsItsHistoryAJumpSnapsIt) {
    // The two drops lie on either side of the eight-cell vertical limit: 20 to 17 is a fall, 20 to
    // 11 is a jump.
    for (const std::int64_t drop : {3, 9}) {
        ObjectiveTracks t;
        auto r = record(1);
        t.apply(1, 1, {1}, {1}, r);
        r.teams[0].flag.position = at(0, 20 - drop, 0);
        t.apply(2, 2, {1}, {1}, r);
        const TeamTrack& team = t.teams()[0];
        // Both cases keep two samples. A jump overwrites the marker in the older sample instead of
        // dropping that sample, so the base history beside it survives.
        ASSERT_EQ(team.size, 2u);
        const world::Position first_marker = team.samples[0].marker;
        // Six snapshot ticks late, the frame 5.5 ticks after the second
        // update draws halfway between the two.
        ASSERT_EQ(t.clock().render_time(7, 0.5f), 0.5);
        // Halfway between 20 and 17 is 18.5, which is cell 18 with a fraction of 0.5. After the
        // jump both samples hold 11, so any blend gives 11.
        const world::Position drawn = t.sample(7, 0.5f).markers[0];
        if (drop == 3) {
            EXPECT_EQ(first_marker, at(0, 20, 0));
            EXPECT_EQ(drawn, at(0, 18, 0, 0.0f, 0.5f));  // on its way down
        } else {
            EXPECT_EQ(first_marker, at(0, 11, 0));  // rewritten: shown at once
            EXPECT_EQ(drawn, at(0, 11, 0));
        }
        EXPECT_EQ(team.samples[0].base, at(0, 0, 0));  // the base did not move
    }
}

TEST(ObjectiveTracks, ACarriedFlagAScoreOrAStoppedMatchShowsAtOnce) {
    struct Case {
        const char* what;
        void (*change)(protocol::ObjectiveRecord&);
        // Whether the change also overwrites the older base. Being carried or returning concerns
        // the flag alone, while a score or a stopped match resets both histories.
        bool base_rewritten;
    };
    const Case cases[] = {
        {"carried", [](protocol::ObjectiveRecord& r) { r.teams[0].flag.carrier = 7; }, false},
        {"returning", [](protocol::ObjectiveRecord& r) { r.teams[0].flag.return_ticks = 10; }, false},
        {"scored", [](protocol::ObjectiveRecord& r) { r.teams[0].score = 1; }, true},
        {"stopped", [](protocol::ObjectiveRecord& r) { r.running = false; }, true},
    };
    for (const Case& c : cases) {
        ObjectiveTracks t;
        // Built anew for each case, because the change edits the record in place and would
        // otherwise carry over into the next one.
        auto r = record(2);
        t.apply(1, 1, {1, 1}, {1, 1}, r);
        // One cell down is a move that would normally glide, and the base shift of 0.0005 below is
        // within the sideways limit too. Any overwriting is therefore due to the change under
        // test.
        r.teams[0].flag.position = at(0, 19, 0);
        r.teams[0].anchor = at(0, 0, 0, 0.0005f);
        c.change(r);
        t.apply(2, 2, {1, 1}, {1, 1}, r);
        const TeamTrack& team = t.teams()[0];
        EXPECT_EQ(team.samples[0].marker, at(0, 19, 0)) << c.what;
        EXPECT_EQ(team.samples[0].base == at(0, 0, 0, 0.0005f), c.base_rewritten) << c.what;
    }

    // A stopped match also restarts every position track.
    ObjectiveTracks t;
    auto r = record(1);
    t.apply(1, 1, {1}, {1}, r);
    t.apply(2, 2, {1}, {1}, r);
    r.running = false;
    t.apply(3, 3, {1}, {1}, r);
    EXPECT_EQ(t.sample(3, 0.0f).control_points[0], r.markers[0].position);

    // A base whose presence bit changes is rewritten too.
    ObjectiveTracks u;
    auto q = record(1);
    u.apply(1, 1, {1}, {1}, q);
    // This shift is too small to count as a move, so the first list going from 1 to 0 is what
    // makes the base snap.
    q.teams[0].anchor = at(0, 0, 0, 0.0005f);
    u.apply(2, 2, {0}, {1}, q);
    EXPECT_EQ(u.teams()[0].samples[0].base, at(0, 0, 0, 0.0005f));
    // The bytes come from the newest update, not from the delayed render time, which at tick 2 has
    // not yet passed the first update.
    EXPECT_EQ(u.sample(2, 0.0f).first_team_bytes, (std::vector<std::uint8_t>{0}));
}

protocol::ObservedPlayer observed(std::uint64_t id, world::Position p, float yaw) {
    protocol::ObservedPlayer o;
    o.id = id;
    o.body.position = p;
    o.yaw = yaw;
    o.alive = true;
    return o;
}

// History survives a step of 7 cells but not one of 8 across and 1 up, whose length is sqrt(65),
// about 8.06. After that the position stays put, so a new id and then a new life each cause a
// restart by themselves.
TEST(ObserverTrack, OneLifeKeepsItsHistoryAJumpOrAnotherPlayerRestartsIt) {
    ObserverTrack t;
    t.push(1, 1, {1, 0}, observed(5, at(0, 0, 0), 0.0f));
    t.push(2, 2, {1, 0}, observed(5, at(7, 0, 0), 0.0f));
    EXPECT_EQ(t.size(), 2u);
    t.push(3, 3, {1, 0}, observed(5, at(15, 1, 0), 0.0f));  // 8.06 cells
    EXPECT_EQ(t.size(), 1u);
    t.push(4, 4, {1, 0}, observed(6, at(15, 1, 0), 0.0f));
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.sample(0).state->id, 6u);
    auto next_life = observed(6, at(15, 1, 0), 0.0f);
    next_life.life = 2;
    t.push(5, 5, {1, 0}, next_life);
    EXPECT_EQ(t.size(), 1u);
    // No observed player empties the track completely, where the other restarts leave the new
    // sample behind. Interpolation then returns an empty result, which callers have to check for.
    t.push(6, 6, {0, 0}, std::nullopt);
    EXPECT_EQ(t.size(), 0u);
    EXPECT_FALSE(interpolate_observed_player(t, 6, 0.0f));
    t.push(7, 7, {0, 0}, std::nullopt);  // nobody, still nothing kept
    EXPECT_EQ(t.size(), 0u);
}

TEST(ObserverTrack, YawTakesTheShortArcAndSteppedFieldsSwitchAtTheEnd) {
    ObserverTrack t;
    auto a = observed(5, at(0, 0, 0), 3.1f);
    auto b = observed(5, at(2, 0, 0), -3.1f);
    b.body.crouched = true;
    b.pitch = 0.5f;
    // The update numbers start at 100, yet the render time below is 0.25: the clock counts from
    // the first update, which is 0, and the second is 1.
    t.push(100, 1, {1, 0}, a);
    t.push(101, 2, {1, 0}, b);
    // Six snapshot ticks late: a frame 5.25 ticks after the second update
    // draws a quarter of the way from a to b.
    ASSERT_EQ(t.clock().render_time(7, 0.25f), 0.25);
    const auto p = interpolate_observed_player(t, 7, 0.25f);
    ASSERT_TRUE(p);
    // 3.1 to -3.1 through pi is 0.0832 rad; a quarter of it is past 3.12.
    EXPECT_NEAR(p->yaw, 3.1f + 0.25f * (2.0f * 3.1415927f - 6.2f), 1e-5f);
    EXPECT_FALSE(p->body.crouched);
    // Pitch blends plainly, 0.25 * 0.5 = 0.125, and x moves 0.25 * 2 = 0.5 of a cell. Crouching
    // has no halfway state, so it keeps the older value until the newer sample is reached.
    EXPECT_FLOAT_EQ(p->pitch, 0.125f);
    EXPECT_EQ(p->body.position, at(0, 0, 0, 0.5f));
    // Long past the last sample the newer state is returned as it is, with yaw at -3.1 and not at
    // an unwrapped value above pi.
    const auto end = interpolate_observed_player(t, 1000, 0.0f);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->body.crouched);
    EXPECT_FLOAT_EQ(end->yaw, -3.1f);
}

}  // namespace
}  // namespace tovek::net
