#include "map/map_export.hpp"

#include <utility>

#include "core/numeric.hpp"
#include "map/loading_allowance.hpp"
#include "map/document_sections.hpp"

namespace tovek::map {

namespace {

MapResult<std::uint64_t> export_allowance(const world::LoadingLedger::MemorySource& memory) {
    auto status = memory();
    if (!status) return map_fail("cannot determine map export memory budget");
    return map_loading_budget(*status);
}

MapStatus check_geometry(const world::World& world) {
    if (has_unknown(world.terrain)) return map_fail("cannot export unavailable terrain");
    if (!world.water.complete) return map_fail("cannot export unavailable water");
    return core::ok_unit;
}

}  // namespace

MapResult<NativeMapEncoder> export_native_map(world::World world, std::optional<MapDocument> document,
                                              PayloadKind kind,
                                              const world::LoadingLedger::MemorySource& memory,
                                              world::LoadingLedger* ledger) {
    if (kind != PayloadKind::MapDescription) {
        if (auto s = check_geometry(world); !s) return core::fail(s.error());
        const std::uint64_t n = page_count(world.terrain);
        const auto entries = core::checked_mul(n, std::uint64_t{56});
        const auto directory = entries ? core::checked_add(*entries, std::uint64_t{8}) : std::nullopt;
        if (!directory || *directory > kEncodedByteBudget) return map_fail("geometry directory exceeds file offsets");
        const auto lists = core::checked_mul(n, std::uint64_t{48});
        const auto ordering = lists ? core::checked_add(*lists, *directory) : std::nullopt;
        const auto needed = ordering ? core::checked_add(*ordering, kGeometryEncoderBytes) : std::nullopt;
        if (!needed) return map_fail("chunk ordering allocation size overflow");
        auto allowance = export_allowance(memory);
        if (!allowance) return core::fail(allowance.error());
        if (*needed > *allowance) return map_fail("not enough memory to prepare map geometry");
    }
    auto encoder = NativeMapEncoder::create(std::move(world), kind);
    if (!encoder) return core::fail(encoder.error());
    // The second reading reflects what the geometry reservations left.
    auto allowance = export_allowance(memory);
    if (!allowance) return core::fail(allowance.error());
    if (document) {
        auto builder = begin_document_sections(encoder->world(), std::move(*document), *allowance,
                                               ledger ? *ledger : world::loading_ledger());
        if (!builder) return core::fail(builder.error());
        encoder->attach_document(std::move(*builder));
    }
    return encoder;
}

}  // namespace tovek::map
