/*
 * Walks a cube from a start toward a target and reports where it stops. place starts at the cached
 * probe or the anchor, and place_camera stores the outcome as the next call's cache. While the
 * target is far, place tries broad_jump to cross open tree regions or takes half-cell steps
 * checked by fine_sweep; the last stretch is one sweep. After a terrain change invalidate_for_cell
 * has to run before the next place_camera, which tests the start cube again but not the path
 * walked.
 */
#include "present/camera_placement.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::present {
namespace {

using world::Cell3;
using world::Position;
using world::Vec3d;

// Single-precision constants of the sweep, widened where compared in double.
constexpr float kSingleStepReach = 2.7f;    // moves up to this far on every axis are swept whole
constexpr float kContactMargin = 0.003f;    // kept between the cube and the surface it stops at
constexpr float kStationary = 1e-8f;        // a smaller step does not move an axis
constexpr double kBroadJumpMinimum = 0.5;   // shorter jumps are left to the half-cell step

std::int32_t floor_i32(float v) { return core::saturating_cast<std::int32_t>(std::floor(v)); }

bool add_cell(std::int64_t a, std::int32_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// Reads terrain cells with a cursor over the world's tree.
class SolidReader {
public:
    explicit SolidReader(const world::World& w) : world_(w), cursor_(w.terrain) {}

    // Outside the world, unknown, or holding a voxel (value or extra word).
    bool solid(const Cell3& cell) {
        const auto r = world_.relative(cell);
        if (!r) return true;
        const world::TerrainPage* page = cursor_.page_at(*r);
        // A missing page is either known empty space or unknown terrain; known() answers for the
        // lookup just made, so page_at comes first.
        if (page == nullptr) return !cursor_.known();
        return page->voxel(page->index_of((*r)[0], (*r)[1], (*r)[2])).key() != 0;
    }

    // Solid, or the cell plus an offset does not fit 64 bits.
    bool solid_at(const Cell3& base, std::int32_t dx, std::int32_t dy, std::int32_t dz) {
        Cell3 c;
        if (!add_cell(base[0], dx, c[0]) || !add_cell(base[1], dy, c[1]) || !add_cell(base[2], dz, c[2])) return true;
        return solid(c);
    }

private:
    const world::World& world_;
    world::TerrainCursor cursor_;
};

bool box_clear_of_solids(SolidReader& reader, const Position& centre, float r) {
    std::array<std::int32_t, 3> lo, hi;
    for (int i = 0; i < 3; ++i) {
        lo[i] = floor_i32(centre.offset[i] - r);
        hi[i] = floor_i32(centre.offset[i] + r);
        if (lo[i] > hi[i]) return true;
    }
    // The counters are 64-bit because hi may be saturated at the largest 32-bit value, where a
    // 32-bit counter would overflow.
    for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
        for (std::int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (std::int64_t x = lo[0]; x <= hi[0]; ++x) {
                if (reader.solid_at(centre.cell, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                    static_cast<std::int32_t>(z))) {
                    return false;
                }
            }
        }
    }
    return true;
}

double chebyshev(const Vec3d& d) { return std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])}); }

bool all(const std::array<bool, 3>& b) { return b[0] && b[1] && b[2]; }
bool none(const std::array<bool, 3>& b) { return !b[0] && !b[1] && !b[2]; }

// The box of cube centres for which every corner stays in the open tree
// region it lies in now, or none when the broad phase cannot help.
std::optional<Position> broad_jump(SolidReader& reader, const world::World& w, const Position& c,
                                   const Position& t, float r) {
    Position lo{w.bounds.min, {0, 0, 0}};
    Position hi{w.bounds.max, {0, 0, 0}};
    // Each corner limits the centre to its own region shifted back by the corner's offset, and the
    // limits are intersected. On one axis with radius 0.4 and a region from 8 to 16, the low
    // corner allows 8.4 to 16.4 and the high one 7.6 to 15.6, leaving 8.4 to 15.6.
    for (const float z : {-r, r}) {
        for (const auto& [x, y] : {std::pair{-r, -r}, std::pair{r, -r}, std::pair{-r, r}, std::pair{r, r}}) {
            const auto corner = c.translate({x, y, z});
            if (!corner) return std::nullopt;
            const auto region = w.clipped_region(corner->cell);
            if (!region) return std::nullopt;
            const std::array<float, 3> back{-x, -y, -z};
            lo = Position::max_per_axis(lo, offset_world_position(region->min, back));
            hi = Position::min_per_axis(hi, offset_world_position(region->max, back));
        }
    }
    // The box is convex, so with c inside it the straight line to another centre inside stays
    // there too, and a jump needs no sweep. The lower limit is inclusive, the upper exclusive.
    if (!none(Position::strictly_below(c, lo)) || !all(Position::strictly_below(c, hi))) return std::nullopt;
    if (none(Position::strictly_below(t, lo)) && all(Position::strictly_below(t, hi))) return t;

    const double margin = static_cast<double>(kContactMargin);
    const auto lo_in = lo.translate({margin, margin, margin});
    const auto hi_in = hi.translate({-margin, -margin, -margin});
    if (!lo_in || !hi_in || !all(Position::strictly_below(*lo_in, *hi_in))) return std::nullopt;
    const Vec3d dt = t.difference(c), dl = lo_in->difference(c), du = hi_in->difference(c);
    // f is the largest share of the way that stays within the inset limits. With 10 to go on x and
    // room for 4, and -5 on y with room for -1, the shares are 0.4 and 0.2, so f is 0.2.
    double f = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (dt[i] > 0.0) f = std::min(f, du[i] / dt[i]);
        if (dt[i] < 0.0) f = std::min(f, dl[i] / dt[i]);
    }
    // A centre already within the margin of a face it moves toward has no room left; place then
    // goes on with a half-cell step.
    if (!(f > 0.0)) return std::nullopt;
    auto p = Position::lerp(c, t, f);
    if (!p) return std::nullopt;
    const Position jump = Position::min_per_axis(Position::max_per_axis(*p, lo), *hi_in);
    if (!box_clear_of_solids(reader, jump, r)) return std::nullopt;
    return jump;
}

struct SweepEnd {
    bool contact = false;
    std::optional<Position> stop;  // with contact: where the cube stops (none: no clear stop)
};

// Sweeps the cube from c to n in single precision in the frame of c's cell.
SweepEnd fine_sweep(SolidReader& reader, const Position& from, const Position& to, float r) {
    std::array<float, 3> c, n, s;
    std::array<std::int32_t, 3> lo, hi;
    // Cells are subtracted as integers before going to float, so precision holds far from the
    // origin: cells 1000000000000 and 1000000000001 with a target offset of 0.25 give n = 1.25.
    for (int i = 0; i < 3; ++i) {
        c[i] = from.offset[i];
        const core::i128 cells = core::i128{to.cell[i]} - core::i128{from.cell[i]};
        n[i] = static_cast<float>(static_cast<double>(cells)) + to.offset[i];
        s[i] = n[i] - c[i];
        lo[i] = floor_i32(std::min(c[i], n[i]) - r);
        hi[i] = floor_i32(std::max(c[i], n[i]) + r);
    }
    float t = std::numeric_limits<float>::infinity();
    if (lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) {
        for (std::int64_t kz = lo[2]; kz <= hi[2]; ++kz) {
            for (std::int64_t ky = lo[1]; ky <= hi[1]; ++ky) {
                for (std::int64_t kx = lo[0]; kx <= hi[0]; ++kx) {
                    const std::array<std::int64_t, 3> k{kx, ky, kz};
                    if (!reader.solid_at(from.cell, static_cast<std::int32_t>(kx), static_cast<std::int32_t>(ky),
                                         static_cast<std::int32_t>(kz))) {
                        continue;
                    }
                    float enter = 0.0f, leave = 1.0f;
                    bool skip = false;
                    // Growing the cell by r on both sides lets the cube be treated as a point.
                    // enter is the latest entry over the axes, leave the earliest exit. With c
                    // 0.5, s 0.5, r 0.3 and cell 1, t1 is 0.4 and t2 is 3.6, so this axis gives
                    // 0.4 to 1.
                    for (int i = 0; i < 3; ++i) {
                        const float kf = static_cast<float>(k[i]);
                        if (std::fabs(s[i]) >= kStationary) {
                            const float t1 = (kf - r - c[i]) / s[i];
                            const float t2 = (kf + 1.0f + r - c[i]) / s[i];
                            enter = std::max(enter, std::min(t1, t2));
                            leave = std::min(leave, std::max(t1, t2));
                        } else if (!(kf - r < c[i] && c[i] < kf + 1.0f + r)) {
                            skip = true;
                            break;
                        }
                    }
                    if (!skip && leave >= enter) t = std::min(t, enter);
                }
            }
        }
    }
    if (!(t <= 1.0f)) return {};
    // The margin is a distance along the path, so dividing by the length turns it into a share of
    // the step. Contact at 0.4 with length 0.5 stops the cube at 0.394; contact nearer than the
    // margin leaves it at the start.
    const float length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const float back = std::max(t - kContactMargin / length, 0.0f);
    const auto p = from.translate({static_cast<double>(s[0] * back), static_cast<double>(s[1] * back),
                                   static_cast<double>(s[2] * back)});
    if (!p || !box_clear_of_solids(reader, *p, r)) return {true, std::nullopt};
    return {true, p};
}

std::optional<Position> place(SolidReader& reader, const CameraProbeCache& cache, const world::World& w,
                              std::uint64_t world_instance, const Position& anchor, const Position& desired,
                              float r, sim::Duration budget) {
    const auto start = std::chrono::steady_clock::now();
    // The key is compared exactly: once the anchor moves at all, the probe may not be reachable
    // from it, so the sweep restarts there.
    Position c = (cache.valid && cache.world_instance == world_instance && cache.anchor == anchor &&
                  cache.radius == r)
                     ? cache.probe
                     : anchor;
    if (!box_clear_of_solids(reader, c, r)) return std::nullopt;
    const double rd = static_cast<double>(r);
    const auto inner_lo = Position{w.bounds.min, {0, 0, 0}}.translate({rd, rd, rd});
    const auto inner_hi = Position{w.bounds.max, {0, 0, 0}}.translate({-rd, -rd, -rd});
    if (!inner_lo || !inner_hi) return std::nullopt;
    const Position target = Position::min_per_axis(Position::max_per_axis(desired, *inner_lo), *inner_hi);

    for (;;) {
        if (c == target) {
            if (box_clear_of_solids(reader, target, r)) return target;
            return std::nullopt;
        }
        const Vec3d d = target.difference(c);
        const double m = chebyshev(d);
        Position next = target;
        if (!(m <= static_cast<double>(kSingleStepReach))) {
            const auto spent = std::chrono::steady_clock::now() - start;
            const auto spent_ns = spent.count() > 0 ? static_cast<core::u128>(spent.count()) : core::u128{0};
            // Out of time: c is clear, so it serves as this frame's eye and the next call's start.
            // The check precedes the step, so a zero budget returns the start.
            if (spent_ns >= budget.total_nanos()) return c;
            if (const auto p = broad_jump(reader, w, c, target, r)) {
                if (chebyshev(p->difference(c)) > kBroadJumpMinimum) {
                    c = *p;
                    continue;
                }
            }
            // Scales the longest axis to half a cell: for d = (10, 4, 0) the step is 0.05 and the
            // move (0.5, 0.2, 0).
            const double step = 0.5 / m;
            const auto n = c.translate({d[0] * step, d[1] * step, d[2] * step});
            if (!n) return std::nullopt;
            next = *n;
        }
        const SweepEnd end = fine_sweep(reader, c, next, r);
        if (end.contact) return end.stop;
        c = next;
    }
}

}  // namespace

bool box_clear_of_solids(const world::World& world, const Position& centre, float radius) {
    SolidReader reader(world);
    return box_clear_of_solids(reader, centre, radius);
}

void CameraProbeCache::invalidate_for_cell(const Cell3& cell) noexcept {
    if (!valid) return;
    const double r = static_cast<double>(radius);
    // The test works on whole cells with both ends included, so it may drop a probe needlessly;
    // the cost is a fresh sweep from the anchor.
    const auto lo = Position::min_per_axis(anchor, probe).translate({-r, -r, -r});
    const auto hi = Position::max_per_axis(anchor, probe).translate({r, r, r});
    if (!lo || !hi) {
        valid = false;
        return;
    }
    bool inside = true;
    for (int i = 0; i < 3; ++i) inside = inside && lo->cell[i] <= cell[i] && cell[i] <= hi->cell[i];
    if (inside) valid = false;
}

CameraClearance camera_clearance(float fov_degrees, float aspect) noexcept {
    const float h = fov_degrees * 0.017453292f * 0.5f;
    const float tan_h = std::tan(h);
    // k is the distance from the eye to a corner of the near rectangle per unit of near distance.
    // For 90 degrees and aspect 1 it is about 1.732, giving near 0.05 and radius about 0.0896.
    // Above k = 4.44 the first limit takes over and holds the radius at about 0.225.
    const float k = std::sqrt(tan_h * tan_h * (aspect * aspect + 1.0f) + 1.0f);
    const float near = std::min(0.222f / k, 0.05f);
    return {near, k * near + kContactMargin};
}

std::optional<Position> place_camera(CameraProbeCache& cache, const world::World& world,
                                     std::uint64_t world_instance, const Position& anchor, const Position& desired,
                                     float radius, sim::Duration budget) {
    SolidReader reader(world);
    const auto result = place(reader, cache, world, world_instance, anchor, desired, radius, budget);
    // place reads the cache, so it is rewritten only afterwards. On failure the old probe stays in
    // its field, but valid is false and the next call starts from the anchor.
    cache.valid = result.has_value();
    cache.world_instance = world_instance;
    cache.anchor = anchor;
    cache.radius = radius;
    if (result) cache.probe = *result;
    return result;
}

Position offset_world_position(const Cell3& cell, const std::array<float, 3>& displacement) {
    Position out;
    for (int i = 0; i < 3; ++i) {
        // Floor keeps the offset non-negative for backward moves too: -0.3 becomes one cell back
        // and an offset of 0.7.
        const std::int32_t k = floor_i32(displacement[i]);
        std::int64_t sum;
        float offset = displacement[i] - static_cast<float>(k);
        if (!add_cell(cell[i], k, sum)) {
            // Held at the end of the 64-bit range, at the cell's corner.
            sum = k < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
            offset = 0.0f;
        }
        if (offset == 0.0f) offset = 0.0f;  // -0 becomes +0
        TOVEK_ASSERT(std::isfinite(offset) && offset >= 0.0f && offset < 1.0f, "finite local lens displacement");
        out.cell[i] = sum;
        out.offset[i] = offset;
    }
    return out;
}

}  // namespace tovek::present
