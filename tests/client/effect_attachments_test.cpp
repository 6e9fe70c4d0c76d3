/*
 * Drives the attachment queue with a hand-moved clock, so that request costs are exact and no test
 * depends on real time. A test fills a queue, runs one or more steps over it, then checks what was
 * emitted, what is still pending and what the pacing learned. The emitter and the step must share
 * one clock, because the emitter moves it forward to stand for work. The last two tests leave the
 * queue aside and check pure geometry: where an anchor starts and how a model's frame places it.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>
#include <vector>

#include "client/presentation/effect_attachments.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

// Each emission takes `cost` of the manual clock.
struct RecordingEmitter final : AttachmentEmitter {
    RecordingEmitter(os::ManualClock& clock, std::chrono::nanoseconds cost) : clock(clock), cost(cost) {}
    // Weapons 0 to 2 are known; an index of 3 or more counts as unknown.
    std::size_t weapon_count() const override { return 3; }
    void emit_anchors(const render::EffectEvent& r) override {
        emitted.push_back(r.value);
        clock.advance(cost);
    }
    // Held by reference, so the clock must outlive the emitter and be the one passed to run().
    os::ManualClock& clock;
    std::chrono::nanoseconds cost;
    std::vector<std::uint64_t> emitted;
};

// Requests as {actor, generation, weapon}; the frame's generation is 4.
struct Requests {
    std::vector<render::EffectEvent> pending;
    // Kept between calls to run(), so a cost learned in one step sets how many requests the next
    // one takes.
    AttachmentPacing pacing;
    AttachmentStep run(sim::Duration budget, const os::Clock& clock, AttachmentEmitter& e) {
        return run_effect_attachments(pending, 4, pacing, budget, clock, e);
    }
};

Requests queue_of(std::initializer_list<std::array<std::uint64_t, 3>> requests) {
    Requests q;
    for (const auto& [actor, generation, weapon] : requests)
        q.pending.push_back({actor, generation, 0, 0, static_cast<std::uint8_t>(weapon)});
    return q;
}

TEST(EffectAttachments, AnEmptyQueueLeavesTheEstimateAlone) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 1ms);
    Requests q;
    const AttachmentStep step = q.run(sim::Duration::from_nanos(5'000'000), clock, e);
    EXPECT_EQ(step.taken, 0u);
    EXPECT_FALSE(q.pacing.cost.present);
}

TEST(EffectAttachments, StaleGenerationsAndUnknownWeaponsAreDropped) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 0ns);
    // Actor 1 is of generation 3, not 4, and actor 3 names weapon 200 of 3. Only the latter adds
    // to the unknown-weapon count, yet both leave the queue.
    Requests q = queue_of({{1, 3, 0}, {2, 4, 0}, {3, 4, 200}, {4, 4, 2}});
    // Without an estimate the whole budget counts as one free unit: one
    // request per frame, unless the budget is unbounded.
    q.run(sim::Duration::max(), clock, e);
    EXPECT_EQ(e.emitted, (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(q.pacing.dropped_unknown_weapon, 1u);
    EXPECT_TRUE(q.pending.empty());
}

TEST(EffectAttachments, TheLearnedCostDecidesHowManyRun) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 2ms);
    Requests q = queue_of({{1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {5, 4, 0}});
    // No estimate yet: due_ticks with a zero step gives one request.
    q.run(sim::Duration::from_nanos(7'000'000), clock, e);
    EXPECT_EQ(e.emitted.size(), 1u);
    EXPECT_TRUE(q.pacing.cost.present);
    // The mean is in seconds, while budgets are in nanoseconds; the first sample becomes the mean
    // as it is.
    EXPECT_DOUBLE_EQ(q.pacing.cost.mean, 0.002);
    // 7 ms at 2 ms a request: three of the four left.
    const AttachmentStep step = q.run(sim::Duration::from_nanos(7'000'000), clock, e);
    // 7 / 2 = 3.5 rounds down to three, which take 6 ms and leave 5 - 1 - 3 = 1 request pending.
    EXPECT_EQ(step.taken, 3u);
    EXPECT_EQ(step.time, sim::Duration::from_nanos(6'000'000));
    EXPECT_EQ(q.pending.size(), 1u);
}

TEST(EffectAttachments, ALongRequestStopsTheStep) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 1ms);
    Requests q = queue_of({{1, 4, 0}, {2, 4, 0}, {3, 4, 0}});
    // At 1 ms a request the 5 ms budget has room for all three, so only the time measured during
    // the step can end it early.
    q.pacing.cost.observe(0.001);
    e.cost = 6ms;  // the first request overruns the 5 ms budget
    const AttachmentStep step = q.run(sim::Duration::from_nanos(5'000'000), clock, e);
    EXPECT_EQ(step.taken, 1u);
    EXPECT_EQ(q.pending.size(), 2u);
}

TEST(EffectAttachments, AnchorOriginsAndTheirLine) {
    const Point3 def{0.1f, 0.2f, 0.3f}, model{1.0f, 1.0f, 1.0f}, sight{2.0f, 2.0f, 2.0f};
    EXPECT_EQ(anchor_origin(defs::BurstAnchor::Event, true, 1.0f, def, model, sight), std::nullopt);
    EXPECT_EQ(anchor_origin(defs::BurstAnchor::Grip, true, 1.0f, def, model, sight), def);
    // The sight is taken from 0.5 upwards, that value included; just below it the model's point is
    // used.
    EXPECT_EQ(anchor_origin(defs::BurstAnchor::Muzzle, true, 0.5f, def, model, sight), sight);
    EXPECT_EQ(anchor_origin(defs::BurstAnchor::Muzzle, true, 0.49f, def, model, sight), model);
    EXPECT_EQ(anchor_origin(defs::BurstAnchor::Muzzle, false, 1.0f, def, model, sight), model);
    // Without a model point the muzzle falls back to the default, even though a sight point is
    // given.
    EXPECT_EQ(anchor_origin(defs::BurstAnchor::Muzzle, true, 1.0f, def, std::nullopt, sight), def);
    EXPECT_EQ(particle_attachment_line(1, 77, true, defs::BurstAnchor::Muzzle, world::Position{{1, 2, 3}, {0.5f, 0.0f, 0.25f}},
                                       {0.0f, 0.0f, 1.0f}, world::Position{{1, 3, 3}, {}}),
              "particle_attachment weapon=1 actor=77 local=true anchor=Muzzle position=Position { cell: [1, 2, 3], "
              "offset: [0.5, 0.0, 0.25] } forward=[0.0, 0.0, 1.0] eye=Position { cell: [1, 3, 3], offset: [0.0, 0.0, "
              "0.0] }");
}

// A frame turned a quarter about y and scaled by 2: x goes to -z, z to +x.
TEST(EffectAttachments, AnAnchorIsCarriedThroughItsModelsFrame) {
    const ModelFrame frame{{1.0f, 2.0f, 3.0f}, {{{0.0f, 0.0f, -2.0f}, {0.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f}}}};
    const std::optional<PlacedAnchor> placed = place_anchor(frame, {0.5f, 0.25f, 1.0f});
    ASSERT_TRUE(placed);
    // Origin plus each coordinate times its axis: x = 1 + 1.0 * 2 = 3, y = 2 + 0.25 * 2 = 2.5, z =
    // 3 - 0.5 * 2 = 2.
    EXPECT_EQ(placed->offset, (Point3{3.0f, 2.5f, 2.0f}));
    // The basis drops the scale of 2 that the offset keeps, so directions have unit length;
    // forward is the third axis.
    EXPECT_EQ(placed->basis[0], (Point3{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(placed->basis[1], (Point3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(placed->forward, (Point3{1.0f, 0.0f, 0.0f}));
    ModelFrame flat = frame;
    flat.axes[1] = {0.0f, 0.0f, 0.0f};  // a zero scale has no direction
    EXPECT_FALSE(place_anchor(flat, {0.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace tovek::client
