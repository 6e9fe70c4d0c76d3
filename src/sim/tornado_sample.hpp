#pragma once
// Tornadoes evaluated from their replicated records: each grows, travels in
// a straight line over the ground and decays; its funnel stands on the
// terrain and blows a swirl, an inflow and an updraft.

#include <array>
#include <cstdint>
#include <optional>

#include "core/numeric.hpp"
#include "defs/hazards.hpp"
#include "defs/weather.hpp"
#include "defs/weather_index.hpp"
#include "sim/tornado_record.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {

struct TornadoSample {
    world::Position base;  // the funnel's foot
    std::int64_t floor_y = 0;
    std::array<float, 2> tilt_offset{};
    std::uint32_t id = 0;
    float strength = 0;
    float age_seconds = 0;
    float core_radius = 0;
    float radius = 0;
    float height = 0;
    float supercell_height = 0;
    float top_radius = 0;
    float taper = 0;
    float sway = 0;
    float tangential = 0;
    float inflow = 0;
    float updraft = 0;
    std::uint32_t seed = 0;
    std::uint16_t profile = 0;
    friend bool operator==(const TornadoSample&, const TornadoSample&) = default;
};

// Where a tornado stands at a tick before the terrain is read: its envelope
// (above zero) and the point of its track under the funnel, whose x and z
// the funnel's foot keeps.
struct TornadoTrackPoint {
    double age = 0;  // ticks since birth, the fraction included
    float envelope = 0;
    world::Position position;
};

// None before birth, after the decay, on a non-finite fraction or where the
// track leaves the world's number range.
std::optional<TornadoTrackPoint> tornado_track_point(const defs::TornadoProfile& profile, const TornadoRecord& record,
                                                    std::uint32_t tick, float fraction) noexcept;

// The rest of sample_tornado from its track point.
std::optional<TornadoSample> sample_tornado_at(const defs::TornadoProfile& profile, const TornadoRecord& record,
                                               const world::World& world, const TornadoTrackPoint& point) noexcept;

// None before birth, after the decay, on a non-finite fraction, where the
// terrain under the funnel is not loaded, or where the position leaves the
// world's number range.
std::optional<TornadoSample> sample_tornado(const defs::TornadoProfile& profile, const TornadoRecord& record,
                                            const world::World& world, std::uint32_t tick, float fraction) noexcept;

std::optional<TornadoSample> sample_tornado_by_profile(const defs::IndexedWeather& weather, const world::World& world,
                                                       std::uint32_t tick, float fraction,
                                                       const TornadoRecord& record) noexcept;

// The ground of column (x, z), clamped into the world: on top of its highest
// solid voxel, or on the lowest row when it has none; none when unresolved.
std::optional<world::Position> tornado_ground_point(core::i128 x, core::i128 z, const world::World& world) noexcept;

// Heights of four ground points relative to the first.
std::array<double, 4> corner_heights(const std::array<world::Position, 4>& points) noexcept;

float tornado_strength(const defs::TornadoProfile& profile, std::uint32_t seed, float age_seconds) noexcept;

// The wind a sampled tornado adds at a position, cells per second.
std::array<float, 3> tornado_influence(const TornadoSample& tornado, const world::Position& position) noexcept;

}  // namespace tovek::sim
