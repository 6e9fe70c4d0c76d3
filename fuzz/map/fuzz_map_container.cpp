// Arbitrary bytes as a native map container of each kind, decoded the way a
// session does it: opened with a fixed allowance, stepped a bounded number
// of units, then retired step by step. Nothing may crash, and everything the
// decoder holds is charged to its allowance first, so memory stays bounded.

#include <cstddef>
#include <cstdint>
#include <span>

#include "map/native_decoder.hpp"
#include "map/region_loader.hpp"

using namespace tovek;

namespace {

constexpr std::uint64_t kAllowance = std::uint64_t{64} << 20;

world::LoadingLedger& ledger() {
    static world::LoadingLedger l([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 30;
        return os::MemoryStatus{g, g, g};
    });
    return l;
}

const map::MapDescription& description() {
    static const map::MapDescription d{*world::World::create_uncovered({{0, 0, 0}, {64, 64, 64}}), nullptr};
    return d;
}

void run(std::span<const std::uint8_t> payload, map::PayloadKind kind) {
    const map::DecoderServices services{&ledger()};
    auto decoder = map::open_native_payload(payload, kAllowance, kind, &description(), services);
    if (!decoder) return;
    for (int i = 0; i < 4096; ++i) {
        auto r = decoder->step(payload, 16);
        if (!r || *r) break;
    }
    (void)decoder->progress();
    auto retirement = std::move(*decoder).retire();
    for (int i = 0; i < 100000 && !retirement.step(); ++i) {
    }
}

// The same bytes as a terrain region snapshot over a description, loaded
// the way a joining session does it, then retired.
void run_snapshot(std::span<const std::uint8_t> bytes) {
    auto loader = map::decode_terrain_regions(bytes, description().world, std::nullopt, kAllowance, &ledger());
    if (!loader) return;
    for (int i = 0; i < 20000; ++i) {
        auto r = map::load_map_regions(*loader, bytes);
        if (!r || *r) break;
    }
    (void)loader->progress();
    auto retirement = std::move(*loader).finish();
    for (int i = 0; i < 1000000 && !retirement.step(); ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    run(payload, map::PayloadKind::DiskMap);
    run(payload, map::PayloadKind::MapDescription);
    run(payload, map::PayloadKind::WorldState);
    run_snapshot(payload);
    return 0;
}
