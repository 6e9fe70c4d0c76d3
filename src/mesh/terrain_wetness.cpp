/*
 * Keeps one wetness value per terrain quad of a chunk and moves it towards what the local rain
 * allows. rebuild_wet_faces recovers voxel and face from the quad positions and carries old values
 * over by merging two lists sorted by code. update_face_wetness then takes one face per call,
 * finds the rain that hits it, and advances its value over the ticks since its last turn. The
 * faces and values lists are parallel and have to change together.
 */
#include "mesh/terrain_wetness.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "sim/shelter_queries.hpp"
#include "sim/wave_regional.hpp"
#include "sim/weather_sample.hpp"
#include "sim/wind_at.hpp"

namespace tovek::mesh {
namespace {

// Gives -1, 0 or 1; a NaN gives 0.
int sign(float v) noexcept { return (v > 0.0f) - (v < 0.0f); }

struct DecodedFace {
    std::array<std::int64_t, 3> cell;
    int face;
    bool border;
};

// Inverse of wet_face_code. Code 6573 is 547 * 12 + 9: cell 547 is x 3, y 2, z 1, and the rest 9
// is face 4 with border set.
DecodedFace decode(std::uint32_t code) noexcept {
    const std::uint32_t cell = code / 12;
    return {{cell % 16, (cell / 16) % 32, cell / 512}, static_cast<int>((code % 12) / 2), (code & 1u) != 0};
}

}  // namespace

void rebuild_wet_faces(TerrainWetness& wetness, const world::World& world, const ChunkMesh& mesh, std::int32_t tick) {
    // Terrain quads must come first in the mesh, with four vertices each, and the water indices
    // last.
    const std::size_t quads = (mesh.indices.size() - mesh.water_index_count) / 6;
    std::vector<WetFace> faces;
    std::vector<float> values;
    faces.reserve(quads);
    values.reserve(quads);
    // Position in the old list. It only moves forward, so both lists must ascend by code; a quad
    // out of order would lose its value.
    std::size_t old = 0;
    for (std::size_t q = 0; q < quads; ++q) {
        const auto& p0 = mesh.vertices[4 * q].position;
        const auto& p1 = mesh.vertices[4 * q + 1].position;
        const auto& p2 = mesh.vertices[4 * q + 2].position;
        const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // The signs of the cross product of two quad edges give the face's normal.
        const std::array<int, 3> n{sign(a[1] * b[2] - a[2] * b[1]), sign(a[2] * b[0] - a[0] * b[2]),
                                   sign(a[0] * b[1] - a[1] * b[0])};
        TOVEK_ASSERT(std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]) == 1, "terrain face");
        const int axis = n[0] != 0 ? 0 : (n[1] != 0 ? 1 : 2);
        const int face = 2 * axis + (n[axis] > 0 ? 0 : 1);
        std::array<std::int64_t, 3> cell;
        // The middle of the corners p0 and p2 is the face's centre, and half a normal back is the
        // voxel's centre. A +x face at x 0 gives -0.5, which floor turns into cell -1.
        for (int i = 0; i < 3; ++i)
            cell[i] = static_cast<std::int64_t>(std::floor((p0[i] + p2[i]) / 2.0f - static_cast<float>(n[i]) / 2.0f));
        const world::Cell3 voxel{mesh.origin[0] + cell[0], mesh.origin[1] + cell[1], mesh.origin[2] + cell[2]};
        const bool border = cell[0] < 0 || cell[0] > 15 || cell[1] < 0 || cell[1] > 31 || cell[2] < 0 || cell[2] > 15;
        // Done after voxel was computed: the lookup needs the solid neighbour, the code the
        // chunk's own cell in front of it.
        if (border)
            for (int i = 0; i < 3; ++i) cell[i] += n[i];
        const auto value = world.voxel_at(voxel);
        TOVEK_ASSERT(value.has_value(), "meshed terrain");
        // Leaves out the value's top byte, so a change in damage alone keeps the wetness.
        const std::uint32_t colour = value->value & 0xFFFFFF;
        const WetFace fresh{wet_face_code(static_cast<std::uint32_t>(cell[0]), static_cast<std::uint32_t>(cell[1]),
                                          static_cast<std::uint32_t>(cell[2]), face, border),
                            tick, static_cast<std::uint16_t>(colour), static_cast<std::uint8_t>(colour >> 16)};
        while (old < wetness.faces.size() && wetness.faces[old].code < fresh.code) ++old;
        const bool kept = old < wetness.faces.size() && wetness.faces[old].code == fresh.code &&
                          wetness.faces[old].colour_low == fresh.colour_low &&
                          wetness.faces[old].colour_high == fresh.colour_high;
        // A kept face also keeps its last_tick, so the time since then still counts at its next
        // update.
        faces.push_back(kept ? WetFace{fresh.code, wetness.faces[old].last_tick, fresh.colour_low, fresh.colour_high}
                             : fresh);
        values.push_back(kept ? wetness.values[old] : 0.0f);
    }
    wetness.faces = std::move(faces);
    wetness.values = std::move(values);
    wetness.cursor = 0;
    wetness.tick = tick;
}

void update_face_wetness(TerrainWetness& wetness, const world::World& world, const world::Cell3& origin,
                         const defs::Weather& settings, const sim::WeatherSample& weather, std::int32_t tick) {
    if (wetness.cursor >= wetness.faces.size()) return;
    const std::size_t i = wetness.cursor++;
    WetFace& f = wetness.faces[i];
    // Unsigned subtraction keeps the difference right when the tick counter wraps: from 2147483647
    // to -2147483648 is 1.
    const std::int32_t delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) -
                                                         static_cast<std::uint32_t>(f.last_tick));
    if (delta <= 0 || !settings.wetness) return;
    // Admitted weather has rain wherever it has wetness: the rain's speed
    // gives the drops' direction below.
    TOVEK_ASSERT(settings.rain.has_value(), "validated wetness rain");

    const DecodedFace d = decode(f.code);
    const auto& normal = TERRAIN_FACES[d.face].normal;
    // A point 0.001 in front of the face: 4.001 for the +x face of cell 3. A border code names the
    // cell in front, so one normal is taken off again.
    world::Vec3d offset;
    for (int a = 0; a < 3; ++a)
        offset[a] = static_cast<double>(static_cast<float>(d.cell[a]) + 0.5f + 0.501f * static_cast<float>(normal[a]) -
                                        (d.border ? static_cast<float>(normal[a]) : 0.0f));
    const auto point = world::Position{origin, {}}.translate(offset);
    float target = 0.0f;
    if (point) {
        const float speed = settings.rain->speed;
        const auto wind = sim::regional_wind_at(weather, *point, world.bounds);
        const std::array<float, 3> fall{wind[0], wind[1] - speed, wind[2]};
        // In still air an upward face gets 1 and a side face 0. Sideways wind at half the rain's
        // speed gives 0.5 on the side it blows against.
        const float facing = -(static_cast<float>(normal[0]) * fall[0] + static_cast<float>(normal[1]) * fall[1] +
                               static_cast<float>(normal[2]) * fall[2]) / speed;
        const float incidence = std::isfinite(facing) ? std::clamp(facing, 0.0f, 1.0f) : 0.0f;
        const bool fronts = settings.clouds && settings.clouds->fronts;
        float rain = sim::local_conditions_at(weather, *point, world.bounds, fronts,
                                              fronts ? settings.clouds->span : 0.0f).rain;
        if (weather.regional_present) {
            const auto w = sim::regional_wave({weather.regional, weather.seed, weather.cloud_span}, *point,
                                              world.bounds, weather.cloud_offset);
            // A wave that cannot be placed takes away only its own share.
            if (w) rain *= 1.0f - (1.0f - *w) * weather.regional.contrast;
        }
        target = incidence * rain;
        // The negated test also catches NaN, and the sky is only queried when rain could arrive.
        if (!(target > 0.0f) || !sim::column_sky_exposure(world, *point, fall)) target = 0.0f;
    }
    const double soak = settings.wetness->soak_seconds, dry = settings.wetness->dry_seconds;
    // Soaking and drying act as two rates whose balance point is q. The exact solution is used, so
    // a long gap cannot overshoot: with target 1, 10 seconds to soak and a dry face, 600 ticks
    // give about 0.63.
    const double r1 = target / soak, r2 = (1.0 - target) / dry, r = r1 + r2;
    const double w = wetness.values[i];
    // A rate that is zero, infinite or NaN leaves the value alone.
    if (r > 0.0 && std::isfinite(r)) {
        const double q = r1 / r;
        const double next = w - std::expm1(-r * static_cast<double>(delta) / 60.0) * (q - w);
        wetness.values[i] = static_cast<float>(std::clamp(next, 0.0, 1.0));
    }
    f.last_tick = tick;
}

}  // namespace tovek::mesh
