/*
 * Builds the fixture that chunk renderer tests share. A test makes a small world, fills it with
 * voxels or water, hands it to the renderer through the rig's arrow operator, then reads the
 * resulting records. Time moves only when the test advances the rig's clock, so schedules and
 * animations repeat exactly.
 */
#pragma once
// A chunk renderer on the fake GPU backend with a manual clock, small worlds
// to mesh, and the lines its allocation checks report.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_fixture.hpp"
#include "platform/os/clock.hpp"
#include "render/chunk_renderer.hpp"
#include "world/water_test_support.hpp"
#include "world/world.hpp"

namespace tovek::render::test {

using world::Cell3;

inline world::World make_world(const Cell3& min, const Cell3& max) {
    auto w = world::World::create(world::WorldBounds{min, max});
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

// Bits above the low 24 are dropped from the argument before the solid bit is set.
constexpr std::uint32_t solid(std::uint32_t bgr) { return (bgr & 0xFFFFFF) | world::kSolidBit; }

inline void put(world::World& w, const Cell3& c, std::uint32_t value = solid(0x808080)) {
    ASSERT_TRUE(w.set_voxel(c, value)) << c[0] << "," << c[1] << "," << c[2];
}
inline void clear_cell(world::World& w, const Cell3& c) { ASSERT_TRUE(w.set_voxel(c, 0)); }

// Water in column (x, z) (from the minimum corner) from relative row
// `bottom` up to `level` in 1/256 cell.
inline void water(world::World& w, std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 level) {
    // Unlike the world cells put takes, x and z count from the corner. A level of 6 * 256 + 128 is
    // 6.5 cells.
    const world::WaterRegion r = world::water_test::region(x, z, bottom, level, 255);
    ASSERT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
}

// Offsets default to the cell's centre; pass 0 for whole distances: at(11, 4, 3, 0.0f) is exactly
// 5 cells from x 16, not 4.5.
inline world::Position at(std::int64_t x, std::int64_t y, std::int64_t z, float ox = 0.5f, float oy = 0.5f,
                          float oz = 0.5f) {
    return world::Position{{x, y, z}, {ox, oy, oz}};
}

inline sim::Duration ms(double milliseconds) { return sim::Duration::from_seconds(milliseconds / 1000.0); }

struct ChunkRig {
    std::unique_ptr<gpu::testing::GpuDevice> gpu;
    os::ManualClock clock;
    std::vector<std::string> lines;
    // Declared last so it is destroyed first, while the device, clock and lines still exist.
    std::unique_ptr<ChunkRenderer> chunks;

    explicit ChunkRig(std::uint64_t budget = std::uint64_t(256) << 20,
                      gpu::BackendKind backend = gpu::BackendKind::Fake)
        : gpu(gpu::testing::GpuDevice::open(backend, budget)), clock(os::MonotonicTime{std::chrono::seconds(100)}) {
        // The callback captures this, so a rig must stay where it was built.
        chunks = std::make_unique<ChunkRenderer>(gpu->device, gpu->queue, clock,
                                                 [this](std::string_view l) { lines.emplace_back(l); });
    }
    ChunkRenderer& operator*() { return *chunks; }
    ChunkRenderer* operator->() { return chunks.get(); }

    const ChunkRecord& record(const Cell3& origin) {
        const auto i = chunks->store.find(origin);
        // A missing origin fails the test but continues with record 0, so later checks may
        // describe another chunk.
        EXPECT_TRUE(i.has_value()) << origin[0] << "," << origin[1] << "," << origin[2];
        return chunks->store.records.at(i.value_or(0));
    }
    bool has(const Cell3& origin) const { return chunks->store.find(origin).has_value(); }
    // Lets the GPU finish so retired bytes stop counting.
    void finish_gpu() {
        ASSERT_TRUE(chunks->poll_device(true));
        ASSERT_TRUE(gpu->device.poll(true));
    }
};

}  // namespace tovek::render::test
