#pragma once
// Stepwise disposal of a native map decoder's load: the partly built world,
// its water, the terrain staging record and the document go a bounded unit
// at a time, under a workspace reserved when the decoder was opened, so
// disposal never allocates and the load's memory stays reserved on the
// ledger until the last unit is done.

#include <memory>
#include <optional>

#include "map/geometry_section.hpp"
#include "map/json_disposal_stack.hpp"
#include "map/loading_allowance.hpp"
#include "map/map_document.hpp"
#include "map/map_error.hpp"
#include "map/water_section.hpp"
#include "world/world_retirement.hpp"

namespace tovek::map {

// Bytes of the retirement state and of the document disposal scratch that a
// decoder reserves at open besides the world's retirement stacks.
inline constexpr std::uint64_t kRetirementStateBytes = 5776;
inline constexpr std::uint64_t kDocumentDisposalBytes = 128 * 72;

class NativeRetirement {
public:
    // The workspace for a decoder's new world.
    static MapResult<NativeRetirement> prepare(const world::World& world);

    NativeRetirement(NativeRetirement&&) noexcept = default;
    NativeRetirement& operator=(NativeRetirement&&) noexcept = default;

    // Takes over everything a decoder holds. The world must fit the
    // workspace reserved for it.
    void start(world::World world, std::unique_ptr<MapDocument> document, std::optional<WaterPlan> water_plan,
               std::optional<world::WaterLoad> water_load, std::optional<GeometryDecoder> geometry,
               std::optional<MapLoadingAllowance> allowance);

    // One unit; true once everything is released (and on every later call).
    bool step();

    // The allowance still held (absent before start).
    const std::optional<MapLoadingAllowance>& allowance() const noexcept { return allowance_; }

private:
    NativeRetirement(world::WorldRetirement world, JsonDisposalStack stack);

    world::WorldRetirement world_;
    JsonDisposalStack document_stack_;
    std::optional<GeometryDecoder> geometry_;
    std::optional<WaterPlan> water_plan_;
    std::optional<world::WaterLoad> water_load_;
    std::unique_ptr<MapDocument> document_;
    std::optional<MapLoadingAllowance> allowance_;
};

}  // namespace tovek::map
