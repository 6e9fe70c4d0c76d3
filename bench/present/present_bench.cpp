// Asset preparation of 40 distinct 32^3 shell models in 2 ms slices, against
// decoding and meshing the same payloads unsliced (the slicing, estimates,
// ledger admission and bookkeeping are the difference); and camera placement
// across 50 cells of rubble, from the anchor each frame (cold) and from the
// kept probe (cached).
#include <benchmark/benchmark.h>

#include <random>

#include "../../tests/assets/payload_builders.hpp"
#include "assets/native_model.hpp"
#include "mesh/model_geometry.hpp"
#include "present/asset_preparation.hpp"
#include "present/camera_placement.hpp"

namespace tovek::present {
namespace {

constexpr int kModels = 40;
constexpr std::uint16_t kSide = 32;

std::vector<std::vector<std::uint8_t>> shell_payloads() {
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < kModels; ++i) {
        assets::testing::ModelSpec spec;
        spec.sx = spec.sy = spec.sz = kSide;
        spec.px = spec.pz = kSide / 2.0f;
        spec.py = 0;
        spec.scale = 0.0625f;
        spec.voxels = assets::testing::shell_voxels(kSide, kSide, kSide);
        // Colour bands make each model distinct and give the merge some work.
        for (auto& v : spec.voxels) {
            // Red carries the model's number, 0 to 39, so no two payloads are equal and each gets
            // its own digest in the content list.
            v.r = static_cast<std::uint8_t>(i);
            // Green is 0, 60 or 120, changing between blocks of 8 voxels. The voxel (8, 16, 0)
            // gives 1 + 2 * 2 + 0 = 5, 5 % 3 = 2, so 120. Integer division makes the blocks, so
            // the parentheses matter.
            v.g = static_cast<std::uint8_t>(60 * (((v.x / 8) + (v.y / 8) * 2 + (v.z / 8) * 3) % 3));
        }
        out.push_back(assets::testing::model_payload(spec).b);
    }
    return out;
}

// Content held in memory that offers only models: list gives each key its digest and size,
// payloads holds the bytes under the same key, and the other queries answer with empty or default
// values.
struct BenchContent : PreparationContent {
    ContentEntries list;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> payloads;
    defs::Environment env;

    explicit BenchContent(const std::vector<std::vector<std::uint8_t>>& models) {
        for (std::size_t i = 0; i < models.size(); ++i) {
            // Starting at 100 keeps every key at three digits, so the string order of the map is
            // the order of the models, model.100 to model.139. Without it, model.10 would sort
            // before model.2.
            const std::string key = "model." + std::to_string(100 + i);
            list[key] = defs::Reference{crypto::sha256(models[i]), models[i].size(), defs::ArtifactKind::Model};
            payloads[key] = models[i];
        }
    }
    const ContentEntries& entries() const override { return list; }
    core::Status<> validate_composition(world::LoadingLedger&) const override { return core::Unit{}; }
    crypto::Sha256Digest manifest_digest() const override { return {}; }
    // The key has to be one that entries() lists. The span points into the stored vector, so it is
    // valid only while this object lives.
    core::Result<std::span<const std::uint8_t>> payload(std::string_view key) const override {
        return std::span<const std::uint8_t>(payloads.find(key)->second);
    }
    std::span<const defs::Definition> definitions() const override { return {}; }
    const defs::Weather* weather() const override { return nullptr; }
    const defs::Environment& environment() const override { return env; }
    std::span<const std::string> ambience_ids() const override { return {}; }
    std::string_view presentation_name() const override { return "bench"; }
};

// Refuses each bank handed to it. The content lists no audio entries, so the preparation has
// nothing to send here.
struct NoAudio : AudioBankSink {
    core::Result<std::size_t> prepare_audio_bank(std::span<const std::uint8_t>) override {
        return core::fail(core::invalid_data("no audio"));
    }
    std::uint64_t sample_count(std::size_t) const override { return 0; }
};

struct Quiet : net::LineSink {
    void write_line(std::string_view) override {}
};

// Runs a fresh preparer over the same shared content in each iteration. The argument picks the
// ledger: 0 takes the fixed one, anything else the process-wide one.
void BM_PrepareSliced(benchmark::State& state) {
    const auto content = std::make_shared<BenchContent>(shell_payloads());
    NoAudio audio;
    Quiet quiet;
    std::uint64_t slices = 0;
    // The process ledger measures memory on every model; a fixed picture leaves that out.
    world::LoadingLedger fixed([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 34, 1ull << 34, 1ull << 34}); });
    world::LoadingLedger& ledger = state.range(0) != 0 ? world::loading_ledger() : fixed;
    for (auto _ : state) {
        AssetPreparer p(content, audio, [](const AssemblyInput&) -> core::Result<AssembledPresentation> {
            return AssembledPresentation{};
        }, {}, 1 << 28, ledger, os::system_clock(), quiet);
        // Starting from false makes the loop call prepare at least once. It goes on while the
        // answer is false and stops on true or on an error. The budget is given in nanoseconds:
        // 2'000'000 is 2 ms.
        core::Result<bool> r = false;
        while (r && !*r) r = p.prepare(sim::Duration{0, 2'000'000});
        if (!r) {
            state.SkipWithError(r.error().text().c_str());
            return;
        }
        // Read before take_result moves the preparer away. Each iteration overwrites the value, so
        // the counter shows the slices of the last one, not an average.
        slices = p.slices();
        benchmark::DoNotOptimize(AssetPreparer::take_result(std::move(p)));
    }
    state.counters["slices"] = static_cast<double>(slices);
}

// Decodes and meshes one payload after another without ledger or time budget. The payloads are
// built before the loop and stay untimed.
void BM_MeshUnsliced(benchmark::State& state) {
    const auto payloads = shell_payloads();
    for (auto _ : state) {
        for (const auto& bytes : payloads) {
            auto model = assets::decode_native_model(bytes);
            auto builder = mesh::ModelGeometryBuilder::start(std::move(*model));
            for (;;) {
                // The largest 64-bit value as the step's limit, so that the limit does not cut the
                // work into slices. The loop still asks until the builder reports completion.
                auto s = builder.step(~std::uint64_t{0});
                if (!s || s->complete) break;
            }
            auto g = std::move(builder).finish();
            benchmark::DoNotOptimize(g->mesh.vertices.data());
        }
    }
}

world::World rubble_world() {
    auto w = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 32, 32}});
    // A fixed seed, so repeated runs place the camera in the same rubble.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, 63), yz(0, 31);
    for (int i = 0; i < 3000; ++i) {
        const int cx = x(rng), cy = yz(rng), cz = yz(rng);
        // Keeps cells 15 to 17 open in both y and z, a 3 x 3 tube along the whole x axis. Skipped
        // draws are not replaced and cells can be drawn twice, so fewer than 3000 solid voxels may
        // result.
        if (std::abs(cy - 16) <= 1 && std::abs(cz - 16) <= 1) continue;  // keep the sweep's tube open
        w->set_voxel({cx, cy, cz}, world::kSolidBit | 0x505050u);
    }
    return std::move(*w);
}

// A point on the tube's centre line, y and z both at 16.5. at(5.5) and at(55.5) are thus 50 cells
// apart.
world::Position at(double x) { return *world::Position{{0, 16, 16}, {0, 0.5f, 0.5f}}.translate({x, 0, 0}); }

void BM_PlaceCamera(benchmark::State& state) {
    const world::World w = rubble_world();
    const bool cached = state.range(0) != 0;
    const float radius = camera_clearance(70.0f, 16.0f / 9.0f).radius;
    CameraProbeCache cache;
    for (auto _ : state) {
        // The cold case clears the probe before each placement, inside the timed part. The cached
        // case fills it in the first iteration and then repeats the same world, points and radius.
        if (!cached) cache = {};
        auto p = place_camera(cache, w, 1, at(5.5), at(55.5), radius, sim::Duration{1, 0});
        benchmark::DoNotOptimize(p);
    }
}

BENCHMARK(BM_PrepareSliced)->ArgName("process_ledger")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshUnsliced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceCamera)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::present
