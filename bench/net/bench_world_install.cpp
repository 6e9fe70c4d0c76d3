// A 256 x 64 x 256 world state through the session's loading step: the
// SHA-256 check and the region decoding each in 2 ms slices, then the
// installation; beside it the same bytes hashed and decoded straight
// through, the floor any loader has to pay.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "map/region_loader.hpp"
#include "map/region_snapshot.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/world_load.hpp"
#include "platform/crypto/sha256.hpp"
#include "../../tests/map/snapshot_builder.hpp"

namespace tovek::net::bench_world_install {
namespace {

using namespace std::chrono_literals;

// Page steps of 16, 32 and 16 divide these extents evenly, giving 16 x 2 x 16 = 512 pages with
// none cut at an edge. The page loops and the interest boxes repeat the extents as literals, so
// they have to change together.
constexpr world::WorldBounds kBounds{{0, 0, 0}, {256, 64, 256}};

// Terrain-like pages: solid up to a rolling surface, with varied colours.
const std::vector<std::uint8_t>& snapshot() {
    // Built once, on the first call, and kept until the program ends. Both benchmarks therefore
    // work on identical bytes, and the returned reference stays valid.
    static const std::vector<std::uint8_t> bytes = [] {
        map::test::SnapshotBuilder b;
        b.bounds = kBounds;
        b.interest = world::TerrainBox{{0, 0, 0}, {256, 64, 256}};
        // Pages in the order the region loader takes them.
        std::vector<world::TerrainCell> origins;
        for (std::uint64_t pz = 0; pz < 256; pz += 16)
            for (std::uint64_t py = 0; py < 64; py += 32)
                for (std::uint64_t px = 0; px < 256; px += 16) origins.push_back({px, py, pz});
        // std::sort needs an ordering that is false for equal elements. The inequality test
        // guarantees that, whatever page_out_of_order answers for a pair of equal origins.
        std::sort(origins.begin(), origins.end(), [](const world::TerrainCell& a, const world::TerrainCell& c) {
            return a != c && map::page_out_of_order(c, a);
        });
        for (const auto& origin : origins) {
            {
                {
                    const std::uint64_t px = origin[0], py = origin[1], pz = origin[2];
                    b.add_page(origin, map::test::page_payload(16, 32, 16, [&](std::uint64_t i) {
                        // A page payload is indexed with x running fastest, then y, then z. For i
                        // = 530: 530 % 16 = 2, (530 / 16) % 32 = 1 and 530 / 512 = 1, so the voxel
                        // lies at (2, 1, 1) from the page origin.
                        const std::uint64_t x = px + i % 16, y = py + (i / 16) % 32, z = pz + i / 512;
                        // The height runs from 28 to 44. At x = 1, z = 3 it is 28 + 16 = 44, so
                        // ground reaches y = 43 in the upper page row. At x = 0, z = 0 it is 28
                        // and that row is empty there.
                        const std::uint64_t surface = 28 + (x * 7 + z * 3) % 17;  // both page rows hold ground
                        if (y >= surface) return world::Voxel{};
                        // The sum stays below 255 * 31 + 43 * 17 + 255 = 8891 or equals it, so the
                        // mask cuts nothing off and neighbouring voxels differ in value.
                        return world::Voxel{0x03000000u | static_cast<std::uint32_t>((x * 31 + y * 17 + z) & 0xFFFFFF), 0};
                    }, false));
                }
            }
        }
        return b.build();
    }();
    return bytes;
}

class QuietLines final : public LineSink {
public:
    void write_line(std::string_view) override {}
};

void BM_WorldInstall(benchmark::State& state) {
    const auto& bytes = snapshot();
    // Hashed before the loop, so this pass over the bytes is not part of the timing. The session
    // hashes them again itself.
    const Digest digest = crypto::sha256(bytes);
    // Real clocks: each step stops at its 2 ms slice.
    const os::Clock& clock = os::system_clock();
    QuietLines lines;
    std::uint64_t steps = 0;
    SessionEnvironment env;
    env.lines = &lines;
    // The previous iteration's session and world are dropped untimed.
    std::optional<ClientSession> held;
    // Declared outside the loop so that the text behind c_str() outlives the iteration that
    // failed.
    std::optional<std::string> failed;
    std::chrono::nanoseconds slowest{0};
    for (auto _ : state) {
        state.PauseTiming();
        held.reset();
        held.emplace(std::move(ClientSession::offline(env).value()));
        ClientSession& session = *held;
        (void)test::stage_admitted(session, SessionPhase::Loading, 5);
        auto& r = session.record();
        r.complete_content = false;
        r.loading_allowance = {8ull << 30, 8ull << 30};
        r.interest = world::TerrainBox{{0, 0, 0}, {256, 64, 256}};
        auto described = world::World::create_uncovered(kBounds);
        r.map_description = HeldDescription{
            std::make_shared<const map::MapDescription>(map::MapDescription{std::move(*described), nullptr}), {}, 300};
        // The transfer admitted its disposal workspace when it began.
        (void)r.disposal.admit_workspace(1ull << 30);
        // The last chunk has just arrived: verification starts.
        auto load = std::make_unique<WorldLoad>();
        load->offer = WorldOffer{kBounds, bytes.size(), digest, true};
        // The copy of the snapshot is made while the timer is paused. The digest is the one the
        // offer above carries, so check and offer describe the same bytes.
        load->verification.emplace(std::make_shared<const std::vector<std::uint8_t>>(bytes), digest, clock);
        r.world_load = std::move(load);
        r.work_budget = 2ms;
        state.ResumeTiming();
        std::chrono::nanoseconds longest_step{0};
        // Each pass is one loading step. The loop ends when the world is installed or when the
        // session has ended with a reason, and the check after it tells the two apart.
        while (!r.world && !session.end_reason()) {
            const auto before = clock.now_monotonic();
            benchmark::DoNotOptimize(session.load_world_snapshot());
            longest_step = std::max(longest_step, clock.now_monotonic() - before);
            ++steps;
        }
        if (!r.world) {
            failed = session.end_reason().value_or("the world did not install");
            state.SkipWithError(failed->c_str());
            break;
        }
        slowest = std::max(slowest, longest_step);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
    // The step count adds up over the iterations and is averaged here, while slowest_step_ms is
    // the single longest step of the whole run, converted from nanoseconds.
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["slowest_step_ms"] = static_cast<double>(slowest.count()) / 1e6;
    state.counters["MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_WorldInstall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashAndLoadRegions(benchmark::State& state) {
    const auto& bytes = snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypto::sha256(bytes));
        auto loader = map::decode_terrain_regions(bytes, *world::World::create_uncovered(kBounds), std::nullopt,
                                                  8ull << 30);
        if (!loader.ok()) {
            state.SkipWithError("the snapshot did not decode");
            break;
        }
        // The loader is stepped until it yields true. An error leaves the whole function, because
        // the library expects a range-for benchmark to exit its loop itself after SkipWithError.
        for (;;) {
            auto stepped = map::load_map_regions(*loader, bytes);
            if (!stepped.ok()) {
                state.SkipWithError(std::string(stepped.error().text).c_str());
                return;
            }
            if (*stepped) break;
        }
        // Taking the regions consumes the loader, so this comes only after the last step.
        auto regions = std::move(*loader).take_terrain_regions();
        if (!regions.ok()) {
            state.SkipWithError("the regions did not complete");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_HashAndLoadRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovek::net::bench_world_install
