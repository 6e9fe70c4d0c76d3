#pragma once
// What the world does to sound between a source and the listener: how much
// terrain and water lie in between (obstruction), where the source's sound
// reflects off nearby faces toward the listener (first-order reflections),
// and how enclosed the listener stands. Rays are marched cell by cell; no
// state is kept and nothing is allocated. Distances are in cells.

#include <array>
#include <cstdint>
#include <optional>

#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

inline constexpr float kSoundRange = 80.0f;
inline constexpr float kSoundSolidCap = 8.0f;
inline constexpr std::uint32_t kSoundMarchCells = 160;

struct SoundPathTrace {
    std::uint16_t crossings = 0;  // water surfaces crossed, when counted
    // Length inside blocked cells, not counting the two end cells; 8 when the
    // march stopped on reaching 8; 0 below 0.0001.
    float solid_length = 0.0f;
    friend bool operator==(const SoundPathTrace&, const SoundPathTrace&) = default;
};

struct SoundReflection {
    world::Position image;     // the source mirrored behind the reflecting face
    float path_length = 0.0f;  // listener to image
    float strength = 0.0f;     // above 0
    friend bool operator==(const SoundReflection&, const SoundReflection&) = default;
};

// The stronger first.
using SoundReflections = std::array<std::optional<SoundReflection>, 2>;

// In [0, 1]. With relocate, a source in or behind a wall is heard from the
// nearest open spot within 1.5 cells per axis.
float sound_obstruction(const world::World& world, const world::Position& listener, const world::Position& source,
                        bool relocate) noexcept;
float path_obstruction(const world::World& world, const world::Position& listener,
                       const world::Position& source) noexcept;
SoundPathTrace march_sound_path(const world::World& world, const world::Position& from, const world::Position& to,
                                bool count_water) noexcept;
SoundReflections find_sound_reflections(const world::World& world, const world::Position& listener,
                                        const world::Position& source, float range) noexcept;
// In [0, 1]: how near the faces around the listener are, sideways and above.
float listener_enclosure(const world::World& world, const world::Position& listener, float range) noexcept;

}  // namespace tovek::sim
