#pragma once
// Writing a world and its document as a native map container, a bounded
// unit at a time so that a map can be exported while frames keep coming:
// document sections first, then the geometry (pages collected and ordered
// by a radix sort in bounded passes, then one page per chunk), then the
// water, and finally one copy of every body into an output buffer reserved
// once at its final size.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "map/container.hpp"
#include "map/map_document.hpp"
#include "map/map_error.hpp"
#include "map/document_sections.hpp"
#include "map/native_decoder.hpp"
#include "map/water_section.hpp"
#include "world/terrain_pages.hpp"
#include "world/world.hpp"

namespace tovek::map {

inline constexpr std::uint64_t kEncodedByteBudget = (std::uint64_t{1} << 63) - 1;
inline constexpr std::uint64_t kCopyUnitBytes = 65536;

// The number of pages a terrain exports as chunks.
std::uint64_t page_count(const world::Terrain& terrain) noexcept;
// Whether some part of the terrain is unknown, so no row can be read from it.
bool has_unknown(const world::Terrain& terrain) noexcept;

// A section body held as pieces so that large bodies are copied only once.
struct EncodedSection {
    std::vector<std::vector<std::uint8_t>> pieces;
    std::uint64_t stored_length = 0;
    std::uint64_t decoded_length = 0;
    bool required = true;
    std::uint8_t codec = kCodecRaw;
};

// Adds the buffer as the next piece, within the encoded byte budget.
MapStatus append_section_piece(EncodedSection& section, std::vector<std::uint8_t> piece);

// Orders a world's pages by (z, y, x) and writes each as one chunk.
class GeometryEncoder {
public:
    using Coordinate = std::array<std::uint64_t, 3>;  // x, y, z page indices
    enum class Phase : std::uint8_t { Collect, Count, Scatter, Encode };

    static MapResult<GeometryEncoder> create(const world::World& world);

    // One unit of the current phase.
    MapStatus unit(const world::World& world);
    bool finished() const noexcept { return encoded_ == count_; }
    std::uint64_t chunk_count() const noexcept { return count_; }
    std::uint64_t progress() const noexcept { return progress_ + encoded_; }
    EncodedSection take_section() noexcept { return std::move(section_); }

private:
    GeometryEncoder() = default;
    MapStatus collect_unit();
    void count_unit() noexcept;
    void scatter_unit() noexcept;
    MapStatus encode_chunk(const world::World& world);
    void after_pass_unit(std::uint64_t handled);
    std::uint8_t key_byte(const Coordinate& c) const noexcept;

    std::vector<Coordinate> a_, b_;
    // The pages still to collect, in tree order; holds its own references,
    // so it walks the tree the encoder was created over.
    std::optional<world::SharedTerrainPages> pages_;
    bool iterating_ = false;
    std::uint64_t count_ = 0;
    std::uint64_t processed_ = 0;
    std::uint32_t digit_ = 0;
    std::array<std::uint64_t, 256> counts_{};
    std::uint64_t progress_ = 0;
    Phase phase_ = Phase::Collect;
    EncodedSection section_;
    std::vector<std::uint8_t> raw_;
    std::vector<std::uint8_t> lz4_;
    std::uint64_t encoded_ = 0;
};

class NativeMapEncoder {
public:
    // The world is a snapshot sharing its trees with the live world; a map
    // description carries no geometry or water. Refuses terrains with
    // unknown parts, which no row can be read from.
    static MapResult<NativeMapEncoder> create(world::World snapshot, PayloadKind kind);
    // The document's sections come first, one per unit.
    void attach_document(DocumentSectionBuilder builder);

    // Up to `units` units; true once finished (done or failed).
    bool encode(std::uint64_t units);
    DecodeProgress progress() const noexcept;
    MapResult<std::vector<std::uint8_t>> finish() &&;
    const world::World& world() const noexcept { return world_; }

    std::chrono::nanoseconds estimate{0};

private:
    NativeMapEncoder(world::World world) : world_(std::move(world)) {}
    void unit();
    MapStatus document_unit();
    MapStatus assemble();
    void copy_unit() noexcept;
    bool copied() const noexcept { return assembled_ && copy_section_ == output_sections_.size(); }
    void fail(const MapError& e) {
        if (!error_) error_ = e;
    }

    world::World world_;
    PayloadKind kind_ = PayloadKind::DiskMap;
    std::map<std::string, EncodedSection, std::less<>> sections_;
    std::optional<DocumentSectionBuilder> document_;
    std::optional<GeometryEncoder> geometry_;
    std::optional<WaterWriter> water_;
    bool assembled_ = false;
    std::vector<EncodedSection> output_sections_;
    std::vector<std::uint8_t> output_;
    std::size_t copy_section_ = 0;
    std::size_t copy_piece_ = 0;
    std::size_t copy_offset_ = 0;
    std::optional<MapError> error_;
};

bool encode_native_map(NativeMapEncoder& encoder, std::uint64_t units);
bool encode_native_map_with_budget(NativeMapEncoder& encoder, std::chrono::nanoseconds budget,
                                   const MonotonicClock& clock = steady_now);
MapResult<std::vector<std::uint8_t>> finish_native_map(NativeMapEncoder&& encoder);

}  // namespace tovek::map
