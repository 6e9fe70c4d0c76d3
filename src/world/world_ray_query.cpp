// Ray and region queries of the world.

#include "world/world_ray_query.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "world/voxel_ray.hpp"

namespace tovek::world {
namespace {

// Walks voxel rays through the world and finds the open boxes they can cross. cast_ray_hit runs
// query_clipped_region over the whole bounds with a fresh context, and that walk uses the same
// node boxes as open_known_box to jump over empty space. Boxes are computed relative to the
// world's minimum corner and turned back into absolute cells before they are returned.
bool box_nonempty(const CellBox& box) noexcept {
    for (int a = 0; a < 3; ++a)
        if (box.min[a] >= box.max[a]) return false;
    return true;
}

// The empty tree node around an open cell, narrowed to the known water
// around its column when some water is unknown.
std::optional<CellBox> open_node_box(const World& world, const TerrainCell& r) noexcept {
    auto open = world.terrain.open_box_at(r);
    if (!open) return std::nullopt;
    if (!world.water.complete) {
        const auto known = world.water.known_box_at(r[0], r[2]);
        if (!known) return std::nullopt;
        // Water is stored per column, so only x and z shrink. Both boxes are looked up for r, so
        // their overlap keeps at least that cell.
        open->min[0] = std::max(open->min[0], known->x0);
        open->max[0] = std::min(open->max[0], known->x1);
        open->min[2] = std::max(open->min[2], known->z0);
        open->max[2] = std::min(open->max[2], known->z1);
    }
    const CellBox box{world.absolute(open->min), world.absolute(open->max)};
    TOVEK_ASSERT(box_nonempty(box), "nonempty clipped tree region");
    return box;
}

}  // namespace

std::optional<CellBox> open_known_box(const World& world, const Cell3& cell) noexcept {
    const auto r = world.relative(cell);
    if (!r || world.water_column_unknown((*r)[0], (*r)[2])) return std::nullopt;
    return open_node_box(world, *r);
}

bool reach_stays_inside(const CellBox& box, const Position& start, float length) noexcept {
    // Far beyond any margin the walk's rounding needs.
    if (!(std::isfinite(length) && length >= 0.0f && length < 0x1p30f)) return false;
    const double reach = static_cast<double>(length);
    for (int a = 0; a < 3; ++a) {
        // With cell 10, offset 0.5 and length 2, low is 10 - 2 - 1 = 7 and high is 10 + 2 + 1 =
        // 13, so the box must span at least 7 up to an exclusive 14. The 128-bit sums cannot wrap
        // for cells near the 64-bit limits.
        const double offset = static_cast<double>(start.offset[a]);
        // The cells the walk may visit, one to spare: the cell below a
        // boundary it starts on, and rounding, stay within them.
        const core::i128 low = core::i128{start.cell[a]} + static_cast<std::int64_t>(std::floor(offset - reach)) - 1;
        const core::i128 high = core::i128{start.cell[a]} + static_cast<std::int64_t>(std::floor(offset + reach)) + 1;
        if (low < core::i128{box.min[a]} || high >= core::i128{box.max[a]}) return false;
    }
    return true;
}

// Consults terrain only: unlike open_known_box, the result may cover columns whose water is
// unknown.
std::optional<CellBox> World::clipped_region(const Cell3& cell) const noexcept {
    const auto r = relative(cell);
    if (!r) return std::nullopt;
    const auto open = terrain.open_box_at(*r);
    if (!open) return std::nullopt;
    const CellBox box{absolute(open->min), absolute(open->max)};
    TOVEK_ASSERT(box_nonempty(box), "nonempty clipped tree region");
    return box;
}

std::optional<RayHit> World::query_clipped_region(const Position& start, const std::array<float, 3>& direction,
                                                  float max_distance, const CellBox& clip,
                                                  RayQueryContext& context) const noexcept {
    auto made = VoxelRay::create(start, direction, max_distance, clip.min, clip.max);
    if (!made) return std::nullopt;
    VoxelRay& ray = *made;
    while (ray.walking()) {
        const auto r = relative(ray.cell);
        TOVEK_ASSERT(r.has_value(), "clipped ray");
        const bool water_known = !water_column_unknown((*r)[0], (*r)[2]);
        const TerrainPage* page = context.cursor.page_at(*r);
        // A null page alone is ambiguous; known() tells open space from missing terrain, so it
        // must follow the page_at call for this cell.
        const bool terrain_known = page != nullptr || context.cursor.known();
        const bool solid = page != nullptr && page->solid_at((*r)[0], (*r)[1], (*r)[2]);
        if (solid || !terrain_known || !water_known) {
            // A solid cell under unknown water still stops the ray, but counts as unknown. Without
            // a hit this flag keeps its earlier value.
            context.known = water_known && terrain_known;
            return RayHit{ray.cell, ray.face, static_cast<float>(ray.offset + ray.parameter)};
        }
        if (page == nullptr) {
            // Open space: jump across the whole empty node, narrowed to the
            // known water around the column when some water is unknown.
            const auto box = open_node_box(*this, *r);
            TOVEK_ASSERT(box.has_value(), "nonempty clipped tree region");
            ray.skip_box(box->min, box->max);
        } else {
            // A page can mix solid and open cells, so the ray advances one cell at a time here.
            ray.step();
        }
        bool below = false;
        for (int a = 0; a < 3; ++a) below |= ray.cell[a] < clip.min[a];
        if (below) break;
    }
    return std::nullopt;
}

RayCast World::cast_ray_hit(const Position& start, const std::array<float, 3>& direction,
                            float max_distance) const noexcept {
    RayQueryContext context(*this);
    const auto hit = query_clipped_region(start, direction, max_distance, bounds, context);
    // A ray that VoxelRay refuses to create also ends up here, as kNoHit.
    if (!hit) return RayCast{};
    return RayCast{*hit, context.known ? RayCast::kKnown : RayCast::kUnknown};
}

}  // namespace tovek::world
