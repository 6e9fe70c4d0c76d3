/*
 * Builds the vertical sides of water columns and later finds the height of a recorded water corner
 * again. mesh_water_sides walks each of a column's four sides upwards, joins the visible stretches
 * into runs and passes them to push_water_side, which shapes one quad per run and stores its
 * records. Levels are counted in fine steps, and a level shifted right by 8 is its row; a region's
 * bottom counts whole rows, while its top is a level. sample_water_corner starts from a stored
 * WaterQuad and matches it against the world as it is now.
 */
#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "mesh/water_surface.hpp"
#include "mesh/water_terrain.hpp"

namespace tovek::mesh {

using core::i128;
using namespace water;

namespace {

// A visible stretch [lower, upper) of one side, in levels. joined is set when the stretch starts
// exactly at the open surface of the neighbouring water.
struct SideRun {
    i128 lower = 0;
    i128 upper = 0;
    std::optional<ColumnRegion> joined;
};

// Appends a unit quad, then moves its corners into place. The side records are written last, so a
// quad without height can be taken back by removing just its vertices and indices.
void push_water_side(ChunkMesh& mesh, const world::World& world, int face, const SideRun& run,
                     const ColumnRegion& region, const WaterQuad& record) {
    const world::WaterRegion& own = *region.region;
    const auto& c = own.style.color;
    push_mesh_quad(mesh, {0, 0, 0}, {1, 1, 1}, TERRAIN_FACES[face].corners,
                   {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f}, 1.0f);
    MeshVertex* v = mesh.vertices.data() + mesh.vertices.size() - 4;
    const std::int64_t row = mesh.origin[1];
    const auto lower_cells = static_cast<float>(level_cells(world, run.lower, row));
    const auto upper_cells = static_cast<float>(level_cells(world, run.upper, row));
    // The upper edge follows the water surface only if the run reaches the region's own top and
    // that surface is open; a run cut off lower down gets a flat edge.
    const bool own_surface = run.upper == static_cast<i128>(own.top) && surface_open(world, region.x, region.z, own.top);
    std::uint8_t upper_mask = 0, lower_mask = 0;
    for (int k = 0; k < 4; ++k) {
        const auto& corner = TERRAIN_FACES[face].corners[k];
        const std::int64_t px = region.x + static_cast<std::int64_t>(corner[0]);
        const std::int64_t pz = region.z + static_cast<std::int64_t>(corner[2]);
        v[k].position[0] = static_cast<float>(i128{px} - mesh.origin[0]);
        v[k].position[2] = static_cast<float>(i128{pz} - mesh.origin[2]);
        const bool upper = corner[1] == 1.0f;
        float h;
        bool surface = false;
        if (upper && own_surface) {
            h = water_corner_height(world, region, px, pz, row);
            surface = true;
        } else if (!upper && run.joined) {
            h = water_corner_height(world, *run.joined, px, pz, row);
            surface = true;
        } else {
            h = upper ? upper_cells : lower_cells;
        }
        // Keeps a sloped surface within the run. With limits 1.0 and 2.0, a height of 0.8 becomes
        // 1.0 and its mask bit stays clear, so a set bit means that the corner lies exactly on the
        // surface.
        const float clamped = std::clamp(h, lower_cells, upper_cells);
        if (surface && clamped == h) (upper ? upper_mask : lower_mask) |= static_cast<std::uint8_t>(1u << k);
        v[k].position[1] = clamped;
    }
    // A lower corner never stands above the upper corner at the same x and z.
    bool any_height = false;
    // Pairs each lower corner with the upper one directly above it. The exact float comparison
    // works because both got x and z from the same calculation.
    for (int k = 0; k < 4; ++k) {
        if (TERRAIN_FACES[face].corners[k][1] != 0.0f) continue;
        for (int u = 0; u < 4; ++u) {
            if (TERRAIN_FACES[face].corners[u][1] != 1.0f) continue;
            if (v[u].position[0] != v[k].position[0] || v[u].position[2] != v[k].position[2]) continue;
            if (v[k].position[1] > v[u].position[1]) {
                // The corner has left its surface here, so its mask bit has to go as well.
                v[k].position[1] = v[u].position[1];
                lower_mask &= static_cast<std::uint8_t>(~(1u << k));
            }
            any_height |= v[u].position[1] - v[k].position[1] > 0.0f;
        }
    }
    // Both vertical edges have shrunk to nothing, so the quad would have no area.
    if (!any_height) {
        mesh.vertices.resize(mesh.vertices.size() - 4);
        mesh.indices.resize(mesh.indices.size() - 6);
        return;
    }
    // A run that ends in a row below the surface row takes the region's plain opacity; otherwise
    // fade_alpha decides. All four corners share the result.
    const std::uint8_t alpha =
        (run.upper >> 8) < surface_row(own.top)
            ? own.style.opacity
            : fade_alpha(world, region.x, region.z, own, static_cast<float>(level_cells(world, run.upper, row)), row);
    for (int k = 0; k < 4; ++k) v[k].colour[3] = alpha;
    WaterSide side;
    if (run.joined) {
        TOVEK_ASSERT(world.contains({run.joined->x, world.bounds.min[1], run.joined->z}), "lower surface column");
        // Stored relative to the world's minimum corner, as sample_water_corner expects of a
        // record's x and z.
        side.joined_level = run.joined->region->top;
        side.joined_x = static_cast<std::int64_t>(i128{run.joined->x} - world.bounds.min[0]);
        side.joined_bottom = static_cast<std::int64_t>(run.joined->region->bottom);
        side.joined_z = static_cast<std::int64_t>(i128{run.joined->z} - world.bounds.min[2]);
    }
    // Read before the record is appended below, so it is that record's own index.
    side.quad_index = static_cast<std::uint32_t>(mesh.water_quads.size());
    side.upper_mask = upper_mask;
    side.lower_mask = lower_mask;
    mesh.water_sides.push_back(side);
    mesh.water_quads.push_back(record);
    // rebuild_wet_faces subtracts this count to find the terrain quads, so it must match the
    // indices that were added.
    mesh.water_index_count += 6;
}

// Where a level lies among a column's regions: inside one (and where it
// ends) or between them (and where the next begins).
struct WaterAt {
    bool inside = false;
    i128 next = 0;  // the level where that changes; huge when never
};

// Regions must be sorted from the bottom up, because the search stops at the first one that begins
// above the level. With regions [0, 512) and [768, 1024), level 100 is inside until 512, and level
// 600 is outside until 768. Above the last region, next is so large that it does not limit the
// caller.
WaterAt water_at(std::span<const world::WaterRegion> regions, i128 level) noexcept {
    WaterAt at{false, static_cast<i128>(core::int_limits<std::int64_t>::max()) * kSteps * 2};
    for (const world::WaterRegion& r : regions) {
        const i128 b = i128{r.bottom} * kSteps, t = r.top;
        if (b <= level && level < t) return {true, t};
        if (b > level) {
            at.next = std::min(at.next, b);
            break;
        }
    }
    return at;
}

}  // namespace

void mesh_water_sides(ChunkMesh& mesh, const world::World& world, const ColumnRegion& region,
                      const WaterQuad& record, i128 lo, i128 hi) {
    const world::WaterRegion& own = *region.region;
    // Only the part of the region within [lo, hi) is drawn; nothing is left when they do not
    // overlap.
    const i128 lower = std::max(i128{own.bottom} * kSteps, lo);
    const i128 upper = std::min(static_cast<i128>(own.top), hi);
    if (lower >= upper) return;
    // The four faces along x and z; the two vertical ones are not sides.
    for (int face : {0, 1, 4, 5}) {
        const auto& n = TERRAIN_FACES[face].normal;
        const i128 nx = i128{region.x} + n[0], nz = i128{region.z} + n[2];
        // Beyond the world's edge there is neither terrain nor water to hide the side, so only the
        // column's own terrain counts there. nxi and nzi are not used for lookups in that case.
        const bool neighbour_inside = nx >= world.bounds.min[0] && nx < world.bounds.max[0] &&
                                      nz >= world.bounds.min[2] && nz < world.bounds.max[2];
        const auto nxi = static_cast<std::int64_t>(nx), nzi = static_cast<std::int64_t>(nz);
        // A side towards a column whose water has not been received is left out.
        if (neighbour_inside &&
            world.water_column_unknown(static_cast<std::uint64_t>(nx - world.bounds.min[0]),
                                       static_cast<std::uint64_t>(nz - world.bounds.min[2])))
            continue;
        const auto neighbour_regions =
            neighbour_inside ? column_regions(world, nx, nz) : std::span<const world::WaterRegion>{};
        std::optional<SideRun> run;
        i128 level = lower;
        // Each round covers a stretch in which nothing changes: end is the nearest change of the
        // column's own terrain, the neighbour's terrain or the neighbour's water. If a terrain
        // lookup gives nothing, the walk stops and an open run ends at the level reached.
        while (level < upper) {
            const auto own_terrain = change_along(world, region.x, level >> 8, region.z);
            if (!own_terrain) break;
            i128 end = std::min(upper, i128{own_terrain->first} * kSteps);
            bool hidden = own_terrain->second != world::CellState::Open;
            if (neighbour_inside) {
                const auto other = change_along(world, nxi, level >> 8, nzi);
                if (!other) break;
                end = std::min(end, i128{other->first} * kSteps);
                hidden = hidden || other->second != world::CellState::Open;
                const WaterAt w = water_at(neighbour_regions, level);
                end = std::min(end, w.next);
                hidden = hidden || w.inside;
            }
            // Visible stretches in a row extend the same run, and a hidden one closes it. With own
            // water over [0, 1024) and a neighbour over [0, 512), the first half is hidden and one
            // run covers [512, 1024).
            if (hidden) {
                if (run) {
                    run->upper = level;
                    push_water_side(mesh, world, face, *run, region, record);
                    run.reset();
                }
            } else if (!run) {
                run = SideRun{level, level, std::nullopt};
                // Looked up only where a run starts: below the neighbour's surface its water hides
                // the side, so a run above it begins at that very level.
                for (const world::WaterRegion& r : neighbour_regions) {
                    if (static_cast<i128>(r.top) == level && surface_open(world, nxi, nzi, r.top)) {
                        run->joined = ColumnRegion{&r, nxi, nzi};
                        break;
                    }
                }
            }
            level = end;
        }
        // A run still open at the top has no hidden stretch to close it.
        if (run) {
            run->upper = level;
            push_water_side(mesh, world, face, *run, region, record);
        }
    }
}

// Returns the region's current level and bottom together with the corner's height, or nothing when
// the record no longer leads to one clear answer.
std::optional<WaterCornerSample> sample_water_corner(const world::World& world, const WaterQuad& record,
                                                     std::int64_t cx, std::int64_t cz, std::int64_t origin_row) {
    const i128 height = world_height(world);
    const auto& e = world.extents();
    // The record may be out of date or not belong to this world, so its ranges are checked before
    // it is used to address a column.
    if (!(i128{record.bottom} * kSteps < record.level) || record.level > height * kSteps || record.bottom < 0 ||
        record.bottom >= height || record.x < 0 || record.z < 0 || static_cast<std::uint64_t>(record.x) >= e[0] ||
        static_cast<std::uint64_t>(record.z) >= e[2])
        return std::nullopt;
    const i128 x = i128{world.bounds.min[0]} + record.x, z = i128{world.bounds.min[2]} + record.z;
    // The corner must be one of the four corners of the record's column.
    if ((cx != x && cx != x + 1) || (cz != z && cz != z + 1)) return std::nullopt;
    const auto list = column_regions(world, x, z);
    const world::WaterRegion* match = nullptr;
    for (const world::WaterRegion& r : list) {
        // Compares in levels and strictly, so regions that merely touch end to end do not match.
        const bool overlaps = std::max<i128>(record.bottom, i128{r.bottom}) * kSteps < std::min<i128>(record.level, r.top);
        if (!overlaps) continue;
        if (match) return std::nullopt;  // the answer must be unique
        match = &r;
    }
    if (!match) return std::nullopt;
    const auto xi = static_cast<std::int64_t>(x), zi = static_cast<std::int64_t>(z);
    if (!surface_open(world, xi, zi, match->top)) return std::nullopt;
    const i128 low_level = std::min<i128>(record.level, match->top), high_level = std::max<i128>(record.level, match->top);
    // The surface may have moved since the record was made, and the rows between both levels must
    // be open. For levels 500 and 800 these are rows 1 to 3. The upper row is limited to height -
    // 1, because a level at the very top of the world would give a row past the last.
    if (!rows_open(world, xi, low_level >> 8, std::min(height - 1, high_level >> 8), zi)) return std::nullopt;
    const WaterQuad found{static_cast<i128>(match->top), record.x, static_cast<std::int64_t>(match->bottom), record.z};
    return WaterCornerSample{found, water_corner_height(world, {match, xi, zi}, cx, cz, origin_row)};
}

}  // namespace tovek::mesh
