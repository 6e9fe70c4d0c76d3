#pragma once
// Moving whole water pages from a decoded source tree into a live world, a
// small step at a time under a memory allowance: a page is frozen out of the
// source, captured against the target (checked and wrapped), then restored
// with one step per region (entering it into the world's level and flow
// indexes) and a final step that puts the shared page into the target tree.

#include <cstdint>
#include <optional>

#include "world/water_frozen_page.hpp"
#include "world/world.hpp"

namespace tovek::world {

struct CapturedWaterPage {
    FrozenWaterPage frozen;  // its node is moved into the target on install
    WaterExtents target_extents;  // of the target world at capture
    std::uint64_t next_region = 0;  // the next region to index
    std::uint64_t region_count = 0;
    // Set while a step runs; a refused step leaves it set, so a failed
    // restore cannot be resumed.
    bool busy = false;
    // The page has been put into the target.
    bool taken = false;
};

// What one restore step did: false when it was refused; the bytes it added
// to the target world (index keys, copied or new interior nodes).
struct WaterRestoreStep {
    bool done = false;
    std::uint64_t charged = 0;
    friend bool operator==(const WaterRestoreStep&, const WaterRestoreStep&) = default;
};

// The world's extents as a water tree sees them.
WaterExtents water_extents_of(const World& world) noexcept;

// The page slot at (page_x, page_z) of the world's water, frozen: none
// unless it is Empty or a page without unknown columns at a 16-aligned
// address inside the extents.
std::optional<FrozenWaterPage> frozen_region(const World& world, std::uint64_t page_x, std::uint64_t page_z);

// Checks a frozen source page against the target world: the target slot at
// the same address must be frozen, of the same size, Empty or without
// regions; the source page must hold regions; the target's indexes must be
// empty or its own, and its region count must not overflow.
std::optional<CapturedWaterPage> capture_page(const World& target, FrozenWaterPage frozen);

// One step of a restore, charging at most `allowance` bytes: n index steps
// for a page of n regions, then the install. Once installed, every further
// step does nothing and succeeds.
WaterRestoreStep restore_page(CapturedWaterPage& captured, World& target, std::uint64_t allowance);

}  // namespace tovek::world
