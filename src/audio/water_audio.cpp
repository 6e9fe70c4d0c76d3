/*
 * Searches for the nearest surface point of a given body of water, a few columns at a time, so
 * that the work spreads over many calls. Progress is kept in the WaterAmbience record:
 * restart_water_search sets its origin and clears its counters, and water_search_step walks square
 * shells of columns outward until no nearer point is possible. Mixer::update_water_audio shares a
 * time allowance among the records in turn. A finished search is published, and
 * water_ambience_point checks a stored point against the present world before handing it out.
 */
#include <algorithm>
#include <cmath>

#include "audio/ambience.hpp"
#include "world/world_water_query.hpp"

namespace tovek::audio {
namespace {

using core::i128;
using core::u128;

// Columns outside the world count too, so a step along the border stays as bounded as one in the
// middle.
constexpr int kColumnsPerStep = 16;

// The surface of a region as a position in column (x, z) at offsets (fx, fz).
std::optional<world::Position> surface_point(const world::World& world, const world::WaterRegion& region,
                                             std::int64_t x, std::int64_t z, float fx, float fz) {
    // The level counts kWaterLevelSteps to a cell, upwards from the world's lowest cell: a top
    // worth two and a half cells gives whole 2 and fraction 0.5.
    const u128 whole = region.top / world::kWaterLevelSteps;
    const auto fraction = static_cast<float>(static_cast<std::uint32_t>(region.top % world::kWaterLevelSteps)) /
                          float(world::kWaterLevelSteps);
    const i128 y = i128{world.bounds.min[1]} + static_cast<i128>(whole);
    // The sum is made in 128 bits so that it cannot wrap; a height outside 64 bits yields no
    // point.
    if (y > i128{INT64_MAX} || y < i128{INT64_MIN}) return std::nullopt;
    return world::Position::create({x, static_cast<std::int64_t>(y), z}, {fx, fraction, fz});
}

double squared_distance(const world::Position& a, const world::Position& b) {
    const auto d = a.difference(b);
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The part of the origin inside column c along one axis, kept off the edges.
float inside_fraction(std::int64_t origin_cell, float origin_offset, std::int64_t column) {
    // Cells are subtracted before the conversion to double, which keeps the offset's precision far
    // from zero. From cell 5 at offset 0.3, column 5 gives 0.3, column 7 gives -1.7 and so 0.001,
    // and column 3 gives 2.3 and so 0.999: the near edge.
    const double v = core::i128_to_double(i128{origin_cell} - i128{column}) + double(origin_offset);
    return static_cast<float>(std::clamp(v, 0.001, 0.999));
}

void visit_column(WaterAmbience& record, const world::World& world, std::int64_t x, std::int64_t z) {
    for (const auto& region : world::water_column_regions(world, x, z)) {
        if (region.style.body != record.body) continue;
        const float fx = inside_fraction(record.origin->cell[0], record.origin->offset[0], x);
        const float fz = inside_fraction(record.origin->cell[2], record.origin->offset[2], z);
        const auto point = surface_point(world, region, x, z, fx, fz);
        if (!point) continue;
        const double d2 = squared_distance(*point, *record.origin);
        // Strictly nearer wins, so the earlier of two equal points stays, and a NaN distance is
        // refused.
        if (!(d2 < record.best)) continue;
        // The surface itself is a boundary, so the test is made just under it, and the spot must
        // lie in the same body of water.
        const auto below = point->translate({0.0, -0.001, 0.0});
        if (!below) continue;
        const auto water = world.submerging_region(*below);
        if (water && water->style.body == record.body) {
            record.candidate = point;
            record.best = d2;
        }
    }
}

// Column k (0 ≤ k < 2r) of side s of the shell of radius r around c.
std::array<i128, 2> shell_column(const std::array<std::int64_t, 2>& c, u128 r, std::uint64_t side, u128 k) {
    // A side starts at one corner and stops short of the next, so the four sides cover 8r columns
    // without repeats. For r = 1 around (0, 0), side 0 gives (-1, -1) and (0, -1), and side 1 goes
    // on from (1, -1).
    const i128 cx = c[0], cz = c[1];
    const i128 rr = static_cast<i128>(r), kk = static_cast<i128>(k);
    switch (side) {
        case 0: return {cx - rr + kk, cz - rr};
        case 1: return {cx + rr, cz - rr + kk};
        case 2: return {cx + rr - kk, cz + rr};
        default: return {cx - rr, cz + rr - kk};
    }
}

}  // namespace

void restart_water_search(WaterAmbience& record, const world::World& world, const world::Position& listener,
                          const void* world_identity) {
    // A running search keeps its origin even if the listener moves on; restarting it each time
    // could keep it from finishing.
    if (!record.idle) return;
    if (record.origin && record.world == world_identity && squared_distance(listener, *record.origin) <= 0.25)
        return;
    const auto& b = world.bounds;
    // Empty bounds hold no column, and the clamps below need min ≤ max - 1.
    if (b.max[0] <= b.min[0] || b.max[2] <= b.min[2]) return;
    record.origin = listener;
    record.centre = {std::clamp(listener.cell[0], b.min[0], b.max[0] - 1),
                     std::clamp(listener.cell[2], b.min[2], b.max[2] - 1)};
    record.world = world_identity;
    record.side = 0;
    record.shell = 0;
    record.along = 0;
    // The squared fade distance is the first limit, so water at or beyond it is not found. The
    // published point stays in use while the new search runs.
    record.best = double(record.fade) * double(record.fade);
    record.candidate.reset();
    record.idle = false;
}

void water_search_step(WaterAmbience& record, const world::World& world) {
    if (!record.origin || record.idle) return;
    const auto& b = world.bounds;
    const u128 extent = std::max(static_cast<u128>(i128{b.max[0]} - i128{b.min[0]}),
                                 static_cast<u128>(i128{b.max[2]} - i128{b.min[2]}));
    // An empty candidate is published as well, which clears the old point when no water is in
    // reach.
    auto finish = [&] {
        record.idle = true;
        record.published = record.candidate;
    };
    for (int visited = 0; visited < kColumnsPerStep;) {
        if (record.side >= 4) {  // the shell is done: on to the next one
            ++record.shell;
            record.side = 0;
            record.along = 0;
        }
        const u128 r = record.shell;
        if (record.side == 0 && record.along == 0) {
            // A column in shell r is at least r - 1 away. With best at 9, shell 4 is still
            // searched (3² is not above 9) and shell 5 ends the search (4² is).
            const double gap = double(r) - 1.0;
            if (r >= extent || (r > 1 && gap * gap > record.best)) {
                finish();
                return;
            }
        }
        if (r == 0) {
            visit_column(record, world, record.centre[0], record.centre[1]);
            ++visited;
            record.side = 4;
            continue;
        }
        const auto column = shell_column(record.centre, r, record.side, record.along);
        if (column[0] >= b.min[0] && column[0] < b.max[0] && column[1] >= b.min[2] && column[1] < b.max[2])
            visit_column(record, world, static_cast<std::int64_t>(column[0]), static_cast<std::int64_t>(column[1]));
        ++visited;
        if (++record.along >= 2 * r) {
            record.along = 0;
            ++record.side;
        }
    }
}

void Mixer::update_water_audio(const world::World& world, const void* world_identity,
                               std::chrono::nanoseconds allowance) {
    for (auto& record : water_ambience) restart_water_search(record, world, frame.listener, world_identity);
    const auto began = clock().now_monotonic();
    const std::size_t n = water_ambience.size();
    for (;;) {
        std::optional<std::size_t> found;
        for (std::size_t k = 0; k < n; ++k) {
            // Starting after the record served last gives the others their turn. With no records
            // this loop does not run, so nothing is divided by zero.
            const std::size_t i = (water_cursor + k) % n;
            if (!water_ambience[i].idle) {
                found = i;
                break;
            }
        }
        if (!found) return;
        const auto step_began = clock().now_monotonic();
        water_search_step(water_ambience[*found], world);
        const double v = std::chrono::duration<double>(clock().now_monotonic() - step_began).count();
        CostEstimate& c = water_cost;
        if (c.has_estimate) {
            const double diff = v - c.estimate;
            // The estimate follows rises quickly and falls slowly: from 8, a sample of 16 gives 12
            // and a sample of 0 gives 7.
            c.deviation += (std::fabs(diff) - c.deviation) * 0.25;
            c.estimate += diff * (diff > 0.0 ? 0.5 : 0.125);
        } else {
            c.estimate = v;
        }
        c.has_estimate = true;
        water_cursor = (*found + 1) % n;
        const double spent = std::chrono::duration<double>(clock().now_monotonic() - began).count();
        // Checked after a step, so a pending search advances even with no allowance left.
        if (spent + c.estimate + c.deviation > std::chrono::duration<double>(allowance).count()) return;
    }
}

std::optional<world::Position> water_ambience_point(const WaterAmbience& record, const world::World& world) {
    // The running search's find comes first; the last finished result fills in until there is one.
    for (const auto& point : {record.candidate, record.published}) {
        if (!point) continue;
        const auto below = point->translate({0.0, -0.001, 0.0});
        if (!below) continue;
        const auto region = world::water_region_at(world, below->cell);
        if (region && region->style.body == record.body &&
            world::water_surface_above(world, *region, below->cell[1], below->offset[1]) > 0.0)
            return point;
    }
    return std::nullopt;
}

}  // namespace tovek::audio
