/*
 * Turns a chunk mesh's water vertices into unique, sorted corners and carries each corner's
 * shelter and motion over from the previous mesh. A rebuild first brings the old corners into the
 * new origin and order, then groups the new vertices, and then looks up for each fresh corner the
 * old one it continues. Current, motion, attribute records and bounding box follow from that. The
 * corner order is shared state that binary searches here and in the edge exchange depend on, so
 * code that moves a corner has to request a sort.
 */
#include "render/water/water_shelter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::render {

namespace {

using core::i128;

using CornerKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, bool>;

CornerKey corner_key(const std::array<float, 3>& p, bool has_source) noexcept {
    return {std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[2]), std::bit_cast<std::uint32_t>(p[1]),
            has_source};
}

CornerKey corner_key(const LocalWaterVertex& v) noexcept { return corner_key(v.position, v.has_source); }

// Cells of `from - to` on each axis; within the 64-bit range by construction.
std::array<double, 3> origin_shift(const world::Cell3& from, const world::Cell3& to, const char* what) {
    std::array<double, 3> d{};
    for (int a = 0; a < 3; ++a) {
        // Widened first, because the difference of two 64-bit coordinates can overflow 64 bits
        // before the assertion gets to check it.
        const i128 cells = i128{from[a]} - i128{to[a]};
        TOVEK_ASSERT(cells >= i128{core::int_limits<std::int64_t>::min()} &&
                         cells <= i128{core::int_limits<std::int64_t>::max()},
                     what);
        d[a] = core::i128_to_double(cells);
    }
    return d;
}

}  // namespace

// Returns the half-open index range of the vertices that share p's x and z; p's height is ignored.
// The input must be sorted by column, though heights within a column may be in disorder. If the
// column is absent both indices are equal, so callers' loops simply do not run.
std::pair<std::size_t, std::size_t> water_column_range(std::span<const LocalWaterVertex> sorted,
                                                       const std::array<float, 3>& p) noexcept {
    const auto x = std::bit_cast<std::uint32_t>(p[0]), z = std::bit_cast<std::uint32_t>(p[2]);
    const auto lo = std::partition_point(sorted.begin(), sorted.end(), [&](const LocalWaterVertex& v) {
        const auto vx = std::bit_cast<std::uint32_t>(v.position[0]), vz = std::bit_cast<std::uint32_t>(v.position[2]);
        return std::pair(vx, vz) < std::pair(x, z);
    });
    const auto hi = std::partition_point(lo, sorted.end(), [&](const LocalWaterVertex& v) {
        return std::bit_cast<std::uint32_t>(v.position[0]) == x && std::bit_cast<std::uint32_t>(v.position[2]) == z;
    });
    return {static_cast<std::size_t>(lo - sorted.begin()), static_cast<std::size_t>(hi - sorted.begin())};
}

namespace {

// A corner that moved within its column inherits the old corner's state when
// water could have flowed along the way: nothing solid lies between them.
const LocalWaterVertex* moved_corner(std::span<const LocalWaterVertex> old, const LocalWaterVertex& fresh,
                                     const world::World& world, const world::Cell3& origin) {
    const auto [lo, hi] = water_column_range(old, fresh.position);
    const LocalWaterVertex* best = nullptr;
    float best_gap = std::numeric_limits<float>::infinity();
    for (std::size_t i = lo; i < hi; ++i) {
        if (!old[i].has_source) continue;
        const float gap = std::abs(old[i].position[1] - fresh.position[1]);
        // Strictly less, so of two equally near corners the first in corner order wins.
        if (gap < best_gap) {
            best_gap = gap;
            best = &old[i];
        }
    }
    if (!best) return nullptr;
    // Started slightly above the old surface; the ray's direction and length are measured from
    // this raised point.
    const std::array<float, 3> raised{best->position[0], best->position[1] + 0.01f, best->position[2]};
    const world::Position from = absolute_corner(origin, raised, "local water vertex");
    const world::Position to = absolute_corner(origin, fresh.position, "local water vertex");
    const world::Vec3d d = to.difference(from);
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The fresh corner can coincide with the raised point; returning here avoids dividing by a
    // zero length.
    if (!(length > 0.0)) return best;
    const std::array<float, 3> direction{static_cast<float>(d[0] / length), static_cast<float>(d[1] / length),
                                         static_cast<float>(d[2] / length)};
    return world.cast_ray_hit(from, direction, static_cast<float>(length)).state == world::RayCast::kNoHit ? best : nullptr;
}

// The small box of water under (or around) a corner whose flow gives its
// current; margins shrink at the world's boundary.
std::array<float, 2> corner_current(const world::World& world, const world::Position& corner, bool has_source) {
    const world::Vec3d rel = corner.relative_to(world.bounds.min);
    const auto& ext = world.extents();
    // For a corner with a source the box ends 0.001 below it, spanning heights from -0.02 to
    // -0.001, so it samples the water underneath. Without a source it reaches 0.02 both ways.
    std::array<double, 3> low{0.01, 0.02, 0.01}, high{0.01, has_source ? -0.001 : 0.02, 0.01};
    world::Vec3d dmin{}, dmax{};
    for (int a = 0; a < 3; ++a) {
        const double below = std::max(0.0, rel[a]);
        const double above = std::max(0.0, static_cast<double>(ext[a]) - rel[a]);
        dmin[a] = -std::min(low[a], below);
        // A negative margin is an inset rather than an extent, so the room left above does not
        // limit it. On the world's lower x border the low margin becomes 0 and the box covers just
        // the 0.01 inside.
        dmax[a] = high[a] > 0.0 ? std::min(high[a], above) : high[a];
    }
    const auto box_min = corner.translate(dmin);
    const auto box_max = corner.translate(dmax);
    TOVEK_ASSERT(box_min && box_max, "clipped water box");
    const world::WaterSample s = world.water_in_box(*box_min, *box_max);
    return {s.flow[0], s.flow[2]};
}

}  // namespace

bool water_corner_less(const LocalWaterVertex& a, const LocalWaterVertex& b) noexcept {
    return corner_key(a) < corner_key(b);
}

bool same_water_corner(const LocalWaterVertex& a, const LocalWaterVertex& b) noexcept {
    return corner_key(a) == corner_key(b);
}

// Water quads sit at the end of the vertex array, with six indices and four vertices each. With 18
// water indices there are 12 water vertices, so in a mesh of 100 they start at 88. The clamp keeps
// the subtraction from wrapping below zero.
std::size_t first_water_vertex(const mesh::ChunkMesh& mesh) noexcept {
    const std::size_t water = std::size_t{mesh.water_index_count} / 6 * 4;
    return mesh.vertices.size() - std::min(water, mesh.vertices.size());
}

// `v` counts from the first water vertex, not from the start of the mesh: 14 is corner 2 of quad
// 3. A plain quad's corners belong to its own water. On a side quad the masks decide per corner
// between that water, the joined water below, or no source, and the upper mask wins if both are
// set.
std::optional<WaterSurfaceSource> water_vertex_source(const mesh::ChunkMesh& mesh, std::size_t v) {
    const std::size_t q = v / 4, c = v % 4;
    if (q >= mesh.water_quads.size()) return std::nullopt;
    // Side entries are appended in quad order, so a binary search finds one.
    const auto side = std::lower_bound(mesh.water_sides.begin(), mesh.water_sides.end(), q,
                                       [](const mesh::WaterSide& s, std::size_t quad) { return s.quad_index < quad; });
    if (side == mesh.water_sides.end() || side->quad_index != q) return mesh.water_quads[q];
    if ((side->upper_mask >> c) & 1u) return mesh.water_quads[q];
    if ((side->lower_mask >> c) & 1u)
        return WaterSurfaceSource{side->joined_level, side->joined_x, side->joined_bottom, side->joined_z};
    return std::nullopt;
}

world::Position absolute_corner(const world::Cell3& origin, const std::array<float, 3>& relative, const char* what) {
    const auto p = world::Position{origin, {}}.translate({relative[0], relative[1], relative[2]});
    TOVEK_ASSERT(p.has_value(), what);
    return *p;
}

// Appends one vertex per entry of `corners`, in the given order, so a sorted list yields sorted
// vertices. Each starts at rest, with equal previous and target heights, expressed as an offset
// within the cell named by `reference_y`.
void build_local_water_vertices(std::span<const std::uint32_t> corners, const mesh::ChunkMesh& mesh,
                                const world::Cell3& origin, std::vector<LocalWaterVertex>& out) {
    const std::size_t first = first_water_vertex(mesh);
    out.reserve(out.size() + corners.size());
    for (std::uint32_t v : corners) {
        LocalWaterVertex fresh;
        if (const auto source = water_vertex_source(mesh, v)) {
            fresh.has_source = true;
            fresh.source = *source;
        }
        fresh.position = mesh.vertices[first + v].position;
        const world::Position at = absolute_corner(origin, fresh.position, "local water vertex");
        fresh.motion.reference_y = at.cell[1];
        fresh.motion.previous_height = at.offset[1];
        fresh.motion.target_height = at.offset[1];
        out.push_back(fresh);
    }
}

WaterSurfaceAttributes corner_attributes(const LocalWaterVertex& v, std::int64_t origin_y) noexcept {
    return water_surface_attributes(v.motion, v.shelter.smoothed[0], v.shelter.smoothed[1], origin_y);
}

// Expands corners to one record per mesh water vertex through `corner_index`, so vertices sharing
// a corner get identical records. Every index must be valid for `vertices`, and reordering the
// vertices without rebuilding the indices would mix up the records.
bool rewrite_water_attributes(WaterShelter& shelter) {
    bool changed = false;
    shelter.attributes.resize(shelter.corner_index.size());
    for (std::size_t i = 0; i < shelter.corner_index.size(); ++i) {
        const WaterSurfaceAttributes a = corner_attributes(shelter.vertices[shelter.corner_index[i]], shelter.origin[1]);
        WaterSurfaceAttributes& stored = shelter.attributes[i];
        // Compared as bytes, so even a change from 0.0 to -0.0 counts.
        if (std::memcmp(&a, &stored, sizeof a) != 0) {
            stored = a;
            changed = true;
        }
    }
    return changed;
}

// Seeded from the first vertex, which is why an empty span has to leave early; it yields no box
// rather than one at the origin.
std::optional<WaterBox> water_corner_box(std::span<const LocalWaterVertex> vertices) noexcept {
    if (vertices.empty()) return std::nullopt;
    WaterBox box{vertices[0].position, vertices[0].position};
    for (const LocalWaterVertex& v : vertices)
        for (int a = 0; a < 3; ++a) {
            box.min[a] = std::min(box.min[a], v.position[a]);
            box.max[a] = std::max(box.max[a], v.position[a]);
        }
    return box;
}

// With `keep`, a matched corner's earlier motion goes into the height interpolation and the change
// counter stays. Without it, motion starts without a predecessor and the counter is raised, which
// makes the next probes measure wind and sky afresh. Smoothed shelter is carried over in both
// cases.
void build_shelter_water_vertices(WaterShelter& shelter, const world::World& world, const mesh::ChunkMesh& mesh,
                                  std::uint32_t tick, WaterMotionMemo& memo, bool keep) {
    // Old corners re-expressed against a moved origin.
    if (mesh.origin != shelter.origin) {
        const auto shift = origin_shift(shelter.origin, mesh.origin, "old local water vertex");
        for (LocalWaterVertex& v : shelter.vertices)
            for (int a = 0; a < 3; ++a) v.position[a] = static_cast<float>(shift[a] + double{v.position[a]});
        // Shifting alters the bit patterns the order is built on: moving the origin by 16 along x
        // turns 3 into -13, which sorts after the positive values.
        shelter.needs_sort = true;
        shelter.origin = mesh.origin;
    }
    // The old corners, in corner order.
    std::vector<LocalWaterVertex> old = std::move(shelter.vertices);
    // A moved-from vector has unspecified contents, and the fresh corners are appended, so it has
    // to be empty for `corner_index` to fit.
    shelter.vertices.clear();
    if (shelter.needs_sort) {
        std::sort(old.begin(), old.end(), water_corner_less);
        shelter.needs_sort = false;
    }
    // The water vertices sorted into corners; equal keys are one corner.
    const std::size_t first = first_water_vertex(mesh);
    const std::size_t n = mesh.vertices.size() - first;
    std::vector<CornerKey> keys(n);
    std::vector<std::uint32_t> order(n);
    for (std::size_t v = 0; v < n; ++v) {
        keys[v] = corner_key(mesh.vertices[first + v].position, water_vertex_source(mesh, v).has_value());
        order[v] = static_cast<std::uint32_t>(v);
    }
    // Sorts indices instead of vertices, because the mesh order is still needed to assign corners
    // back to vertices.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    shelter.corner_index.assign(n, 0);
    std::vector<std::uint32_t> corners;
    corners.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Equal keys are neighbours after the sort, so comparing with the last corner finds all
        // duplicates. Two quads sharing an edge with matching keys give 8 vertices but 6 corners.
        if (corners.empty() || keys[corners.back()] != keys[order[i]]) corners.push_back(order[i]);
        // The corner of each water vertex, known from the sort, for the attributes below.
        shelter.corner_index[order[i]] = static_cast<std::uint32_t>(corners.size() - 1);
    }
    // Fresh corners.
    build_local_water_vertices(corners, mesh, shelter.origin, shelter.vertices);

    for (LocalWaterVertex& v : shelter.vertices) {
        // State carried over from the same corner, or from the nearest
        // one of its column that water could have reached it from.
        const LocalWaterVertex* taken = nullptr;
        bool moved = false;
        // An exact match comes first, source flag included. A corner without a source gets no
        // second chance through its column.
        const auto same = std::lower_bound(old.begin(), old.end(), v, water_corner_less);
        if (same != old.end() && same_water_corner(*same, v)) {
            taken = &*same;
        } else if (v.has_source) {
            taken = moved_corner(old, v, world, shelter.origin);
            moved = taken != nullptr;
        }
        std::optional<WaterMotion> previous;
        if (taken) {
            v.shelter = taken->shelter;
            v.current = taken->current;
            // A moved corner keeps its smoothed shelter, so nothing jumps on screen, but loses its
            // sky generation: the openness was measured at another height and must be probed
            // again.
            v.sky_generation = moved ? std::nullopt : taken->sky_generation;
            if (keep) previous = taken->motion;
            v.motion = taken->motion;
        }
        // Current and motion.
        const world::Position at = absolute_corner(shelter.origin, v.position, "local water vertex");
        // The current has to be renewed before the next step, which takes it as an input.
        v.current = corner_current(world, at, v.has_source);
        v.motion = interpolate_water_height(memo, at, v.current, previous, v.has_source);
    }
    // Attributes in mesh order.
    shelter.attributes.clear();
    rewrite_water_attributes(shelter);
    // Box and change counter.
    shelter.box = water_corner_box(shelter.vertices);
    if (!keep) shelter.change_counter += 1;
    shelter.change_stamp = tick;
    // The new mesh may have fewer corners; a cursor left beyond the end would miss the equality
    // test that ends a probe pass.
    shelter.probe_cursor = std::min(shelter.probe_cursor, shelter.vertices.size());
}

// Translates the cell into the chunk's frame, subtracting in 128 bits so that a distant cell
// becomes a large offset instead of wrapping round to a near one. A chunk without water corners is
// unaffected by any cell.
bool local_water_affected_by_cell(const WaterShelter& shelter, const world::Cell3& cell) noexcept {
    if (shelter.vertices.empty()) return false;
    std::array<float, 3> d{};
    for (int a = 0; a < 3; ++a)
        d[a] = static_cast<float>(core::i128_to_double(i128{cell[a]} - i128{shelter.origin[a]}));
    return local_water_affected_by_cell(shelter.box, d[0], d[1], d[2]);
}

}  // namespace tovek::render
