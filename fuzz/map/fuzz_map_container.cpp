// Arbitrary bytes as a native map container of each kind: the directory
// walk, every section body's codec, the water section and the geometry
// section written into a world, all under a fixed loading allowance. Nothing
// may crash or allocate beyond what the allowance admitted.

#include <cstddef>
#include <cstdint>
#include <span>

#include "map/container.hpp"
#include "map/geometry_section.hpp"
#include "map/loading_allowance.hpp"
#include "map/water_section.hpp"

using namespace tovek;

namespace {

constexpr std::uint64_t kBudget = std::uint64_t{64} << 20;

world::LoadingLedger& ledger() {
    static world::LoadingLedger l([]() -> core::Result<os::MemoryStatus> {
        const std::uint64_t g = std::uint64_t{1} << 30;
        return os::MemoryStatus{g, g, g};
    });
    return l;
}

void run(std::span<const std::uint8_t> payload, map::PayloadKind kind) {
    auto header = map::read_native_map_header(payload, kind);
    if (!header) return;
    auto allowance = map::admit_map_loading(ledger(), kBudget);
    if (!allowance) return;
    auto cursor = map::read_section_directory(*header, payload.size(), kind);
    if (!cursor) return;
    std::optional<map::SectionDirectoryEntry> geometry, water;
    while (!cursor->walk_done()) {
        auto e = cursor->next_entry(payload);
        if (!e) return;
        if (e->role == map::SectionRole::Geometry) geometry = *e;
        if (e->role == map::SectionRole::Water) water = *e;
        if (e->role == map::SectionRole::Typed || e->role == map::SectionRole::Editorial) {
            if (!allowance->reserve_scratch(e->decoded_length)) return;
            auto body = map::decode_section_payload(
                payload.subspan(static_cast<std::size_t>(e->offset), static_cast<std::size_t>(e->stored_length)),
                e->decoded_length, e->codec);
            (void)body;
        }
    }
    if (!cursor->finish(payload.size())) return;

    world::TerrainCell extent;
    for (int a = 0; a < 3; ++a)
        extent[a] = static_cast<std::uint64_t>(header->bounds.max[a]) - static_cast<std::uint64_t>(header->bounds.min[a]);
    auto w = world::World::create(header->bounds);
    if (!w) return;
    if (water) {
        const auto section = payload.subspan(static_cast<std::size_t>(water->offset), static_cast<std::size_t>(water->stored_length));
        auto counts = map::read_water_header(section, extent);
        if (!counts) return;
        if (!allowance->grow(counts->records) || !allowance->grow(79 * counts->records)) return;
        auto plan = map::WaterPlan::open(payload, water->offset, water->stored_length, extent);
        if (!plan) return;
        for (int i = 0; i < 64; ++i) {
            auto r = plan->step(payload);
            if (!r) break;
            if (auto* load = std::get_if<world::WaterLoad>(&*r)) {
                // Bounded: the installation's own steps charge the reservation.
                for (int k = 0; k < 256; ++k) {
                    auto done = load->step(64);
                    if (!done || *done) break;
                }
                break;
            }
        }
    }
    if (geometry) {
        auto g = map::GeometryDecoder::open(payload, geometry->offset, geometry->stored_length, extent, header->chunk_size,
                                            false);
        if (!g) return;
        while (!g->validated())
            if (!g->validate_chunks(payload, *allowance)) return;
        for (int i = 0; i < 4096; ++i) {
            auto r = g->step_unit(payload, *w, *allowance);
            if (!r || *r) break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> payload(data, size);
    run(payload, map::PayloadKind::DiskMap);
    run(payload, map::PayloadKind::MapDescription);
    run(payload, map::PayloadKind::WorldState);
    return 0;
}
