#pragma once
// Wetness of the visible terrain faces of one chunk: a value from 0 (dry)
// to 1 (soaked) per face that approaches what the rain reaching the face
// allows, with the weather's soak and dry times. Rebuilt from the chunk's
// terrain mesh whenever it is meshed again, keeping the values of faces
// that still exist with the same colour; advanced one face per call.

#include <cstdint>
#include <vector>

#include "defs/weather.hpp"
#include "mesh/chunk_mesh.hpp"
#include "sim/weather_state.hpp"
#include "world/world.hpp"

namespace tovek::mesh {

struct WetFace {
    // ((z · 32 + y) · 16 + x) · 12 + face · 2 + border, with (x, y, z) the
    // chunk-local cell of the face's voxel, or for a neighbour's face (border
    // 1) the empty cell of the chunk that it looks into.
    std::uint32_t code = 0;
    std::int32_t last_tick = 0;  // the tick up to which the value is advanced
    std::uint16_t colour_low = 0;   // the voxel's red and green
    std::uint8_t colour_high = 0;   // and blue
};

struct TerrainWetness {
    std::vector<WetFace> faces;  // one per terrain quad, ascending code
    std::vector<float> values;   // same order
    std::size_t cursor = 0;      // the next face to advance
    std::int32_t tick = 0;       // when the record is due again
};

// Face code parts.
constexpr std::uint32_t wet_face_code(std::uint32_t x, std::uint32_t y, std::uint32_t z, int face, bool border) noexcept {
    return ((z * 32 + y) * 16 + x) * 12 + static_cast<std::uint32_t>(face) * 2 + (border ? 1u : 0u);
}

// Replaces the face list from the chunk's terrain mesh (its origin is the
// chunk's origin cell); the record is due at once.
void rebuild_wet_faces(TerrainWetness& wetness, const world::World& world, const ChunkMesh& mesh, std::int32_t tick);

// Advances the face at the cursor to `tick` and moves the cursor on. Does
// nothing but move the cursor when the weather has no wetness, or when the
// face is already advanced. Weather with wetness has rain (admission checks
// it); without, the program stops.
void update_face_wetness(TerrainWetness& wetness, const world::World& world, const world::Cell3& origin,
                         const defs::Weather& settings, const sim::WeatherSample& weather, std::int32_t tick);

}  // namespace tovek::mesh
