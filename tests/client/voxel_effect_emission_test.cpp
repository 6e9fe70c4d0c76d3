#include "client/presentation/voxel_effect_emission.hpp"
#include "net/session/session_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tovek::client::voxel_effect_emission_test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSolid = 0x01000000u;
constexpr std::uint32_t kDamageOne = 0x04000000u;  // bit 26

// Red 255, green 51, blue 0: the colour 1.0, 0.2, 0.0.
constexpr std::uint32_t kOrange = kSolid | 0x0033FFu;
constexpr std::uint32_t kBlue = kSolid | 0xFF0000u;

net::ChangeRecord change(std::uint32_t before, std::uint32_t after, bool collapsed = false) {
    net::ChangeRecord c;
    c.cell = {10, 5, -3};
    c.previous_value = before;
    c.previous_material = before != 0 ? 1 : 0;
    c.value = after;
    c.material = after != 0 ? 1 : 0;
    c.collapsed = collapsed;
    return c;
}

// Block (10, 5, -3) has its centre at (10.5, 5.5, -2.5).
TEST(VoxelEffects, EachChangeShowsItsKindColourAndPoint) {
    // Standing east of the block: the eye is 3 cells east and 1.2 up.
    const world::Position east{{13, 6, -3}, {0.5f, 0.7f, 0.5f}};
    // Far below and a little west.
    const world::Position below{{9, 0, -3}, {0.5f, 0.5f, 0.5f}};
    // North of it (smaller z), level with it.
    const world::Position north{{10, 5, -9}, {0.5f, 0.5f, 0.5f}};
    struct Row {
        const char* name;
        net::ChangeRecord change;
        world::Position eye;
        VoxelEffectKind kind;
        std::array<float, 3> colour;
        world::Cell3 cell;
        std::array<float, 3> offset;
    };
    const Row rows[] = {
        // A break shows at the centre, whatever the eye.
        {"break", change(kOrange, 0), east, VoxelEffectKind::Remove, {1.0f, 0.2f, 0.0f}, {10, 5, -3}, {0.5f, 0.5f, 0.5f}},
        {"collapse", change(kOrange, 0, true), below, VoxelEffectKind::Collapse, {1.0f, 0.2f, 0.0f}, {10, 5, -3},
         {0.5f, 0.5f, 0.5f}},
        // Damage: 0.65 cells east of the centre, 11.15, in the old colour.
        {"damage east", change(kOrange, kBlue | kDamageOne), east, VoxelEffectKind::Damage, {1.0f, 0.2f, 0.0f},
         {11, 5, -3}, {0.15f, 0.5f, 0.5f}},
        // Placing seen from below: 0.65 down, y 4.85, in the new colour.
        {"place below", change(0, kBlue), below, VoxelEffectKind::Place, {0.0f, 0.0f, 1.0f}, {10, 4, -3},
         {0.5f, 0.85f, 0.5f}},
        // Damage seen from the north: z -2.5 - 0.65 = -3.15.
        {"damage north", change(kOrange | kDamageOne, kOrange | 2 * kDamageOne), north, VoxelEffectKind::Damage,
         {1.0f, 0.2f, 0.0f}, {10, 5, -4}, {0.5f, 0.5f, 0.85f}},
    };
    for (const Row& row : rows) {
        const std::optional<VoxelEffect> effect = voxel_effect_of(row.change, row.eye);
        ASSERT_TRUE(effect) << row.name;
        EXPECT_EQ(effect->kind, row.kind) << row.name;
        EXPECT_EQ(effect->colour, row.colour) << row.name;
        EXPECT_EQ(effect->point.cell, row.cell) << row.name;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(effect->point.offset[a], row.offset[a], 1e-6) << row.name << a;
    }
}

TEST(VoxelEffects, ChangesThatNeitherBreakNorDamageNorPlaceShowNothing) {
    const world::Position eye{{13, 6, -3}, {0.5f, 0.5f, 0.5f}};
    // A block whose damage field did not grow: repainted, repaired, or
    // rewritten as it was.
    EXPECT_FALSE(voxel_effect_of(change(kOrange, kBlue), eye));
    EXPECT_FALSE(voxel_effect_of(change(kOrange | 2 * kDamageOne, kOrange | kDamageOne), eye));
    EXPECT_FALSE(voxel_effect_of(change(kOrange | kDamageOne, kOrange | kDamageOne), eye));
    // Air stays air.
    EXPECT_FALSE(voxel_effect_of(change(0, 0, true), eye));
}

TEST(VoxelEffects, TheLineNamesKindCellColourAndCounts) {
    EXPECT_EQ(voxel_effect_line(VoxelEffectKind::Collapse, {10, 5, -3}, {1.0f, 0.2f, 0.0f}, 12, 3),
              "voxel_effect kind=collapse cell=[10, 5, -3] color=[1.0, 0.2, 0.0] emitted=12 dropped=3");
    EXPECT_EQ(voxel_effect_line(VoxelEffectKind::Place, {0, 0, 0}, {0.0f, 0.0f, 1.0f}, 0, 0),
              "voxel_effect kind=place cell=[0, 0, 0] color=[0.0, 0.0, 1.0] emitted=0 dropped=0");
    EXPECT_EQ(voxel_effect_kind_name(VoxelEffectKind::Remove), "remove");
    EXPECT_EQ(voxel_effect_kind_name(VoxelEffectKind::Damage), "damage");
}

// Takes changes in order; each costs `costs[i]` of clock time (the last
// repeats).
class TimedHandler final : public VoxelEffectHandler {
public:
    TimedHandler(os::ManualClock& clock, std::vector<std::chrono::nanoseconds> costs)
        : clock_(clock), costs_(std::move(costs)) {}
    void handle(const net::ChangeRecord& c, sim::Duration) override {
        handled.push_back(c.cell[0]);
        clock_.advance(costs_[std::min(handled.size() - 1, costs_.size() - 1)]);
    }
    std::vector<std::int64_t> handled;

private:
    os::ManualClock& clock_;
    std::vector<std::chrono::nanoseconds> costs_;
};

std::deque<net::ChangeRecord> queue_of(int n) {
    std::deque<net::ChangeRecord> q;
    for (int i = 0; i < n; ++i) {
        net::ChangeRecord c = change(kOrange, 0);
        c.cell[0] = i;
        q.push_back(c);
    }
    return q;
}

sim::Duration ms(double v) { return sim::Duration::from_nanos(static_cast<std::uint64_t>(v * 1e6)); }

TEST(VoxelEffects, TheTicksShareTheQueueByTheLearnedCost) {
    os::ManualClock clock;
    // Nothing learned yet: one change, however long the tick.
    {
        std::deque<net::ChangeRecord> q = queue_of(5);
        VoxelEffectRation ration;
        TimedHandler h(clock, {1ms});
        EXPECT_EQ(run_voxel_effects(q, ration, ms(10), clock, h), 1u);
        EXPECT_EQ(h.handled, (std::vector<std::int64_t>{0}));
        // It taught the cost: 1 ms a change, so 3.5 ms pays for three.
        EXPECT_EQ(run_voxel_effects(q, ration, ms(3.5), clock, h), 3u);
        EXPECT_EQ(h.handled, (std::vector<std::int64_t>{0, 1, 2, 3}));
        // No time, no changes.
        EXPECT_EQ(run_voxel_effects(q, ration, sim::Duration{}, clock, h), 0u);
        EXPECT_EQ(q.size(), 1u);
    }
    // A change that overruns stops the tick: after a 3 ms change the
    // estimate is 2 ms + 0.5 ms deviation, and 3 + 2.5 ms passes 5 ms.
    {
        std::deque<net::ChangeRecord> q = queue_of(5);
        VoxelEffectRation ration;
        ration.cost.observe(0.001);
        TimedHandler h(clock, {3ms, 1ms});
        EXPECT_EQ(run_voxel_effects(q, ration, ms(5), clock, h), 1u);
        EXPECT_EQ(q.size(), 4u);
    }
    // A tick too short for one change saves its time: 1.5 ms ticks against
    // a 4 ms change hand one out on the third tick.
    {
        std::deque<net::ChangeRecord> q = queue_of(2);
        VoxelEffectRation ration;
        ration.cost.observe(0.004);
        TimedHandler h(clock, {0ns});
        EXPECT_EQ(run_voxel_effects(q, ration, ms(1.5), clock, h), 0u);
        EXPECT_EQ(run_voxel_effects(q, ration, ms(1.5), clock, h), 0u);
        EXPECT_EQ(run_voxel_effects(q, ration, ms(1.5), clock, h), 1u);
        EXPECT_EQ(run_voxel_effects(q, ration, ms(1.5), clock, h), 0u);
    }
}

}  // namespace
}  // namespace tovek::client::voxel_effect_emission_test
