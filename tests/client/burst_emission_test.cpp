// A burst's own figures as the real particle effects leave them: the spawns
// it made, the particles the budget refused (not the older ones a full list
// gave up for its spawns), and the budget it met.
#include "client/presentation/burst_emission.hpp"

#include <gtest/gtest.h>

namespace tovek::client::burst_emission_test {
namespace {

constexpr std::array<std::array<float, 3>, 3> kAxes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const world::Position kEye{{100, 10, -50}, {0.5f, 0.5f, 0.5f}};

TEST(BurstEmission, ItsDropsAreWhatTheBudgetRefusedNotWhatAFullListGaveUp) {
    struct Case {
        const char* what;
        std::uint64_t allowed;  // particles the budget pays for
        std::size_t live;       // already in the list
        std::uint16_t count;    // the burst's
        ui::events::BurstEmission figures;
        std::uint64_t effects_dropped;  // the effects' own count, overwrites included
    };
    const Case cases[] = {
        // Full: three spawns each replace an older particle, two refused.
        {"a full list, a budget below the burst", 3, 3, 5, {3, 2, 3, 1500}, 5},
        // Room for two: two appended, two overwrites, one refused.
        {"a list with room for part of it", 4, 2, 5, {4, 1, 4, 1500}, 3},
    };
    for (const Case& c : cases) {
        os::ManualClock clock;
        render::ParticleEffects effects(clock);
        effects.view_radius = 50.0f;
        effects.budget.item_cost.observe(1e-6);
        effects.budget.allowed = c.allowed;
        effects.budget.remaining = sim::Duration::from_nanos(1'500'000);
        effects.particles.resize(c.live);
        defs::Burst burst;
        burst.count = c.count;
        burst.lifetime_ms = 500;
        burst.size = {0.1f, 0.2f};
        const world::Position at = *kEye.translate({3.0, 0.0, 0.0});
        const ui::events::BurstEmission e = emit_counted_burst(effects, burst, 1, at, kAxes, {1, 1, 1}, kEye);
        EXPECT_EQ(e.emitted, c.figures.emitted) << c.what;
        EXPECT_EQ(e.dropped, c.figures.dropped) << c.what;
        EXPECT_EQ(e.allowed, c.figures.allowed) << c.what;
        EXPECT_EQ(e.time_us, c.figures.time_us) << c.what;
        EXPECT_EQ(effects.dropped, c.effects_dropped) << c.what;
        EXPECT_EQ(effects.particles.size(), c.allowed) << c.what;
    }
}

}  // namespace
}  // namespace tovek::client::burst_emission_test
