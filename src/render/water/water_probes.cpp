/*
 * Measures wind exposure and sky openness for one water corner per call, and trades corner state
 * between chunks. A probe pass moves the cursor through the vertices, easing each corner's
 * smoothed pair towards its measured targets, and turns the result into attribute records after
 * the last corner. For a seam, samples are collected from the border corners, filled with the
 * newest shelter found in a chunk, and then applied to the matching corners. Matching relies on
 * the vertices being sorted by column, and samples carry absolute positions because each chunk has
 * its own origin.
 */
#include "render/water/water_probes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "mesh/water_surface.hpp"

namespace tovek::render {

namespace {

// The factor 0.125 in wind_exposure is the inverse of this length, so the two have to change
// together.
constexpr float kWindRayLength = 8.0f;
constexpr float kTurnCosine = 0.9998477f;  // cos 1°
// Up and four directions tilted to move 0.65 cells sideways per cell of height.
constexpr std::array<std::array<float, 3>, 5> kSkyRays{{{0.0f, 1.0f, 0.0f},
                                                        {0.5449884f, 0.8384437f, 0.0f},
                                                        {-0.5449884f, 0.8384437f, 0.0f},
                                                        {0.0f, 0.8384437f, 0.5449884f},
                                                        {0.0f, 0.8384437f, -0.5449884f}}};

// A zero vector would divide by zero. The wind rays stay clear of that because their horizontal
// part is at least as long as the unit wind.
std::array<float, 3> normalised(std::array<float, 3> v) noexcept {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Stricter than ==, and in line with the corner keys: 0.0 and -0.0 count as different here.
bool bits_equal(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The sample's position against this chunk's origin.
std::array<float, 3> relative_position(const world::Position& p, const world::Cell3& origin) noexcept {
    const world::Vec3d d = p.relative_to(origin);
    return {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
}

float wind_exposure(const world::World& world, const world::Position& probe, float wx, float wz,
                    std::uint64_t& rays) {
    // u points upwind, against the flow, and p is perpendicular to it, so the rays fan out towards
    // where the wind comes from.
    const std::array<float, 2> u{-wx, -wz}, p{-wz, wx};
    float sum = 0.0f;
    for (float side : {0.8f, 0.0f, -0.8f}) {
        const float hx = u[0] + side * p[0], hz = u[1] + side * p[1];
        for (float up : {0.0f, 0.45f}) {
            const world::RayCast hit = world.cast_ray_hit(probe, normalised({hx, up, hz}), kWindRayLength);
            // A miss counts as fully exposed and a hit in proportion to its distance. With four
            // misses and two hits at 4 cells the mean is (4 + 2 * 0.5) / 6, about 0.83.
            sum += hit.state == world::RayCast::kNoHit ? 1.0f : std::clamp(hit.hit.distance * 0.125f, 0.0f, 1.0f);
            rays += 1;
        }
    }
    return sum / 6.0f;
}

float sky_openness(const world::World& world, const world::Position& probe, std::uint64_t& rays) {
    const double above =
        core::i128_to_double(core::i128{world.bounds.max[1]} - probe.cell[1]) - static_cast<double>(probe.offset[1]);
    // A tilted ray needs about 1.19 times the height to reach the world's top, so 1.5 covers it:
    // with 10 cells above, the 15-cell ray climbs 12.6. At or above the top the length is 0.
    const auto length = static_cast<float>(1.5 * std::max(0.0, above));
    int open = 0;
    for (const auto& d : kSkyRays) {
        open += world.cast_ray_hit(probe, d, length).state == world::RayCast::kNoHit ? 1 : 0;
        rays += 1;
    }
    return static_cast<float>(open) / 5.0f;
}

}  // namespace

std::size_t update_water_probes(WaterShelter& shelter, const world::World& world, const std::array<float, 3>& wind,
                                std::uint32_t tick) {
    // A finished pass stays finished: nothing is probed or smoothed until the cursor is below the
    // vertex count again.
    if (shelter.probe_cursor >= shelter.vertices.size()) return shelter.probe_cursor;
    LocalWaterVertex& v = shelter.vertices[shelter.probe_cursor];
    float wx = 0.0f, wz = 0.0f;
    const float length = std::sqrt(wind[0] * wind[0] + wind[2] * wind[2]);
    // Calm, infinite or NaN wind leaves the direction at zero, which later gives an exposure
    // target of 0 without casting wind rays.
    if (length > 0.0f && std::isfinite(length)) {
        wx = wind[0] / length;
        wz = wind[2] / length;
    }
    const std::array<float, 3> key{-wx, -0.0f, -wz};
    const auto& old = v.shelter.wind_key;
    const bool same_generation = v.sky_generation == shelter.change_counter;
    // The equality test is what lets calm match calm, since the dot product of two zero keys is 0
    // and would fail the cosine test. Otherwise a turn of up to one degree keeps the old target.
    const bool same_wind =
        key == old || old[0] * key[0] + old[1] * key[1] + old[2] * key[2] >= kTurnCosine;
    if (!(same_generation && same_wind)) {
        // Lifted by 0.01 so that the rays start just above the water surface instead of on it.
        const world::Position probe =
            absolute_corner(shelter.origin, {v.position[0], v.position[1] + 0.01f, v.position[2]}, "water probe");
        if (world.closed_cell(probe.cell)) {
            v.shelter.target = {0.0f, 0.0f};
        } else {
            v.shelter.target[0] =
                wx != 0.0f || wz != 0.0f ? wind_exposure(world, probe, wx, wz, shelter.probe_rays) : 0.0f;
            // Sky openness does not depend on the wind, so a mere change of wind keeps the sky
            // target and saves its five rays.
            if (!same_generation) v.shelter.target[1] = sky_openness(world, probe, shelter.probe_rays);
        }
        v.shelter.wind_key = key;
        v.sky_generation = shelter.change_counter;
    }
    // The first measurement is taken over whole, as there is nothing to ease from.
    float k = 1.0f;
    if (v.shelter.initialised) {
        // Unsigned subtraction read as signed survives the tick counter's wrap: tick 2 against
        // stamp 0xFFFFFFFE gives 4. A stamp later than the tick gives a negative value and is
        // treated as no time elapsed.
        const auto elapsed = static_cast<std::int32_t>(tick - v.shelter.stamp);
        k = shelter_smoothing(static_cast<std::uint32_t>(std::max(0, elapsed)));
    }
    for (int i = 0; i < 2; ++i) v.shelter.smoothed[i] += k * (v.shelter.target[i] - v.shelter.smoothed[i]);
    v.shelter.initialised = true;
    v.shelter.stamp = tick;
    shelter.probe_cursor += 1;
    if (shelter.probe_cursor == shelter.vertices.size()) rewrite_water_attributes(shelter);
    return shelter.probe_cursor;
}

void iter_water_edges(const WaterShelter& shelter, std::vector<WaterEdgeSample>& out) {
    for (const LocalWaterVertex& v : shelter.vertices) {
        const float x = v.position[0], z = v.position[2];
        // Corner positions are relative to the chunk's origin, so 0 and 16 are its two borders on
        // x and z.
        if (x != 0.0f && x != 16.0f && z != 0.0f && z != 16.0f) continue;
        WaterEdgeSample s;
        s.position = absolute_corner(shelter.origin, v.position, "water edge");
        s.current = v.current;
        s.motion = v.motion;
        s.has_source = v.has_source;
        out.push_back(s);
    }
}

void fill_edge_samples(const WaterShelter& shelter, std::span<WaterEdgeSample> samples) {
    for (WaterEdgeSample& s : samples) {
        const std::array<float, 3> p = relative_position(s.position, shelter.origin);
        const auto [lo, hi] = water_column_range(shelter.vertices, p);
        for (std::size_t i = lo; i < hi; ++i) {
            const LocalWaterVertex& v = shelter.vertices[i];
            if (!v.shelter.initialised || !bits_equal(v.position[1], p[1])) continue;
            // The signed difference picks the later stamp even across a wrap of the counter; on a
            // tie the sample keeps what it has.
            if (!s.has_shelter || static_cast<std::int32_t>(v.shelter.stamp - s.shelter.stamp) > 0) {
                s.shelter = v.shelter;
                s.has_shelter = true;
            }
        }
    }
}

bool apply_edge_samples(WaterShelter& shelter, const world::World& world, std::span<const WaterEdgeSample> samples,
                        std::uint32_t tick, bool force) {
    bool vertices_changed = false, shelter_changed = false;
    for (const WaterEdgeSample& s : samples) {
        const std::array<float, 3> p = relative_position(s.position, shelter.origin);
        const auto [lo, hi] = water_column_range(shelter.vertices, p);
        for (std::size_t i = lo; i < hi; ++i) {
            LocalWaterVertex& v = shelter.vertices[i];
            if (s.has_source && v.has_source && (force || v.motion != s.motion)) {
                const auto found =
                    mesh::sample_water_corner(world, v.source, s.position.cell[0], s.position.cell[2], shelter.origin[1]);
                // A sample is believed only if the mesher, asked about the same source at this
                // place, finds exactly the sample's height.
                if (found && found->height == p[1]) {
                    v.source = found->record;
                    if (v.motion != s.motion) {
                        // Changing the height leaves the x and z order intact, so column searches
                        // keep working during this loop. The order within the column may now be
                        // wrong, hence the deferred sort, and the sky has to be measured again
                        // from the new height.
                        if (v.position[1] != p[1]) {
                            v.position[1] = p[1];
                            v.sky_generation.reset();
                            shelter.needs_sort = true;
                        }
                        v.current = s.current;
                        v.motion = s.motion;
                    }
                    vertices_changed = true;
                }
            }
            // Tested after the motion step, so a corner just moved to the sample's height takes
            // its shelter in the same call.
            if (v.position[1] == p[1] && s.has_shelter) {
                v.shelter = s.shelter;
                v.shelter.initialised = true;
                shelter_changed = true;
            }
        }
    }
    if (!vertices_changed && !shelter_changed) return false;
    // The result reports changed record bytes alone; it can be false although the box and the
    // change stamp below were renewed.
    const bool changed = rewrite_water_attributes(shelter);
    if (vertices_changed) {
        shelter.box = water_corner_box(shelter.vertices);
        shelter.change_stamp = tick;
    }
    return changed;
}

}  // namespace tovek::render
