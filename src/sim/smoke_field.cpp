/*
 * Places a smoke grid around an emitter, checks a received grid against that placement, and
 * integrates its density along a line of sight. The extent is a pure function of world, position
 * and radius, so validation recomputes it and demands an exact match instead of trusting the
 * stored corner and dims. The depth measurement clips the segment to the grid, then walks it
 * sample by sample. It reads density by dims without checking the vector's size, so a field must
 * hold exactly as many bytes as its dims imply, which smoke_field_from_parts enforces.
 */
#include "sim/smoke_field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace tovek::sim {
namespace {

constexpr float kTick = 0.016666668f;

// False for NaN in v or in a limit.
bool in_range(float v, float lo, float hi) noexcept { return v >= lo && v <= hi; }

// Seconds left of the smoke's life, as a fraction of its fade time.
float fade_amount(const SmokeField& field, const defs::SmokeDef& def) noexcept {
    // With a lifetime of 20 s and a fade of 4 s, age 1080 ticks is 18 s and gives 2 / 4 = 0.5;
    // before 16 s the result is held at 1.
    const float a = (def.lifetime_seconds - static_cast<float>(field.age_ticks) * kTick) / def.fade_seconds;
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

}  // namespace

std::optional<SmokeExtent> smoke_field_extent(const world::World& world, const world::Position& position,
                                              float radius) noexcept {
    if (!std::isfinite(radius) || radius < 0.0f) return std::nullopt;
    SmokeExtent out;
    for (int axis = 0; axis < 3; ++axis) {
        const std::int64_t cell = position.cell[axis];
        const float off = position.offset[axis];
        // Rounded outward to whole cells. Cell 10, offset 0.5 and radius 3 give lo = 10 - 3 = 7
        // and hi = 10 + 4 = 14, so 7 cells and 14 samples when the world does not cut them.
        std::int64_t lo = core::saturating_add(cell, core::saturating_cast<std::int64_t>(std::floor(off - radius)));
        const std::int64_t hi = core::saturating_add(cell, core::saturating_cast<std::int64_t>(std::ceil(off + radius)));
        const std::int64_t lowest = world.bounds.min[axis];
        const std::int64_t highest = world.bounds.max[axis];
        lo = std::clamp(lo, lowest, highest);
        core::i128 extent = 0;
        // A box wholly below the world has hi under the clamped lo and keeps extent 0. The
        // subtraction is 128-bit because the two ends may lie further apart than 64 bits can hold.
        if (hi >= lo) extent = static_cast<core::i128>(std::min(hi, highest)) - lo;
        // Twice 32767 is 65534, the largest even count that fits the 16-bit dims.
        if (extent > 32767) return std::nullopt;
        out.corner[axis] = lo;
        out.dims[axis] = static_cast<std::uint16_t>(2 * extent);
    }
    return out;
}

std::optional<SmokeField> smoke_field_from_parts(std::uint32_t id, std::uint8_t weapon, const world::Position& position,
                                                 std::uint32_t age_ticks, const std::array<std::int64_t, 3>& corner,
                                                 const std::array<std::uint16_t, 3>& dims,
                                                 std::vector<std::uint8_t> density) {
    // Widening the first factor makes the whole product 64-bit; three 16-bit factors cannot
    // overflow it.
    const std::uint64_t count = std::uint64_t{dims[0]} * dims[1] * dims[2];
    if (density.empty() || density.size() != count) return std::nullopt;
    for (int axis = 0; axis < 3; ++axis) {
        // Half the samples, rounded up: 5 samples reach 3 cells past the corner.
        const std::int64_t cells = dims[axis] - dims[axis] / 2;
        if (!core::checked_add(corner[axis], cells)) return std::nullopt;
    }
    SmokeField field;
    field.density = std::move(density);
    field.position = position;
    field.corner = corner;
    field.id = id;
    field.age_ticks = age_ticks;
    field.presentation.age_copy = age_ticks;
    field.dims = dims;
    field.weapon = weapon;
    return field;
}

bool smoke_field_valid(const SmokeField& field, const world::World& world, const defs::SmokeDef& def) noexcept {
    if (!in_range(def.radius, 1.0f, 512.0f)) return false;
    if (!in_range(def.lifetime_seconds, 0.1f, 3600.0f)) return false;
    // Lifetime is checked first because it serves as the upper limit for growth and fade.
    if (!in_range(def.growth_seconds, 0.1f, def.lifetime_seconds)) return false;
    if (!in_range(def.fade_seconds, 0.1f, def.lifetime_seconds)) return false;
    // Growth must be over before the fade starts.
    if (!(def.growth_seconds + def.fade_seconds <= def.lifetime_seconds)) return false;
    if (!in_range(def.extinction, 0.01f, 32.0f)) return false;
    if (!in_range(def.wind_response, 0.0f, 1.0f)) return false;
    if (!in_range(def.wind_dissipation, 0.0f, 1.0f)) return false;
    if (def.inhalation) {
        const float dps = def.inhalation->damage_per_second;
        if (!(dps > 0.0f && std::isfinite(dps))) return false;
    }
    if (!world.contains(field.position.cell)) return false;
    const auto extent = smoke_field_extent(world, field.position, def.radius);
    if (!extent || extent->corner != field.corner || extent->dims != field.dims) return false;
    return def.lifetime_seconds > static_cast<float>(field.age_ticks) * kTick;
}

float smoke_optical_depth(const SmokeField& field, const world::Position& from, const world::Position& to,
                          const defs::SmokeDef& def) noexcept {
    // Everything below is in samples: two per cell.
    const world::Vec3d rel = from.relative_to(field.corner);
    const world::Vec3d diff = to.difference(from);
    double s[3], u[3], dims[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = 2.0 * rel[i];
        u[i] = 2.0 * diff[i];
        dims[i] = static_cast<double>(field.dims[i]);
    }
    const double length = std::sqrt((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2]);
    // Guards the division below; a segment shorter than this, or one of NaN length, crosses no
    // smoke.
    if (!(length >= 1e-5)) return 0.0f;
    for (double& c : u) c /= length;

    double t_in = 0.0, t_out = length;
    for (int i = 0; i < 3; ++i) {
        if (u[i] != 0.0) {
            // Slab clipping: a and b are where the line meets the grid's two faces on this axis,
            // in samples from the start point. The latest entry and the earliest exit over the
            // three axes remain.
            const double a = (0.0 - s[i]) / u[i];
            const double b = (dims[i] - s[i]) / u[i];
            double lo = std::min(a, b), hi = std::max(a, b);
            if (std::isnan(lo)) lo = a;
            if (std::isnan(hi)) hi = a;
            t_in = std::max(t_in, lo);
            t_out = std::min(t_out, hi);
        } else if (!(s[i] >= 0.0 && s[i] < dims[i])) {
            return 0.0f;
        }
    }
    // A grid with a zero dimension also returns here, since its entry and exit coincide. The clamp
    // of the start index below depends on that, as it needs top to be at least 0.
    if (!(t_out > t_in)) return 0.0f;

    // Looks slightly past the entry so that rounding on the face does not pick the sample outside;
    // a very short crossing uses its midpoint instead.
    const double probe = std::min(t_in + 1e-5, (t_in + t_out) * 0.5);
    std::int64_t index[3], step[3];
    double next[3], spacing[3];
    for (int i = 0; i < 3; ++i) {
        const std::int64_t top = static_cast<std::int64_t>(field.dims[i]) - 1;
        index[i] = std::clamp<std::int64_t>(core::saturating_cast<std::int64_t>(std::floor(s[i] + u[i] * probe)), 0, top);
        const bool forward = u[i] >= 0.0;
        step[i] = forward ? 1 : -1;
        if (u[i] == 0.0) {
            next[i] = std::numeric_limits<double>::infinity();
            spacing[i] = std::numeric_limits<double>::infinity();
        } else {
            // Distance from the segment's start, not from t_in, to the next sample boundary on
            // this axis.
            next[i] = (static_cast<double>(index[i] + (forward ? 1 : 0)) - s[i]) / u[i];
            spacing[i] = 1.0 / std::fabs(u[i]);
        }
    }

    const float a = fade_amount(field, def);
    // Smoothstep of the fade, times extinction, per half-cell sample and density unit.
    const double ad = static_cast<double>(a);
    // The 0.5 turns sample lengths into cells. With extinction 1, no fade and density 255, a full
    // sample adds 0.5, so a whole cell adds 1.
    const double k = (3.0 - 2.0 * ad) * (static_cast<double>(def.extinction) * ad * ad) * 0.5 / 255.0;
    const double opaque = static_cast<double>(kSmokeOpaqueDepth);
    double depth = 0.0;
    double t = t_in;
    auto inside = [&] {
        for (int i = 0; i < 3; ++i)
            if (index[i] < 0 || index[i] >= static_cast<std::int64_t>(field.dims[i])) return false;
        return true;
    };
    while (inside()) {
        const double e = std::min(std::min(next[0], next[1]), std::min(next[2], t_out));
        const std::size_t at = static_cast<std::size_t>(
            (index[2] * static_cast<std::int64_t>(field.dims[1]) + index[1]) * static_cast<std::int64_t>(field.dims[0]) +
            index[0]);
        depth += static_cast<double>(field.density[at]) * (std::max(e, t) - t) * k;
        // Depth only grows, so the rest of the line cannot change a capped result.
        if (depth >= opaque) return kSmokeOpaqueDepth;
        if (e >= t_out) break;
        for (int i = 0; i < 3; ++i) {
            // Boundaries met within the tolerance are stepped together, so a line through an edge
            // or corner goes straight to the diagonal sample.
            if (next[i] <= e + 1e-6) {
                index[i] += step[i];
                next[i] += spacing[i];
            }
        }
        t = e;
    }
    return static_cast<float>(depth);
}

}  // namespace tovek::sim
