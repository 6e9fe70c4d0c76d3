// The per-frame material accounting pass over an installed world's pages.

#include <gtest/gtest.h>

#include <vector>

#include "net/material_accounting.hpp"

namespace tovek::net::material_accounting_test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kStone = world::kSolidBit | 0x808080;

// Every reading moves time on by a fixed step, so a page measured between
// two readings takes exactly that long.
class SteppingClock final : public os::Clock {
public:
    explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
    os::MonotonicTime now_monotonic() const override { return os::MonotonicTime{} + (calls_++) * step_; }
    os::WallTime now_wall() const override { return {}; }

private:
    std::chrono::nanoseconds step_;
    mutable std::int64_t calls_ = 0;
};

world::LoadingLedger& roomy_ledger() {
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1ull << 32, 1ull << 32, 1ull << 32};
    });
    return ledger;
}

// Three pages, each needing its payload accounted.
world::World three_pages() {
    auto w = world::World::create({{0, 0, 0}, {64, 32, 16}}).value();
    for (std::uint64_t x : {0, 16, 48}) w.terrain.write_values({x + 1, 2, 3}, std::vector<std::uint32_t>{kStone}, 0);
    return w;
}

std::uint64_t pending(const world::World& w) { return w.terrain.root().as_interior()->pages_needing_compaction; }

TEST(MaterialAccounting, TheFirstCallMeasuresOnePageThenTheEstimateSetsTheCount) {
    auto w = three_pages();
    ASSERT_EQ(pending(w), 3u);
    SteppingClock clock(100us);
    MaterialAccountingPass pass;
    EXPECT_EQ(account_world_materials(pass, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull), 1u);
    EXPECT_EQ(pending(w), 2u);
    ASSERT_TRUE(pass.has_estimate);
    EXPECT_DOUBLE_EQ(pass.estimate, 100e-6);
    EXPECT_EQ(pass.cursor, (world::TerrainCell{0, 0, 0}));

    // 1 ms over a learned 100 us: up to ten pages, two are left.
    EXPECT_EQ(account_world_materials(pass, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull), 2u);
    EXPECT_EQ(pending(w), 0u);
    EXPECT_EQ(pass.cursor, (world::TerrainCell{48, 0, 0}));
    EXPECT_EQ(account_world_materials(pass, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull), 0u);
}

TEST(MaterialAccounting, ASlowPageWaitsForTheCarriedTimeAndTheFrameEndsEarly) {
    auto w = three_pages();
    SteppingClock clock(100us);
    MaterialAccountingPass pass;
    pass.has_estimate = true;
    pass.estimate = 100e-6;
    int frames = 0;
    std::uint64_t done = 0;
    while (done == 0 && frames < 10) {
        ++frames;
        done = account_world_materials(pass, w, 40us, clock.now_monotonic(), clock, roomy_ledger(), ~0ull);
    }
    EXPECT_EQ(frames, 3);  // 40 + 40 + 40 us reach the 100 us a page costs
    EXPECT_EQ(done, 1u);

    // A page that takes longer than learned raises the estimate by half the
    // difference; a quicker one lowers it by an eighth.
    MaterialAccountingPass learn;
    learn.has_estimate = true;
    learn.estimate = 50e-6;
    account_world_materials(learn, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull);
    // The first page of the call took 100 us: 50 + (100 - 50) / 2 = 75 us,
    // deviation 50 / 4 = 12.5 us; the second (100 us) then 75 + 25 / 2.
    EXPECT_NEAR(learn.estimate, 87.5e-6, 1e-12);
}

TEST(MaterialAccounting, APageOverTheAllowanceWaitsAndAStrayCursorStartsOver) {
    auto w = three_pages();
    SteppingClock clock(10us);
    MaterialAccountingPass pass;
    EXPECT_EQ(account_world_materials(pass, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), 100), 0u);
    EXPECT_EQ(pending(w), 3u);
    EXPECT_TRUE(pass.has_estimate);  // the stopped step still counts
    EXPECT_FALSE(pass.cursor);

    pass.reset();
    pass.cursor = world::TerrainCell{640, 0, 0};  // left over from a larger world
    EXPECT_EQ(account_world_materials(pass, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull), 1u);
    EXPECT_EQ(pass.cursor, (world::TerrainCell{0, 0, 0}));

    // After the last page the scan wraps to the first one still pending.
    pass.cursor = world::TerrainCell{48, 0, 0};
    w.terrain.write_values({49, 2, 3}, std::vector<std::uint32_t>{0}, 0);
    pass.has_estimate = false;
    EXPECT_EQ(account_world_materials(pass, w, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull), 1u);
    EXPECT_EQ(pass.cursor, (world::TerrainCell{16, 0, 0}));

    // Nothing pending: nothing happens and the carry is dropped.
    auto empty = world::World::create({{0, 0, 0}, {64, 32, 16}}).value();
    pass.carry.carried = sim::Duration{0, 5};
    EXPECT_EQ(account_world_materials(pass, empty, 1ms, clock.now_monotonic(), clock, roomy_ledger(), ~0ull), 0u);
    EXPECT_EQ(pass.carry.carried, sim::Duration{});
}

}  // namespace
}  // namespace tovek::net::material_accounting_test
