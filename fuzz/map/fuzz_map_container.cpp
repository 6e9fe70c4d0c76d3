// Arbitrary bytes as a native map container of each kind, decoded the way a
// session does it: opened with a fixed allowance, stepped a bounded number
// of units, then retired step by step. Nothing may crash, and everything the
// decoder holds is charged to its allowance first, so memory stays bounded.

#include <cstddef>
#include <cstdint>
#include <span>

#include "map/native_decoder.hpp"
#include "map/region_snapshot.hpp"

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
    static const map::MapDescription d{*world::World::create({{0, 0, 0}, {64, 64, 64}}), nullptr};
    return d;
}

void run(std::span<const std::uint8_t> payload, map::PayloadKind kind) {
    const map::DecoderServices services{&ledger(), nullptr};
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

// The same bytes as a terrain region snapshot over the description: the
// header rules, then every page record in order, decoded.
void run_snapshot(std::span<const std::uint8_t> bytes) {
    auto header = map::read_region_snapshot_header(bytes, description().world, nullptr);
    if (!header) return;
    const map::WorldSizes sizes{64, 64, 64};
    map::RegionPageScratch scratch;
    std::uint64_t cursor = map::kSnapshotHeaderBytes;
    std::optional<world::TerrainCell> previous;
    for (std::uint64_t i = 0; i < header->page_count; ++i) {
        auto e = map::read_region_page_entry(bytes, cursor, header->page_end, sizes);
        if (!e) return;
        if (previous && map::page_out_of_order(*previous, e->origin)) return;
        previous = e->origin;
        if (e->codec != map::kRegionRetained && !map::decode_region_page(*e, bytes, 0, scratch)) return;
        cursor = e->payload_offset + e->stored_length;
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
