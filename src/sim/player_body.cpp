/*
 * Answers geometric questions about a player's body: where its eye is, whether it is in water,
 * which cells its box touches, and what it stands on. Most queries turn a position into two
 * corners, walk the cells between them and stop at the first match. Moving a position can fail,
 * and each query picks its own answer for that case, such as blocked for a collision test and
 * unsupported for a footing test.
 */
#include "sim/player_body.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "sim/cell_reader.hpp"
#include "sim/record_checks.hpp"
#include "world/world_water_query.hpp"

namespace tovek::sim {
namespace {

using world::Cell3;
using world::Position;
using world::World;

constexpr float kScanHalfWidth = 0.4499f;
constexpr float kScanLift = 0.0001f;
constexpr float kSupportProbe = 0.9999f;
// The feet count as resting on a boundary within this distance of it.
constexpr double kSupportTolerance = static_cast<double>(0.0002f);

double wide(float v) noexcept { return static_cast<double>(v); }

std::optional<Position> lifted(const Position& p, float dy) noexcept { return p.translate({0.0, wide(dy), 0.0}); }

// Calls visit(cell) for every cell of the inclusive cell range between two
// corners; stops and answers true as soon as visit does.
template <class Visit>
bool any_cell(const Position& lower, const Position& upper, Visit visit) noexcept {
    // Each loop ends on equality after the visit instead of comparing before it, so a range that
    // reaches the largest cell number does not overflow. This needs lower to be no greater than
    // upper on each axis, or the loop runs past its end.
    for (std::int64_t y = lower.cell[1];; ++y) {
        for (std::int64_t z = lower.cell[2];; ++z) {
            for (std::int64_t x = lower.cell[0];; ++x) {
                if (visit(Cell3{x, y, z})) return true;
                if (x == upper.cell[0]) break;
            }
            if (z == upper.cell[2]) break;
        }
        if (y == upper.cell[1]) break;
    }
    return false;
}

// The footprint corners (x and z within the scan half-width) at the feet.
std::optional<BoxCorners> footprint(const Position& p) noexcept {
    const auto lo = p.translate({-wide(kScanHalfWidth), 0.0, -wide(kScanHalfWidth)});
    const auto hi = p.translate({wide(kScanHalfWidth), 0.0, wide(kScanHalfWidth)});
    if (!lo || !hi) return std::nullopt;
    return BoxCorners{*lo, *hi};
}

// The row just below the feet when the feet rest on a cell boundary.
std::optional<std::int64_t> row_below_feet(const Position& p) noexcept {
    const auto probe = lifted(p, -kSupportProbe);
    if (!probe) return std::nullopt;
    // The probe sits 0.9999 below the feet, and rows is the boundary it implies within the feet's
    // cell, 0 for the bottom and 1 for the top. At offset 0.00005 the probe falls one cell down,
    // rows is 0 and that lower cell is returned. At 0.99995 it stays in the same cell, rows is 1
    // and that cell is the support. At 0.5 the gap is 0.5, so there is no row. The difference is
    // taken in 128 bits because cell numbers span 64.
    const core::i128 rows = core::i128{probe->cell[1]} - p.cell[1] + 1;
    if (!(std::fabs(core::i128_to_double(rows) - wide(p.offset[1])) <= kSupportTolerance)) return std::nullopt;
    return probe->cell[1];
}

bool nonempty(const world::Voxel& v) noexcept { return v.value != 0 || v.material != 0; }

}  // namespace

Position player_eye(const PlayerBody& body) noexcept {
    const float h = eye_height(body.crouched);
    // The step offset lowers or raises the eye, clamped so that it stays at least 0.45 above the
    // feet and at most 1 above its normal height.
    const float lift = h - std::min(h - 0.45f, std::max(body.step_offset, -1.0f));
    const auto eye = lifted(body.position, lift);
    TOVEK_ASSERT(eye.has_value(), "validated player eye");
    return *eye;
}

bool point_under_water(const World& world, const Position& base, float height) noexcept {
    const auto point = lifted(base, height);
    return point && world.submerging_region(*point).has_value();
}

bool eye_under_water(const PlayerBody& body, const World& world) noexcept {
    // Uses the plain eye height, without the step offset that player_eye applies.
    return point_under_water(world, body.position, eye_height(body.crouched));
}

bool swimming_at(const World& world, const PlayerBody& body, const defs::Movement& movement) noexcept {
    // A speed that is zero, negative or NaN turns swimming off, however deep the body is.
    if (!(movement.swim_speed > 0.0f)) return false;
    return point_under_water(world, body.position, kSwimProbeHeight);
}

std::optional<BoxCorners> body_box_corners(const Position& position, bool crouched) noexcept {
    const auto lower = position.translate({-wide(kBodyHalfWidth), -0.0, -wide(kBodyHalfWidth)});
    const auto upper = position.translate({wide(kBodyHalfWidth), wide(body_height(crouched)), wide(kBodyHalfWidth)});
    if (!lower || !upper) return std::nullopt;
    return BoxCorners{*lower, *upper};
}

std::optional<BoxCorners> scan_box_corners(const Position& position, bool crouched) noexcept {
    // Top and bottom are both pulled in by the scan lift, so a body standing exactly on a cell
    // boundary does not collide with its own floor.
    const float top = body_height(crouched) - kScanLift;
    const auto lower = position.translate({-wide(kScanHalfWidth), wide(kScanLift), -wide(kScanHalfWidth)});
    const auto upper = position.translate({wide(kScanHalfWidth), wide(top), wide(kScanHalfWidth)});
    if (!lower || !upper) return std::nullopt;
    return BoxCorners{*lower, *upper};
}

std::optional<Position> with_body_margin(const std::optional<Position>& position) noexcept {
    if (!position || !body_box_representable(*position)) return std::nullopt;
    return position;
}

bool box_blocked_at(const World& world, const Position& position, bool crouched) noexcept {
    const auto box = scan_box_corners(position, crouched);
    // A box that cannot be represented counts as blocked, so no caller takes such a place for
    // free.
    if (!box) return true;
    CellReader reader(world);
    return any_cell(box->lower, box->upper, [&](const Cell3& c) { return reader.blocks_body(c); });
}

bool body_box_blocked(const World& world, const PlayerBody& body) noexcept {
    return box_blocked_at(world, body.position, body.crouched);
}

// True when none of the cells the scan box touches is Unknown. Solid cells do not make it false;
// body_box_blocked tests for those.
bool body_inside_open_space(const World& world, const PlayerBody& body) noexcept {
    const auto box = scan_box_corners(body.position, body.crouched);
    if (!box) return false;
    CellReader reader(world);
    const bool unresolved = any_cell(box->lower, box->upper, [&](const Cell3& c) {
        return reader.state(c).kind == world::VoxelState::Kind::Unknown;
    });
    return !unresolved;
}

bool supported_at(const World& world, const Position& position) noexcept {
    const auto row = row_below_feet(position);
    if (!row) return false;
    const auto foot = footprint(position);
    if (!foot) return false;
    Position lo = foot->lower, hi = foot->upper;
    // Both corners get the same row, so the walk covers a single layer of cells under the feet.
    lo.cell[1] = hi.cell[1] = *row;
    CellReader reader(world);
    return any_cell(lo, hi, [&](const Cell3& c) { return reader.blocks_body(c); });
}

bool supported_below(const World& world, const PlayerBody& body) noexcept {
    return supported_at(world, body.position);
}

// The cell with the largest share of the footprint decides the speed factor, and 1 is returned
// when nothing known is underfoot or it has no listed material.
float footing_factor(const World& world, const Position& position) noexcept {
    if (!world.materials || world.materials->empty()) return 1.0f;
    const auto row = row_below_feet(position);
    if (!row) return 1.0f;
    const auto foot = footprint(position);
    if (!foot) return 1.0f;
    Position lo = foot->lower, hi = foot->upper;
    lo.cell[1] = hi.cell[1] = *row;
    std::optional<world::Voxel> winner;
    double best = 0.0;
    CellReader reader(world);
    any_cell(lo, hi, [&](const Cell3& c) {
        const world::VoxelState s = reader.state(c);
        if (s.kind != world::VoxelState::Kind::Known || !nonempty(s.voxel)) return false;
        const world::Vec3d a = foot->lower.relative_to(c);
        const world::Vec3d b = foot->upper.relative_to(c);
        // Overlap of the footprint with this cell, clipped to the unit square. With the feet at x
        // offset 0.3 the footprint runs from -0.1499 to 0.7499, so the cell holding the feet
        // outweighs its neighbour 0.7499 to 0.1499 on that axis. Equal areas keep the cell visited
        // first.
        const double area = (std::min(b[0], 1.0) - std::max(a[0], 0.0)) * (std::min(b[2], 1.0) - std::max(a[2], 0.0));
        if (!winner || area > best) {
            winner = s.voxel;
            best = area;
        }
        // Never stops early, since each cell has to be compared.
        return false;
    });
    if (!winner || winner->material == 0 || winner->material - 1u >= world.materials->size()) return 1.0f;
    // Speeds are stored in 256ths, so 128 halves the pace and 256 leaves it unchanged.
    return static_cast<float>((*world.materials)[winner->material - 1u].speed) / 256.0f;
}

// Returns true at the first sample where the body does not fit or the position cannot be
// represented, and false when all n samples are free. A rise of 1 with n of 4 tests heights 0.25,
// 0.5, 0.75 and 1; the base itself is not tested, and n of 0 tests nothing.
bool clear_along_rise(const World& world, const PlayerBody& body, const Position& base, float rise,
                      std::uint32_t n) noexcept {
    for (std::uint32_t i = 1; i <= n; ++i) {
        const auto sample = lifted(base, static_cast<float>(i) * rise / static_cast<float>(n));
        if (!sample || box_blocked_at(world, *sample, body.crouched)) return true;
        // Leaves before the increment, as i would wrap to 0 and loop forever if n were the largest
        // 32-bit value.
        if (i == n) break;
    }
    return false;
}

}  // namespace tovek::sim
