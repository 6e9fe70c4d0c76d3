#pragma once
// Turning a native map container into a world and a document, a bounded
// number of units per step: the directory walk (one entry per unit), the
// geometry directory (256 entries per unit), the water (one block, then one
// installation step per unit) and the geometry (one chunk, page compaction
// or staging release per unit). The first error is kept and returned by
// every later step. Everything the decoder keeps is reserved from its
// loading allowance first.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "map/container.hpp"
#include "map/geometry_section.hpp"
#include "map/loading_allowance.hpp"
#include "map/map_document.hpp"
#include "map/native_retirement.hpp"
#include "map/water_section.hpp"
#include "world/world.hpp"

namespace tovek::map {

// Bytes charged for the decoder itself.
inline constexpr std::uint64_t kDecoderBytes = 6016;

struct MapDescription {
    world::World world;  // bounds and materials, no terrain
    std::shared_ptr<const MapDocument> document;
};

struct DiskMap {
    world::World world;
    MapDocument document;
};

struct DecodeProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    friend bool operator==(const DecodeProgress&, const DecodeProgress&) = default;
};

// The monotonic clock of budgeted steps; tests inject their own.
using MonotonicClock = std::function<std::chrono::nanoseconds()>;
std::chrono::nanoseconds steady_now() noexcept;

struct DecoderServices {
    world::LoadingLedger* ledger = nullptr;  // the process ledger when null
};

class NativeMapDecoder {
public:
    NativeMapDecoder(NativeMapDecoder&&) noexcept = default;
    NativeMapDecoder& operator=(NativeMapDecoder&&) noexcept = default;

    // Up to `units` units of work; whether the payload is finished.
    MapResult<bool> step(std::span<const std::uint8_t> payload, std::uint64_t units);
    DecodeProgress progress() const noexcept;
    PayloadKind kind() const noexcept { return kind_; }
    // The bounds the payload's header declares, known from the start.
    const world::WorldBounds& bounds() const noexcept { return world_.bounds; }

    // Consumes the decoder into what its disposal needs.
    NativeRetirement retire() &&;
    MapResult<DiskMap> into_disk_map() &&;

    // The budgeted decode keeps its estimate of a unit's length here.
    std::chrono::nanoseconds estimate{0};

private:
    friend MapResult<NativeMapDecoder> open_native_payload(std::span<const std::uint8_t>, std::uint64_t, PayloadKind,
                                                           const MapDescription*, const DecoderServices&);
    friend MapResult<MapDescription> decode_map_description(NativeMapDecoder&&);

    NativeMapDecoder(world::World world, NativeRetirement retirement, MapLoadingAllowance allowance);

    MapResult<bool> run(std::span<const std::uint8_t> payload, std::uint64_t units);
    MapStatus process_entry(std::span<const std::uint8_t> payload);
    MapStatus process_document_section(std::span<const std::uint8_t> payload, const SectionDirectoryEntry& entry);
    MapStatus close_walk(std::span<const std::uint8_t> payload);
    MapStatus water_load_unit();
    bool complete() const noexcept;
    WorldSizes sizes() const noexcept;

    world::World world_;
    std::optional<GeometryDecoder> geometry_;
    std::optional<WaterPlan> water_plan_;
    std::optional<world::WaterLoad> water_load_;
    std::optional<MapError> error_;
    std::optional<SectionCursor> cursor_;
    bool closed_ = false;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> geometry_section_;
    struct WaterSection {
        std::uint64_t offset, length;
        WaterCounts counts;
    };
    std::optional<WaterSection> water_section_;
    bool info_seen_ = false;
    std::unique_ptr<MapDocument> document_;
    NativeRetirement retirement_;
    MapLoadingAllowance allowance_;
    std::uint64_t water_work_ = 0;
    ChunkSizes chunk_size_{};
    PayloadKind kind_ = PayloadKind::DiskMap;
};

// Header checks, the allowance, the directory and the world for the kind; a
// world state needs the description it belongs to.
MapResult<NativeMapDecoder> open_native_payload(std::span<const std::uint8_t> payload, std::uint64_t allowance,
                                                PayloadKind kind, const MapDescription* description = nullptr,
                                                const DecoderServices& services = {});

// Steps one unit at a time while one more unit of the estimated length
// still fits the budget; always at least one unit.
MapResult<bool> decode_map_payload_with_budget(NativeMapDecoder& decoder, std::span<const std::uint8_t> payload,
                                               std::chrono::nanoseconds budget, const MonotonicClock& clock = steady_now);

MapResult<MapDescription> decode_map_description(NativeMapDecoder&& decoder);

// A whole disk map in one call, under the map loading budget of the moment.
MapResult<DiskMap> decode_disk_map(std::span<const std::uint8_t> payload, const DecoderServices& services = {});
// The same with the memory figures given.
MapResult<DiskMap> decode_disk_map(std::span<const std::uint8_t> payload, const core::Result<os::MemoryStatus>& memory,
                                   const DecoderServices& services);

}  // namespace tovek::map
