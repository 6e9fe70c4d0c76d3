/*
 * Turns a box of the world's voxels into coloured quads. mesh_terrain_page clips the box to the
 * world and picks one of two walks: through a dense grid copied beforehand when the clipped box is
 * small enough, or through tree lookups when it is not. Both walks visit cells with x fastest and
 * z slowest, and hand every face they find to shade_terrain_face. That step appends a plain quad
 * first, then patches alpha, corner brightness and the triangle split in place, so it works on the
 * last four vertices and last six indices of the mesh.
 */
#include "mesh/terrain_mesher.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "mesh/terrain_reader.hpp"

namespace tovek::mesh {
namespace {

using core::i128;

// Moves a cell by a small step, or backwards along it with sign -1. The cell type is a parameter
// because the shading code runs both on 128-bit world cells and on the grid's int cells.
template <class Cell>
Cell plus(const Cell& c, const std::array<std::int32_t, 3>& d, int sign = 1) noexcept {
    return {c[0] + sign * d[0], c[1] + sign * d[1], c[2] + sign * d[2]};
}

// The step from corner 0 of a face to another corner. The cast drops fractions, so the step is
// exact only while corners lie on whole cell coordinates.
std::array<std::int32_t, 3> corner_delta(const TerrainFace& f, int to) noexcept {
    std::array<std::int32_t, 3> t{};
    for (int a = 0; a < 3; ++a) t[a] = static_cast<std::int32_t>(f.corners[to][a] - f.corners[0][a]);
    return t;
}

// t1 leads from corner 0 to corner 1 and t2 from corner 0 to corner 3. The sign pairs in
// shade_terrain_face depend on this corner order.
struct FaceTangents {
    std::array<std::array<std::int32_t, 3>, 6> t1, t2;
};
const FaceTangents kTangents = [] {
    FaceTangents t;
    for (int f = 0; f < 6; ++f) {
        t.t1[f] = corner_delta(TERRAIN_FACES[f], 1);
        t.t2[f] = corner_delta(TERRAIN_FACES[f], 3);
    }
    return t;
}();

// round(channel / 255 · f · 255) for each occlusion level's factor
// f = 1 - 0.1 · occlusion, computed once with the same float steps.
struct ShadeTable {
    // The first index is the occlusion level, 0 to 3, the second the channel byte. Byte 200 stays
    // 200 at level 0 and becomes 180 at level 1 and 140 at level 3.
    std::array<std::array<std::uint8_t, 256>, 4> bytes;
};
const ShadeTable kShade = [] {
    ShadeTable t;
    for (int o = 0; o < 4; ++o) {
        const float factor = 1.0f - 0.1f * static_cast<float>(o);
        for (int c = 0; c < 256; ++c) {
            const float v = std::round(static_cast<float>(c) / 255.0f * factor * 255.0f);
            t.bytes[o][c] = core::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
    }
    return t;
}();

// The colour byte push_mesh_quad makes of channel byte / 255 at brightness 1.
const std::array<std::uint8_t, 256> kPlainByte = [] {
    std::array<std::uint8_t, 256> t;
    for (int c = 0; c < 256; ++c) {
        const float v = std::round(static_cast<float>(c) / 255.0f * 1.0f * 255.0f);
        t[c] = core::saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
    return t;
}();

// push_mesh_quad for a unit face with a voxel's colour bytes.
void push_face_quad(ChunkMesh& mesh, const Vec3f& offset, const TerrainFace& f, std::uint32_t value) {
    // Taken before the vertices are appended, so it is the index of the quad's corner 0.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    // The quad's largest index is first + 3, which has to fit in 32 bits.
    if (mesh.vertices.size() > 0xFFFFFFFFu - 3u) {
        // The general quad stops on this broken invariant with its text.
        push_mesh_quad(mesh, offset, {1, 1, 1}, f.corners, {0, 0, 0}, 1.0f);
        return;
    }
    // The three lowest bytes of the value are the channels, lowest first. Alpha starts at 255 and
    // the caller lowers it for a damaged voxel.
    const std::array<std::uint8_t, 4> bytes{kPlainByte[value & 0xFF], kPlainByte[(value >> 8) & 0xFF],
                                            kPlainByte[(value >> 16) & 0xFF], 255};
    for (const Vec3f& c : f.corners)
        mesh.vertices.push_back({{c[0] + offset[0], c[1] + offset[1], c[2] + offset[2]}, bytes});
    // Two triangles sharing the diagonal from corner 0 to corner 2. shade_terrain_face may rewrite
    // these six entries, so nothing may be appended behind them before it is finished.
    const std::uint32_t idx[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
    mesh.indices.insert(mesh.indices.end(), idx, idx + 6);
}

// One face with occlusion, for any cell coordinates that the occupancy
// source understands; `offset` is the cell's position in the mesh.
template <class Cell, class Occupancy>
void shade_terrain_face(ChunkMesh& mesh, Occupancy& occupied, const Cell& cell, const Vec3f& offset, int face,
                std::uint64_t record) {
    // The low 32 bits of a record are the voxel's value; the cast drops the material above them.
    const auto value = static_cast<std::uint32_t>(record);
    const std::uint8_t alpha = damage_alpha(value);
    const TerrainFace& f = TERRAIN_FACES[face];
    push_face_quad(mesh, offset, f, value);
    // Fetched after the push, because appending may move the vertex storage.
    MeshVertex* v = mesh.vertices.data() + mesh.vertices.size() - 4;
    if (alpha != 255)
        for (int k = 0; k < 4; ++k) v[k].colour[3] = alpha;

    // Occlusion: the cells beside the free cell in front of the face.
    const auto& t1 = kTangents.t1[face];
    const auto& t2 = kTangents.t2[face];
    // All occupancy lookups below stay in the layer of p: its four side neighbours and, where
    // needed, the diagonal cells between them.
    const Cell p = plus(cell, f.normal);
    const bool minus1 = occupied(plus(p, t1, -1));
    const bool plus1 = occupied(plus(p, t1));
    const bool minus2 = occupied(plus(p, t2, -1));
    const bool plus2 = occupied(plus(p, t2));
    // Occlusion level of one corner, 0 to 3, which also keeps the index into kShade in range. Two
    // solid sides give 3 without looking at the diagonal cell, since they close the corner off
    // already; otherwise the solid cells among the three are counted, which gives at most 2.
    const auto corner = [&](bool side_a, bool side_b, int s1, int s2) -> int {
        if (side_a && side_b) return 3;
        return int{side_a} + int{side_b} + int{occupied(plus(plus(p, t1, s1), t2, s2))};
    };
    // Listed in the order of the face's corners: corner 0 lies towards -t1 and -t2, corner 1
    // towards +t1, corner 2 towards both, corner 3 towards +t2.
    const std::array<int, 4> occlusion{corner(minus1, minus2, -1, -1), corner(plus1, minus2, 1, -1),
                                       corner(plus1, plus2, 1, 1), corner(minus1, plus2, -1, 1)};
    // With no occlusion the plain colours, the alpha and the first diagonal are already final.
    if (occlusion == std::array<int, 4>{}) return;
    for (int k = 0; k < 4; ++k) {
        const auto& table = kShade.bytes[occlusion[k]];
        for (int c = 0; c < 3; ++c) v[k].colour[c] = table[v[k].colour[c]];
        v[k].colour[3] = alpha;
    }
    // Levels {0, 1, 0, 0} give 0 < 1, so the split moves to the diagonal between corners 1 and 3.
    // On equal sums the diagonal from 0 to 2 stays.
    if (occlusion[0] + occlusion[2] < occlusion[1] + occlusion[3]) {
        // The other diagonal keeps the darker corners from bleeding across.
        std::uint32_t* idx = mesh.indices.data() + mesh.indices.size() - 6;
        // Read before the loop below overwrites this entry.
        const std::uint32_t first = idx[0];
        for (std::uint32_t k : {0u, 1u, 3u, 1u, 2u, 3u}) *idx++ = first + k;
    }
}

// Subtracts in wide integers before converting, so cells far from the world's zero keep exact
// offsets; converting first would round large coordinates.
Vec3f offset_of(const WideCell& cell, const world::Cell3& origin) noexcept {
    return {static_cast<float>(cell[0] - origin[0]), static_cast<float>(cell[1] - origin[1]),
            static_cast<float>(cell[2] - origin[2])};
}

// The general path: every lookup through the tree cursor.
void mesh_through_reader(ChunkMesh& mesh, const world::World& world, const WideCell& lo, const WideCell& hi,
                         bool border_faces) {
    TerrainReader reader(world);
    const auto occupied = [&reader](const WideCell& c) { return reader.occupied(c); };
    WideCell c;
    for (c[2] = lo[2]; c[2] < hi[2]; ++c[2]) {
        for (c[1] = lo[1]; c[1] < hi[1]; ++c[1]) {
            for (c[0] = lo[0]; c[0] < hi[0]; ++c[0]) {
                const world::TerrainCell r = reader.relative(c);
                // known() answers for the latest page_at call, so it has to be read before another
                // lookup moves the cursor.
                const world::TerrainPage* page = reader.page_at(r);
                if (!page && !reader.known()) continue;  // unknown: never meshed, still blocks
                const std::uint64_t record = page ? page->voxel(page->index_of(r[0], r[1], r[2])).key() : 0;
                if (record != 0) {
                    for (int face = 0; face < 6; ++face)
                        if (!reader.occupied(plus(c, TERRAIN_FACES[face].normal)))
                            shade_terrain_face(mesh, occupied, c, offset_of(c, mesh.origin), face, record);
                    continue;
                }
                // From here on the cell holds no voxel, so it can only receive faces from voxels
                // just outside the box.
                if (!border_faces) continue;
                for (int a = 0; a < 3; ++a) {
                    // A cell beyond the low end shows its face 2 * a, which points up the axis,
                    // and one beyond the high end its face 2 * a + 1, which points down it. In a
                    // box one cell wide the same cell serves both ends.
                    for (int high = 0; high < 2; ++high) {
                        if (c[a] != (high ? hi[a] - 1 : lo[a])) continue;
                        WideCell n = c;
                        n[a] += high ? 1 : -1;
                        // The box may touch the world's edge. Past it, relative() would wrap
                        // negative differences into huge unsigned ones.
                        if (!reader.inside(n)) continue;
                        const std::uint64_t outside = reader.record(reader.relative(n));
                        if (outside != 0)
                            shade_terrain_face(mesh, occupied, n, offset_of(n, mesh.origin), 2 * a + high, outside);
                    }
                }
            }
        }
    }
}

// The chunk path: the box and a one-cell margin copied once into a dense
// grid of records and occupancy, so that faces and occlusion cost a load.
class ChunkGrid {
public:
    // Room for a box of 16 by 32 by 16 cells plus one margin cell at either end of each axis.
    static constexpr int kX = 18, kY = 34, kZ = 18;
    using Local = std::array<int, 3>;

    // Must hold before fill, which writes to the fixed arrays without checking the box's size
    // again.
    static bool fits(const WideCell& lo, const WideCell& hi) noexcept {
        return hi[0] - lo[0] <= kX - 2 && hi[1] - lo[1] <= kY - 2 && hi[2] - lo[2] <= kZ - 2;
    }

    // Fills the grid for the box [lo, hi) with its margin; `base` is lo - 1.
    void fill(const world::World& world, const WideCell& lo, const WideCell& hi, const world::Cell3& origin) noexcept {
        base_ = {lo[0] - 1, lo[1] - 1, lo[2] - 1};
        // The box lies within [origin, origin + size): small differences.
        for (int a = 0; a < 3; ++a) shift_[a] = static_cast<std::int64_t>(base_[a] - origin[a]);
        dims_ = {static_cast<int>(hi[0] - lo[0]) + 2, static_cast<int>(hi[1] - lo[1]) + 2,
                 static_cast<int>(hi[2] - lo[2]) + 2};
        world::TerrainCursor cursor(world.terrain);
        const auto& b = world.bounds;
        for (int z = 0; z < dims_[2]; ++z) {
            const i128 wz = base_[2] + z;
            const bool z_in = wz >= b.min[2] && wz < b.max[2];
            for (int x = 0; x < dims_[0]; ++x) {
                const i128 wx = base_[0] + x;
                // The range tests come first, so the unsigned casts see no negative difference.
                column_unknown_[x] = z_in && wx >= b.min[0] && wx < b.max[0] &&
                                     world.water_column_unknown(static_cast<std::uint64_t>(wx - b.min[0]),
                                                                static_cast<std::uint64_t>(wz - b.min[2]));
            }
            // Grid x range inside the world, the same for every row.
            const int x_first = static_cast<int>(std::clamp<i128>(i128{b.min[0]} - base_[0], 0, dims_[0]));
            // With a box starting at x 0 and the world ending at 16, base_ is -1 and x_end is 17:
            // grid cell 17, world x 16, is left out of the lookups.
            const int x_end = static_cast<int>(std::clamp<i128>(i128{b.max[0]} - base_[0], 0, dims_[0]));
            for (int y = 0; y < dims_[1]; ++y) {
                const i128 wy = base_[1] + y;
                const std::size_t row = index({0, y, z});
                // The whole row is cleared before anything is skipped, so cells outside the world
                // read as free and without a voxel.
                std::fill_n(&state_[row], dims_[0], std::uint8_t{0});
                std::fill_n(&record_[row], dims_[0], std::uint64_t{0});
                if (!z_in || wy < b.min[1] || wy >= b.max[1]) continue;
                const auto ry = static_cast<std::uint64_t>(wy - b.min[1]);
                const auto rz = static_cast<std::uint64_t>(wz - b.min[2]);
                // One page lookup per page-wide piece of the row.
                for (int x = x_first; x < x_end;) {
                    const auto rx = static_cast<std::uint64_t>(base_[0] + x - b.min[0]);
                    // Ends the piece at the next multiple of 16. A row of 18 cells whose first rx
                    // is 15 splits into pieces of 1, 16 and 1.
                    const int piece = std::min<int>(x_end - x, static_cast<int>(16 - rx % 16));
                    const world::TerrainPage* page = cursor.page_at({rx, ry, rz});
                    if (page) {
                        const std::uint32_t first = page->index_of(rx, ry, rz);
                        // One entry holds the solid bits of a whole row along x. After the shift,
                        // bit i belongs to grid cell x + i.
                        const std::uint32_t bits = page->solid_rows()[ry % 32 + page->dims().y * (rz % 16)] >> (rx % 16);
                        // Dense values are read straight from their arrays, where a step along x
                        // is a step of one; other kinds of page are asked voxel by voxel. Both
                        // give the same record layout, with the material above the 32-bit value.
                        const auto* dense = std::get_if<world::DenseValues>(&page->values());
                        for (int i = 0; i < piece; ++i) {
                            std::uint64_t rec;
                            if (dense) {
                                rec = dense->values[first + i] |
                                      (dense->materials ? std::uint64_t{dense->materials.data[first + i]} << 32 : 0);
                            } else {
                                rec = page->voxel(first + static_cast<std::uint32_t>(i)).key();
                            }
                            record_[row + x + i] = rec;
                            state_[row + x + i] = ((bits >> i) & 1u) || column_unknown_[x + i] ? kOccupied : 0;
                        }
                    } else {
                        // Unknown cells carry both flags: they hide faces of their neighbours and
                        // are skipped by the walk. An open cell in a water column not received yet
                        // gets kOccupied alone.
                        const bool unknown = !cursor.known();
                        for (int i = 0; i < piece; ++i)
                            state_[row + x + i] =
                                unknown ? (kOccupied | kUnknown) : (column_unknown_[x + i] ? kOccupied : 0);
                    }
                    x += piece;
                }
            }
        }
    }

    bool occupied(const Local& c) const noexcept { return state_[index(c)] & kOccupied; }
    bool unknown(const Local& c) const noexcept { return state_[index(c)] & kUnknown; }
    std::uint64_t record(const Local& c) const noexcept { return record_[index(c)]; }
    const Local& dims() const noexcept { return dims_; }
    // Mesh position of a grid cell.
    // Mesh position of a grid cell; the origin is the one given to fill.
    Vec3f offset(const Local& c) const noexcept {
        return {static_cast<float>(shift_[0] + c[0]), static_cast<float>(shift_[1] + c[1]),
                static_cast<float>(shift_[2] + c[2])};
    }

private:
    static constexpr std::uint8_t kOccupied = 1, kUnknown = 2;
    // The strides are the full kX and kY even for a smaller box, so cell (1, 1, 1) is at 1 + 18 *
    // 35 = 631. The range is not checked here.
    std::size_t index(const Local& c) const noexcept {
        return static_cast<std::size_t>(c[0] + kX * (c[1] + kY * c[2]));
    }

    WideCell base_{};
    std::array<std::int64_t, 3> shift_{};
    Local dims_{};
    // Describes the z layer that fill is working on and is overwritten for the next one.
    std::array<bool, kX> column_unknown_{};
    std::array<std::uint8_t, kX * kY * kZ> state_{};
    std::array<std::uint64_t, kX * kY * kZ> record_{};
};

void mesh_through_grid(ChunkMesh& mesh, const world::World& world, const WideCell& lo, const WideCell& hi,
                       bool border_faces) {
    // About 110 KB: on the stack, so meshing allocates nothing once the
    // mesh's lists have grown.
    ChunkGrid grid;
    grid.fill(world, lo, hi, mesh.origin);
    const auto occupied = [&grid](const ChunkGrid::Local& c) { return grid.occupied(c); };
    const auto& d = grid.dims();
    ChunkGrid::Local c;
    // Skips the margin. Faces and occlusion reach one cell beyond an inner cell, and a border face
    // is shaded from the layer of the inner cell it looks into, so no lookup leaves the grid.
    for (c[2] = 1; c[2] < d[2] - 1; ++c[2]) {
        for (c[1] = 1; c[1] < d[1] - 1; ++c[1]) {
            for (c[0] = 1; c[0] < d[0] - 1; ++c[0]) {
                if (grid.unknown(c)) continue;
                const std::uint64_t record = grid.record(c);
                if (record != 0) {
                    for (int face = 0; face < 6; ++face)
                        if (!grid.occupied(plus(c, TERRAIN_FACES[face].normal)))
                            shade_terrain_face(mesh, occupied, c, grid.offset(c), face, record);
                    continue;
                }
                if (!border_faces) continue;
                for (int a = 0; a < 3; ++a) {
                    for (int high = 0; high < 2; ++high) {
                        if (c[a] != (high ? d[a] - 2 : 1)) continue;
                        ChunkGrid::Local n = c;
                        n[a] += high ? 1 : -1;
                        // Needs no test for the world's edge, because fill leaves record 0 there.
                        const std::uint64_t outside = grid.record(n);
                        if (outside != 0) shade_terrain_face(mesh, occupied, n, grid.offset(n), 2 * a + high, outside);
                    }
                }
            }
        }
    }
}

}  // namespace

void mesh_terrain_page(ChunkMesh& mesh, const world::World& world, const world::Cell3& origin,
                       const std::array<std::int32_t, 3>& size, bool border_faces) {
    // Comes before the early returns, so an empty box or one outside the world does not leave the
    // previous faces behind.
    mesh.reset(origin);
    if (size[0] < 1 || size[1] < 1 || size[2] < 1) return;
    WideCell lo, hi;
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::max<i128>(origin[a], world.bounds.min[a]);
        // Widened before adding, so an origin near the end of the 64-bit range cannot overflow.
        hi[a] = std::min<i128>(i128{origin[a]} + size[a], world.bounds.max[a]);
        if (lo[a] >= hi[a]) return;
    }
    if (ChunkGrid::fits(lo, hi))
        mesh_through_grid(mesh, world, lo, hi, border_faces);
    else
        mesh_through_reader(mesh, world, lo, hi, border_faces);
}

}  // namespace tovek::mesh
