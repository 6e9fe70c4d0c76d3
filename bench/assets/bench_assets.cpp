// Verification of a large cached object and decoding of the largest voxel
// model a server may send.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/native_model.hpp"
#include "assets/object_cache.hpp"
#include "platform/crypto/sha256.hpp"

namespace {

using namespace tovek;

// Times three loads: hashing a 16 MiB buffer, reading the same bytes back through the object
// cache, and decoding a model built in memory. Each benchmark prepares its input before the timed
// loop, so generating, hashing for reference and writing to disk stay out of the figures. The
// first two share one deterministic buffer and identify it by its SHA-256. A wrong digest, a miss
// or a decode error marks the run as failed through SkipWithError.
constexpr std::size_t kObjectBytes = 16u << 20;

std::vector<std::uint8_t> object_bytes() {
    std::vector<std::uint8_t> out(kObjectBytes);
    // The product is taken before the shift, and the cast keeps bits 13 to 20 of it. For i = 1,
    // 2654435761 >> 13 is 324027, whose low byte is 187.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return out;
}

// Incremental SHA-256 in the 64 KiB steps of content verification.
void BM_Sha256Verify16MiB(benchmark::State& state) {
    const auto bytes = object_bytes();
    const auto expected = crypto::sha256(bytes);
    for (auto _ : state) {
        crypto::Sha256 h;
        // 16 MiB is exactly 256 steps of 65536, so the last subspan is full too. A size that is
        // not a multiple would make it run past the end, which subspan does not allow.
        for (std::size_t at = 0; at < bytes.size(); at += 65536) {
            h.update(std::span<const std::uint8_t>(bytes).subspan(at, 65536));
        }
        if (h.finish() != expected) state.SkipWithError("digest differs");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjectBytes));
}
BENCHMARK(BM_Sha256Verify16MiB)->Unit(benchmark::kMillisecond);

// A cache hit of a 16 MiB object: 8 KiB reads from the page cache, hashed as
// they arrive, under a ledger reservation.
void BM_CacheRead16MiB(benchmark::State& state) {
    // mkdtemp overwrites the six X characters in place, so this must be a mutable string, and root
    // is taken from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tovek-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path root = pattern;
    const auto bytes = object_bytes();
    const auto hash = crypto::sha256(bytes);
    if (!assets::write_verified_object(assets::ObjectCache(root), hash, bytes).ok()) {
        state.SkipWithError("cache write failed");
        std::filesystem::remove_all(root);
        return;
    }
    const std::atomic<bool> cancelled{false};
    for (auto _ : state) {
        auto hit = assets::read_cached_object(root, hash, bytes.size(), cancelled);
        if (!hit) state.SkipWithError("cache miss");
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kObjectBytes));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_CacheRead16MiB)->Unit(benchmark::kMillisecond);

// The largest model: 4,096 bytes of description and 65,536 voxels with
// 131,072 faces in all (659,496 bytes).
std::vector<std::uint8_t> full_size_model() {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](std::uint16_t v) { out.push_back(v & 0xFF), out.push_back(v >> 8); };
    // Low half first, and u16 puts the low byte first, so values are little-endian: 65536 becomes
    // 00 00 01 00.
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const auto f32 = [&](float v) { u32(std::bit_cast<std::uint32_t>(v)); };
    const std::string head = R"({"authors":[],"description":"","license":null,"name":"slab","origins":[],"title":")";
    // The 2 leaves room for the closing quote and brace, making the text exactly 4096 bytes.
    const std::string info = head + std::string(4096 - head.size() - 2, 't') + "\"}";
    out.insert(out.end(), {'T', 'M', 'O', 'D'});
    u32(2), u16(256), u16(256), u16(2), u16(static_cast<std::uint16_t>(info.size()));
    f32(128), f32(128), f32(1), u32(65536), f32(1.0f / 64), u32(0);
    out.insert(out.end(), info.begin(), info.end());
    // Two layers of a 256 x 256 x 2 grid, every other column, two faces each.
    for (std::uint16_t z = 0; z < 2; ++z)
        for (std::uint16_t y = 0; y < 256; ++y)
            for (std::uint16_t x = 0; x < 256; x += 2) {
                // Ten bytes per voxel: 65,536 of them, plus the 40-byte header and 4,096 bytes of
                // text, give 659,496.
                u16(x), u16(y), u16(z);
                out.insert(out.end(), {std::uint8_t(x), std::uint8_t(y), 200, std::uint8_t(z == 0 ? 0b100001 : 0b010001)});
            }
    return out;
}

void BM_DecodeFullSizeModel(benchmark::State& state) {
    const auto payload = full_size_model();
    // Stops the run if the limit and the hand-built layout ever drift apart.
    if (payload.size() != assets::kNativeModelMaxBytes) {
        state.SkipWithError("model is not full size");
        return;
    }
    for (auto _ : state) {
        auto model = assets::decode_native_model(payload);
        if (!model.ok()) state.SkipWithError(model.error().message().c_str());
        benchmark::DoNotOptimize(model);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    state.counters["voxels/s"] = benchmark::Counter(double(state.iterations()) * 65536, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFullSizeModel)->Unit(benchmark::kMicrosecond);

}  // namespace
