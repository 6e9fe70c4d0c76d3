/*
 * Tests a cube against the cells around it and moves a cube along a displacement to its first
 * contact. Cells are read through a CellReader made for the call, and the blocking tests reduce a
 * cell to boundary, voxel or nothing with classify_state, so they agree on what stops a
 * projectile. No state is kept between calls, and the one argument changed is the position given
 * to first_box_contact.
 */
#include "sim/projectile_contact.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "sim/cell_reader.hpp"
#include "sim/cube_cells.hpp"

namespace tovek::sim {
namespace {

using world::Cell3;
using world::Position;
using world::World;

// Taken off the radius so that a cube lying flush against a face does not count the cell behind
// it: radius 0.25 at x 4.75 reaches 4.9999 instead of 5. The sweep adds it to its reach instead,
// so touching cells are still examined.
constexpr float kCubeShrink = 0.0001f;
// The float just below 1e-8: a boundary reached within this squared
// distance counts as touched at the start.
constexpr float kTinyMoveSquared = 9.999999e-9f;

// How a cell stops a projectile: a boundary detail, voxel, or nothing.
struct CellClass {
    ContactKind kind;
    std::uint8_t detail;
};

CellClass classify_state(const world::VoxelState& s) noexcept {
    switch (cell_stop(s)) {
        case CellStop::Outside: return {ContactKind::Boundary, kOutsideBounds};
        case CellStop::Unresolved: return {ContactKind::Boundary, kColumnNotOpen};
        case CellStop::Voxel: return {ContactKind::Voxel, kNoDetail};
        case CellStop::Free: break;
    }
    return {ContactKind::None, kNoDetail};
}

}  // namespace

// A cube whose cells cannot be formed counts as blocked. With open_sky set, cells accepted by
// in_open_sky are passed over before they are read.
bool box_blocked(const Position& p, float half_size, const World& world, bool open_sky) noexcept {
    const auto cells = cube_cells(p, half_size);
    if (!cells) return true;
    CellReader reader(world);
    return any_cell(*cells, [&](const Cell3& c) {
        if (open_sky && in_open_sky(world, c)) return false;
        return classify_state(reader.state(c)).kind != ContactKind::None;
    });
}

bool box_is_admitted(const Position& p, float radius, const World& world) noexcept {
    // The negated range also turns away a NaN radius; 0.02 and 0.5 themselves are allowed.
    if (!(radius >= 0.02f && radius <= 0.5f)) return false;
    const auto cells = cube_cells(p, radius - kCubeShrink);
    if (!cells) return false;
    CellReader reader(world);
    // Only unknown terrain refuses the cube. Cells outside the world or holding a voxel do not, so
    // a cube embedded in a voxel can still be admitted.
    return !any_cell(*cells, [&](const Cell3& c) {
        return reader.state(c).kind == world::VoxelState::Kind::Unknown;
    });
}

BoxContact classify_box_overlap(const Position& p, float radius, const World& world) noexcept {
    const auto cells = cube_cells(p, radius - kCubeShrink);
    if (!cells) return {};
    std::optional<Cell3> voxel;
    BoxContact boundary;
    CellReader reader(world);
    // A boundary outranks a voxel, so a voxel is only remembered while the scan goes on, and the
    // first one visited is kept.
    const bool edge = any_cell(*cells, [&](const Cell3& c) {
        const CellClass k = classify_state(reader.state(c));
        if (k.kind == ContactKind::Boundary) {
            boundary = {ContactKind::Boundary, k.detail, {}, c, 0.0f};
            return true;
        }
        if (k.kind == ContactKind::Voxel && !voxel) voxel = c;
        return false;
    });
    if (edge) return boundary;
    if (voxel) return {ContactKind::Voxel, kNoDetail, {}, *voxel, 0.0f};
    return {};
}

BoxContact first_box_contact(Position& position, const Vec3f& d, float radius, const World& world,
                             const BodyTest& body_test) {
    const float reach = radius + kCubeShrink;
    world::Vec3d low, high;
    for (int a = 0; a < 3; ++a) {
        low[a] = static_cast<double>(std::min(d[a], 0.0f) - reach);
        high[a] = static_cast<double>(std::max(d[a], 0.0f) + reach);
    }
    const auto lo = position.translate(low);
    const auto hi = position.translate(high);
    if (!lo || !hi) return {};
    const auto cells = covered_cells(*lo, *hi);
    if (!cells) return {};

    BoxContact best;
    best.t = 1.0f;
    int best_axis = -1;
    if (body_test) {
        const BodyTestResult b = body_test(position, d, radius);
        // A fraction that is NaN, negative or above 1 is ignored. An accepted body hit keeps a
        // zero normal and cell.
        if (b.hit && (b.t == 0.0f || (b.t > 0.0f && std::isfinite(b.t))) && b.t <= 1.0f) {
            best.kind = ContactKind::Body;
            best.t = b.t;
        }
    }
    CellReader reader(world);
    any_cell(*cells, [&](const Cell3& c) {
        const SlabHit s = slab_test(position, d, c, radius);
        if (!s.hit) return false;
        const CellClass k = classify_state(reader.state(c));
        if (k.kind == ContactKind::None) return false;
        float t = s.t;
        if (k.kind == ContactKind::Boundary) {
            const float mx = t * d[0], my = t * d[1], mz = t * d[2];
            // With d = (0.5, 0, 0) and t = 0.0001 the squared move is 2.5e-9, so the boundary
            // counts as touched at once.
            if ((mx * mx + my * my) + mz * mz <= kTinyMoveSquared) t = 0.0f;
        }
        bool replace = t < best.t;
        // On equal fractions a boundary beats a voxel and a voxel beats a body. With no contact
        // yet, a hit at exactly t = 1 is still taken.
        if (t == best.t) {
            switch (best.kind) {
                case ContactKind::Boundary: replace = false; break;
                case ContactKind::Body: replace = true; break;
                case ContactKind::Voxel: replace = k.kind == ContactKind::Boundary; break;
                case ContactKind::None: replace = true; break;
            }
        }
        if (replace) {
            best = {k.kind, k.detail, {}, c, t};
            for (int a = 0; a < 3; ++a) best.normal[a] = static_cast<float>(s.normal[a]);
            best_axis = s.axis;
        }
        return false;
    });

    const auto moved = position.translate({static_cast<double>(best.t * d[0]), static_cast<double>(best.t * d[1]),
                                           static_cast<double>(best.t * d[2])});
    if (!moved) return {};
    position = *moved;
    if (best.kind == ContactKind::None || best.kind == ContactKind::Body) return best;
    world::Vec3d shift{0.0, 0.0, 0.0};
    // The centre rests one radius off the face that was hit: for cell 5 and radius 0.25 that is
    // 6.25 on the upper side and 4.75 on the lower. Setting this axis exactly removes the rounding
    // of the scaled move.
    shift[best_axis] = best.normal[best_axis] > 0.0f ? static_cast<double>(1.0f + radius) : -static_cast<double>(radius);
    const auto corner = world::Position::create(best.cell, {0.0f, 0.0f, 0.0f});
    const auto plane = corner ? corner->translate(shift) : std::nullopt;
    if (!plane) return {};
    position = position.with_axis(best_axis, *plane);
    return best;
}

CellContact swept_box_cell_contact(const Position& p, const Vec3f& d, const Cell3& cell, float radius) noexcept {
    const SlabHit s = slab_test(p, d, cell, radius);
    if (!s.hit) return {};
    return {true, s.t, s.normal};
}

}  // namespace tovek::sim
