#include "map/document_sections.hpp"

#include <array>
#include <utility>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "map/materials_json.hpp"

namespace tovek::map {

namespace {

// The order of production and admission of the standard sections; the last
// one is the world's own material table.
constexpr std::array<TypedSection, kStandardSectionCount> kStandardOrder{
    TypedSection::Info,      TypedSection::Generator, TypedSection::ModData,
    TypedSection::Requirements, TypedSection::Placement, TypedSection::Sites,
    TypedSection::Scene,     TypedSection::Hydrology, TypedSection::Materials,
};

std::optional<std::vector<std::uint8_t>> standard_body(MapDocument& document, const world::World& world,
                                                       TypedSection section) {
    if (section == TypedSection::Materials) {
        if (!world.materials || world.materials->empty()) return std::nullopt;
        const std::string json = write_materials_json(*world.materials);
        return std::vector<std::uint8_t>(json.begin(), json.end());
    }
    return document.typed_text[static_cast<std::size_t>(section)];
}

}  // namespace

MapResult<DocumentSectionBuilder> begin_document_sections(const world::World& world, MapDocument document,
                                                          std::uint64_t export_allowance,
                                                          world::LoadingLedger& ledger,
                                                          const DocumentReader& reader) {
    if (!reader.validate_document(document, world)) return map_fail("invalid map document");
    if (!reader.soils_known(document, world)) return map_fail("unknown hydrology soil material");
    const auto count = core::checked_add(kStandardSectionCount, static_cast<std::uint64_t>(document.editorial.size()));
    if (!count) return map_fail("map section count overflow");
    auto allowance = admit_map_loading(ledger, export_allowance);
    if (!allowance) return core::fail(allowance.error());
    if (auto grown = allowance->grow(kDocumentBuilderBytes); !grown) {
        allowance->release();
        return core::fail(grown.error());
    }
    return DocumentSectionBuilder(std::move(document), std::move(*allowance), *count);
}

MapResult<std::optional<DocumentSection>> build_document_sections(DocumentSectionBuilder& builder,
                                                                  const world::World& world) {
    TOVEK_ASSERT(!builder.finished(), "document sections left to build");
    MapLoadingAllowance& allowance = builder.allowance_;
    const std::uint64_t bound = allowance.free_bytes() / 4;
    DocumentSection out;
    if (builder.next_index_ < kStandardSectionCount) {
        const TypedSection section = kStandardOrder[builder.next_index_];
        auto body = standard_body(builder.document_, world, section);
        if (!body) {
            ++builder.next_index_;
            return std::optional<DocumentSection>{};
        }
        if (body->empty() || body->size() > bound) return map_fail("map JSON exceeds admitted memory or is invalid");
        out.identifier = std::string(typed_section_name(section));
        out.bytes = std::move(*body);
        builder.document_.typed_text[static_cast<std::size_t>(section)].reset();
    } else {
        auto& editorial = builder.document_.editorial;
        if (editorial.empty()) {
            ++builder.next_index_;
            return std::optional<DocumentSection>{};
        }
        auto first = editorial.begin();
        if (first->second.empty()) return map_fail("empty editorial section");
        if (first->second.size() > bound) return map_fail("not enough memory to prepare map metadata");
        auto node = editorial.extract(first);
        out.identifier = std::move(node.key());
        out.bytes = std::move(node.mapped());
        out.required = false;
    }
    ++builder.next_index_;
    // bytes <= bound <= limit / 4, so neither charge overflows.
    const std::uint64_t n = out.bytes.size();
    if (auto s = allowance.grow(2 * n + 352); !s) return core::fail(s.error());
    if (auto s = allowance.reserve_scratch(2 * n); !s) return core::fail(s.error());
    return std::optional<DocumentSection>{std::move(out)};
}

}  // namespace tovek::map
