/*
 * Builds the surface of a chunk's water and evens out its corner heights between columns.
 * mesh_wet_columns walks the clipped columns, pushes one quad per open surface and hands each
 * region whose surface row lies in the box to mesh_water_sides. For each quad corner,
 * water_corner_level spreads from the region's own column to connected neighbours and bounds their
 * level sum by terrain; water_corner_height turns that into a float, which also decides the vertex
 * alpha. Levels stay in i128 integers until that last step. ColumnRegion and WaterCornerLevel
 * borrow pointers to the world's regions, so the water must not change while they are in use.
 */
#include "mesh/water_surface.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "mesh/water_terrain.hpp"

namespace tovek::mesh {

using core::i128;
using namespace water;

// Example: tops 640 and 900 with bottoms 0 and 1 overlap, since 1 * 256 < 640, and then rows 2 to
// 3 must be open in both columns. Equal levels still test one row, the one at level >> 8.
bool regions_connect(const world::World& world, const ColumnRegion& candidate, const ColumnRegion& reference) {
    const world::WaterRegion& c = *candidate.region;
    const world::WaterRegion& r = *reference.region;
    const i128 low_level = std::min<i128>(c.top, r.top), high_level = std::max<i128>(c.top, r.top);
    // Bottoms are whole rows and tops are 1/256 steps, hence the scaling. Spans that merely touch,
    // with one bottom exactly at the other's top, do not connect.
    if (i128{std::max(c.bottom, r.bottom)} * kSteps >= low_level) return false;
    // A level at the world's ceiling would name a row past the last one. The cap can leave an
    // empty range, which rows_open accepts.
    const i128 to = std::min(world_height(world) - 1, high_level >> 8);
    return rows_open(world, reference.x, low_level >> 8, to, reference.z) &&
           rows_open(world, candidate.x, low_level >> 8, to, candidate.z);
}

// The caller must pass a `first` that already connects, because it is returned untested when
// nothing nearer is found.
std::size_t nearest_connecting_region(const world::World& world, std::span<const world::WaterRegion> column,
                                      std::int64_t x, std::int64_t z, std::size_t first, const ColumnRegion& reference) {
    const auto distance = [&](const world::WaterRegion& r) {
        const i128 d = i128(r.top) - i128(reference.region->top);
        return d < 0 ? -d : d;
    };
    std::size_t pick = first;
    // The cheap distance test runs first, so the terrain is read just for regions that would win.
    // The strict comparison keeps the earlier region on a tie.
    for (std::size_t i = first + 1; i < column.size(); ++i)
        if (distance(column[i]) < distance(column[pick]) && regions_connect(world, {&column[i], x, z}, reference))
            pick = i;
    return pick;
}

// Works in two stages: a spread over the four columns that collects connected regions, then a
// terrain scan that finds the lowest and highest level the shared corner may take.
WaterCornerLevel water_corner_level(const world::World& world, const ColumnRegion& region, std::int64_t cx,
                                    std::int64_t cz) {
    WaterCornerLevel out;
    // Slot s ^ 1 is the neighbour along x, s ^ 2 along z.
    const std::array<std::array<i128, 2>, 4> columns{{{i128{cx} - 1, i128{cz} - 1},
                                                      {i128{cx}, i128{cz} - 1},
                                                      {i128{cx} - 1, i128{cz}},
                                                      {i128{cx}, i128{cz}}}};
    std::array<std::optional<ColumnRegion>, 4> slots;
    for (int s = 0; s < 4; ++s)
        if (columns[s][0] == region.x && columns[s][1] == region.z) slots[s] = region;
    // The corner must belong to the region's own column. Otherwise no slot would be seeded and the
    // spread would have nothing to start from.
    TOVEK_ASSERT(std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); }) == 1,
                 "surface corner");
    // Repeats until a pass fills no slot. A filled slot is never replaced, so at most three fills
    // happen. The diagonal column is reached only through a side neighbour, so water that touches
    // just at the corner point does not join.
    for (bool grew = true; grew;) {
        grew = false;
        for (int s = 0; s < 4; ++s) {
            if (!slots[s]) continue;
            for (int n : {s ^ 1, s ^ 2}) {
                if (slots[n]) continue;
                const i128 nx = columns[n][0], nz = columns[n][1];
                const auto list = column_regions(world, nx, nz);
                for (std::size_t i = 0; i < list.size(); ++i) {
                    const ColumnRegion candidate{&list[i], static_cast<std::int64_t>(nx), static_cast<std::int64_t>(nz)};
                    if (!regions_connect(world, candidate, *slots[s])) continue;
                    // Entries before i have already failed to connect, so the search for the
                    // nearest level can start at i.
                    const std::size_t pick = nearest_connecting_region(world, list, candidate.x, candidate.z, i, *slots[s]);
                    slots[n] = ColumnRegion{&list[pick], candidate.x, candidate.z};
                    out.column_regions[static_cast<std::size_t>(n)] = list.size();
                    grew = true;
                    break;
                }
            }
        }
    }
    for (std::size_t s = 0; s < 4; ++s)
        if (slots[s]) out.slots[s] = slots[s]->region;
    i128 min_level = -1, max_level = 0, sum = 0;
    std::uint64_t highest_bottom = 0;
    int n = 0;
    for (const auto& s : slots) {
        if (!s) continue;
        const i128 level = s->region->top;
        min_level = n == 0 ? level : std::min(min_level, level);
        max_level = std::max(max_level, level);
        sum += level;
        highest_bottom = std::max(highest_bottom, s->region->bottom);
        ++n;
    }
    // Set before the scan so that every early return below falls back to the region's own level.
    // The slots are already filled by then, while sum and count stay 0.
    out.own_level = true;
    const i128 height = world_height(world);
    // The widest bounds: no lower than the highest floor among the joined regions, no higher than
    // the world's ceiling. The scan can only narrow them.
    i128 lower = i128{highest_bottom} * kSteps, upper = height * kSteps;
    const i128 m = min_level >> 8;
    const i128 top = std::min(height - 1, max_level >> 8) + 1;
    for (const auto& s : slots) {
        if (!s) continue;
        // The own column holds the region, and a neighbour is filled only
        // from a column of the world: both lie inside it.
        TOVEK_ASSERT(world.contains(world::Cell3{s->x, world.bounds.min[1], s->z}), "wet column");
        const i128 first_above = surface_row(s->region->top) + 1;
        // Rows from the lowest joined level up to this column's own surface. Solid cells here
        // raise the lower bound to the row where they end: solid in row 3 alone gives 4 * 256 =
        // 1024.
        for (i128 y = m; y < first_above;) {
            const auto c = change_along(world, s->x, y, s->z);
            if (!c || c->second == world::CellState::Unknown) return out;
            if (c->second == world::CellState::Solid) lower = std::max(lower, i128{c->first} * kSteps);
            y = c->first;
        }
        // Rows above this column's surface, up to the highest joined level. The first solid row is
        // a ceiling, and its underside caps the corner, so the scan can stop there.
        for (i128 y = first_above; y < top;) {
            const auto c = change_along(world, s->x, y, s->z);
            if (!c || c->second == world::CellState::Unknown) return out;
            if (c->second == world::CellState::Solid) {
                upper = std::min(upper, y * kSteps);
                break;
            }
            y = c->first;
        }
    }
    if (lower >= upper) return out;
    out.own_level = false;
    // Clamping the sum against n times each bound clamps the mean without dividing. Levels 600 and
    // 700 sum to 1300; with a lower bound of 768 the sum becomes 1536, a mean of 768.
    out.sum = std::clamp<i128>(sum, n * lower, n * upper);
    out.count = n;
    return out;
}

// The own_level test must come first, since count is 0 in that case and would be the divisor.
// Otherwise all terms are added as integers and divided once, so regions that gather the same set
// of slots get the identical float and their quads meet without a gap.
float water_corner_height(const world::World& world, const WaterCornerLevel& level, const world::WaterRegion& own,
                          std::int64_t origin_row) {
    if (level.own_level) return static_cast<float>(level_cells(world, own.top, origin_row));
    const i128 n = level.count;
    const i128 numerator = level.sum + n * kSteps * (i128{world.bounds.min[1]} - origin_row);
    return static_cast<float>(core::i128_to_double(numerator) / (level.count * 256.0));
}

float water_corner_height(const world::World& world, const ColumnRegion& region, std::int64_t cx, std::int64_t cz,
                          std::int64_t origin_row) {
    return water_corner_height(world, water_corner_level(world, region, cx, cz), *region.region, origin_row);
}

// The box is clipped to the world in i128, so origin plus size cannot overflow. An empty box or an
// empty row range adds nothing.
void mesh_wet_columns(ChunkMesh& mesh, const world::World& world, const world::Cell3& origin,
                      const std::array<std::int32_t, 3>& size, std::int64_t low, std::int64_t high) {
    if (size[0] < 1 || size[1] < 1 || size[2] < 1) return;
    std::array<i128, 3> lo_cell, hi_cell;
    for (int a = 0; a < 3; ++a) {
        lo_cell[a] = std::max<i128>(origin[a], world.bounds.min[a]);
        hi_cell[a] = std::min<i128>(i128{origin[a]} + size[a], world.bounds.max[a]);
        if (lo_cell[a] >= hi_cell[a]) return;
    }
    const i128 min_y = world.bounds.min[1];
    const i128 low_row = std::max<i128>(low, min_y), high_row = std::min<i128>(high, world.bounds.max[1]);
    if (low_row >= high_row) return;
    const i128 lo = (low_row - min_y) * kSteps, hi = (high_row - min_y) * kSteps;

    for (i128 z = lo_cell[2]; z < hi_cell[2]; ++z) {
        for (i128 x = lo_cell[0]; x < hi_cell[0]; ++x) {
            const auto cx = static_cast<std::int64_t>(x), cz = static_cast<std::int64_t>(z);
            for (const world::WaterRegion& region : column_regions(world, x, z)) {
                const i128 level = region.top;
                const i128 s = min_y + surface_row(level);
                // The surface row alone decides which chunk owns a region, so deep water spanning
                // several stacked chunks is meshed once.
                if (s < lo_cell[1] || s >= hi_cell[1]) continue;
                const std::int64_t bottom_row = static_cast<std::int64_t>(min_y + i128{region.bottom});
                const std::int64_t top_row = static_cast<std::int64_t>(min_y + (level + kSteps - 1) / kSteps);
                // The extent grows even when no surface quad follows, because the sides of the
                // region are still meshed. Its upper row is exclusive and rounded up: level 600
                // with the lowest row at -64 gives -61.
                if (mesh.water_extent) {
                    mesh.water_extent->first = std::min(mesh.water_extent->first, bottom_row);
                    mesh.water_extent->second = std::max(mesh.water_extent->second, top_row);
                } else {
                    mesh.water_extent = std::pair(bottom_row, top_row);
                }
                const WaterQuad record{level, static_cast<std::int64_t>(x - world.bounds.min[0]),
                                       static_cast<std::int64_t>(region.bottom),
                                       static_cast<std::int64_t>(z - world.bounds.min[2])};
                const ColumnRegion here{&region, cx, cz};
                if (lo <= level && level <= hi && s < world.bounds.max[1] && surface_open(world, cx, cz, level)) {
                    const auto& c = region.style.color;
                    // A provisional height: the loop below overwrites the y of all four vertices.
                    const float y = static_cast<float>(level_cells(world, level, mesh.origin[1])) - 1.0f;
                    const Vec3f offset{static_cast<float>(x - mesh.origin[0]), y, static_cast<float>(z - mesh.origin[2])};
                    push_mesh_quad(mesh, offset, {1, 1, 1}, TERRAIN_FACES[2].corners,
                                   {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f}, 1.0f);
                    // Taken after the push, which may have moved the vertex storage. Vertex k has
                    // to match face corner k for the heights to land on the right corners.
                    MeshVertex* v = mesh.vertices.data() + mesh.vertices.size() - 4;
                    for (int k = 3; k >= 0; --k) {
                        const auto& corner = TERRAIN_FACES[2].corners[k];
                        const float h = water_corner_height(world, here, cx + static_cast<std::int64_t>(corner[0]),
                                                            cz + static_cast<std::int64_t>(corner[2]), mesh.origin[1]);
                        v[k].position[1] = h;
                        // The alpha follows the shared corner height rather than the region's
                        // level, so it must be computed after h.
                        v[k].colour[3] = fade_alpha(world, cx, cz, region, h, mesh.origin[1]);
                    }
                    mesh.water_index_count += 6;
                    mesh.water_quads.push_back(record);
                }
                mesh_water_sides(mesh, world, here, record, lo, hi);
            }
        }
    }
}

}  // namespace tovek::mesh
