#pragma once
// Declaring a box of a streamed world known and open before its pages are
// installed, as a resumable job. A world that streams in starts with its
// terrain and water entirely unknown; before the loader installs the pages
// of a box, every terrain and water node wholly inside the box must turn
// from Unknown into Empty, and the nodes the box only partly covers must be
// split so that the change stays inside the box.
//
// The job tiles the box with the largest tree nodes that fit in it, from the
// top of each tree down, and covers one tile or makes one split per step, so
// that the loader can spread the work over frames and pay for every interior
// node a cover creates from its loading reservation. The terrain is covered
// completely before the water.
//
// Boxes are in tree-relative cells (offsets from the world's minimum corner,
// maximum exclusive) and must lie on the page grid (terrain_box_aligned).

#include <cstdint>
#include <optional>
#include <vector>

#include "world/terrain.hpp"
#include "world/world.hpp"

namespace tovek::world {

// What one step did: whether it succeeded, and the bytes of the interior
// nodes its cover created or copied (also on a failure, since nodes split
// before it stay).
struct InterestStep {
    bool ok = false;
    std::uint64_t spent = 0;
    friend bool operator==(const InterestStep&, const InterestStep&) = default;
};

class InterestTiles {
public:
    // The most bytes covering the box can spend on new interior nodes: one
    // terrain or water interior node for every node of every level above the
    // pages that the box touches without containing it. None when the bounds
    // are empty, the box is not aligned, or the count does not fit 64 bits.
    static std::optional<std::uint64_t> bytes_needed(const WorldBounds& bounds, const TerrainBox& box) noexcept;
    // The job's own memory with its two stacks: 40 L + 32 W + 336.
    static std::uint64_t stack_bytes(const WorldBounds& bounds) noexcept;

    // A job for an aligned box of a world that has not begun to be covered
    // (terrain and water roots both Unknown); none unless stack_bytes and
    // bytes_needed together fit the allowance, or when the stacks cannot be
    // allocated.
    static std::optional<InterestTiles> start(const World& world, const TerrainBox& box, std::uint64_t allowance);

    // One cover or one split, paid from the budget. Fails when an earlier
    // step failed, when the world is not the one the job was started for
    // (other bounds), or when a cover fails; a failed job stays failed.
    // Succeeds without doing anything once the job is finished.
    InterestStep step(World& world, std::uint64_t budget);

    bool finished() const noexcept { return terrain_.empty() && water_.empty(); }
    bool failed() const noexcept { return failed_; }

private:
    struct TerrainEntry {
        TerrainCell origin{};
        std::uint64_t counter = 0;
        std::uint32_t level = 0;
    };
    struct WaterEntry {
        std::uint64_t x = 0;
        std::uint64_t z = 0;
        std::uint64_t counter = 0;
        std::uint32_t level = 0;
    };

    static_assert(sizeof(TerrainEntry) == 40 && sizeof(WaterEntry) == 32, "stack entries are charged 40 and 32 bytes");

    InterestTiles() = default;
    InterestStep step_terrain(World& world, std::uint64_t budget);
    InterestStep step_water(World& world, std::uint64_t budget);

    std::vector<TerrainEntry> terrain_;  // capacity L + 1
    std::vector<WaterEntry> water_;      // capacity W + 1
    TerrainBox box_;
    TerrainCell extents_{};
    WorldBounds bounds_;
    bool failed_ = false;
};

}  // namespace tovek::world
