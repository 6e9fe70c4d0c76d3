/*
 * Keeps a colour picture of the world up to date a few pixels at a time. sync_world sets the size
 * and dirties the whole picture, and mark_cell_dirty adds single pixels as cells change. rasterize
 * then takes pixels from next_dirty, runs each through start_scan, advance and finish, and stops
 * when the offered time is spent. dirty_ and pending_ describe the same set of pixels and have to
 * change together. finish widens upload_ when a colour changed, and take_upload hands that
 * rectangle out once.
 */
#include "client/presentation/map_overview.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "client/instant.hpp"
#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "world/world_water_query.hpp"

namespace tovek::client {
namespace {

using core::u128;

// First cell of pixel p along an axis, rounded down; p equal to size gives extent, the end of the
// last span. The product is taken in 128 bits so a large extent cannot overflow it. With extent
// 1000 and size 512, pixel 2 starts at cell 3 and pixel 3 at cell 5.
std::uint64_t span_start(std::uint64_t p, std::uint64_t extent, std::uint64_t size) {
    return static_cast<std::uint64_t>(u128{p} * extent / size);
}

std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// Red sits in the lowest byte. finish writes the bytes out by shifting, so the picture is R, G, B,
// A in memory whatever the machine's byte order.
std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

}  // namespace

void TerrainOverview::sync_world(const world::World& world, std::uint64_t token) {
    if (token_ == token && bounds_ == world.bounds) return;
    const bool same_bounds = bounds_ == world.bounds;
    token_ = token;
    bounds_ = world.bounds;
    // Converting before subtracting keeps the extent right even when it is larger than a signed
    // 64-bit value can hold.
    for (int a = 0; a < 3; ++a)
        extent_[a] = static_cast<std::uint64_t>(world.bounds.max[a]) - static_cast<std::uint64_t>(world.bounds.min[a]);
    // A side never has more pixels than cells, so each pixel covers at least one cell.
    width_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(extent_[0], kOverviewTexels));
    height_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(extent_[2], kOverviewTexels));
    const std::uint64_t count = std::uint64_t{width_} * height_;
    if (!same_bounds) pixels_.assign(count * 4, 0);
    dirty_.assign((count + 63) / 64, ~std::uint64_t{0});
    // Clears the bits past the last pixel, which next_dirty would otherwise return as indices
    // outside pixels_. With 100 pixels there are two words and the second keeps its low 36 bits.
    if (count % 64 != 0) dirty_.back() = (std::uint64_t{1} << (count % 64)) - 1;
    pending_ = count;
    cursor_ = 0;
    // The saved scan still reads the trees of the world it was started on, and its pixel index
    // belongs to the old size.
    saved_scan_.reset();
    steps_done_ = 0;
    upload_ = count == 0 ? std::nullopt : std::optional(OverviewRect{0, 0, width_, height_});
}

void TerrainOverview::mark_cell_dirty(const world::Cell3& cell) {
    if (!bounds_) return;
    for (int a = 0; a < 3; ++a)
        if (cell[a] < bounds_->min[a] || cell[a] >= bounds_->max[a]) return;
    const u128 cx = static_cast<std::uint64_t>(cell[0]) - static_cast<std::uint64_t>(bounds_->min[0]);
    const u128 cz = static_cast<std::uint64_t>(cell[2]) - static_cast<std::uint64_t>(bounds_->min[2]);
    // Inverse of span_start: the last pixel whose span starts at or before the cell. With extent
    // 1000 and width 512, cell 3 gives 2047 / 1000 = 2, the pixel covering cells 3 and 4; a plain
    // 3 * 512 / 1000 would give pixel 1, which ends before it.
    const auto px = static_cast<std::uint64_t>(((cx + 1) * width_ - 1) / extent_[0]);
    const auto py = static_cast<std::uint64_t>(((cz + 1) * height_ - 1) / extent_[2]);
    const std::uint64_t index = px + std::uint64_t{width_} * py;
    std::uint64_t& word = dirty_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    // Counts the pixel only when its bit was clear, so marking it twice leaves pending_ equal to
    // the number of set bits.
    if ((word & bit) == 0) ++pending_;
    word |= bit;
    // A scan cut short over this pixel read the cell before it changed.
    if (saved_scan_ && saved_scan_->pixel == index) saved_scan_.reset();
}

void TerrainOverview::clear() { *this = TerrainOverview{}; }


void TerrainOverview::grow_upload(std::uint32_t px, std::uint32_t py) noexcept {
    if (!upload_) {
        upload_ = OverviewRect{px, py, 1, 1};
        return;
    }
    OverviewRect& r = *upload_;
    // The far edges are taken before x and y move, because they depend on the old origin. A
    // rectangle at (2, 2) of size 1 x 1 that takes in pixel (5, 1) becomes (2, 1) of size 4 x 2.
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

std::optional<std::uint64_t> TerrainOverview::next_dirty() noexcept {
    // Every word once, from the cursor on; the cursor follows the scan.
    const std::size_t start = cursor_;
    for (std::size_t k = 0; k < dirty_.size(); ++k) {
        const std::size_t w = (start + k) % dirty_.size();
        // The cursor stays on the word it found, so the next call takes that word's remaining bits
        // first. The bit itself is cleared by finish, not here.
        cursor_ = w;
        if (dirty_[w] == 0) continue;
        return std::uint64_t{w} * 64 + static_cast<std::uint64_t>(std::countr_zero(dirty_[w]));
    }
    return std::nullopt;
}

std::optional<TerrainOverview::PixelScan> TerrainOverview::start_scan(const world::World& world,
                                                                      std::uint64_t pixel) {
    const auto px = static_cast<std::uint32_t>(pixel % width_), py = static_cast<std::uint32_t>(pixel / width_);
    // Spans are half open and counted from the world's minimum corner; a pixel ends where its
    // neighbour starts, so no column is missed or searched twice.
    const std::uint64_t x0 = span_start(px, extent_[0], width_), x1 = span_start(px + 1, extent_[0], width_);
    const std::uint64_t z0 = span_start(py, extent_[2], height_), z1 = span_start(py + 1, extent_[2], height_);
    PixelScan scan;
    scan.pixel = pixel;
    scan.terrain = world::TerrainSurfaceSearch::start(world.terrain, x0, z0, x1, z1, search_charge_);
    // The rectangle lies in the world; a refusal is the ledger's, which may
    // only lack a measurement yet.
    if (!scan.terrain && world::loading_ledger().refresh().ok())
        scan.terrain = world::TerrainSurfaceSearch::start(world.terrain, x0, z0, x1, z1, search_charge_);
    if (!scan.terrain) return std::nullopt;
    scan.water = world.water.scan(world::ColumnBox{x0, z0, x1, z1});
    TOVEK_ASSERT(scan.water.has_value(), "in-world map pixel");
    return scan;
}

bool TerrainOverview::advance(PixelScan& scan, std::uint64_t& steps, std::uint64_t batch) {
    while (!scan.terrain->finished()) {
        // The budget is tested before each step, and `steps` runs on across the pixels of a pass,
        // so a pass never exceeds its batch.
        if (steps >= batch) return false;
        scan.terrain->step();
        ++steps;
    }
    while (!scan.water->finished()) {
        if (steps >= batch) return false;
        const std::optional<world::WaterRegion> r = scan.water->next_region();
        ++steps;
        if (!r) continue;
        // `bottom` counts cells while `top` counts water levels, so the bottom is scaled before
        // the two are compared.
        const u128 floor = u128{r->bottom} * world::kWaterLevelSteps;
        const u128 depth = r->top > floor ? r->top - floor : 0;
        // Translucent water less than a cell deep does not hide the ground; colour_of blends it
        // over the terrain instead.
        if (r->style.opacity != 255 && depth / world::kWaterLevelSteps < 1) continue;
        const world::WaterRegion* b = scan.best ? &*scan.best : nullptr;
        // Equal tops are settled by the lower z0, then the lower x0, rather than by which region
        // the scan met first.
        const bool better = !b || r->top > b->top ||
                            (r->top == b->top && (r->z0 < b->z0 || (r->z0 == b->z0 && r->x0 < b->x0)));
        if (better) scan.best = *r;
    }
    return true;
}

std::uint32_t TerrainOverview::colour_of(const world::World& world, const PixelScan& scan) const {
    if (!scan.water->clean()) return 0;
    const std::optional<world::SurfaceHit>& top = scan.terrain->best();
    const std::uint64_t ey = extent_[1];
    if (scan.best) {
        const u128 level = scan.best->top;
        // (level - 1) / kWaterLevelSteps is the cell holding the uppermost water level. Water
        // filled exactly to the top of cell 2 gives 2, so it covers terrain at y 1 but not at y 2.
        // The test for zero keeps the unsigned subtraction from wrapping.
        const bool above = !top || (level > 0 && u128{top->y} < (level - 1) / world::kWaterLevelSteps);
        if (above) {
            const auto& c = scan.best->style.color;
            return pack(c[0], c[1], c[2], 255);
        }
    }
    // Terrain not received yet has no colour of its own.
    if (!top || top->kind != world::SurfaceHit::Kind::Solid) return 0;
    const std::uint32_t value = top->value;
    // The top six bits, 0 to 63, darken the voxel: 0 leaves it at full brightness and 63 brings it
    // down to 0.4.
    const std::uint32_t d = value >> 26;
    const float shade = 1.0f + static_cast<float>(d) * -0.6f / 63.0f;
    // Brightness rises with height from 0.72 at the world's floor towards 1; y 32 in a world 64
    // high gives 0.86.
    const auto height = static_cast<float>(0.72 + 0.28 * static_cast<double>(top->y) / static_cast<double>(ey));
    const float f = shade * height;
    std::array<std::uint8_t, 3> rgb{};
    for (int k = 0; k < 3; ++k) rgb[k] = channel(static_cast<float>((value >> (8 * k)) & 0xff) / 255.0f * f * 255.0f);
    if (top->y + 1 < ey) {
        const auto& min = world.bounds.min;
        // The search works in cells from the minimum corner, while the water query takes world
        // coordinates.
        const world::Cell3 above{min[0] + static_cast<std::int64_t>(top->x), min[1] + static_cast<std::int64_t>(top->y + 1),
                                 min[2] + static_cast<std::int64_t>(top->z)};
        if (const auto region = world::water_region_at(world, above)) {
            const u128 surface = u128{top->y + 1} * world::kWaterLevelSteps;
            const double depth = region->top > surface ? static_cast<double>(region->top - surface) / 256.0 : 0.0;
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

void TerrainOverview::finish(const world::World& world, const PixelScan& scan) {
    const std::uint64_t pixel = scan.pixel;
    const std::uint32_t colour = colour_of(world, scan);
    std::uint8_t* p = &pixels_[pixel * 4];
    const std::uint32_t old =
        std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    // A redraw that gives the same colour leaves the upload rectangle alone, so it costs no
    // texture write.
    if (old != colour) {
        for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(colour >> (8 * k));
        grow_upload(static_cast<std::uint32_t>(pixel % width_), static_cast<std::uint32_t>(pixel / width_));
    }
    // The bit is cleared only once the pixel is drawn. A pixel with a saved scan is therefore
    // still dirty, and dropping that scan loses no work.
    dirty_[pixel / 64] &= ~(std::uint64_t{1} << (pixel % 64));
    --pending_;
}

void TerrainOverview::rasterize(const world::World& world, sim::Duration offered, const os::Clock& clock) {
    steps_done_ = 0;
    if (pending_ == 0 || !bounds_ || !(world.bounds == *bounds_)) return;
    const os::MonotonicTime start = clock.now_monotonic();
    std::uint64_t total_steps = 0;
    bool stalled = false;
    while (pending_ > 0 && !stalled) {
        const sim::Duration upper = sim::seconds_to_duration_min1(step_cost_);
        const sim::Duration elapsed = span_between(start, clock.now_monotonic());
        // The first pass runs whatever the offer, so some progress is made each frame; later
        // passes need room for at least one more step.
        if (total_steps != 0 && sim::saturating_add(elapsed, upper) > offered) break;
        const sim::Duration remaining = sim::saturating_sub(offered, elapsed);
        std::uint64_t batch = 1;
        // Without a measurement, or with less than one step's time left, the batch stays at a
        // single step. With 1 ms left and steps of 2 µs it is 500.
        if (step_cost_.present && remaining >= upper) {
            const u128 n = remaining.total_nanos() / upper.total_nanos();
            batch = n > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(n);
        }
        const os::MonotonicTime pass_start = clock.now_monotonic();
        std::uint64_t steps = 0;
        while (pending_ > 0 && steps < batch) {
            std::optional<PixelScan> scan = std::move(saved_scan_);
            // A moved-from optional still counts as engaged, so it has to be emptied or the next
            // round would resume a hollow scan.
            saved_scan_.reset();
            if (!scan) {
                const auto pixel = next_dirty();
                if (!pixel) {
                    pending_ = 0;
                    break;
                }
                scan = start_scan(world, *pixel);
                if (!scan) {
                    // No memory for the search: the pixel stays dirty for a later frame.
                    stalled = true;
                    break;
                }
            }
            if (!advance(*scan, steps, batch)) {
                saved_scan_ = std::move(scan);
                break;
            }
            finish(world, *scan);
        }
        const double seconds = span_between(pass_start, clock.now_monotonic()).as_seconds();
        // The pass time includes starting and finishing pixels, so the estimate carries that
        // overhead too. The maximum avoids a division by zero when no step was taken.
        const double sample = seconds / static_cast<double>(std::max<std::uint64_t>(steps, 1));
        step_cost_.observe(sim::Duration::from_seconds(sample).as_seconds());
        total_steps += steps;
    }
    steps_done_ = total_steps;
}

}  // namespace tovek::client
