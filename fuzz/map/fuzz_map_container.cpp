// Arbitrary bytes as a native map container of one kind, or as a terrain
// region snapshot, decoded the way a session does it: opened with a fixed
// allowance, stepped a bounded number of units, then retired step by step.
// Nothing may crash, and everything the decoder holds is charged to its
// allowance first, so memory stays bounded.
//
// The first byte chooses the kind and the rest is the payload: a disk map and
// a world state decode the same geometry, so reading every input as each
// kind decoded the largest part of it twice or more. One kind per input
// keeps every kind reachable (mutations change the selector like any byte)
// at a fraction of the cost.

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
    if (size == 0) return 0;
    const std::span<const std::uint8_t> payload(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: run(payload, map::PayloadKind::DiskMap); break;
        case 1: run(payload, map::PayloadKind::MapDescription); break;
        case 2: run(payload, map::PayloadKind::WorldState); break;
        default: run_snapshot(payload); break;
    }
    return 0;
}
