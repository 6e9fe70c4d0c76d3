/*
 * Estimates what terrain and water do to a sound between a source and a listener. The core is a
 * march through the voxel grid that returns the solid length and the number of water surfaces met.
 * Obstruction blends five such marches, after optionally moving the source to an open spot nearby;
 * reflections mirror the source in faces found along the axes and use the same march to check both
 * legs. Enclosure needs ray hits alone. Geometry is worked out in floats relative to the listener
 * or the march's start, so precision does not suffer far from the world's origin, and no state
 * outlives a call.
 */
#include "sim/sound_paths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "world/world_ray_query.hpp"
#include "world/world_water_query.hpp"

namespace tovek::sim {
namespace {

using V3 = std::array<float, 3>;

// The square of 80 cells, compared with squared distances so that no root is needed.
constexpr double kRangeSquared = 6400.0;
constexpr float kMinimumDistance = 0.1f;
constexpr float kWaterWeight = 2.0f;
constexpr float kSideOffset = 0.3f;
constexpr float kAxisThreshold = 0.9f;
constexpr float kRelocation[3] = {-1.5f, 0.0f, 1.5f};
constexpr float kFrontThreshold = 0.001f;
constexpr float kFaceStep = 0.01f;
constexpr float kFalloff = 0.04f;
constexpr float kWaterDamping = 0.65f;
constexpr double kSameImage = 0.0001;
constexpr float kEpsilon = 0.0001f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

float dot(const V3& a, const V3& b) noexcept { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
float length(const V3& a) noexcept { return std::sqrt(dot(a, a)); }
V3 cross(const V3& a, const V3& b) noexcept {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 scaled(const V3& a, float s) noexcept { return {a[0] * s, a[1] * s, a[2] * s}; }
// The vector must not be zero, as its length is the divisor.
V3 normalised(const V3& a) noexcept {
    const float l = length(a);
    return {a[0] / l, a[1] / l, a[2] / l};
}
world::Vec3d widened(const V3& a) noexcept {
    return {static_cast<double>(a[0]), static_cast<double>(a[1]), static_cast<double>(a[2])};
}
V3 narrowed(const world::Vec3d& a) noexcept {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
}
double squared_distance(const world::Position& a, const world::Position& b) noexcept {
    const world::Vec3d d = a.difference(b);
    return (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
}
bool has_water(const world::World& world) noexcept { return world.region_count != 0; }
// The fraction of sound a blocked length (plus weighted crossings) takes away.
float damping(float blocked) noexcept { return 1.0f - std::exp(-std::min(blocked, kSoundSolidCap)); }

// Counts water surfaces met along a march. State 2 (undetermined, at the
// start and after blocked cells) is never a medium: leaving it counts nothing.
struct WaterCount {
    enum : std::uint8_t { Air = 0, Water = 1, Undetermined = 2 };
    std::uint16_t crossings = 0;
    std::uint8_t state = Undetermined;

    // Slices no longer than kEpsilon leave the state alone, so grazing a cell corner does not
    // count as leaving the water.
    void air(float t_prev, float t) noexcept {
        if (t - t_prev > kEpsilon) {
            if (state == Water) ++crossings;
            state = Air;
        }
    }

    // Handles the slice of the march from t_prev to t inside one cell. Slices must arrive in
    // order, since the state left by one decides whether the next begins with a crossing.
    void step(const world::World& world, const world::Cell3& cell, const world::Position& from, float dy,
              float t_prev, float t) noexcept {
        const auto region = world::water_region_at(world, cell);
        if (!region) return air(t_prev, t);
        // The region's bottom counts from the world's lowest cell; here it becomes a height
        // relative to the march's start, as the surface below is.
        const core::i128 bottom_cells = core::i128{world.bounds.min[1]} + core::i128{region->bottom} - from.cell[1];
        const float bottom =
            static_cast<float>(core::i128_to_double(bottom_cells) - static_cast<double>(from.offset[1]));
        const double surface = world::water_surface_above(world, *region, from.cell[1], from.offset[1]);
        float enter = 0.0f, exit = 0.0f;
        if (dy == 0.0f) {
            // A level march stays at one height, so the slice is entirely water or entirely air.
            // The surface must be high enough to stay above zero when rounded to float.
            if (!(bottom <= 0.0f && surface > 0x1p-150 && t > t_prev)) return air(t_prev, t);
            enter = t_prev;
            exit = t;
        } else {
            // Heights become distances along the march, and min and max sort them for either
            // direction. With dy = -0.5, surface -1 and bottom -3, ts is 2 and tb is 6: water from
            // 2 to 6, cut to this slice.
            const float tb = bottom / dy, ts = static_cast<float>(surface) / dy;
            enter = std::max(t_prev, std::min(tb, ts));
            exit = std::min(t, std::max(tb, ts));
            if (!(exit > enter)) return air(t_prev, t);
        }
        // The slice can hold air, then water, then air again, and parts no longer than kEpsilon
        // are skipped. Arriving in air and passing through all three counts 2 crossings; arriving
        // in water counts 3.
        if (enter - t_prev > kEpsilon) {
            if (state == Water) ++crossings;
            if (exit - enter > kEpsilon) {
                ++crossings;
                state = Water;
                if (t - exit > kEpsilon) {
                    ++crossings;
                    state = Air;
                }
            } else {
                state = Air;
            }
        } else if (exit - enter > kEpsilon) {
            // The slice starts in water, so only a march that arrived through air has crossed a
            // surface. From Undetermined nothing is counted.
            if (state == Air) ++crossings;
            state = Water;
            if (t - exit > kEpsilon) {
                ++crossings;
                state = Air;
            }
        } else if (t - exit > kEpsilon) {
            if (state == Water) ++crossings;
            state = Air;
        }
    }
};

// The first blocked cell (solid or not known) along a ray inside the world.
std::optional<world::RayHit> first_hit(const world::World& world, world::RayQueryContext& context,
                                       const world::Position& from, const V3& dir, float distance) noexcept {
    return world.query_clipped_region(from, dir, distance, world.bounds, context);
}

SoundPathTrace finished(std::uint16_t crossings, float acc) noexcept {
    // Rounding leftovers become exactly 0, which find_sound_reflections relies on when it compares
    // the length with 0.
    return {crossings, acc < kEpsilon ? 0.0f : acc};
}

}  // namespace

// Steps from cell boundary to cell boundary, keeping for each axis the distance to its next one.
// Cells that are solid or not known add the length travelled inside them.
SoundPathTrace march_sound_path(const world::World& world, const world::Position& from, const world::Position& to,
                                bool count_water) noexcept {
    const V3 delta = narrowed(to.difference(from));
    const float total = length(delta);
    if (total < kEpsilon) return {};
    const V3 d{delta[0] / total, delta[1] / total, delta[2] / total};
    world::Cell3 cell = from.cell;
    std::array<std::int64_t, 3> step{};
    V3 t_max{kInfinity, kInfinity, kInfinity};
    V3 t_delta{kInfinity, kInfinity, kInfinity};
    for (int a = 0; a < 3; ++a) {
        if (!(d[a] > 0.0f || d[a] < 0.0f)) continue;  // zero or NaN: never crosses
        step[a] = d[a] > 0.0f ? 1 : -1;
        t_delta[a] = std::fabs(1.0f / d[a]);
        // Starting exactly on a boundary and heading down: the march begins
        // in the cell below it.
        if (from.offset[a] == 0.0f && d[a] < 0.0f) {
            const auto below = core::checked_add<std::int64_t>(cell[a], -1);
            if (!below) return {};
            cell[a] = *below;
        }
        // Subtracting the cells as integers first keeps the boundary exact however large the
        // coordinates are.
        const float boundary = static_cast<float>(cell[a] - from.cell[a] + (d[a] > 0.0f ? 1 : 0));
        // With offset 0.25 and d = 0.5 the next boundary is 1, reached at 1.5, and then one every
        // 2. With d = -0.5 the boundary is 0, reached at 0.5.
        t_max[a] = (boundary - from.offset[a]) / d[a];
    }
    float acc = 0.0f, t_prev = 0.0f;
    WaterCount water;
    // The limit bounds the cost; a march that uses it up returns what it has gathered so far.
    for (std::uint32_t visited = 0; visited < kSoundMarchCells; ++visited) {
        const float t = std::min(std::min(t_max[0], t_max[1]), std::min(t_max[2], total));
        const bool blocked = world.closed_cell(cell);
        if (cell == from.cell || cell == to.cell) {
            // The end cells never add blocked length.
            if (blocked || !count_water) {
                if (count_water) water.state = WaterCount::Undetermined;
            } else {
                water.step(world, cell, from, d[1], t_prev, t);
            }
        } else if (blocked) {
            acc += std::max(t - t_prev, 0.0f);
            // The march can stop here because damping ignores length beyond the cap.
            if (acc >= kSoundSolidCap) return {water.crossings, kSoundSolidCap};
            if (count_water) water.state = WaterCount::Undetermined;
        } else if (count_water) {
            water.step(world, cell, from, d[1], t_prev, t);
        }
        if (t >= total) break;
        for (int a = 0; a < 3; ++a) {
            // Axes whose boundaries tie exactly step together, so a march through an edge enters
            // the diagonal cell without visiting the side ones.
            if (t_max[a] != t) continue;
            const auto next = core::checked_add<std::int64_t>(cell[a], step[a]);
            // The end of the 64-bit cell range also ends the march, with the result so far.
            if (!next) return finished(water.crossings, acc);
            cell[a] = *next;
            t_max[a] += t_delta[a];
        }
        t_prev = t;
    }
    return finished(water.crossings, acc);
}

// Blends one direct march with four that start 0.3 to the sides of the listener, so a thin
// obstacle covering just the direct line muffles the sound only in part.
float path_obstruction(const world::World& world, const world::Position& listener,
                       const world::Position& source) noexcept {
    const V3 delta = narrowed(source.difference(listener));
    const float l = length(delta);
    // Points this close or this far apart report no obstruction; the test also keeps l away from
    // zero for the division below.
    if (l < kMinimumDistance || l >= kSoundRange) return 0.0f;
    const double range = static_cast<double>(kSoundRange);
    for (int a = 0; a < 3; ++a) {
        const double off = static_cast<double>(listener.offset[a]);
        const double below = core::i128_to_double(core::i128{world.bounds.min[a]} - listener.cell[a]) - off;
        const double above = core::i128_to_double(core::i128{world.bounds.max[a]} - listener.cell[a]) - off;
        // The listener is more than the sound range outside the world on this axis, so no cell of
        // the world can lie on the path.
        if (below > range || above < -range) return 0.0f;
    }
    const V3 n{delta[0] / l, delta[1] / l, delta[2] / l};
    // The helper axis must not be nearly parallel to n, or the cross product would shrink to
    // nothing and could not be normalised.
    const V3 h = std::fabs(n[1]) < kAxisThreshold ? V3{0.0f, 1.0f, 0.0f} : V3{1.0f, 0.0f, 0.0f};
    const V3 u = scaled(normalised(cross(n, h)), kSideOffset);
    const V3 v = scaled(normalised(cross(n, u)), kSideOffset);
    const SoundPathTrace direct = march_sound_path(world, listener, source, has_water(world));
    const float water = kWaterWeight * static_cast<float>(direct.crossings);
    // The weights are 0.5 and four times 0.125, 1 in total. A direct path damped to 0.8 with four
    // clear sides and no water gives 0.4.
    float sum = 0.5f * damping(direct.solid_length + water);
    const V3 sides[4] = {u, scaled(u, -1.0f), v, scaled(v, -1.0f)};
    for (const V3& side : sides) {
        // A side path that cannot start counts as fully blocked.
        float blocked = kSoundSolidCap;
        if (const auto p = listener.translate(widened(side)))
            blocked = march_sound_path(world, *p, source, false).solid_length;
        // The direct path's water crossings are charged to the side paths as well; those marches
        // skip counting water.
        sum += 0.125f * damping(blocked + water);
    }
    return std::clamp(sum, 0.0f, 1.0f);
}

// With relocate set, tries the 27 points at -1.5, 0 and 1.5 around the source and marches to the
// one nearest the listener that lies in an open cell of the world. This keeps a source embedded in
// terrain from being muffled by its own surroundings.
float sound_obstruction(const world::World& world, const world::Position& listener, const world::Position& source,
                        bool relocate) noexcept {
    if (!relocate) return path_obstruction(world, listener, source);
    std::optional<world::Position> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (float dx : kRelocation) {
        for (float dy : kRelocation) {
            for (float dz : kRelocation) {
                const auto c = source.translate(widened({dx, dy, dz}));
                if (!c) continue;
                const double d2 = squared_distance(*c, listener);
                // The strict comparison keeps the first candidate found among equally near ones.
                if (!(d2 < best_distance) || !world.contains(c->cell) || world.closed_cell(c->cell)) continue;
                best = c;
                best_distance = d2;
            }
        }
    }
    // With no open candidate, or the nearest one 80 cells away or more, the source stays where it
    // is.
    const world::Position& chosen = best && best_distance < kRangeSquared ? *best : source;
    return path_obstruction(world, listener, chosen);
}

// Mirrors the source in the face hit along each of the six axis directions and keeps the two
// strongest images, strongest first. A slot stays empty when nothing qualifies.
SoundReflections find_sound_reflections(const world::World& world, const world::Position& listener,
                                        const world::Position& source, float range) noexcept {
    SoundReflections slots;
    // Written as a negation so that a NaN range returns empty slots too.
    if (!(range >= 1.0f && range <= kSoundRange)) return slots;
    const V3 sd = narrowed(source.difference(listener));
    if (!(length(sd) < kSoundRange)) return slots;
    static constexpr V3 kAxes[6] = {{1.0f, 0.0f, 0.0f},  {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                    {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},  {0.0f, 0.0f, -1.0f}};
    const bool water = has_water(world);
    world::RayQueryContext context(world);
    for (const V3& axis : kAxes) {
        const auto hit = first_hit(world, context, listener, axis, range);
        if (!hit) continue;
        const V3 n{static_cast<float>(hit->face[0]), static_cast<float>(hit->face[1]),
                   static_cast<float>(hit->face[2])};
        if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) continue;
        const V3 h = scaled(axis, hit->distance);
        // How far the source stands in front of the face's plane, h being a point on that plane.
        const float k = dot({sd[0] - h[0], sd[1] - h[1], sd[2] - h[2]}, n);
        if (!(k > kFrontThreshold)) continue;  // the source lies behind the face
        const float k2 = 2.0f * k;
        // Mirrored across the plane. For a wall at x = 5 with normal (-1, 0, 0) and the source at
        // (2, 0, 3), k is 3 and the image is (8, 0, 3).
        const V3 image{sd[0] - k2 * n[0], sd[1] - k2 * n[1], sd[2] - k2 * n[2]};
        const float den = dot(image, n);
        if (!(std::fabs(den) >= kFrontThreshold)) continue;
        // The fraction of the way to the image at which the line meets the plane. In the same
        // example it is -5 / -8 = 0.625, so the sound bounces at (5, 0, 1.875).
        const float u = dot(h, n) / den;
        if (!(u >= 0.0f && u < 1.0f)) continue;
        const V3 r = scaled(image, u);
        const auto front = listener.translate(widened({r[0] + kFaceStep * n[0], r[1] + kFaceStep * n[1],
                                                       r[2] + kFaceStep * n[2]}));
        const auto back = listener.translate(widened({r[0] - kFaceStep * n[0], r[1] - kFaceStep * n[1],
                                                      r[2] - kFaceStep * n[2]}));
        const auto image_at = listener.translate(widened(image));
        if (!front || !back || !image_at) continue;
        const float image_length = length(image);
        if (!(image_length < kSoundRange) || !(length(r) <= range)) continue;
        // The axis ray proved a face only where it hit. The bounce point may lie elsewhere on the
        // plane, so it needs a closed cell just behind it and an open one just in front.
        if (!world.closed_cell(back->cell) || world.closed_cell(front->cell)) continue;
        const SoundPathTrace leg_a = march_sound_path(world, source, *front, water);
        const SoundPathTrace leg_b = march_sound_path(world, *front, listener, water);
        // Any solid length on either leg discards the reflection; water merely weakens it.
        if (leg_a.solid_length != 0.0f || leg_b.solid_length != 0.0f) continue;
        const V3 out{sd[0] - r[0], sd[1] - r[1], sd[2] - r[2]};
        const float inverse = 1.0f / length(out);
        // A source lying on the bounce point has no direction; the zero vector makes the strength
        // 0, and the reflection is dropped below.
        const V3 dir = std::isfinite(inverse) && inverse > 0.0f ? scaled(out, inverse) : V3{};
        const float crossings = static_cast<float>(leg_a.crossings + leg_b.crossings);
        const float w = std::clamp(damping(2.0f * crossings), 0.0f, 1.0f);
        const float g = std::isfinite(image_length)
                            ? std::max(1.0f - image_length / kSoundRange, 0.0f) / (1.0f + kFalloff * image_length)
                            : 0.0f;
        // The root of the cosine at the face weakens grazing bounces, g falls with the image's
        // distance and reaches 0 at the sound range, and water can take away at most 65 percent.
        const float strength = std::sqrt(std::max(dot(dir, n), 0.0f)) * g * (1.0f - kWaterDamping * w);
        if (!(strength > 0.0f)) continue;
        bool same = false;
        // Two faces in one plane yield the same image. Those within 0.01 of a kept one are
        // skipped, so one wall cannot fill both slots.
        for (const auto& slot : slots) same |= slot && squared_distance(slot->image, *image_at) <= kSameImage;
        if (same) continue;
        const SoundReflection found{*image_at, image_length, strength};
        if (!slots[0] || strength > slots[0]->strength) {
            // The former best moves down before it is overwritten; the former second is lost.
            slots[1] = slots[0];
            slots[0] = found;
        } else if (!slots[1] || strength > slots[1]->strength) {
            slots[1] = found;
        }
    }
    return slots;
}

// Averages how near the surroundings are in five directions. A hit at a quarter of the range adds
// 0.75 and a miss adds nothing, so that hit alone gives 0.15.
float listener_enclosure(const world::World& world, const world::Position& listener, float range) noexcept {
    if (!(range >= 1.0f && range <= kSoundRange)) return 0.0f;
    // Sideways and up; the ground below never counts.
    static constexpr V3 kDirections[5] = {
        {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}};
    float sum = 0.0f;
    world::RayQueryContext context(world);
    for (const V3& dir : kDirections) {
        if (const auto hit = first_hit(world, context, listener, dir, range))
            sum += std::max(0.0f, 1.0f - hit->distance / range);
    }
    return sum / 5.0f;
}

}  // namespace tovek::sim
