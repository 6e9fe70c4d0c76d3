// The render effects' CPU work against the bare work underneath it:
// building the water optics tables of 64 chunks with a lake against reading
// the same columns' water regions and terrain directly; repacking eight
// large smoke fields against copying their bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "mesh/water_surface.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/os/clock.hpp"
#include "render_fixtures.hpp"
#include "render/smoke/smoke_renderer.hpp"
#include "render/water/water_optics.hpp"

namespace tovek::render {
namespace {

constexpr std::int64_t kSide = 128;  // 8 × 8 chunks

// Hills with a lake over their low half.
const world::World& lake() {
    static const world::World w = [] {
        world::World world = *world::World::create({{0, 0, 0}, {kSide, 64, kSide}});
        for (std::int64_t x = 0; x < kSide; ++x)
            for (std::int64_t z = 0; z < kSide; ++z) {
                const std::int64_t top = 12 + (x * 7 + z * 3) % 9 + ((x - 64) * (x - 64) + (z - 64) * (z - 64)) / 300;
                for (std::int64_t y = 0; y < std::min<std::int64_t>(top, 60); ++y)
                    world.set_voxel({x, y, z}, world::kSolidBit | 0x405060u);
                if (top < 24) bench::add_water_column(world, x, z, std::uint64_t(top), 24 * 256 + 100, {20, 80, 140}, 90);
            }
        return world;
    }();
    return w;
}

std::vector<ColumnPageKey> all_chunks() {
    std::vector<ColumnPageKey> out;
    for (std::int64_t x = 0; x < kSide; x += 16)
        for (std::int64_t z = 0; z < kSide; z += 16) out.push_back({x, z});
    return out;
}

// The system clock, counting its readings: the build reads it once a slice.
class CountingClock final : public os::Clock {
public:
    os::MonotonicTime now_monotonic() const override {
        reads += 1;
        return os::system_clock().now_monotonic();
    }
    os::WallTime now_wall() const override { return os::system_clock().now_wall(); }
    mutable std::uint64_t reads = 0;
};

void BM_WaterOpticsBuild(benchmark::State& state) {
    const world::World& w = lake();
    bench::FakeDevice gpu;
    const auto chunks = all_chunks();
    std::uint64_t intervals = 0;
    CountingClock clock;
    for (auto _ : state) {
        clock.reads = 0;
        WaterOptics optics(gpu.device, gpu.queue, clock);
        WaterOpticsTables tables;
        (void)optics.add_band(tables, w, chunks, {0, 64}, world::Position{{64, 30, 64}, {0.5f, 0.5f, 0.5f}});
        auto ready = optics.build_tables(tables, w, sim::Duration::from_seconds(100.0));
        if (!ready || !*ready) state.SkipWithError("build did not finish");
        intervals = water_optics_state(tables).awaiting->intervals.size();
        benchmark::DoNotOptimize(intervals);
    }
    state.counters["chunks"] = double(chunks.size());
    state.counters["interval_texels"] = double(intervals);
    state.counters["clock_reads"] = double(clock.reads);
}
BENCHMARK(BM_WaterOpticsBuild)->Unit(benchmark::kMillisecond);

// One reading of the system clock, the price the build pays per slice.
void BM_ClockRead(benchmark::State& state) {
    const os::Clock& clock = os::system_clock();
    for (auto _ : state) benchmark::DoNotOptimize(clock.now_monotonic());
}
BENCHMARK(BM_ClockRead);

// The columns read bare: each column's water regions, and the terrain
// changes up through each region. `each_region(x, z, region, open)` sees a
// region once its changes are read, `open` telling whether the last change
// opened the cell. Returns the number of changes read.
template <class EachRegion>
std::uint64_t walk_water_columns(const world::World& w, EachRegion&& each_region) {
    std::uint64_t steps = 0;
    for (std::uint64_t x = 0; x < std::uint64_t(kSide); ++x)
        for (std::uint64_t z = 0; z < std::uint64_t(kSide); ++z) {
            auto scan = w.water.scan(world::ColumnBox{x, z, x + 1, z + 1});
            while (scan && !scan->finished()) {
                const auto region = scan->next_region();
                if (!region) continue;
                bool open = false;
                for (std::uint64_t y = region->bottom; y * 256 < region->top;) {
                    const auto change = w.terrain.first_change_along({x, y, z});
                    if (!change) break;
                    open = change->second == world::CellState::Open;
                    y = change->first;
                    ++steps;
                }
                each_region(x, z, *region, open);
            }
        }
    return steps;
}

void BM_WaterColumnsBareReads(benchmark::State& state) {
    const world::World& w = lake();
    std::uint64_t steps = 0;
    for (auto _ : state) {
        steps = walk_water_columns(w, [](std::uint64_t, std::uint64_t, const auto&, bool) {});
        benchmark::DoNotOptimize(steps);
    }
    state.counters["terrain_steps"] = double(steps);
}
BENCHMARK(BM_WaterColumnsBareReads)->Unit(benchmark::kMillisecond);

// The bare reads plus the mesher's four surface corner heights of every
// interval that reaches its region's own level: the reads the tables need
// beyond the two above, made directly.
void BM_WaterColumnsBareReadsAndCorners(benchmark::State& state) {
    const world::World& w = lake();
    const std::array<std::array<std::int64_t, 2>, 4> at{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    std::uint64_t corners = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        corners = 0;
        (void)walk_water_columns(w, [&](std::uint64_t x, std::uint64_t z, const auto& region, bool open) {
            if (!open) return;
            const mesh::ColumnRegion here{&region, std::int64_t(x), std::int64_t(z)};
            const auto top_row = static_cast<std::int64_t>(region.top / 256);
            for (const auto& c : at)
                sum += mesh::water_corner_height(w, here, std::int64_t(x) + c[0], std::int64_t(z) + c[1], top_row);
            corners += 4;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["corners"] = double(corners);
}
BENCHMARK(BM_WaterColumnsBareReadsAndCorners)->Unit(benchmark::kMillisecond);

std::vector<sim::SmokeField> large_fields() {
    std::vector<sim::SmokeField> out(8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        sim::SmokeField& f = out[i];
        f.dims = {64, 32, 64};
        f.density.resize(64 * 32 * 64);
        for (std::size_t k = 0; k < f.density.size(); ++k) f.density[k] = std::uint8_t(k * 31 + i);
        f.corner = {std::int64_t(i) * 4 - 16, -8, -60};
        f.id = std::uint32_t(i + 1);
        f.weapon = 0;
    }
    return out;
}

void BM_SmokeRepack(benchmark::State& state) {
    bench::FakeDevice gpu;
    auto layout = gpu.device.create_bind_group_layout(
        {"camera layout", {gpu::BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Fragment)}});
    SmokeRenderer smoke(gpu.device, gpu::TextureFormat::Rgba8UnormSrgb, layout, os::system_clock(),
                        [](std::string_view) {});
    auto depth = bench::make_target(gpu.device, "scene depth", gpu::TextureFormat::Depth32Float,
                                    gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding, 640, 360);
    std::vector<defs::WeaponDef> weapons(1);
    weapons[0].smoke = defs::SmokeDef{};
    weapons[0].smoke->lifetime_seconds = 60.0f;
    weapons[0].smoke->fade_seconds = 5.0f;
    weapons[0].smoke->extinction = 1.0f;
    auto fields = large_fields();
    SmokeFrameCamera camera;
    camera.view_projection = glm::perspectiveRH_ZO(glm::radians(70.0f), 16.0f / 9.0f, 0.1f, 500.0f);
    camera.width = 640;
    camera.height = 360;
    RetirementTally tally;
    // Warm: the atlases exist at their final size.
    for (int i = 0; i < 4; ++i) {
        (void)smoke.upload_fields(gpu.device, gpu.queue, camera, fields, weapons, depth.create_view(), tally);
        (void)gpu.device.poll(true);
    }
    for (auto _ : state) {
        for (auto& f : fields) f.age_ticks += 1;  // every field one tick older: a full repack
        auto r = smoke.upload_fields(gpu.device, gpu.queue, camera, fields, weapons, depth.create_view(), tally);
        if (!r || r->drawn != fields.size()) state.SkipWithError("smoke not drawn");
        (void)gpu.device.poll(true);
        // The fake device records every write for the tests; over a long
        // run that record, not the repack, would be measured.
        gpu.device.core()->events.clear();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 8 * 64 * 32 * 64);
}
BENCHMARK(BM_SmokeRepack)->Unit(benchmark::kMillisecond);

void BM_SmokeBytesMemcpy(benchmark::State& state) {
    const auto fields = large_fields();
    std::vector<std::uint8_t> out(8 * 64 * 32 * 64);
    for (auto _ : state) {
        std::size_t at = 0;
        for (const auto& f : fields) {
            std::memcpy(out.data() + at, f.density.data(), f.density.size());
            at += f.density.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(out.size()));
}
BENCHMARK(BM_SmokeBytesMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::render
