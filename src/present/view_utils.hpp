#pragma once
// Small per-frame computations of the presentation: culling a model's box
// against the view frustum, posing a projectile within the current tick and
// the nearest colour of a palette. None keeps state.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "world/position.hpp"

namespace tovek::present {

using Vec3f = std::array<float, 3>;
using Quat = std::array<float, 4>;  // x, y, z, w

struct ModelLocalBounds {
    Vec3f centre{};
    Vec3f half_extent{};
};

struct FrustumPlane {
    Vec3f normal{};
    float offset = 0.0f;  // a point p is inside when normal . p + offset >= 0
};

struct Frustum {
    std::vector<ModelLocalBounds> bounds;  // by model index
    std::array<FrustumPlane, 6> planes{};

    // Whether the model's box, placed by the basis (three column vectors) and
    // translation in camera-relative space, may be visible. A box outside a
    // plane by less than 2^-19 of its coordinates' magnitude is kept, so
    // rounding never culls a box that touches a plane. The model index must
    // be below the number of bounds.
    bool intersects_box(std::size_t model, const Vec3f& translation, const std::array<Vec3f, 3>& basis) const;
    // The same test for an explicit box: its centre, half extents and the
    // magnitude of its coordinates. False (cull) at the first plane the box
    // lies wholly outside, true when it is outside none.
    bool box_outside_plane(const Vec3f& centre, const Vec3f& half_extent, const Vec3f& magnitude) const;
    // True only when intersects_box is false for every model placed by a
    // rotation times a scale s at a translation t with |t - centre| +
    // model_reach(model, s) <= reach. Lets a pass skip a group of parts at
    // once without culling one the per-part test keeps; never true for a
    // reach or centre that is not finite.
    bool excludes_reach(const Vec3f& centre, double reach) const;
    // What a model's own bounds add to a reach under a rotation times
    // `scale`: |s| (|centre| + sqrt(3) |half extent|), the rotated box's
    // axis-aligned extent being within sqrt(3) times its half diagonal.
    double model_reach(std::size_t model, double scale = 1.0) const;
};

// The net session's projectile as the view reads it.
struct ProjectileRecord {
    bool resting = false;
    world::Position position;  // current
    std::uint32_t owner = 0;
    std::uint32_t sequence = 0;
    std::uint8_t kind = 0;
    Quat rotation{0, 0, 0, 1};  // current, unit
    bool has_selected = false;
    std::uint8_t selected = 0;
    world::Position start;
    Quat start_rotation{0, 0, 0, 1};
    bool ended = false;
    float end_time = 0.0f;  // tick fraction at which it ended
};

struct ProjectilePose {
    world::Position position;
    Quat rotation{};
    std::uint32_t owner = 0;
    std::uint32_t sequence = 0;
    std::uint8_t kind = 0;
    std::uint8_t selected = 0;  // 0 unless the record's flag is set

    friend bool operator==(const ProjectilePose&, const ProjectilePose&) = default;
};

// The pose at a fraction of the current tick: none once it has ended (or
// when its end time is not a positive finite number, which only a faulty
// peer sends); a resting projectile at its stored pose; otherwise between its
// start and current pose, the rotation along the shorter arc.
std::optional<ProjectilePose> projectile_view_pose(float time, const ProjectileRecord& record);

// The first palette entry of least squared RGB distance; the seed when the
// palette is empty.
std::size_t nearest_palette_colour(std::span<const std::array<std::uint8_t, 3>> palette,
                                   std::array<std::uint8_t, 3> colour, std::size_t seed);

}  // namespace tovek::present
