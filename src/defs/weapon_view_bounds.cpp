// Bounds of the records that pose and animate a weapon in the hands.

#include <limits>

#include "defs/bounds_rules.hpp"
#include "defs/identifiers.hpp"
#include "defs/weapon.hpp"
#include "defs/weapon_view.hpp"

namespace tovek::defs {

using namespace bounds;

bool ChargeDef::is_valid() const noexcept {
    if (!ticks_in(ticks, 1, 3600)) return false;
    // The size test has to come first: front() and back() below are undefined on an empty
    // container.
    if (frames.size() < 2 || frames.size() > 8) return false;
    // Together with the ascending test in the loop, the exact ends make the frames cover 0 to 1
    // with no gap at either side; comparing for equality and negating also refuses NaN.
    if (!(frames.front().at == 0.0f) || !(frames.back().at == 1.0f)) return false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const ToolFrame& f = frames[i];
        if (!in(f.at, 0, 1) || !each_within(f.offset, 2) || !each_within(f.angles, kPi)) return false;
        // Strictly ascending: 0, 0.5, 0.5, 1 fails at i = 2, so no two neighbours are zero apart
        // and an interpolation can divide by their distance.
        if (i > 0 && !(frames[i - 1].at < f.at)) return false;
    }
    return true;
}

bool ReticleDef::is_valid() const noexcept {
    return in(size, 0.25f, 128) && in(thickness, 0.25f, 8) && in(gap, 0, 64) && in(outline, 0, 4) &&
           !(shape == ReticleShape::Dot && spread);
}

// Leaves the bounds of the sight's own parts to ViewDef::is_valid_pose, which walks them after
// this returns true; here a part is refused only for having world set.
bool SightDef::is_valid(bool weapon_has_aim) const noexcept {
    if (!weapon_has_aim || !is_valid_content_id(model)) return false;
    for (const ViewPart& p : parts) {
        if (p.world) return false;
    }
    if (fov && !in(*fov, 40, 110)) return false;
    if (reticle && !reticle->is_valid()) return false;
    if (scope && !in(scope->radius, 0.1f, 0.49f)) return false;
    return true;
}

bool view_part_within_bounds(const ViewPart& part) noexcept {
    return is_valid_content_id(part.model) && each_within(part.offset, 2) && each_within(part.pivot, 2) &&
           each_within(part.angles, kTwoPi) && (!part.fire || part.fire->is_valid()) &&
           (!part.reload || part.reload->is_valid());
}

bool ViewDef::is_valid_pose(bool weapon_has_aim) const noexcept {
    if (!each_within(offset, 2) || !each_within(angles, kPi) || !each_within(pivot, 2)) return false;
    if (!in(scale, 0.25f, 4) || !in(flash_scale, 0.125f, 4)) return false;
    if (fov && !in(*fov, 40, 110)) return false;
    if (reticle && !reticle->is_valid()) return false;
    if (sight && !sight->is_valid(weapon_has_aim)) return false;
    for (const ViewPart& p : parts) {
        if (!view_part_within_bounds(p)) return false;
    }
    if (sight) {
        for (const ViewPart& p : sight->parts) {
            if (!view_part_within_bounds(p)) return false;
        }
    }
    return true;
}

bool HeldDef::is_valid() const noexcept {
    return each_within(offset, 2) && each_within(pivot, 2) && in(scale, 0.125f, 4);
}

bool AimDef::is_valid() const noexcept {
    return each_within(offset, 2) && each_within(angles, kPi) && in(fov_scale, 0.25f, 1) &&
           ticks_in(transition_ms, 1, 1000) && in(move_speed_scale, 0, 1);
}

namespace {

// a - b in signed 32 bits, or nothing when it overflows.
std::optional<std::int32_t> difference(std::int32_t a, std::int32_t b) noexcept {
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// Adjacent means the axis distances add up to exactly 1: (0,0,0) and (1,0,0) touch, while (1,1,0)
// gives 2 and shares only an edge, and equal cells give 0.
bool face_adjacent(const CellOffset& a, const CellOffset& b) noexcept {
    std::int32_t sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const auto d = difference(a[axis], b[axis]);
        // The smallest int32 has no positive counterpart, so negating it on the next line would
        // overflow; such cells are far apart anyway.
        if (!d || *d == std::numeric_limits<std::int32_t>::min()) return false;
        if (__builtin_add_overflow(sum, *d < 0 ? -*d : *d, &sum)) return false;
    }
    return sum == 1;
}

}  // namespace

bool BuildStencilDef::is_valid(std::uint16_t weapon_range, WeaponMechanism mechanism) const noexcept {
    if (mechanism != WeaponMechanism::Build) return false;
    if (cells.empty() || cells.size() > 255 || cells.front() != CellOffset{0, 0, 0}) return false;
    // For a range of 5 the reach is 10, so along one axis cells from -4 to 6 fit and cells from -4
    // to 7 do not.
    const std::int64_t reach = 2 * static_cast<std::int64_t>(weapon_range);
    for (int axis = 0; axis < 3; ++axis) {
        std::int32_t lo = cells.front()[axis];
        std::int32_t hi = lo;
        for (const CellOffset& c : cells) {
            lo = std::min(lo, c[axis]);
            hi = std::max(hi, c[axis]);
        }
        const auto extent = difference(hi, lo);
        if (!extent || *extent > reach) return false;
    }
    // At most 255 cells: the pairwise walk stays small.
    for (std::size_t i = 1; i < cells.size(); ++i) {
        // A cell must touch one listed before it, which keeps the stencil in one piece and makes
        // the order count: (0,0,0), (2,0,0), (1,0,0) is refused at its second cell, though the
        // same three cells sorted by x pass.
        bool touches = false;
        for (std::size_t j = 0; j < i; ++j) {
            if (cells[j] == cells[i]) return false;
            touches = touches || face_adjacent(cells[i], cells[j]);
        }
        if (!touches) return false;
    }
    return true;
}

}  // namespace tovek::defs
