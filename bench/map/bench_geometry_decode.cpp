// Decoding the geometry of a 512 x 64 x 512 map (hills with caves, one
// material on some voxels) into a world: the work of joining and of the
// disk-map check. Reports section bytes per second and terrain pages per
// second.

#include <benchmark/benchmark.h>

#include <vector>

#include "map/geometry_section.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"

namespace bench_geometry_decode {

using namespace tovek;

namespace {

// Builds a geometry section in memory from a computed landscape, then times turning it into an
// empty world. build_section lays the bytes out by hand, so its header, entry table and bodies
// must stay in step with what GeometryDecoder reads. The section is made before the timed loop and
// shared by its iterations, while each iteration gets a fresh allowance and world with the clock
// stopped. The timed path reads the directory, validates until the decoder reports itself
// validated, and only then steps units into the world.
constexpr std::uint64_t kX = 512, kY = 64, kZ = 512;
constexpr std::uint16_t kChunk = 32;

// Column heights run from 20 to 50, and a second pattern cuts caves through them. The 3 in the top
// byte keeps a solid voxel nonzero even when its colour is 0, which build_section relies on to
// tell solid from air. At (3, 0, 0) the height is 41 and the cave sum is 1, so the voxel is solid;
// 121509 % 5 is 4, giving 0x03040404 with material 1.
world::Voxel landscape(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    const std::uint64_t height = 20 + (x * 7 + z * 3) % 31;
    if (y >= height || (x / 3 + y / 2 + z / 5) % 7 == 0) return {};
    const std::uint32_t value = (3u << 24) | static_cast<std::uint32_t>((x * 40503 + y * 77 + z) & 0xFFFFFF) % 5 * 0x010101;
    return {value, static_cast<std::uint16_t>(y < 8 ? 1 : 0)};
}

// The section is an 8-byte count, then 56 bytes per listed chunk, then the bodies in the same
// order as their entries.
std::vector<std::uint8_t> build_section(bool compress) {
    std::vector<std::vector<std::uint8_t>> bodies;
    std::vector<std::array<std::uint64_t, 6>> entries;  // x, y, z, stored, decoded, codec|channels<<8
    const std::uint64_t n = std::uint64_t{kChunk} * kChunk * kChunk;
    for (std::uint64_t k = 0; k < kZ / kChunk; ++k)
        for (std::uint64_t j = 0; j < kY / kChunk; ++j)
            for (std::uint64_t i = 0; i < kX / kChunk; ++i) {
                // Values fill the first 4n bytes and materials the last 2n, so the material
                // channel can be cut off the end: 196608 bytes shrink to 131072.
                std::vector<std::uint8_t> raw(6 * n);
                bool solid = false, material = false;
                std::uint64_t v = 0;
                for (std::uint64_t z = 0; z < kChunk; ++z)
                    for (std::uint64_t y = 0; y < kChunk; ++y)
                        for (std::uint64_t x = 0; x < kChunk; ++x, ++v) {
                            const auto w = landscape(i * kChunk + x, j * kChunk + y, k * kChunk + z);
                            map::store_u32(&raw[4 * v], w.value);
                            map::store_u16(&raw[4 * n + 2 * v], w.material);
                            solid = solid || w.value != 0;
                            material = material || w.material != 0;
                        }
                if (!solid) continue;
                if (!material) raw.resize(4 * n);
                // Taken before compression replaces the body, since the entry needs both the
                // stored and the decoded length.
                const std::uint64_t decoded = raw.size();
                std::uint8_t codec = 0;
                if (compress) {
                    if (auto packed = map::compress_if_shorter(raw)) {
                        raw = std::move(*packed);
                        codec = 1;
                    }
                }
                // Codec and channel flag share one number, split into bytes 48 and 49 below: a
                // compressed chunk with materials gives 0x101, so both bytes are 1.
                entries.push_back({i, j, k, raw.size(), decoded, codec | (material ? 0x100u : 0u)});
                bodies.push_back(std::move(raw));
            }
    std::vector<std::uint8_t> out(8 + 56 * entries.size());
    map::store_u64(out.data(), entries.size());
    // Offsets count from the start of the section, not from the end of the table. With all 512
    // chunks listed, the first body starts at 8 + 56 * 512 = 28680.
    std::uint64_t offset = out.size();
    for (std::size_t e = 0; e < entries.size(); ++e) {
        std::uint8_t* p = &out[8 + 56 * e];
        for (int a = 0; a < 3; ++a) map::store_u64(p + 8 * a, entries[e][a]);
        map::store_u64(p + 24, offset);
        map::store_u64(p + 32, entries[e][3]);
        map::store_u64(p + 40, entries[e][4]);
        p[48] = static_cast<std::uint8_t>(entries[e][5]);
        p[49] = static_cast<std::uint8_t>(entries[e][5] >> 8);
        offset += entries[e][3];
    }
    for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

void decode_geometry(benchmark::State& state) {
    const bool compress = state.range(0) != 0;
    const auto section = build_section(compress);
    // A fixed 64 GiB answer keeps the admission independent of the memory the host has free.
    world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 36;
        return os::MemoryStatus{g, g, g};
    });
    for (auto _ : state) {
        state.PauseTiming();
        auto allowance = map::admit_map_loading(ledger, std::uint64_t{1} << 34);
        auto world = world::World::create({{0, 0, 0}, {kX, kY, kZ}});
        world->set_materials({world::Material{"stone"}});
        state.ResumeTiming();
        auto g = map::GeometryDecoder::decode_geometry_directory(section, 0, section.size(), {kX, kY, kZ},
                                                                 {kChunk, kChunk, kChunk}, true);
        while (!g->validated())
            if (!g->validate_geometry_chunks(section, *allowance)) state.SkipWithError("validation failed");
        // A step yields an error, false while work remains, or true when the world is complete.
        for (;;) {
            auto r = g->step_unit(section, *world, *allowance);
            if (!r) {
                state.SkipWithError(std::string(r.error().text).c_str());
                break;
            }
            if (*r) break;
        }
        // The world is freed off the clock; the decoder and the allowance leave scope after it
        // resumes.
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    const double pages = double(kX / 16) * double(kY / 32) * double(kZ / 16);
    // These are stored bytes, so the lz4 run is rated on its smaller section. Compare the two runs
    // by pages or voxels, which are equal for both: 32 * 2 * 32 = 2048 pages an iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * section.size()));
    state.counters["section_MB"] = double(section.size()) / 1e6;
    state.counters["pages_per_s"] = benchmark::Counter(pages * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["voxels_per_s"] =
        benchmark::Counter(double(kX * kY * kZ) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(decode_geometry)->Arg(0)->Arg(1)->ArgName("lz4")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_geometry_decode
