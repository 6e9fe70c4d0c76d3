// A 512 x 128 x 512 map with materials, water and every document section,
// decoded whole and exported whole, each measured against the bare LZ4 work
// on the same chunk bodies in the same run: LZ4_decompress_safe of every
// stored chunk for the decode, LZ4_compress_default of every raw chunk for
// the export. All four report MB/s of decoded chunk bytes.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "map/le_bytes.hpp"
#include "map/map_export.hpp"
#include "map/native_decoder.hpp"
#include "map/typed_sections.hpp"

namespace bench_map_vs_lz4 {

using namespace tovek;

namespace {

// Compares whole-map decode and export with plain LZ4 calls on the very same chunks. fixture()
// builds the world once, exports it, and then walks the container's tables by hand to collect the
// compressed bodies and the decoded bytes of each chunk. The map benchmarks use the container or
// the world, the LZ4 ones use the collected chunks, and all of them report through rate(), which
// divides by the same byte total. The offsets in fixture() therefore have to follow the container
// format that the exporter writes.
constexpr std::int64_t kX = 512, kY = 128, kZ = 512;

const world::WorldBounds kBounds{{0, 0, 0}, {kX, kY, kZ}};

// Heights run from 40 to 100, so the topmost solid voxel is at y 99, just under the 100 the water
// regions take as their bottom.
world::World build_world() {
    auto w = world::World::create(kBounds);
    w->set_materials({{"stone", 4, 0, 0, 200, 10, 300}, {"mud", 1, 2, 3, 100, 0, 65535}, {"sand"}});
    std::vector<std::uint8_t> row(4 * kX);
    std::vector<std::uint16_t> materials(kX);
    for (std::int64_t z = 0; z < kZ; ++z)
        for (std::int64_t y = 0; y < kY; ++y) {
            bool any_material = false;
            for (std::int64_t x = 0; x < kX; ++x) {
                const bool solid = y < 40 + (x * 7 + z * 3) % 61 && (x / 3 + y / 2 + z / 5) % 7 != 0;
                const std::uint32_t v =
                    solid ? (3u << 24) | static_cast<std::uint32_t>((x * 40503 + y * 77 + z) % 5 * 0x010101) : 0;
                std::memcpy(&row[4 * x], &v, 4);
                // Only solid voxels below y 24 get a material, numbered 1 to 3 to match the three
                // set above, with 0 for none. At x + z = 5 the number is 1 + 2 = 3.
                materials[x] = solid && y < 24 ? static_cast<std::uint16_t>(1 + (x + z) % 3) : 0;
                any_material = any_material || materials[x] != 0;
            }
            w->write_voxel_run({0, y, z}, row);
            // Rows without a material are skipped, so they add no material writes to the world.
            if (any_material) w->write_material_run({0, y, z}, materials);
        }
    for (auto slot = w->terrain.next_page_after(std::nullopt, true); slot;
         slot = w->terrain.next_page_after(slot->origin, true))
        w->terrain.compact_page_at(slot->origin);
    // Water covers a 128 x 128 corner, one region for each column. Its top changes every 16
    // columns among 104, 105 and 106, held in 256ths: at x 16, z 0 it is 105 * 256 = 26880. The
    // opacity changes at x 64, and the last style number runs from 1 to 4 in bands of 32 along z,
    // so neighbouring columns are often but not always alike.
    for (std::uint64_t x = 0; x < 128; ++x)
        for (std::uint64_t z = 0; z < 128; ++z) {
            world::WaterRegion r;
            r.x0 = x, r.x1 = x + 1, r.z0 = z, r.z1 = z + 1;
            r.bottom = 100;
            r.top = (104 + (x / 16 + z / 16) % 3) * 256;
            r.style = world::WaterStyle{{20, 60, 200}, static_cast<std::uint8_t>(x < 64 ? 255 : 128), false,
                                        static_cast<std::uint32_t>(1 + z / 32)};
            w->replace_water_column(x, z, std::span(&r, 1));
        }
    return std::move(*w);
}

// The text has to be valid for T, because the checked result is dereferenced at once. It goes
// through the same typed check whichever section it is for.
template <class T>
T read(const std::string& text) {
    return *map::check_typed_map_section<T>(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Names recur across the sections and should change together: the placement uses the site "pit",
// the requirement "demo.mod" matches the owner in the mod data key, and the soil "mud" is one of
// the materials build_world sets.
map::MapDocument build_document() {
    map::MapDocument d;
    d.info.name = "bench";
    d.info.title = "Bench";
    d.info.authors = {"Ann"};
    d.generator = map::GeneratorRecipe{"caves", std::uint32_t{3}, 42, {{"depth", -5}}};
    d.mod_data = read<map::ModData>(R"({"demo.mod/1":{"n":[1,2,3],"s":"x"}})");
    d.requirements = {"demo.mod"};
    d.sites = read<map::MapSites>(R"({"pit":{"kind":"area","min":{"cell":[0,0,0],"offset":[0.0,0.0,0.0]},)"
                                  R"("max":{"cell":[10,10,10],"offset":[0.0,0.0,0.0]}}})");
    d.placement = map::Placement{{"pit"}, {}};
    d.scene = read<defs::Scene>(R"({"atmosphere":{"sky":[90,140,250],"horizon":[200,210,220],"light":0.75,)"
                                R"("fog_start":8.0,"fog_end":96.0,"render_distance":128.0},"ambience":{}})");
    d.hydrology = read<map::Hydrology>(
        R"({"drag":0.5,"rain":{"rate":0.25,"soils":{"mud":{"capacity":2.0,"infiltration":0.5,"drain_seconds":30.0}},)"
        R"("water":{"color":[20,60,200],"opacity":255,"allow_building":false,"body":1}},"exchanges":[]})");
    d.editorial["notes"] = std::vector<std::uint8_t>(1000, 'n');
    return d;
}

// The world comes from its member initializer, so it exists before fixture() fills in the rest.
// Chunks that were not compressed are absent from stored, but they are present in raw and counted
// in decoded_bytes.
struct Fixture {
    world::World world = build_world();
    std::vector<std::uint8_t> container;
    std::vector<std::vector<std::uint8_t>> stored;  // LZ4 chunk bodies
    std::vector<std::vector<std::uint8_t>> raw;     // every chunk's decoded bytes
    std::uint64_t decoded_bytes = 0;
};

// Exports ask the system for its memory at each call, unlike the decodes below, which are given a
// fixed 32 GiB.
const world::LoadingLedger::MemorySource kMemory = [] { return os::memory_status(); };

// Returns an empty vector when the export cannot start or cannot finish, which export_map takes as
// the sign of failure. The document is built anew on each call, so its cost is part of the export
// time.
std::vector<std::uint8_t> export_once(const world::World& w) {
    auto e = map::export_native_map(w, build_document(), map::PayloadKind::DiskMap, kMemory);
    if (!e) return {};
    while (!map::encode_native_map(*e, 1024)) {
    }
    auto out = map::finish_native_map(std::move(*e));
    return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture f;
        f.container = export_once(f.world);
        const std::uint8_t* c = f.container.data();
        // The section count is at byte 64 and the 56-byte entries begin at 80, so entry 2 is at
        // 192. An entry starts with its zero-terminated name and holds the section's offset at
        // byte 24.
        for (std::uint64_t i = 0; i < map::load_u64(c + 64); ++i) {
            const std::uint8_t* e = c + 80 + 56 * i;
            if (std::string(reinterpret_cast<const char*>(e)) != "tovek.geometry") continue;
            const std::uint8_t* g = c + map::load_u64(e + 24);
            for (std::uint64_t k = 0; k < map::load_u64(g); ++k) {
                const std::uint8_t* ce = g + 8 + 56 * k;
                // Body offsets count from the start of the geometry section, not of the container.
                const std::uint8_t* body = g + map::load_u64(ce + 24);
                const std::uint64_t stored = map::load_u64(ce + 32), decoded = map::load_u64(ce + 40);
                std::vector<std::uint8_t> out(decoded);
                // Codec 1 marks an LZ4 body, which is kept as stored and also unpacked into raw.
                // Other bodies already are the decoded bytes and are just copied.
                if (ce[48] == 1) {
                    f.stored.emplace_back(body, body + stored);
                    LZ4_decompress_safe(reinterpret_cast<const char*>(body), reinterpret_cast<char*>(out.data()),
                                        static_cast<int>(stored), static_cast<int>(decoded));
                } else {
                    std::memcpy(out.data(), body, decoded);
                }
                f.decoded_bytes += decoded;
                f.raw.push_back(std::move(out));
            }
        }
        return f;
    }();
    return f;
}

// One total for every benchmark, so the ratio of two rates is the inverse ratio of their times per
// iteration.
void rate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().decoded_bytes));
}

// Decodes into fresh memory: the process returns a freed world's memory to
// the system, so every decode pays the first touch of each page it builds
// (page faults), as a client's first map load does.
void decode_map(benchmark::State& state) {
    // The first call builds the fixture, so it has to come before the timed loop.
    const Fixture& f = fixture();
    const os::MemoryStatus memory{std::uint64_t{1} << 35, std::uint64_t{1} << 35, std::uint64_t{1} << 35};
    for (auto _ : state) {
        auto map = map::decode_disk_map(f.container, memory, {});
        if (!map) state.SkipWithError(std::string(map.error().text).c_str());
        benchmark::DoNotOptimize(map);
        // Freeing the decoded world is not decoding: it is left out of the time.
        state.PauseTiming();
        { auto gone = std::move(map); }
        state.ResumeTiming();
    }
    rate(state);
    state.counters["container_MB"] = double(f.container.size()) / 1e6;
}
BENCHMARK(decode_map)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same into memory already in use by the process, as the bare LZ4 loop
// writes into one warm buffer: each map is freed only after the next one is
// decoded, so its memory is reused rather than returned to the system.
void decode_map_warm(benchmark::State& state) {
    const Fixture& f = fixture();
    const os::MemoryStatus memory{std::uint64_t{1} << 35, std::uint64_t{1} << 35, std::uint64_t{1} << 35};
    // Holds the last map across one more decode. Decode 2 runs while map 1 is still alive; map 1
    // is then freed and map 2 takes its place, so decode 3 can reuse the memory of map 1.
    std::optional<map::DiskMap> previous;
    for (auto _ : state) {
        auto map = map::decode_disk_map(f.container, memory, {});
        if (!map) state.SkipWithError(std::string(map.error().text).c_str());
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        previous.reset();
        // After a failed decode nothing is kept, and the next decode starts with no earlier map
        // held.
        if (map) previous.emplace(std::move(*map));
        state.ResumeTiming();
    }
    previous.reset();  // after the timed loop
    rate(state);
}
BENCHMARK(decode_map_warm)->Unit(benchmark::kMillisecond)->UseRealTime();

void lz4_decompress_chunks(benchmark::State& state) {
    const Fixture& f = fixture();
    // 393216 bytes, room for 65536 voxels at 4 bytes of value and 2 of material. Each chunk
    // overwrites the one before, so the buffer stays warm.
    std::vector<char> out(65536 * 6);
    for (auto _ : state) {
        for (const auto& s : f.stored) {
            // Passing on the returned length keeps the compiler from dropping a call whose output
            // is not read.
            benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(s.data()), out.data(),
                                                         static_cast<int>(s.size()), static_cast<int>(out.size())));
        }
    }
    rate(state);
}
BENCHMARK(lz4_decompress_chunks)->Unit(benchmark::kMillisecond)->UseRealTime();

void export_map(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // The exported bytes are released at the end of the iteration, within the time.
        auto bytes = export_once(f.world);
        if (bytes.empty()) state.SkipWithError("export failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    rate(state);
}
BENCHMARK(export_map)->Unit(benchmark::kMillisecond)->UseRealTime();

void lz4_compress_chunks(benchmark::State& state) {
    const Fixture& f = fixture();
    // The worst-case size for the largest chunk, 394774 bytes for 393216, so that a chunk which
    // does not shrink still fits.
    std::vector<char> out(LZ4_compressBound(65536 * 6));
    for (auto _ : state) {
        // Runs over every raw chunk, including those the container holds uncompressed, since the
        // exporter's input has them too.
        for (const auto& r : f.raw) {
            benchmark::DoNotOptimize(LZ4_compress_default(reinterpret_cast<const char*>(r.data()), out.data(),
                                                          static_cast<int>(r.size()), static_cast<int>(out.size())));
        }
    }
    rate(state);
}
BENCHMARK(lz4_compress_chunks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_map_vs_lz4
