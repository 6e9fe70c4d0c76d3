/*
 * Keeps a top-down colour picture of a world and redraws it a little at a time. sync_world sizes
 * the picture and marks it all dirty when the token or bounds change, mark_cell_dirty re-marks the
 * pixel over one cell, and rasterize works through the dirty pixels within a time budget. Pixels
 * whose colour changed widen a rectangle that take_upload hands out once. pending_ has to equal
 * the number of set bits in dirty_, since rasterize and take_dirty stop on it.
 */
#include "client/map_overview.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "client/instant.hpp"
#include "core/numeric.hpp"
#include "world/world_water_query.hpp"

namespace tovek::client {
namespace {

using core::u128;

// Pixel p covers the cells from span_start(p) up to, but not including, span_start(p + 1), so
// neighbours neither overlap nor leave a gap: extent 10 over 4 pixels gives 0-1, 2-4, 5-6 and 7-9.
// The product is taken in 128 bits because p * extent can pass 64.
std::uint64_t span_start(std::uint64_t p, std::uint64_t extent, std::uint64_t size) {
    return static_cast<std::uint64_t>(u128{p} * extent / size);
}

// Clamps before the cast, because converting an out-of-range float to an 8-bit integer is
// undefined.
std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// Red goes in the low byte, the order in which rasterize stores and compares the four bytes.
std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// x and z are offsets from the bounds' minimum, kept to settle ties between equal water levels.
struct BestWater {
    world::WaterRegion region;
    std::uint64_t x = 0, z = 0;
};

}  // namespace

void TerrainOverview::sync_world(const world::World& world, std::uint64_t token) {
    if (token_ == token && bounds_ == world.bounds) return;
    // Compared before bounds_ is overwritten. With unchanged bounds the old pixels stay in place
    // until each is redrawn; new bounds start from a transparent picture.
    const bool same_bounds = bounds_ == world.bounds;
    token_ = token;
    bounds_ = world.bounds;
    // Subtracting as unsigned keeps the extent right even when max - min exceeds the signed range.
    for (int a = 0; a < 3; ++a)
        extent_[a] = static_cast<std::uint64_t>(world.bounds.max[a]) - static_cast<std::uint64_t>(world.bounds.min[a]);
    width_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(extent_[0], kOverviewTexels));
    height_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(extent_[2], kOverviewTexels));
    const std::uint64_t count = std::uint64_t{width_} * height_;
    if (!same_bounds) pixels_.assign(count * 4, 0);
    dirty_.assign((count + 63) / 64, ~std::uint64_t{0});
    // The last word gets bits for real pixels only: 100 pixels take two words, the second with its
    // low 36 bits set. A stray bit would make take_dirty return an index past the picture.
    if (count % 64 != 0) dirty_.back() = (std::uint64_t{1} << (count % 64)) - 1;
    pending_ = count;
    cursor_ = 0;
    steps_done_ = 0;
    upload_ = count == 0 ? std::nullopt : std::optional(OverviewRect{0, 0, width_, height_});
}

void TerrainOverview::mark_cell_dirty(const world::Cell3& cell) {
    if (!bounds_) return;
    // Cells outside the bounds are ignored, which also keeps a zero extent from reaching the
    // divisions below.
    for (int a = 0; a < 3; ++a)
        if (cell[a] < bounds_->min[a] || cell[a] >= bounds_->max[a]) return;
    const u128 cx = static_cast<std::uint64_t>(cell[0]) - static_cast<std::uint64_t>(bounds_->min[0]);
    const u128 cz = static_cast<std::uint64_t>(cell[2]) - static_cast<std::uint64_t>(bounds_->min[2]);
    // The inverse of span_start. With extent 10 and width 4, cell 2 gives (3 * 4 - 1) / 10 = 1,
    // the pixel covering 2-4; a plain 2 * 4 / 10 would give 0, the wrong pixel.
    const auto px = static_cast<std::uint64_t>(((cx + 1) * width_ - 1) / extent_[0]);
    const auto py = static_cast<std::uint64_t>(((cz + 1) * height_ - 1) / extent_[2]);
    const std::uint64_t index = px + std::uint64_t{width_} * py;
    std::uint64_t& word = dirty_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    // A pixel already dirty is not counted again, however many of its cells change.
    if ((word & bit) == 0) ++pending_;
    word |= bit;
}

void TerrainOverview::clear() { *this = TerrainOverview{}; }

bool TerrainOverview::take_dirty(std::uint64_t& pixel) noexcept {
    if (pending_ == 0) return false;
    for (std::size_t k = 0; k < dirty_.size(); ++k) {
        // The search resumes at the word last served and wraps round, so finished words are not
        // rescanned from the start for each pixel.
        const std::size_t w = (cursor_ + k) % dirty_.size();
        if (dirty_[w] == 0) continue;
        cursor_ = w;
        const int bit = std::countr_zero(dirty_[w]);
        // Clears the lowest set bit, the one just found: 0b1100 yields bit 2 and leaves 0b1000.
        dirty_[w] &= dirty_[w] - 1;
        --pending_;
        pixel = std::uint64_t{w} * 64 + static_cast<std::uint64_t>(bit);
        return true;
    }
    pending_ = 0;
    return false;
}

void TerrainOverview::grow_upload(std::uint32_t px, std::uint32_t py) noexcept {
    if (!upload_) {
        upload_ = OverviewRect{px, py, 1, 1};
        return;
    }
    OverviewRect& r = *upload_;
    // The far edges are taken before x and y move, since width and height count from the old
    // origin. A rectangle at x 4 of width 2 that takes in pixel 1 keeps its edge at 6 and becomes
    // x 1, width 5.
    const std::uint32_t x1 = std::max(r.x + r.width, px + 1), y1 = std::max(r.y + r.height, py + 1);
    r.x = std::min(r.x, px);
    r.y = std::min(r.y, py);
    r.width = x1 - r.x;
    r.height = y1 - r.y;
}

std::optional<OverviewRect> TerrainOverview::take_upload() noexcept {
    auto out = upload_;
    upload_.reset();
    return out;
}

// Scans each column of the pixel's rectangle from the top down, adding every column and voxel
// visited to `steps`. The result is the water's colour where water lies over the highest solid
// voxel, otherwise that voxel's shaded colour; 0, fully transparent, stands for nothing to show.
std::uint32_t TerrainOverview::pixel_colour(const world::World& world, std::uint32_t px, std::uint32_t py,
                                            std::uint64_t& steps) const {
    const std::uint64_t x0 = span_start(px, extent_[0], width_), x1 = span_start(px + 1, extent_[0], width_);
    const std::uint64_t z0 = span_start(py, extent_[2], height_), z1 = span_start(py + 1, extent_[2], height_);
    const std::uint64_t ey = extent_[1];
    const auto& min = world.bounds.min;
    // The highest solid voxel of the rectangle, and the highest water region
    // that is opaque or at least a cell deep (ties: smaller z, then x).
    std::optional<std::pair<world::TerrainCell, world::Voxel>> top;
    bool unknown_top = false;
    std::optional<BestWater> best;
    for (std::uint64_t z = z0; z < z1; ++z) {
        for (std::uint64_t x = x0; x < x1; ++x) {
            const std::int64_t ax = min[0] + static_cast<std::int64_t>(x), az = min[2] + static_cast<std::int64_t>(z);
            ++steps;
            if (!world.column_water_known(ax, az)) return 0;
            for (const world::WaterRegion& r : world::water_column_regions(world, ax, az)) {
                // A region's bottom counts whole cells while its top counts 1/256 of a cell, hence
                // the scaling before they are compared.
                const u128 floor = u128{r.bottom} * 256;
                const u128 depth = r.top > floor ? r.top - floor : 0;
                if (r.style.opacity != 255 && depth / 256 < 1) continue;
                const bool better = !best || r.top > best->region.top ||
                                    (r.top == best->region.top && (z < best->z || (z == best->z && x < best->x)));
                if (better) best = BestWater{r, x, z};
            }
            // Later columns are searched only above the highest solid found so far: with one at y
            // 10 the scan ends at 11. On equal heights the first column therefore wins.
            const std::uint64_t floor_y = top ? top->first[1] + 1 : 0;
            for (std::uint64_t y = ey; y-- > floor_y;) {
                ++steps;
                const world::VoxelLookup v = world.terrain.voxel_at({x, y, z});
                if (!v.known) {
                    unknown_top = true;
                    top.reset();
                    break;
                }
                if (v.voxel.solid()) {
                    top = std::pair{world::TerrainCell{x, y, z}, v.voxel};
                    break;
                }
            }
            if (unknown_top) break;
        }
        if (unknown_top) break;
    }
    if (best) {
        const u128 level = best->region.top;
        // (level - 1) / 256 is the highest cell the water reaches into. A level of 1280 gives cell
        // 4, so solid ground at y 3 is covered, while ground at y 4 is not.
        const bool above = !top || (level > 0 && u128{top->first[1]} < (level - 1) / 256);
        if (above) {
            const auto& c = best->region.style.color;
            return pack(c[0], c[1], c[2], 255);
        }
    }
    if (!top || unknown_top) return 0;
    const auto [cell, voxel] = *top;
    // The top six bits darken the voxel: 0 leaves a factor of 1.0 and 63 gives 0.4. Height then
    // scales it from 0.72 at the bottom towards 1.0 at the top.
    const std::uint32_t d = voxel.value >> 26;
    const float shade = 1.0f + static_cast<float>(d) * -0.6f / 63.0f;
    const auto height = static_cast<float>(0.72 + 0.28 * static_cast<double>(cell[1]) / static_cast<double>(ey));
    const float f = shade * height;
    std::array<std::uint8_t, 3> rgb{};
    for (int k = 0; k < 3; ++k) rgb[k] = channel(static_cast<float>((voxel.value >> (8 * k)) & 0xff) / 255.0f * f * 255.0f);
    if (cell[1] + 1 < ey) {
        const world::Cell3 above{min[0] + static_cast<std::int64_t>(cell[0]), min[1] + static_cast<std::int64_t>(cell[1] + 1),
                                 min[2] + static_cast<std::int64_t>(cell[2])};
        if (const auto region = world::water_region_at(world, above)) {
            const u128 surface = u128{cell[1] + 1} * 256;
            const double depth = region->top > surface ? static_cast<double>(region->top - surface) / 256.0 : 0.0;
            // t is the weight of the water's colour out of 255. It grows with depth up to one
            // cell: opacity 128 at half a cell gives 64. Opaque water of any depth takes the full
            // 255.
            int t = 0;
            if (depth > 0.0)
                t = region->style.opacity == 255
                        ? 255
                        : static_cast<int>(std::round(std::min(depth, 1.0) * region->style.opacity));
            for (int k = 0; k < 3; ++k) {
                const float c = rgb[k];
                rgb[k] = channel((static_cast<float>(region->style.color[k]) - c) * static_cast<float>(t) / 255.0f + c);
            }
        }
    }
    return pack(rgb[0], rgb[1], rgb[2], 255);
}

void TerrainOverview::rasterize(const world::World& world, sim::Duration offered, const os::Clock& clock) {
    steps_done_ = 0;
    // A world whose bounds differ from the synced ones is not drawn, because the pixel spans were
    // worked out from the stored extents.
    if (pending_ == 0 || !bounds_ || !(world.bounds == *bounds_)) return;
    const os::MonotonicTime start = clock.now_monotonic();
    const std::chrono::nanoseconds budget = to_chrono(offered);
    std::uint64_t pixel = 0;
    bool first = true;
    while (pending_ > 0) {
        // The budget is checked between pixels and not before the first, so even a zero budget
        // makes progress by one pixel per call.
        if (!first && clock.now_monotonic() - start >= budget) break;
        first = false;
        if (!take_dirty(pixel)) break;
        const auto px = static_cast<std::uint32_t>(pixel % width_), py = static_cast<std::uint32_t>(pixel / width_);
        const std::uint32_t colour = pixel_colour(world, px, py, steps_done_);
        std::uint8_t* p = &pixels_[pixel * 4];
        const std::uint32_t old = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                  std::uint32_t{p[3]} << 24;
        // An unchanged pixel does not widen the upload.
        if (old == colour) continue;
        for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(colour >> (8 * k));
        grow_upload(px, py);
    }
}

}  // namespace tovek::client
