/*
 * Checks the sums and state that ready the client's world for a frame: near plane and probe
 * radius, the reach of the weapons in play, render scale, changes of the viewed subject, and the
 * split of a time budget over work slots. Most calls under test are plain functions of their
 * arguments. AnchorReach is instead asked again and again about one changing record, and
 * update_view_context alters the context passed to it. The slot tests give run_work_slots a manual
 * clock that their recorder advances, so shares and loop time can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/frame/world_preparation.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client::world_preparation_test {
namespace {

using namespace std::chrono_literals;

// Whole nanoseconds keep budgets and shares exact: 2.1 ms is ns(2'100'000), with no fraction to
// round.
sim::Duration ns(std::uint64_t n) { return sim::Duration::from_nanos(n); }

TEST(WorldPreparation, CameraParametersForAWideWindow) {
    // 1920 x 1080 at 75 degrees: t = tan(37.5 deg), a = 16/9.
    const double t = std::tan(75.0 * 3.14159265358979 / 360.0);
    const double a = 1920.0 / 1080.0;
    // For a plane one unit from the eye, t is half its height and t * a half its width, so k is
    // the distance to its corner. Dividing 0.222 by k turns a limit on the corner's distance into
    // one on the plane's.
    const double k = std::sqrt(t * t * (a * a + 1.0) + 1.0);
    EXPECT_NEAR(t, 0.7673, 1e-4);
    EXPECT_NEAR(k, 1.8573, 1e-4);
    const CameraParameters p = camera_parameters(75.0f, 1920, 1080);
    EXPECT_FLOAT_EQ(p.near, 0.05f);  // 0.222 / k = 0.1195 is farther
    // The radius is the corner distance plus 0.003: 0.05 * 1.8573 + 0.003 = 0.0959.
    EXPECT_NEAR(p.probe_radius, 0.0959, 1e-4);
    // A very wide view pulls the near plane in below 0.05.
    const CameraParameters wide = camera_parameters(150.0f, 3840, 1080);
    // Here the half angle, 75 degrees, is written out, so the divisor is 180. With tw = 3.732 and
    // aw = 3.556, kw is about 13.8 and the near plane lands near 0.016.
    const double tw = std::tan(75.0 * 3.14159265358979 / 180.0), aw = 3840.0 / 1080.0;
    const double kw = std::sqrt(tw * tw * (aw * aw + 1.0) + 1.0);
    EXPECT_NEAR(wide.near, 0.222 / kw, 1e-6);
    // Once the corner limit sets the near plane, near * k is 0.222 whatever the window's shape, so
    // the radius no longer depends on the angle.
    EXPECT_NEAR(wide.probe_radius, 0.222 + 0.003, 1e-5);
}

TEST(WorldPreparation, AnchorReachCountsMeleeAndCappedBuildTools) {
    defs::WeaponDef rifle, spade, block;
    rifle.range = 200;
    spade.mechanism = defs::WeaponMechanism::Melee;
    spade.range = 4;
    block.mechanism = defs::WeaponMechanism::Build;
    block.range = 9;  // counted as 6
    const defs::WeaponDef* none[] = {&rifle};
    const defs::WeaponDef* melee[] = {&rifle, &spade};
    const defs::WeaponDef* all[] = {&rifle, &spade, &block};
    // With no melee or build tool present the reach is exactly zero: nothing is added, and the
    // rifle's 200 does not count.
    EXPECT_EQ(anchor_reach(none), 0.0f);
    // The expected values are the longest counted range plus 2.7739863: 4 for the spade here, 6
    // for the capped block below.
    EXPECT_FLOAT_EQ(anchor_reach(melee), 6.7739863f);
    EXPECT_FLOAT_EQ(anchor_reach(all), 8.7739863f);
}

TEST(WorldPreparation, AnchorReachFollowsTheInstalledContent) {
    defs::WeaponDef rifle, spade, block;
    rifle.range = 200;
    spade.mechanism = defs::WeaponMechanism::Melee;
    spade.range = 4;
    block.mechanism = defs::WeaponMechanism::Build;
    block.range = 9;  // counted as 6
    const auto content_of = [](std::initializer_list<defs::WeaponDef> weapons) {
        net::SessionContent c;
        // A team comes first so that the walk over the definitions has to pass one that is not a
        // weapon.
        c.definitions.emplace_back(defs::TeamDef{"red", "Red", {}});
        for (const defs::WeaponDef& w : weapons) c.definitions.emplace_back(defs::Box<defs::WeaponDef>(w));
        return c;
    };
    net::SessionRecord r;
    AnchorReach reach;
    EXPECT_EQ(reach.of(r), 0.0f);
    r.content = content_of({rifle, spade});
    r.content_identity = net::Digest{1};
    r.content_installed = true;
    EXPECT_FLOAT_EQ(reach.of(r), 6.7739863f);
    EXPECT_FLOAT_EQ(reach.of(r), 6.7739863f);
    // A new manifest: its identity is known before its content replaces the
    // one installed, which still answers.
    r.content_identity = net::Digest{2};
    r.content_installed = false;
    EXPECT_FLOAT_EQ(reach.of(r), 6.7739863f);
    // While content_installed is false the answer must follow the content actually present. The
    // identity was already 2 on the previous call, which gave the spade's 6.77; an answer
    // remembered under that identity would be stale for the block.
    r.content = content_of({block, rifle});
    EXPECT_FLOAT_EQ(reach.of(r), 8.7739863f);
    r.content_installed = true;
    EXPECT_FLOAT_EQ(reach.of(r), 8.7739863f);
    // Content staged without an identity is walked as it stands.
    r.content_identity.reset();
    // content_installed is still true here, so the missing identity alone has to keep the earlier
    // 8.77 from being returned for a lone rifle.
    r.content = content_of({rifle});
    EXPECT_EQ(reach.of(r), 0.0f);
    r.content.reset();
    EXPECT_EQ(reach.of(r), 0.0f);
}

TEST(WorldPreparation, RenderScaleAndScaledSize) {
    // The setting has a floor of 0.5, and it applies only when the flag is true; otherwise the
    // scale is 1.
    EXPECT_EQ(render_scale(0.3f, true), 0.5f);
    EXPECT_EQ(render_scale(0.8f, true), 0.8f);
    EXPECT_EQ(render_scale(0.8f, false), 1.0f);
    EXPECT_EQ(scaled_surface_size(0.5f, {1281, 721}), (SurfaceSize{641, 361}));  // 640.5 rounds away
    // Half of 1 is 0.5, which rounds to 1, so the smallest surface does not shrink to nothing.
    EXPECT_EQ(scaled_surface_size(0.5f, {1, 1}), (SurfaceSize{1, 1}));
}

TEST(WorldPreparation, ViewContextChangesWithSubjectLifeAndEpoch) {
    ViewContext c;
    const ViewSubject own{ViewKind::OwnPlayer, 3, 77, 1};
    EXPECT_TRUE(update_view_context(c, own));
    // The flag is set by the caller once its preparation is done. update_view_context clears it on
    // a change and otherwise leaves it alone.
    c.view_prepared = true;
    EXPECT_FALSE(update_view_context(c, own));
    EXPECT_TRUE(c.view_prepared);
    // Each of these differs from own in one field: life, player, epoch, then kind. Any one of them
    // must be enough to demand a new preparation.
    for (ViewSubject next : {ViewSubject{ViewKind::OwnPlayer, 4, 77, 1}, ViewSubject{ViewKind::OwnPlayer, 3, 78, 1},
                             ViewSubject{ViewKind::OwnPlayer, 3, 77, 2}, ViewSubject{ViewKind::ObservedPlayer, 3, 77, 1}}) {
        // A new context per case, already prepared for own, keeps one case's subject from becoming
        // the starting point of the next.
        ViewContext d{own, true};
        EXPECT_TRUE(update_view_context(d, next));
        EXPECT_FALSE(d.view_prepared);
    }
    // Nobody viewed is a subject of its own: prepared once, it stays so
    // until someone is viewed or the epoch changes.
    const ViewSubject nobody{ViewKind::None, 0, 0, 1};
    ViewContext none;
    EXPECT_TRUE(update_view_context(none, nobody));
    none.view_prepared = true;
    EXPECT_FALSE(update_view_context(none, nobody));
    EXPECT_TRUE(none.view_prepared);
    EXPECT_TRUE(update_view_context(none, ViewSubject{ViewKind::None, 0, 0, 2}));
    EXPECT_FALSE(none.view_prepared);
    none.view_prepared = true;
    EXPECT_TRUE(update_view_context(none, own));
    EXPECT_FALSE(none.view_prepared);
}

// What counts as a tick's change of the viewed subject: kind, player, and
// the life of the own player only; the epoch is the frame's business.
TEST(WorldPreparation, ASubjectChangesWithKindPlayerOrTheOwnLife) {
    const ViewSubject own{ViewKind::OwnPlayer, 3, 77, 1};
    const ViewSubject observed{ViewKind::ObservedPlayer, 5, 12, 1};
    struct Row {
        ViewSubject before;
        ViewSubject after;
        SubjectChange change;
    };
    // Unlike update_view_context, this comparison ignores the epoch and tells a new life of the
    // own player from a new subject. An observed player going from life 5 to 6 gives None, while
    // the own player going from 3 to 4 gives OwnLife.
    const Row rows[] = {
        {own, own, SubjectChange::None},
        {own, ViewSubject{ViewKind::OwnPlayer, 4, 77, 1}, SubjectChange::OwnLife},
        {own, ViewSubject{ViewKind::OwnPlayer, 3, 78, 1}, SubjectChange::Subject},
        {own, ViewSubject{ViewKind::OwnPlayer, 3, 77, 2}, SubjectChange::None},
        {own, observed, SubjectChange::Subject},
        {own, ViewSubject{}, SubjectChange::Subject},
        {ViewSubject{}, own, SubjectChange::Subject},
        {ViewSubject{}, ViewSubject{}, SubjectChange::None},
        {observed, ViewSubject{ViewKind::ObservedPlayer, 6, 12, 1}, SubjectChange::None},
        {observed, ViewSubject{ViewKind::ObservedPlayer, 5, 13, 1}, SubjectChange::Subject},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(subject_change(row.before, row.after), row.change)
            << int(row.before.kind) << "/" << row.before.life << "/" << row.before.id << " -> " << int(row.after.kind)
            << "/" << row.after.life << "/" << row.after.id;
    }
}

// Records each slot's number and share; slot 10 charges its storm time and
// every slot spends `spend` of the manual clock.
class RecordingSlots final : public WorkSlots {
public:
    // The clock must be the one handed to run_work_slots, and must outlive the recorder, which
    // keeps a reference. On another clock the loop would see no time pass.
    explicit RecordingSlots(os::ManualClock& clock, std::chrono::nanoseconds spend = 0ns) : clock_(clock), spend_(spend) {}
    std::optional<std::string> run(std::uint32_t slot, sim::Duration share, sim::Duration& storm) override {
        ran.push_back(slot);
        shares.push_back(share);
        // Time passes before the failure check, so a failing slot still costs its time.
        clock_.advance(spend_);
        if (slot == kStormSlot) storm = storm_charge;
        if (slot == fail_slot) return "Not enough graphics memory for the visible scene.";
        return std::nullopt;
    }
    std::vector<std::uint32_t> ran;
    std::vector<sim::Duration> shares;
    sim::Duration storm_charge;
    // Slot numbers in these tests stop at 11, so 99 means that no slot fails.
    std::uint32_t fail_slot = 99;

private:
    os::ManualClock& clock_;
    std::chrono::nanoseconds spend_;
};

TEST(WorkSlots, RotationFollowsPresentedFrames) {
    os::ManualClock clock;
    RecordingSlots slots(clock);
    run_work_slots(clock, ns(11'000'000), 11, 13, true, slots);
    // The first slot is the frame count modulo the slot count, 13 % 11 = 2, and the order wraps
    // from 10 to 0.
    EXPECT_EQ(slots.ran, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));
    // Nothing was spent: each slot gets an equal share of the whole budget.
    EXPECT_EQ(slots.shares.front(), ns(1'000'000));
    // A share is the budget left divided by the slots left, so the last slot is offered
    // everything: 11 ms / 1.
    EXPECT_EQ(slots.shares.back(), ns(11'000'000));
    RecordingSlots twelve(clock);
    run_work_slots(clock, ns(12'000'000), 12, 13, true, twelve);
    EXPECT_EQ(twelve.ran, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
    EXPECT_EQ(twelve.shares.front(), ns(1'000'000));
}

TEST(WorkSlots, LaterSlotsShareWhatEarlierOnesLeft) {
    os::ManualClock clock;
    RecordingSlots slots(clock, 1ms);
    slots.storm_charge = ns(2'000'000);
    const SlotLoop loop = run_work_slots(clock, ns(22'000'000), 11, 9, true, slots);
    // Slot order 9, 10, 0, ...: 22/11; (22-1)/10; (22-2-2)/9 after the storms.
    ASSERT_GE(slots.shares.size(), 3u);
    EXPECT_EQ(slots.shares[0], ns(2'000'000));
    EXPECT_EQ(slots.shares[1], ns(2'100'000));
    EXPECT_EQ(slots.shares[2], ns(2'000'000));
    EXPECT_EQ(loop.storm_charge, ns(2'000'000));
    // Loop time is clock time alone, 11 slots of 1 ms. The storm charge lowers the later shares
    // but is reported apart from it.
    EXPECT_EQ(loop.loop_time, ns(11'000'000));
}

TEST(WorkSlots, ZeroShareRunsOnlyStormsAndMeshing) {
    os::ManualClock clock;
    RecordingSlots slots(clock);
    run_work_slots(clock, ns(0), 11, 4, true, slots);
    // From slot 4 the loop passes over 4 to 9, runs 10, wraps, passes over 0 and runs 1. Both are
    // still told that their share is zero.
    EXPECT_EQ(slots.ran, (std::vector<std::uint32_t>{10, 1}));
    EXPECT_EQ(slots.shares, (std::vector<sim::Duration>{ns(0), ns(0)}));
    // Unprepared, the slot filter comes first: meshing alone.
    RecordingSlots unprepared(clock);
    run_work_slots(clock, ns(0), 11, 4, false, unprepared);
    EXPECT_EQ(unprepared.ran, (std::vector<std::uint32_t>{1}));
}

TEST(WorkSlots, AnUnpreparedViewGivesOverviewAndMeshingAllThatIsLeft) {
    os::ManualClock clock;
    RecordingSlots slots(clock, 3ms);
    run_work_slots(clock, ns(10'000'000), 11, 1, false, slots);
    EXPECT_EQ(slots.ran, (std::vector<std::uint32_t>{1, 0}));
    // The share is not divided by the slots left: slot 1 is offered all 10 ms, and slot 0 the 7 ms
    // that remain after it spent 3.
    EXPECT_EQ(slots.shares, (std::vector<sim::Duration>{ns(10'000'000), ns(7'000'000)}));
}

TEST(WorkSlots, AFailureEndsTheLoop) {
    os::ManualClock clock;
    RecordingSlots slots(clock);
    slots.fail_slot = 1;
    const SlotLoop loop = run_work_slots(clock, ns(11'000'000), 11, 0, true, slots);
    // The failing slot counts as run, and slots 2 to 10 are never started.
    EXPECT_EQ(slots.ran, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(loop.failure, "Not enough graphics memory for the visible scene.");
}

}  // namespace
}  // namespace tovek::client::world_preparation_test
