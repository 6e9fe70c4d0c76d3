#pragma once
// Helpers for the water load, export, capture and retirement tests: random
// water worlds, a full export, and a load of records run to completion.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "water_test_support.hpp"
#include "world/water_export.hpp"
#include "world/water_load.hpp"
#include "world/world.hpp"

namespace tovek::world::water_load_test {

inline World make_world(const Cell3& min, const Cell3& max) {
    auto w = World::create(WorldBounds{min, max});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

// A world whose water is random but merge-friendly: columns come in runs
// that repeat a stack drawn from a few styles and flows.
inline World random_water_world(std::uint32_t seed, const Cell3& min, const Cell3& max) {
    World w = make_world(min, max);
    std::mt19937_64 rng(seed);
    const TerrainCell e = w.extents();
    std::vector<WaterRegion> stack;
    auto draw_stack = [&](std::uint64_t x, std::uint64_t z) {
        stack.clear();
        const std::uint64_t n = rng() % 4;
        std::uint64_t floor = 0;
        for (std::uint64_t i = 0; i < n && floor < e[1]; ++i) {
            const std::uint64_t bottom = floor + rng() % 3;
            if (bottom >= e[1]) break;
            const std::uint64_t room = (e[1] - bottom) * 256;
            const core::u128 top = core::u128{bottom} * 256 + 1 + rng() % std::min<std::uint64_t>(room, 700);
            const std::uint8_t opacity = rng() % 3 == 0 ? 128 : 255;
            const auto flow = static_cast<std::int16_t>(static_cast<int>(rng() % 5) - 2);
            stack.push_back(water_test::region(x, z, bottom, top, opacity, flow, 0, static_cast<std::uint32_t>(rng() % 2)));
            floor = static_cast<std::uint64_t>((top + 255) / 256);
        }
    };
    for (std::uint64_t z = 0; z < e[2]; ++z) {
        std::uint64_t run = 0;
        for (std::uint64_t x = 0; x < e[0]; ++x) {
            if (run == 0) {
                draw_stack(x, z);
                run = 1 + rng() % 6;
            }
            --run;
            for (auto& r : stack) {
                r.x0 = x;
                r.z0 = z;
                r.x1 = x + 1;
                r.z1 = z + 1;
            }
            EXPECT_TRUE(w.replace_water_column(x, z, stack));
        }
    }
    return w;
}

// Every record of a tree, asking for `budget` units per call.
inline std::vector<WaterRegion> export_all(const WaterColumns& tree, std::uint64_t budget_per_call) {
    std::vector<WaterRegion> records;
    WaterExport e = WaterExport::create(tree.root, tree.levels);
    while (!e.finished()) {
        std::uint64_t budget = budget_per_call;
        if (auto r = e.next(budget)) records.push_back(*r);
    }
    return records;
}

inline std::uint64_t area_of(const std::vector<WaterRegion>& records) {
    std::uint64_t entries = 0;
    for (const auto& r : records) entries += (r.x1 - r.x0) * (r.z1 - r.z0);
    return entries;
}

inline WaterExtents extents_of(const World& w) {
    const TerrainCell& e = w.extents();
    return WaterExtents{e[0], e[1], e[2]};
}

// The target holds the same water as the source: tree, counts, indexes and
// the summaries drawn from them.
inline void expect_same_water(const World& target, const World& source) {
    EXPECT_TRUE(target.water == source.water);
    water_test::check_tree(target.water);
    EXPECT_EQ(target.region_count, source.region_count);
    EXPECT_EQ(*target.level_index, *source.level_index);
    EXPECT_EQ(*target.flow_index, *source.flow_index);
    EXPECT_EQ(target.level_span, source.level_span);
    EXPECT_EQ(target.max_flow_speed_squared, source.max_flow_speed_squared);
}

// A finished builder for the records; fails the test when refused.
inline WaterLoad job_for(const WaterExtents& extents, const std::vector<WaterRegion>& records,
                         LoadingReservation* charge = nullptr) {
    auto builder = WaterBuilder::create(extents, records.size(), area_of(records), charge);
    EXPECT_TRUE(builder.ok());
    for (const auto& r : records) EXPECT_TRUE(builder->accept(r, charge).ok());
    auto job = builder->finish();
    EXPECT_TRUE(job.ok());
    return std::move(*job);
}

// Runs a job to Done, `units` per call; returns the number of calls.
inline std::uint64_t run_to_done(WaterLoad& job, std::uint64_t units, LoadingReservation* charge = nullptr) {
    std::uint64_t calls = 0;
    for (;;) {
        ++calls;
        auto r = job.step(units, charge);
        EXPECT_TRUE(r.ok());
        if (!r.ok() || *r) return calls;
    }
}

}  // namespace tovek::world::water_load_test
