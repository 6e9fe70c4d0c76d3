/*
 * Produces the JSON sections of a map document step by step, so that memory is charged as each one
 * appears. Starting validates the document, counts the possible sections and moves document and
 * allowance into the builder; each later call handles one index until the builder is finished.
 * Indexes 0 to 8 follow the fixed order below, and higher ones take the first editorial entry
 * still left. A section that is left out still uses up its index, so an empty result does not mean
 * the end.
 */
#include "map/document_sections.hpp"

#include <array>
#include <utility>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "map/document_validation.hpp"
#include "map/typed_sections.hpp"

namespace tovek::map {

namespace {

// The order of production and admission of the standard sections; the last
// one is the world's own material table.
constexpr std::array<TypedSection, kStandardSectionCount> kStandardOrder{
    TypedSection::Info,         TypedSection::Generator, TypedSection::ModData,
    TypedSection::Requirements, TypedSection::Placement, TypedSection::Sites,
    TypedSection::Scene,        TypedSection::Hydrology, TypedSection::Materials,
};

// Wraps the text in an optional, so that callers can tell a written section from one left out and
// both from an error.
template <class T>
MapResult<std::optional<std::string>> written(const T& value, std::uint64_t bound) {
    auto text = write_typed_map_section(value, bound);
    if (!text) return core::fail(text.error());
    return std::optional<std::string>(std::move(*text));
}

// The canonical text of a standard section, or nothing when it is left out.
MapResult<std::optional<std::string>> standard_body(const MapDocument& d, const world::World& world,
                                                    TypedSection section, std::uint64_t bound) {
    using Out = std::optional<std::string>;
    // Info is written for every document; the others are left out when absent, empty or, for
    // hydrology, at the default. Materials come from the world and not from the document.
    switch (section) {
        case TypedSection::Info: return written(d.info, bound);
        case TypedSection::Generator: return d.generator ? written(*d.generator, bound) : Out{};
        case TypedSection::ModData: return d.mod_data.empty() ? Out{} : written(d.mod_data, bound);
        case TypedSection::Requirements: return d.requirements.empty() ? Out{} : written(d.requirements, bound);
        case TypedSection::Placement: return d.placement ? written(*d.placement, bound) : Out{};
        case TypedSection::Sites: return d.sites.empty() ? Out{} : written(d.sites, bound);
        case TypedSection::Scene: return d.scene ? written(*d.scene, bound) : Out{};
        case TypedSection::Hydrology: return is_default_hydrology(d.hydrology) ? Out{} : written(d.hydrology, bound);
        case TypedSection::Materials:
            if (!world.materials || world.materials->empty()) return Out{};
            return written(*world.materials, bound);
    }
    return Out{};
}

}  // namespace

MapResult<DocumentSectionBuilder> begin_document_sections(const world::World& world, MapDocument document,
                                                          std::uint64_t export_allowance,
                                                          world::LoadingLedger& ledger) {
    // Both document checks and the count run before the ledger is touched, so a refusal there has
    // nothing to give back.
    if (!validate_map_document(document, world.bounds)) return map_fail("invalid map document");
    if (!check_hydrology_soils(document.hydrology, world)) return map_fail("unknown hydrology soil material");
    // Counts indexes, not sections written: a document with three editorial entries gives 12 even
    // if most standard sections are left out.
    const auto count = core::checked_add(kStandardSectionCount, static_cast<std::uint64_t>(document.editorial.size()));
    if (!count) return map_fail("map section count overflow");
    auto allowance = admit_map_loading(ledger, export_allowance);
    if (!allowance) return core::fail(allowance.error());
    // The allowance is already admitted here, so it is released by hand when the builder's own
    // bytes do not fit.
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
    // A section of n bytes is charged 2n + 352 and then 2n of scratch below, about four times its
    // size. With 4000 bytes free the bound is 1000, and a section of that size asks for 2352 and
    // 2000, so the charges can still fail and must be checked.
    const std::uint64_t bound = allowance.free_bytes() / 4;
    DocumentSection out;
    if (builder.next_index_ < kStandardSectionCount) {
        const TypedSection section = kStandardOrder[builder.next_index_];
        auto body = standard_body(builder.document_, world, section, bound);
        if (!body) return core::fail(body.error());
        if (!*body) {
            ++builder.next_index_;
            return std::optional<DocumentSection>{};
        }
        out.identifier = std::string(typed_section_name(section));
        try {
            // The text is copied into a byte vector, and a failed allocation here becomes a map
            // error instead of leaving as an exception.
            out.bytes.assign((*body)->begin(), (*body)->end());
        } catch (const std::bad_alloc&) {
            return map_fail("map JSON exceeds admitted memory or is invalid");
        }
    } else {
        auto& editorial = builder.document_.editorial;
        if (editorial.empty()) {
            ++builder.next_index_;
            return std::optional<DocumentSection>{};
        }
        auto first = editorial.begin();
        // An empty body could not be read back, since the directory walk refuses a stored length
        // of zero.
        if (first->second.empty()) return map_fail("empty editorial section");
        if (first->second.size() > bound) return map_fail("not enough memory to prepare map metadata");
        // Taking the node out lets name and bytes be moved instead of copied, and leaves the next
        // name at the front for the next call.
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
