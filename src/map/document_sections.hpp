#pragma once
// Turning a map document into the JSON sections of a container, one section
// per call, each charged against the export's memory allowance before it is
// kept. The nine standard sections come first in a fixed order, then the
// editorial sections by name; the container's directory is sorted later.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/loading_allowance.hpp"
#include "map/map_document.hpp"
#include "world/loading_ledger.hpp"
#include "world/world.hpp"

namespace tovek::map {

inline constexpr std::uint64_t kStandardSectionCount = 9;
inline constexpr std::uint64_t kDocumentBuilderBytes = 960;

struct DocumentSection {
    std::string identifier;
    bool required = true;
    std::vector<std::uint8_t> bytes;
};

class DocumentSectionBuilder {
public:
    DocumentSectionBuilder(DocumentSectionBuilder&&) noexcept = default;
    DocumentSectionBuilder& operator=(DocumentSectionBuilder&&) noexcept = default;

    bool finished() const noexcept { return next_index_ == section_count_; }
    std::uint64_t next_index() const noexcept { return next_index_; }
    std::uint64_t section_count() const noexcept { return section_count_; }
    const MapLoadingAllowance& allowance() const noexcept { return allowance_; }

private:
    friend MapResult<DocumentSectionBuilder> begin_document_sections(const world::World&, MapDocument, std::uint64_t,
                                                                     world::LoadingLedger&);
    friend MapResult<std::optional<DocumentSection>> build_document_sections(DocumentSectionBuilder&,
                                                                              const world::World&);
    DocumentSectionBuilder(MapDocument document, MapLoadingAllowance allowance, std::uint64_t count)
        : document_(std::move(document)), allowance_(std::move(allowance)), section_count_(count) {}

    MapDocument document_;
    MapLoadingAllowance allowance_;
    std::uint64_t next_index_ = 0;
    std::uint64_t section_count_ = 0;
};

// Validates the document against the world and opens the allowance on the
// ledger. Takes the document; on an error it is dropped and nothing stays
// reserved.
MapResult<DocumentSectionBuilder> begin_document_sections(const world::World& world, MapDocument document,
                                                          std::uint64_t export_allowance,
                                                          world::LoadingLedger& ledger);

// The section of the builder's next index, or nothing when that section is
// left out. After an error the builder is not used again.
MapResult<std::optional<DocumentSection>> build_document_sections(DocumentSectionBuilder& builder,
                                                                  const world::World& world);

}  // namespace tovek::map
