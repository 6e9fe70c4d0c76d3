// One step of an effect particle: gravity, drag towards the wind it feels,
// and a swept box against the blocking cells, sliding and bouncing off at
// most two faces a step and coming to rest on a floor.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/assert.hpp"
#include "render/particle_effects.hpp"
#include "sim/cube_cells.hpp"
#include "sim/projectile_contact.hpp"
#include "sim/shelter_queries.hpp"
#include "world/world_water_query.hpp"

namespace tovek::render {

namespace {

// Seconds in one step. ParticleEffects::retain_particle turns missing steps into age with the same
// 1/60, so the two must change together.
constexpr float kStep = 1.0f / 60.0f;
// Steps between two samples of a particle's wind exposure.
constexpr std::uint8_t kWindSampleSteps = 5;

float length_squared(const std::array<float, 3>& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// How much of the wind reaches the particle's cell: none under water, else
// one sample a frame per cell at its centre (above the water surface when
// the surface lies in the cell).
float wind_exposure(const EffectParticle& p, const world::World& world, const std::array<float, 3>& wind,
                    WindCells& cells, float radius) {
    const world::Cell3& cell = p.position.cell;
    const auto region = world::water_region_at(world, cell);
    // This depends on the particle's own height, not only its cell, so it comes before the table
    // and is never stored there: a wet and a dry particle can share a cell.
    if (region && world::water_surface_above(world, *region, cell[1], p.position.offset[1]) > 0.0) return 0.0f;
    if (const auto found = cells.find(cell); found != cells.end()) return found->second;
    float y = 0.5f;
    if (region) {
        const double surface = world::water_surface_above(world, *region, cell[1], 0.0f);
        // Midway between the surface and the top of the cell: a surface at 0.6 gives 0.8.
        y = static_cast<float>(0.5 * (surface + 1.0));
    }
    TOVEK_ASSERT(y >= 0.0f && y < 1.0f, "dry sample stays inside its cell");
    // The caller asks only for winds with a squared length over 0.01, so n is above 0.1 and the
    // division holds.
    const float n = std::sqrt(length_squared(wind));
    const std::array<float, 3> unit{wind[0] / n, wind[1] / n, wind[2] / n};
    const auto exposed = sim::open_wind_exposure(unit, radius, world, world::Position{cell, {0.5f, y, 0.5f}});
    const float exposure = std::sqrt(length_squared(exposed));
    cells.emplace(cell, exposure);
    return exposure;
}

}  // namespace

// Folds the three coordinates in one after another, so their order counts. The arithmetic is
// unsigned: negative cells and overflow just wrap.
std::size_t CellHash::operator()(const world::Cell3& c) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const std::int64_t v : c) {
        h ^= static_cast<std::uint64_t>(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
}

// Returns the faces met, 0 to 2, and moves p.step on by one, which retain_particle relies on to
// see when a particle has caught up.
std::uint32_t step_effect_particle(EffectParticle& p, const world::World& world, const std::array<float, 3>& wind,
                                   WindCells& cells, float radius) {
    p.previous_position = p.position;
    p.previous_rotation = p.rotation;
    // Stops at the maximum; wrapping to 0 would make the particle look hopelessly behind.
    if (p.step != std::numeric_limits<std::uint64_t>::max()) p.step += 1;
    p.age += kStep;

    // A resting particle stays while the cell under it blocks.
    if (p.state != 0) {
        // Looks 0.04 below the bottom of the box, which rests on the floor's face: size 0.2 probes
        // 0.14 under the centre. If nothing blocks there, the particle falls again in this same
        // step.
        const auto below = p.position.translate({0.0, -double(0.5f * p.size + 0.04f), 0.0});
        if (below && world.closed_cell(below->cell)) return 0;
        p.state = 0;
    }

    std::array<float, 3> felt{};
    if (length_squared(wind) > 0.01f && p.drag > 0.0f) {
        // variant counts down from 5 and a sample is taken at 0, so every sixth windy step samples
        // and the others reuse the last exposure.
        if (p.variant > 0) {
            p.variant -= 1;
        } else {
            p.wind_exposure = wind_exposure(p, world, wind, cells, radius);
            p.variant = kWindSampleSteps;
        }
        for (int i = 0; i < 3; ++i) felt[i] = wind[i] * p.wind_exposure;
    }
    std::array<float, 3>& v = p.velocity;
    v[1] -= p.gravity * kStep;
    // Dividing the speed relative to the wind, instead of subtracting from it, cannot overshoot
    // however large the drag: v 10, felt 4 and drag 60 give 6 / 2 + 4 = 7.
    for (int i = 0; i < 3; ++i) v[i] = (v[i] - felt[i]) / (1.0f + p.drag * kStep) + felt[i];

    // Share of the step's time still to travel.
    float f = 1.0f;
    std::uint32_t contacts = 0;
    const float h = 0.5f * p.size;
    while (std::sqrt(length_squared(v)) >= 0.001f) {
        const sim::Vec3f d{v[0] * f * kStep, v[1] * f * kStep, v[2] * f * kStep};
        const auto lo = p.position.translate({double(std::min(d[0], 0.0f) - h), double(std::min(d[1], 0.0f) - h),
                                              double(std::min(d[2], 0.0f) - h)});
        const auto hi = p.position.translate({double(std::max(d[0], 0.0f) + h), double(std::max(d[1], 0.0f) + h),
                                              double(std::max(d[2], 0.0f) + h)});
        if (!lo || !hi) break;
        const auto range = sim::covered_cells(*lo, *hi);
        if (!range) break;
        sim::CellContact first;
        world::Cell3 hit_cell{};
        (void)sim::any_cell(*range, [&](const world::Cell3& c) {
            if (!world.closed_cell(c)) return false;
            const sim::CellContact s = sim::swept_box_cell_contact(p.position, d, c, h);
            // The earliest contact wins, and on a tie the cell visited later. The visitor returns
            // false even after a hit, so that nearer cells still get their turn.
            if (s.hit && (!first.hit || s.t <= first.t)) {
                first = s;
                hit_cell = c;
            }
            return false;
        });
        const float t = first.hit ? first.t : 1.0f;
        const auto moved = p.position.translate({double(d[0] * t), double(d[1] * t), double(d[2] * t)});
        if (!moved) {
            // Ends its life: retain_particle drops it at the next check.
            p.age = p.lifetime;
            break;
        }
        p.position = *moved;
        if (!first.hit) break;

        // Against the face, h outside it: the entered face's axis is the
        // one the normal points along.
        const int a = first.normal[0] != 0 ? 0 : first.normal[1] != 0 ? 1 : 2;
        const std::int32_t n = first.normal[a];
        const double face = n > 0 ? 1.0 + double(h) : -double(h);
        // Corrects rounding in t by placing the centre exactly h off the face. Hit cell 9, own
        // cell 10, offset 0.3, h 0.1, normal up: -1 + 1.1 - 0.3 = -0.2, so the offset becomes 0.1.
        // The 128-bit difference cannot overflow for far cells.
        const double along = core::i128_to_double(core::i128(hit_cell[a]) - p.position.cell[a]) + face -
                             double(p.position.offset[a]);
        world::Vec3d shift{};
        shift[std::size_t(a)] = along;
        if (const auto placed = p.position.translate(shift)) p.position = *placed;
        const float vn = float(n) * v[std::size_t(a)];
        for (int i = 0; i < 3; ++i) {
            const float ni = i == a ? float(n) : 0.0f;
            // Motion along the face keeps 65%, motion into it is reversed and scaled by bounce:
            // (2, -4, 0) on a floor with bounce 0.5 becomes (1.3, 2, 0).
            v[std::size_t(i)] = (v[std::size_t(i)] - ni * vn) * 0.65f - ni * vn * p.bounce;
        }
        for (float& w : p.angular_velocity) w *= 0.55f;
        // Only a face pointing up can hold a particle, and only below speed 1.2 after the bounce;
        // the rest of the step is given up.
        if (a == 1 && n > 0 && p.settle != 0 && length_squared(v) < 1.44f) {
            v = {};
            p.angular_velocity = {};
            p.state = 1;
            return contacts + 1;
        }
        // Hits at t 0.25 and then 0.5 would leave 0.75 and then 0.375 of the step.
        f *= 1.0f - t;
        contacts += 1;
        if (contacts == 2) break;
    }
    for (int i = 0; i < 3; ++i) p.rotation[std::size_t(i)] += p.angular_velocity[std::size_t(i)] * kStep;
    return contacts;
}

}  // namespace tovek::render
