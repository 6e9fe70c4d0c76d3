#include "net/loopback/server/match_models.hpp"

#include <array>
#include <initializer_list>

#include "assets/payload_builders.hpp"

namespace tovek::test::local_match {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// A box of voxels, max exclusive, of one colour. Later boxes paint over
// earlier ones.
struct Box {
    std::array<std::uint16_t, 3> min, max;
    Rgb colour;
};

struct Shape {
    std::array<std::uint16_t, 3> size;
    std::array<float, 3> pivot;  // in voxels: the grid point at the model's origin
    float scale;                 // edge of one voxel, in cells
    std::initializer_list<Box> boxes;
};

std::vector<std::uint8_t> build(const Shape& shape) {
    const auto [sx, sy, sz] = shape.size;
    const auto index = [&](int x, int y, int z) { return (static_cast<std::size_t>(z) * sy + y) * sx + x; };
    std::vector<std::optional<Rgb>> grid(static_cast<std::size_t>(sx) * sy * sz);
    for (const Box& b : shape.boxes) {
        for (int z = b.min[2]; z < b.max[2]; ++z)
            for (int y = b.min[1]; y < b.max[1]; ++y)
                for (int x = b.min[0]; x < b.max[0]; ++x) grid[index(x, y, z)] = b.colour;
    }
    const auto empty = [&](int x, int y, int z) {
        return x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz || !grid[index(x, y, z)];
    };
    assets::testing::ModelSpec spec;
    spec.sx = sx;
    spec.sy = sy;
    spec.sz = sz;
    spec.px = shape.pivot[0];
    spec.py = shape.pivot[1];
    spec.pz = shape.pivot[2];
    spec.scale = shape.scale;
    for (int z = 0; z < sz; ++z)
        for (int y = 0; y < sy; ++y)
            for (int x = 0; x < sx; ++x) {
                const auto& c = grid[index(x, y, z)];
                if (!c) continue;
                std::uint8_t faces = 0;
                if (empty(x + 1, y, z)) faces |= 1;
                if (empty(x - 1, y, z)) faces |= 2;
                if (empty(x, y + 1, z)) faces |= 4;
                if (empty(x, y - 1, z)) faces |= 8;
                if (empty(x, y, z + 1)) faces |= 16;
                if (empty(x, y, z - 1)) faces |= 32;
                if (faces == 0) continue;  // hidden inside the model
                spec.voxels.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                       static_cast<std::uint16_t>(z), faces, (*c)[0], (*c)[1], (*c)[2]});
            }
    return assets::testing::model_payload(spec).b;
}

constexpr float kTool = 1.0f / 32;  // a held tool's voxel
constexpr float kBody = 1.0f / 16;  // a body part's voxel
constexpr Rgb kTeam{0, 0, 0};       // keyed: drawn in the team's colour
constexpr Rgb kSkin{224, 182, 140};
constexpr Rgb kGunMetal{52, 54, 60};
constexpr Rgb kSteel{170, 175, 182};
constexpr Rgb kWood{128, 84, 46};

}  // namespace

std::optional<std::vector<std::uint8_t>> model_for_role(std::string_view role) {
    // Guns: a long dark rifle with a wooden stock, a short blue-grey
    // submachine gun with a long magazine, a shotgun with two bright barrels.
    if (role == "weapon.rifle.model") {
        return build({{3, 5, 24}, {1.5f, 2.5f, 12}, kTool,
                      {{{0, 0, 0}, {3, 4, 9}, kWood}, {{0, 1, 9}, {3, 4, 16}, kGunMetal},
                       {{1, 2, 16}, {2, 3, 24}, kGunMetal}, {{1, 4, 10}, {2, 5, 14}, {20, 20, 20}},
                       {{1, 0, 11}, {2, 1, 13}, kGunMetal}}});
    }
    if (role == "weapon.smg.model") {
        return build({{3, 8, 14}, {1.5f, 5, 7}, kTool,
                      {{{0, 4, 0}, {3, 7, 11}, {48, 70, 110}}, {{1, 5, 11}, {2, 6, 14}, kGunMetal},
                       {{1, 0, 6}, {2, 4, 8}, {30, 30, 34}}, {{1, 1, 1}, {2, 4, 3}, {48, 70, 110}}}});
    }
    if (role == "weapon.shotgun.model") {
        return build({{4, 4, 22}, {2, 2, 11}, kTool,
                      {{{0, 0, 0}, {4, 3, 10}, {150, 96, 40}}, {{0, 2, 10}, {1, 4, 22}, kSteel},
                       {{3, 2, 10}, {4, 4, 22}, kSteel}, {{1, 1, 12}, {3, 2, 16}, {150, 96, 40}}}});
    }
    if (role == "weapon.rifle.sight") {
        return build({{3, 3, 10}, {1.5f, 1.5f, 5}, kTool,
                      {{{0, 0, 0}, {3, 3, 10}, {24, 24, 26}}, {{1, 1, 9}, {2, 2, 10}, {90, 140, 200}}}});
    }
    // The block tool is one pale cube: colourised, its brightest colour
    // comes out as the player's build colour.
    if (role == "weapon.block.model") {
        return build({{8, 8, 8}, {4, 4, 4}, kTool,
                      {{{0, 0, 0}, {8, 8, 8}, {230, 230, 230}}, {{1, 1, 7}, {7, 7, 8}, {250, 250, 250}}}});
    }
    if (role == "weapon.spade.model") {
        return build({{5, 2, 26}, {2.5f, 1, 13}, kTool,
                      {{{2, 0, 0}, {3, 2, 17}, kWood}, {{0, 0, 17}, {5, 1, 26}, kSteel}, {{1, 0, 0}, {4, 2, 2}, kWood}}});
    }
    if (role == "weapon.grenade.model" || role == "weapon.grenade.stuck") {
        return build({{5, 6, 5}, {2.5f, 3, 2.5f}, kTool,
                      {{{0, 0, 1}, {5, 5, 4}, {72, 100, 40}}, {{1, 0, 0}, {4, 5, 5}, {72, 100, 40}},
                       {{2, 5, 2}, {3, 6, 3}, kSteel}, {{3, 4, 2}, {5, 5, 3}, kSteel}}});
    }
    if (role == "weapon.smoke.model") {
        return build({{4, 7, 4}, {2, 3.5f, 2}, kTool,
                      {{{0, 0, 0}, {4, 7, 4}, {185, 185, 190}}, {{0, 3, 0}, {4, 4, 4}, {245, 245, 245}},
                       {{1, 6, 1}, {3, 7, 3}, {60, 60, 64}}}});
    }
    if (role == "effect.muzzle.model") {
        return build({{3, 3, 2}, {1.5f, 1.5f, 0}, kTool,
                      {{{0, 0, 0}, {3, 3, 2}, {255, 196, 60}}, {{1, 1, 0}, {2, 2, 2}, {255, 250, 200}}}});
    }
    // A particle one cell wide, drawn at its burst's size: white for what
    // takes the colour of the ground it flies from (the tint is the
    // colour), a warm yellow for the sparks at a muzzle.
    if (role == "effect.debris.model") return build({{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 1.0f, {{{0, 0, 0}, {1, 1, 1}, {255, 255, 255}}}});
    if (role == "effect.spark.model") return build({{1, 1, 1}, {0.5f, 0.5f, 0.5f}, 1.0f, {{{0, 0, 0}, {1, 1, 1}, {255, 214, 110}}}});
    // A grenade's ball of fire, one cell wide: dark red outside, orange
    // within, a yellow heart.
    if (role == "effect.fire.model") {
        return build({{5, 5, 5}, {2.5f, 2.5f, 2.5f}, 1.0f / 5,
                      {{{0, 1, 1}, {5, 4, 4}, {200, 50, 20}}, {{1, 0, 1}, {4, 5, 4}, {200, 50, 20}},
                       {{1, 1, 0}, {4, 4, 5}, {230, 110, 30}}, {{1, 1, 1}, {4, 4, 4}, {250, 160, 40}},
                       {{2, 2, 2}, {3, 3, 3}, {255, 220, 70}}}});
    }
    // The body: the head rises from its origin, torso and legs hang from
    // theirs, the arms reach forward from the shoulders.
    if (role == "player.head.model") {
        return build({{8, 8, 8}, {4, 0, 4}, kBody,
                      {{{0, 0, 0}, {8, 8, 8}, kSkin}, {{0, 6, 0}, {8, 8, 8}, {70, 50, 30}},
                       {{2, 4, 7}, {3, 5, 8}, {20, 20, 20}}, {{5, 4, 7}, {6, 5, 8}, {20, 20, 20}}}});
    }
    if (role == "player.torso.model") {
        return build({{13, 16, 8}, {6.5f, 16, 4}, kBody,
                      {{{0, 0, 0}, {13, 16, 8}, kTeam}, {{0, 1, 0}, {13, 2, 8}, {90, 60, 30}}}});
    }
    if (role == "player.leg.model") {
        return build({{5, 18, 5}, {2.5f, 18, 2.5f}, kBody,
                      {{{0, 3, 0}, {5, 18, 5}, {62, 66, 74}}, {{0, 0, 0}, {5, 3, 5}, {40, 30, 22}}}});
    }
    if (role == "player.arms.model") {
        return build({{20, 3, 13}, {10, 3, 0}, kBody,
                      {{{0, 0, 0}, {3, 3, 11}, kTeam}, {{17, 0, 0}, {20, 3, 11}, kTeam},
                       {{0, 0, 11}, {3, 3, 13}, kSkin}, {{17, 0, 11}, {20, 3, 13}, kSkin}}});
    }
    return std::nullopt;
}

}  // namespace tovek::test::local_match
