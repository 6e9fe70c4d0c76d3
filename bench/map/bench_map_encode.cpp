// Encoding a 512 x 64 x 512 world (hills with caves) as a disk map, and
// decoding the container whole again: the export and the disk-map check.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "map/map_export.hpp"
#include "map/map_export_writer.hpp"
#include "map/native_decoder.hpp"
#include "map/native_encoder.hpp"

namespace bench_map_encode {

using namespace tovek;

namespace {

// Times three paths over one world: encoding it to bytes, encoding it and writing the file, and
// decoding the bytes again. Every encode follows the same order: export_native_map sets up the
// encoder, encode_native_map is called until it returns true, and finish_native_map consumes the
// encoder and hands over the container. The world is a function-local static that the benchmarks
// only read, so they all work on the same voxels.
constexpr std::int64_t kX = 512, kY = 64, kZ = 512;

// Built on the first call and kept for the life of the process. Voxels go in one x row at a time,
// 4 bytes each, so a row is 2048 bytes.
const world::World& source_world() {
    static const world::World w = [] {
        auto world = world::World::create({{0, 0, 0}, {kX, kY, kZ}});
        std::vector<std::uint8_t> row(4 * kX);
        for (std::int64_t z = 0; z < kZ; ++z)
            for (std::int64_t y = 0; y < kY; ++y) {
                for (std::int64_t x = 0; x < kX; ++x) {
                    const bool solid = y < 20 + (x * 7 + z * 3) % 31 && (x / 3 + y / 2 + z / 5) % 7 != 0;
                    const std::uint32_t v = solid ? (3u << 24) | static_cast<std::uint32_t>((x * 40503 + y * 77 + z) % 5 * 0x010101) : 0;
                    // Low byte first, whatever the host's byte order: 0x03040404 is written as 04
                    // 04 04 03. Air is four zero bytes.
                    for (int b = 0; b < 4; ++b) row[4 * x + b] = static_cast<std::uint8_t>(v >> (8 * b));
                }
                world->write_voxel_run({0, y, z}, row);
            }
        // Only an origin is carried from one step to the next: the search begins with none and
        // then asks for the page after the one just compacted.
        for (auto slot = world->terrain.next_page_after(std::nullopt, true); slot;
             slot = world->terrain.next_page_after(slot->origin, true))
            world->terrain.compact_page_at(slot->origin);
        return std::move(*world);
    }();
    return w;
}

map::MapDocument document() {
    map::MapDocument d;
    d.info.name = "bench";
    d.info.title = "Bench";
    return d;
}

map::MapResult<map::NativeMapEncoder> encoder() {
    const world::LoadingLedger::MemorySource memory = [] { return os::memory_status(); };
    return map::export_native_map(source_world(), document(), map::PayloadKind::DiskMap, memory);
}

// The setup and the finish are timed along with the encoding. The second argument of 1 asks for
// the smallest steps of the three benchmarks here, which pass 1, 64 and 1000. The units counter
// adds up the calls that returned false, so an encode done in five calls counts four.
void encode_map(benchmark::State& state) {
    std::size_t bytes = 0;
    std::uint64_t units = 0;
    for (auto _ : state) {
        auto e = encoder();
        while (!map::encode_native_map(*e, 1)) ++units;
        auto out = map::finish_native_map(std::move(*e));
        bytes = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["container_MB"] = double(bytes) / 1e6;
    state.counters["units"] = double(units) / double(state.iterations());
    state.counters["voxels_per_s"] = benchmark::Counter(double(kX * kY * kZ) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(encode_map)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole export: checks, bounded encoding and the "map-export" thread's
// whole-file write, rated by the bytes that reach the file.
void export_map_to_file(benchmark::State& state) {
    // Fetched before the loop, so building the world stays out of the time.
    const world::World& w = source_world();
    // The process id keeps two runs at once from writing to the same file. Iterations of one run
    // share the path.
    const auto target = std::filesystem::temp_directory_path() / ("tovek-bench-export-" + std::to_string(::getpid()) + ".tmap");
    const world::LoadingLedger::MemorySource memory = [] { return os::memory_status(); };
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto e = map::export_native_map(w, document(), map::PayloadKind::DiskMap, memory);
        if (!e) {
            state.SkipWithError(std::string(e.error().text).c_str());
            break;
        }
        while (!map::encode_native_map(*e, 64)) {
        }
        auto out = map::finish_native_map(std::move(*e));
        // The size is read before the bytes are moved into the writer.
        bytes = out->size();
        map::MapExportWriter writer(target, std::move(*out));
        // poll yields nothing until the write has ended, so the iteration lasts until the outcome
        // is known, and yielding leaves the processor to other threads meanwhile.
        std::optional<map::MapExportReport> report;
        while (!(report = writer.poll())) std::this_thread::yield();
        if (report->outcome != map::MapExportReport::Outcome::Written) {
            state.SkipWithError(report->error.c_str());
            break;
        }
    }
    // Reached after a failure too, because both error paths only break out of the loop; removing a
    // file that does not exist is no error.
    std::filesystem::remove(target);
    state.counters["container_MB"] = double(bytes) / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(double(bytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(export_map_to_file)->Unit(benchmark::kMillisecond)->UseRealTime();

void decode_disk_map_whole(benchmark::State& state) {
    // One container, encoded before the clock starts, serves all iterations.
    auto e = encoder();
    while (!map::encode_native_map(*e, 1000)) {
    }
    const auto bytes = *map::finish_native_map(std::move(*e));
    const os::MemoryStatus memory{std::uint64_t{1} << 34, std::uint64_t{1} << 34, std::uint64_t{1} << 34};
    for (auto _ : state) {
        auto map = map::decode_disk_map(bytes, memory, {});
        if (!map) state.SkipWithError(std::string(map.error().text).c_str());
        state.PauseTiming();
        // Overwriting the result with a failure destroys the decoded map while the clock is
        // stopped. The text is not read.
        map = map::map_fail("done");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // 512 / 16 by 64 / 32 by 512 / 16 terrain pages, 2048 for each decode.
    state.counters["pages_per_s"] = benchmark::Counter(32.0 * 2 * 32 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(decode_disk_map_whole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_map_encode
