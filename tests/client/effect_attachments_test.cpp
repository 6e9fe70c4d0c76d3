#include <gtest/gtest.h>

#include <vector>

#include "client/effect_attachments.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

// Each emission takes `cost` of the manual clock.
struct RecordingEmitter final : AttachmentEmitter {
    RecordingEmitter(os::ManualClock& clock, std::chrono::nanoseconds cost) : clock(clock), cost(cost) {}
    std::size_t weapon_count() const override { return 3; }
    void emit_anchors(const AttachmentRequest& r) override {
        emitted.push_back(r.actor);
        clock.advance(cost);
    }
    os::ManualClock& clock;
    std::chrono::nanoseconds cost;
    std::vector<std::uint64_t> emitted;
};

AttachmentQueue queue_of(std::initializer_list<AttachmentRequest> requests, std::uint64_t generation = 4) {
    AttachmentQueue q;
    q.generation = generation;
    q.pending.assign(requests);
    return q;
}

TEST(EffectAttachments, AnEmptyQueueLeavesTheEstimateAlone) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 1ms);
    AttachmentQueue q;
    const AttachmentStep step = run_effect_attachments(q, sim::Duration::from_nanos(5'000'000), clock, e);
    EXPECT_EQ(step.taken, 0u);
    EXPECT_FALSE(q.cost.present);
}

TEST(EffectAttachments, StaleGenerationsAndUnknownWeaponsAreDropped) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 0ns);
    AttachmentQueue q = queue_of({{1, 3, 0}, {2, 4, 0}, {3, 4, 200}, {4, 4, 2}});
    // Without an estimate the whole budget counts as one free unit: one
    // request per frame, unless the budget is unbounded.
    run_effect_attachments(q, sim::Duration::max(), clock, e);
    EXPECT_EQ(e.emitted, (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(q.dropped_unknown_weapon, 1u);
    EXPECT_TRUE(q.pending.empty());
}

TEST(EffectAttachments, TheLearnedCostDecidesHowManyRun) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 2ms);
    AttachmentQueue q = queue_of({{1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {5, 4, 0}});
    // No estimate yet: due_ticks with a zero step gives one request.
    run_effect_attachments(q, sim::Duration::from_nanos(7'000'000), clock, e);
    EXPECT_EQ(e.emitted.size(), 1u);
    EXPECT_TRUE(q.cost.present);
    EXPECT_DOUBLE_EQ(q.cost.mean, 0.002);
    // 7 ms at 2 ms a request: three of the four left.
    const AttachmentStep step = run_effect_attachments(q, sim::Duration::from_nanos(7'000'000), clock, e);
    EXPECT_EQ(step.taken, 3u);
    EXPECT_EQ(step.time, sim::Duration::from_nanos(6'000'000));
    EXPECT_EQ(q.pending.size(), 1u);
}

TEST(EffectAttachments, ALongRequestStopsTheStep) {
    os::ManualClock clock;
    RecordingEmitter e(clock, 1ms);
    AttachmentQueue q = queue_of({{1, 4, 0}, {2, 4, 0}, {3, 4, 0}});
    q.cost.observe(0.001);
    e.cost = 6ms;  // the first request overruns the 5 ms budget
    const AttachmentStep step = run_effect_attachments(q, sim::Duration::from_nanos(5'000'000), clock, e);
    EXPECT_EQ(step.taken, 1u);
    EXPECT_EQ(q.pending.size(), 2u);
}

TEST(EffectAttachments, AnchorOriginsAndRenderTick) {
    const Point3 def{0.1f, 0.2f, 0.3f}, model{1.0f, 1.0f, 1.0f}, sight{2.0f, 2.0f, 2.0f};
    EXPECT_EQ(anchor_origin(AnchorKind::Event, true, 1.0f, def, model, sight), std::nullopt);
    EXPECT_EQ(anchor_origin(AnchorKind::Grip, true, 1.0f, def, model, sight), def);
    EXPECT_EQ(anchor_origin(AnchorKind::Muzzle, true, 0.5f, def, model, sight), sight);
    EXPECT_EQ(anchor_origin(AnchorKind::Muzzle, true, 0.49f, def, model, sight), model);
    EXPECT_EQ(anchor_origin(AnchorKind::Muzzle, false, 1.0f, def, model, sight), model);
    EXPECT_EQ(anchor_origin(AnchorKind::Muzzle, true, 1.0f, def, std::nullopt, sight), def);
    EXPECT_DOUBLE_EQ(attachment_render_tick(20.0, 0.5f, 30.0), 14.5);
    EXPECT_DOUBLE_EQ(attachment_render_tick(40.0, 0.5f, 30.0), 30.0);  // no later than newest + 6 - 6
    EXPECT_DOUBLE_EQ(attachment_render_tick(-3.0, 0.25f, 30.0), -6.0);
    EXPECT_EQ(particle_attachment_line(1, 77, true, AnchorKind::Muzzle, world::Position{{1, 2, 3}, {0.5f, 0.0f, 0.25f}},
                                       {0.0f, 0.0f, 1.0f}, world::Position{{1, 3, 3}, {}}),
              "particle_attachment weapon=1 actor=77 local=true anchor=Muzzle position=Position { cell: [1, 2, 3], "
              "offset: [0.5, 0.0, 0.25] } forward=[0.0, 0.0, 1.0] eye=Position { cell: [1, 3, 3], offset: [0.0, 0.0, "
              "0.0] }");
}

}  // namespace
}  // namespace tovek::client
