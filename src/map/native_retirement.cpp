/*
 * Reserves the disposal stacks up front, takes over a load's pieces in one call, then frees them
 * in a fixed order: geometry, world, water plan, water load, document. Each step works on the
 * first piece still held and returns, so a caller repeats step until it returns true. No step
 * gives up the allowance, which stays with this object.
 */
#include "map/native_retirement.hpp"

#include "core/assert.hpp"

namespace tovek::map {

MapResult<NativeRetirement> NativeRetirement::prepare(const world::World& world) {
    auto workspace = world::WorldRetirement::with_capacity(world, world::WorldRetirement::stack_bytes(world));
    if (!workspace) return map_fail("map disposal workspace unavailable");
    auto stack = JsonDisposalStack::create();
    if (!stack) return core::fail(stack.error());
    return NativeRetirement(std::move(*workspace), std::move(*stack));
}

void NativeRetirement::start(world::World world, std::unique_ptr<MapDocument> document,
                             std::optional<WaterPlan> water_plan, std::optional<world::WaterLoad> water_load,
                             std::optional<GeometryDecoder> geometry, std::optional<MapLoadingAllowance> allowance) {
    allowance_ = std::move(allowance);
    // The workspace was sized for this world when the decoder opened and a
    // world's depth is fixed by its bounds.
    if (world_.start(std::move(world))) core::stop("admitted decoder bounds");
    document_ = std::move(document);
    water_plan_ = std::move(water_plan);
    water_load_ = std::move(water_load);
    geometry_ = std::move(geometry);
}

// The call that frees the last piece still returns false; true comes from the next call, which
// finds nothing held.
bool NativeRetirement::step() {
    if (geometry_) {
        if (geometry_->release_step()) geometry_.reset();
        return false;
    }
    if (!world_.idle()) {
        world_.step(1);
        return false;
    }
    if (water_plan_) {
        if (water_plan_->retire_step()) water_plan_.reset();
        return false;
    }
    // The water load borrows the world's retirement workspace as scratch, so this branch must stay
    // after the check that finds that workspace idle.
    if (water_load_) {
        const auto r = world::water_load_step(*water_load_, world_);
        if (r.refused) core::stop("admitted water disposal scratch");
        if (r.finished) water_load_.reset();
        return false;
    }
    if (document_) {
        if (retire_map_document_step(*document_, document_stack_)) document_.reset();
        return false;
    }
    return true;
}

NativeRetirement::NativeRetirement(world::WorldRetirement world, JsonDisposalStack stack)
    : world_(std::move(world)), document_stack_(std::move(stack)) {}

}  // namespace tovek::map
