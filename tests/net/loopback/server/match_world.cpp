#include "net/loopback/server/match_world.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::test::local_match {

namespace {

constexpr std::int64_t kSize = 64;
constexpr std::uint32_t kProtected = std::uint32_t{1} << 25;

// A solid block of that colour (red in the low byte).
constexpr std::uint32_t block(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return world::kSolidBit | r | g << 8 | b << 16;
}

constexpr std::uint32_t kBedrock = block(70, 70, 75) | kProtected;
constexpr std::uint32_t kEarth = block(120, 85, 55);
constexpr std::uint32_t kGrass = block(80, 150, 60);
constexpr std::uint32_t kHillGrass = block(100, 165, 70);
constexpr std::uint32_t kSand = block(210, 195, 140);
constexpr std::uint32_t kStone = block(150, 150, 145);
constexpr std::uint32_t kDarkStone = block(115, 115, 112);
constexpr std::uint32_t kBrick = block(165, 90, 70);
constexpr std::uint32_t kRedBand = block(200, 40, 40);
constexpr std::uint32_t kBlueBand = block(40, 90, 220);

struct Hill {
    double x, z, radius;
    int peak;
};
constexpr Hill kHills[] = {{56.0, 14.0, 11.0, 7}, {34.0, 8.0, 6.0, 3}};

// A building: its footprint (max exclusive), wall height above the ground,
// a door in the wall named by `door_z` (two cells wide from `door_x`, three
// high) and the colour of a band two rows deep below its top row (0: none).
struct Building {
    std::int64_t x0, z0, x1, z1;
    std::int64_t height;
    std::int64_t door_x, door_z;
    std::uint32_t wall, band;
};
constexpr Building kBuildings[] = {
    {18, 2, 26, 9, 4, 21, 7, kStone, kRedBand},       // the red bunker, its door facing north
    {36, 46, 46, 56, 5, 40, 46, kStone, kBlueBand},   // the blue house, its door facing south
    {24, 40, 30, 46, 9, 26, 40, kBrick, 0},           // the tower between them
};
constexpr std::int64_t kWall = 2;  // wall thickness

constexpr std::array<std::int64_t, 4> kTrench{26, 20, 46, 22};
constexpr std::int64_t kTrenchFloor = 5;  // a cell deep: a player jumps out of it

bool inside(std::int64_t x, std::int64_t z, const std::array<std::int64_t, 4>& box) {
    return x >= box[0] && z >= box[1] && x < box[2] && z < box[3];
}

// Columns from the harbour's edge: 0 on its rim row, growing inwards.
std::int64_t harbour_depth_rank(std::int64_t x, std::int64_t z) {
    const auto& h = kHarbour;
    return std::min({x - h[0], h[2] - 1 - x, z - h[1], h[3] - 1 - z});
}

// The number of solid cells of a column of open ground, hills and trench
// included, and the colour of its top cell.
std::pair<std::int64_t, std::uint32_t> column(std::int64_t x, std::int64_t z) {
    if (inside(x, z, kHarbour)) {
        // Shelving sides: one cell below the ground on the rim, so that a
        // swimmer can climb out, then one lower per column inwards, down to
        // bedrock.
        const std::int64_t rank = harbour_depth_rank(x, z);
        return {std::max<std::int64_t>(1, kGround - 1 - rank), kSand};
    }
    if (inside(x, z, kTrench)) return {kTrenchFloor, kEarth};
    int rise = 0;
    for (const Hill& hill : kHills) {
        const double d = std::hypot(x + 0.5 - hill.x, z + 0.5 - hill.z);
        if (d < hill.radius) rise = std::max(rise, static_cast<int>(std::ceil(hill.peak * (1.0 - d / hill.radius))));
    }
    if (rise > 0) return {kGround + rise, kHillGrass};
    const bool shore = inside(x, z, {kHarbour[0] - 1, kHarbour[1] - 1, kHarbour[2] + 1, kHarbour[3] + 1});
    return {kGround, shore ? kSand : kGrass};
}

std::uint32_t building_cell(const Building& b, std::int64_t x, std::int64_t y, std::int64_t z) {
    if (x < b.x0 || x >= b.x1 || z < b.z0 || z >= b.z1 || y < kGround || y >= kGround + b.height) return 0;
    const bool wall = x < b.x0 + kWall || x >= b.x1 - kWall || z < b.z0 + kWall || z >= b.z1 - kWall;
    if (!wall) return 0;
    const bool in_door_wall = b.door_z == b.z0 ? z < b.z0 + kWall : z >= b.z1 - kWall;
    if (in_door_wall && x >= b.door_x && x < b.door_x + 2 && y < kGround + 3) return 0;
    if (b.band != 0 && y >= kGround + b.height - 3 && y < kGround + b.height - 1) return b.band;
    return (y - kGround) % 2 == 0 ? b.wall : (b.wall == kStone ? kDarkStone : b.wall);
}

}  // namespace

world::World build_world(bool with_water) {
    auto w = world::World::create({{0, 0, 0}, {kSize, kSize, kSize}});
    (void)w->set_materials({world::Material{"stone"}});
    const auto put = [&](std::int64_t x, std::int64_t y, std::int64_t z, std::uint32_t value) {
        (void)w->set_voxel({x, y, z}, value);
    };
    for (std::int64_t z = 0; z < kSize; ++z) {
        for (std::int64_t x = 0; x < kSize; ++x) {
            const auto [height, top] = column(x, z);
            put(x, 0, z, kBedrock);
            for (std::int64_t y = 1; y < height; ++y) put(x, y, z, y == height - 1 ? top : kEarth);
            for (const Building& b : kBuildings) {
                for (std::int64_t y = kGround; y < kGround + b.height; ++y) {
                    if (const auto v = building_cell(b, x, y, z); v != 0) put(x, y, z, v);
                }
            }
            if (with_water && inside(x, z, kHarbour)) {
                world::WaterRegion water;
                water.x0 = static_cast<std::uint64_t>(x);
                water.z0 = static_cast<std::uint64_t>(z);
                water.x1 = water.x0 + 1;
                water.z1 = water.z0 + 1;
                water.bottom = static_cast<std::uint64_t>(height);
                water.top = static_cast<std::uint64_t>(kWaterSurface * 256);
                water.style.color = {40, 105, 140};
                water.style.opacity = 180;
                water.style.body = 1;
                (void)w->replace_water_column(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(z),
                                              std::span(&water, 1));
            }
        }
    }
    return std::move(*w);
}

}  // namespace tovek::test::local_match
