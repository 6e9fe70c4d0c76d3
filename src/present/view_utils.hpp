#pragma once
// Small per-frame computations of the presentation: culling a model's box
// against the view frustum, posing a projectile within the current tick,
// marker instance rows, the front face of a tool model, hit tests of a small
// rectangle layout and the nearest colour of a palette. None keeps state.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assets/native_model.hpp"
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
    // magnitude of its coordinates.
    bool box_may_be_visible(const Vec3f& centre, const Vec3f& half_extent, const Vec3f& magnitude) const;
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

// The newest pose (by sequence, as a signed 32-bit difference; later ties
// win) of an owner's projectiles of one kind, folded into the seed. Without
// an owner the seed comes back.
struct ProjectileOwner {
    std::uint32_t owner = 0;
    std::uint8_t kind = 0;
};
std::optional<ProjectilePose> newest_projectile_pose(std::span<const ProjectileRecord> projectiles, float time,
                                                     std::optional<ProjectileOwner> owner,
                                                     std::optional<ProjectilePose> seed);

// An instance row of a voxel model: the model, its camera-relative position
// and its basis (three column vectors, row by row as stored).
struct InstanceRow {
    std::uint32_t model = 0;
    Vec3f position{};
    std::array<float, 9> basis{};
    friend bool operator==(const InstanceRow&, const InstanceRow&) = default;
};

// One row of model 1 per position, lifted by `height`, relative to the
// camera cell (exact for any cell distance), unrotated.
void marker_instance_rows(std::span<const world::Position> positions, const world::Cell3& camera_cell, float height,
                          std::vector<InstanceRow>& out);

// For each listed model, the centre of its face at the largest third
// coordinate. Models are validated when loaded, so an empty one is a broken
// invariant.
void model_face_centres(std::span<const assets::NativeModel> models, std::span<const std::size_t> indices,
                        std::vector<Vec3f>& out);

struct HitRect {
    float x = 0, y = 0, width = 0, height = 0;
};
// The first of the first `count` rectangles holding the point (left and top
// edges inside, right and bottom outside); none otherwise.
std::optional<std::size_t> hit_test_rects(const std::array<HitRect, 7>& layout, std::size_t count,
                                          std::array<float, 2> point);

// The first palette entry of least squared RGB distance; the seed when the
// palette is empty.
std::size_t nearest_palette_colour(std::span<const std::array<std::uint8_t, 3>> palette,
                                   std::array<std::uint8_t, 3> colour, std::size_t seed);

}  // namespace tovek::present
