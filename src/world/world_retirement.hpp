#pragma once
// Freeing a world that is no longer wanted a little at a time. A world can
// hold millions of nodes and pages; dropping it in one go would stall a
// frame. A WorldRetirement takes the world over and frees one interior node,
// page, water node, index entry or material text per step.
//
// Its stacks are allocated when it is created, sized from the level counts
// of the worlds it will take, so that starting and stepping never allocate;
// the owner pays for them from its loading reservation beforehand
// (stack_bytes). Nodes still shared with a snapshot or another world only
// lose one reference and stay readable for their other holders.
//
// A retirement belongs to one owner on one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "world/water_load.hpp"
#include "world/water_retire.hpp"
#include "world/world.hpp"

namespace tovek::world {

class WorldRetirement {
public:
    // Bytes of the two stacks for worlds of this world's level counts:
    // 16 per entry, 511 L + 1 terrain entries and 63 W + 1 water entries.
    static std::uint64_t stack_bytes(const World& world) noexcept;
    static std::uint64_t stack_bytes(std::uint32_t terrain_levels, std::uint32_t water_levels) noexcept;

    // An idle retirement for worlds of at most this world's level counts;
    // none when the allowance does not pay for the stacks or they cannot be
    // allocated.
    static std::optional<WorldRetirement> with_capacity(const World& world, std::uint64_t allowance);

    WorldRetirement(WorldRetirement&&) noexcept = default;
    WorldRetirement& operator=(WorldRetirement&&) noexcept = default;
    // Whatever is still held goes at once.
    ~WorldRetirement() = default;

    // Takes the world when the retirement is idle and its stacks are large
    // enough for the world's levels. Returns the world, untouched, when it is
    // refused; nothing when it was taken.
    [[nodiscard]] std::optional<World> start(World world);

    // Up to n steps of work; the number done. Fewer than n means the
    // retirement is idle again. Never allocates.
    std::uint64_t step(std::uint64_t n) noexcept;

    bool idle() const noexcept;

    // The water part, which also disposes of abandoned water load jobs once
    // the retirement has nothing of its own left (water_load_step).
    WaterRetirement& water() noexcept { return water_; }

private:
    // A terrain node on its way out, in 16 bytes: it owns one reference to an
    // interior node (the pointer is the node) or to a page (the pointer is
    // null; a page is only ever released), or nothing.
    using PendingNode = std::shared_ptr<void>;

    WorldRetirement(std::vector<PendingNode> terrain, WaterRetirement water) noexcept
        : terrain_(std::move(terrain)), water_(std::move(water)) {}

    bool step_terrain() noexcept;
    bool step_indexes() noexcept;
    bool step_materials() noexcept;

    std::shared_ptr<World::LevelIndex> level_drain_;
    std::shared_ptr<World::FlowIndex> flow_drain_;
    std::vector<PendingNode> terrain_;
    WaterRetirement water_;
    std::shared_ptr<const World::Materials> material_drain_;
    std::size_t materials_released_ = 0;
};

// One unit of disposing of an abandoned water load job with a world
// retirement's workspace: the retirement's own work first, a step per call,
// then the job's indexes, input, tree and page map.
WaterLoad::RetireStep water_load_step(WaterLoad& job, WorldRetirement& retirement);

}  // namespace tovek::world
