// A 256 x 64 x 256 world state through the session's loading step: the
// SHA-256 check and the region decoding each in 2 ms slices, then the
// installation; beside it the same bytes hashed and decoded straight
// through, the floor any loader has to pay.

#include <benchmark/benchmark.h>

#include "map/region_loader.hpp"
#include "net/session/client_session.hpp"
#include "net/session/play_fixture.hpp"
#include "platform/crypto/sha256.hpp"
#include "../../tests/map/snapshot_builder.hpp"

namespace tovek::net {
namespace {

using namespace std::chrono_literals;

constexpr world::WorldBounds kBounds{{0, 0, 0}, {256, 64, 256}};

// Terrain-like pages: solid up to a rolling surface, with varied colours.
const std::vector<std::uint8_t>& snapshot() {
    static const std::vector<std::uint8_t> bytes = [] {
        map::test::SnapshotBuilder b;
        b.bounds = kBounds;
        b.interest = world::TerrainBox{{0, 0, 0}, {256, 64, 256}};
        for (std::uint64_t pz = 0; pz < 256; pz += 16) {
            for (std::uint64_t py = 0; py < 64; py += 32) {
                for (std::uint64_t px = 0; px < 256; px += 16) {
                    b.add_page({px, py, pz}, map::test::page_payload(16, 32, 16, [&](std::uint64_t i) {
                        const std::uint64_t x = px + i % 16, y = py + (i / 16) % 32, z = pz + i / 512;
                        const std::uint64_t surface = 24 + (x * 7 + z * 3) % 9;
                        if (y >= surface) return world::Voxel{};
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
    const Digest digest = crypto::sha256(bytes);
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    QuietLines lines;
    std::uint64_t steps = 0;
    SessionEnvironment env;
    env.clock = &clock;
    env.lines = &lines;
    // The previous iteration's session and world are dropped untimed.
    std::optional<ClientSession> held;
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
        load->verification.emplace(std::make_shared<const std::vector<std::uint8_t>>(bytes), digest, clock);
        r.world_load = std::move(load);
        r.work_budget = 2ms;
        state.ResumeTiming();
        while (!r.world && !session.end_reason()) {
            benchmark::DoNotOptimize(session.load_world_snapshot());
            ++steps;
        }
        state.PauseTiming();
        if (!r.world) state.SkipWithError(session.end_reason()->c_str());
        state.ResumeTiming();
    }
    state.PauseTiming();
    held.reset();
    state.ResumeTiming();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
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
        (void)map::load_map_regions(*loader, bytes);
        auto regions = std::move(*loader).take_terrain_regions();
        benchmark::DoNotOptimize(regions.ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_HashAndLoadRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovek::net
