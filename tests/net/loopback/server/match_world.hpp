#pragma once
// The world of the local match: 64 x 64 x 64 cells of ground six cells deep
// (a protected bedrock layer under earth and grass), two hills, a trench,
// three walled buildings (walls two cells thick, a band of the owning team's
// colour round the two bases' buildings), and a harbour basin of water deep
// enough to swim in, with shelving sides to climb out on. Every place a
// match needs is named here so that tests, bots and scripts agree on it.
//
//   x 0 ........................................ 63
//   z 63  harbour (x 2-23, z 34-61)     blue house (x 36-45, z 46-55), blue flag
//   z 40    tower (x 24-29, z 40-45)
//   z 30                                 blue spawn (48.7, 30.8)
//   z 20          trench (x 26-45, z 20-21)              east hill (56, 14)
//   z 10  red spawn (14.3, 10.2)  bunker (x 18-25, z 2-8)   hill (34, 8)
//   z 6   red flag (8.5, 6.5)

#include <array>

#include "world/world.hpp"

namespace tovek::test::local_match {

// The height of the open ground: its surface lies at y = 6.
inline constexpr std::int64_t kGround = 6;

// Feet positions. The spawns lie off the half-cell planes (x or z a
// multiple of 0.5): an eye on one, looking along it, sees smoke, whose
// density is constant per half cell, split by a seam down the window.
inline constexpr std::array<double, 3> kRedSpawn{14.3, 6.0, 10.2};
inline constexpr std::array<double, 3> kBlueSpawn{48.7, 6.0, 30.8};
inline constexpr std::array<double, 3> kRedBase{8.5, 6.0, 6.5};
inline constexpr std::array<double, 3> kBlueBase{54.5, 6.0, 56.5};

// The harbour's footprint (max exclusive) and its water's surface, in
// cells above y = 0: deepest (4.75 cells) three columns in from its edge.
inline constexpr std::array<std::int64_t, 4> kHarbour{2, 34, 24, 62};  // x0, z0, x1, z1
inline constexpr double kWaterSurface = 5.75;

// The terrain, and the harbour's water when asked for.
world::World build_world(bool with_water);

}  // namespace tovek::test::local_match
