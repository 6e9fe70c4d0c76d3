// Loading a 256 x 128 x 256 terrain region snapshot (1,024 pages, LZ4)
// into a description world: the world transfer on joining. Reports pages per
// second and the longest single step.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <algorithm>

#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"
#include "map/region_loader.hpp"

namespace bench_region_load {

using namespace tovek;

namespace {

// Builds a page snapshot in memory once, then times turning it into terrain regions.
// build_snapshot writes a 208-byte header followed by one entry per non-empty page; load_regions
// decodes that buffer against a fresh world, calls load_map_regions until it reports completion
// and takes the regions out. The same bytes go to the decoder and to each step, so they have to
// stay alive and unchanged throughout.
constexpr std::uint64_t kX = 256, kY = 128, kZ = 256;

std::vector<std::uint8_t> build_snapshot() {
    std::vector<std::uint8_t> out(208, 0);
    std::memcpy(out.data(), "TRGN", 4);
    map::store_u16(&out[4], 12);
    const std::uint64_t max[3] = {kX, kY, kZ};
    std::uint64_t pages = 0;
    for (int a = 0; a < 3; ++a) {
        map::store_u64(&out[32 + 8 * a], max[a]);
        map::store_u64(&out[80 + 8 * a], max[a]);
    }
    // Pages in terrain tree order.
    std::vector<world::TerrainCell> origins;
    for (std::uint64_t pz = 0; pz < kZ / 16; ++pz)
        for (std::uint64_t py = 0; py < kY / 32; ++py)
            for (std::uint64_t px = 0; px < kX / 16; ++px) origins.push_back({px * 16, py * 32, pz * 16});
    std::sort(origins.begin(), origins.end(), [](const auto& a, const auto& b) { return !map::page_out_of_order(a, b); });
    for (const auto& o : origins) {
        std::vector<std::uint8_t> raw(16 * 32 * 16 * 4);
        bool any = false;
        for (std::uint64_t i = 0; i < 16 * 32 * 16; ++i) {
            // x runs fastest, then y, then z: i = 530 gives 530 % 16 = 2, 33 % 32 = 1 and 530 /
            // 512 = 1, each added to the origin.
            const std::uint64_t x = o[0] + i % 16, y = o[1] + i / 16 % 32, z = o[2] + i / 512;
            const bool solid = y < 40 + (x * 7 + z * 3) % 50 && (x / 3 + y / 2 + z / 5) % 7 != 0;
            map::store_u32(&raw[4 * i], solid ? 0x03000000u | static_cast<std::uint32_t>((x ^ z) % 5 * 0x010101) : 0);
            any = any || solid;
        }
        // Wholly empty pages get no entry. Solid cells stay below y = 40 + 49 = 89, so the layer
        // of pages starting at y = 96 is left out, and the page count can be written only after
        // the loop.
        if (!any) continue;
        auto packed = map::compress_if_shorter(raw);
        std::vector<std::uint8_t> e(32, 0);
        for (int a = 0; a < 3; ++a) map::store_u64(&e[8 * a], o[a]);
        // Byte 24 tells whether the body is packed. When compress_if_shorter gives nothing, the
        // raw 32,768 bytes follow instead, and bytes 28 to 31 hold whichever length applies.
        e[24] = packed ? 1 : 0;
        const auto& body = packed ? *packed : raw;
        map::store_u32(&e[28], static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), e.begin(), e.end());
        out.insert(out.end(), body.begin(), body.end());
        ++pages;
    }
    map::store_u64(&out[104], pages);
    return out;
}

void load_regions(benchmark::State& state) {
    // Static, since the library may call this function several times while it settles the
    // iteration count.
    static const auto bytes = build_snapshot();
    world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 36;
        return os::MemoryStatus{g, g, g};
    });
    std::chrono::nanoseconds longest{0};
    for (auto _ : state) {
        // The world is moved into the decoder, so each iteration needs a new one; creating it
        // falls inside the timed loop.
        auto description = *world::World::create_uncovered({{0, 0, 0}, {kX, kY, kZ}});
        auto loader = map::decode_terrain_regions(bytes, std::move(description), std::nullopt, std::uint64_t{1} << 34, &ledger);
        if (!loader) {
            state.SkipWithError(std::string(loader.error().text).c_str());
            break;
        }
        for (;;) {
            const auto t0 = std::chrono::steady_clock::now();
            auto r = map::load_map_regions(*loader, bytes);
            // Kept as a maximum over all iterations, so one slow step sets the figure.
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0));
            if (!r) {
                state.SkipWithError(std::string(r.error().text).c_str());
                break;
            }
            if (*r) break;
        }
        auto regions = std::move(*loader).take_terrain_regions();
        benchmark::DoNotOptimize(regions.ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["pages_per_s"] = benchmark::Counter(double(map::load_u64(&bytes[104])) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest_step_us"] = double(longest.count()) / 1000.0;
}
BENCHMARK(load_regions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_region_load
