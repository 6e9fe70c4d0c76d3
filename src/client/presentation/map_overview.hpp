#pragma once
// The terrain overview the maps draw: a top-down colour picture of the
// installed world, at most 512 x 512 pixels, each showing the highest solid
// voxel of its cell rectangle shaded by damage and height and tinted by
// shallow water over it, or deep water above the terrain. Changed cells
// mark their pixel dirty; each frame redraws dirty pixels within its share
// of time and hands the changed rectangle to the renderer's texture. A
// pixel whose water is not known yet stays transparent.
//
// A pixel is found by the world's stepwise searches: the terrain's surface
// search, then the water scan over the same columns. Work is counted in
// their steps, batched by a running estimate of one step's cost, and a
// pixel cut short by the offer is resumed from where it stopped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/os/clock.hpp"
#include "sim/clock.hpp"
#include "sim/duration.hpp"
#include "world/loading_ledger.hpp"
#include "world/surface_search.hpp"
#include "world/world.hpp"

namespace tovek::client {

inline constexpr std::uint32_t kOverviewTexels = 512;

struct OverviewRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const OverviewRect&, const OverviewRect&) = default;
};

class TerrainOverview {
public:
    // Sizes the overview for a world: the same bounds keep the picture until
    // each pixel is redrawn, other bounds start transparent; every pixel
    // becomes dirty. The same world (token and bounds) changes nothing.
    void sync_world(const world::World& world, std::uint64_t token);
    // The pixel covering a changed cell; cells outside the bounds are ignored.
    void mark_cell_dirty(const world::Cell3& cell);
    // Redraws dirty pixels within the offer; a zero offer still takes one
    // step while pixels are pending.
    void rasterize(const world::World& world, sim::Duration offered, const os::Clock& clock);
    // Forgets the world.
    void clear();

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    const std::optional<world::WorldBounds>& bounds() const noexcept { return bounds_; }
    // RGBA bytes, row z, column x.
    std::span<const std::uint8_t> pixels() const noexcept { return pixels_; }
    std::uint64_t pending() const noexcept { return pending_; }
    // Search steps of the last rasterize call.
    std::uint64_t work() const noexcept { return steps_done_; }
    // The rectangle changed since the last take, to be written into the
    // texture from byte (y * width + x) * 4 with rows of width * 4 bytes.
    std::optional<OverviewRect> take_upload() noexcept;

private:
    // One pixel's two searches, kept across passes and frames when the
    // offer ends inside it; they hold their own references to the world's
    // trees, so the world may change meanwhile.
    struct PixelScan {
        std::uint64_t pixel = 0;
        std::optional<world::TerrainSurfaceSearch> terrain;
        std::optional<world::WaterScan> water;
        // The highest water region met so far that is opaque or a cell deep.
        std::optional<world::WaterRegion> best;
    };

    std::optional<std::uint64_t> next_dirty() noexcept;
    std::optional<PixelScan> start_scan(const world::World& world, std::uint64_t pixel);
    // Steps the scan until it is finished or the pass's steps reach the
    // batch; true when finished.
    static bool advance(PixelScan& scan, std::uint64_t& steps, std::uint64_t batch);
    std::uint32_t colour_of(const world::World& world, const PixelScan& scan) const;
    void finish(const world::World& world, const PixelScan& scan);
    void grow_upload(std::uint32_t px, std::uint32_t py) noexcept;

    std::optional<std::uint64_t> token_;
    std::optional<PixelScan> saved_scan_;
    std::optional<world::WorldBounds> bounds_;
    sim::CostEstimate step_cost_;
    std::array<std::uint64_t, 3> extent_{};
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint64_t> dirty_;
    std::uint64_t cursor_ = 0;
    std::uint64_t pending_ = 0;
    std::uint64_t steps_done_ = 0;
    std::optional<OverviewRect> upload_;
    // Covers the surface search's stack; one search runs at a time.
    world::LoadingReservation search_charge_;
};

}  // namespace tovek::client
