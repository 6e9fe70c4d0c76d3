#pragma once
// Weather hazards: tornado profiles with their debris, and coastal wave
// profiles raising a surge or a tsunami of pulses.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "defs/values.hpp"

namespace tovek::world {
struct WorldBounds;
}  // namespace tovek::world

namespace tovek::defs {

struct TornadoRecord;

struct Pulse {
    std::uint32_t onset_seconds = 0;  // ticks
    std::uint32_t rise_seconds = 0;   // ticks
    std::uint32_t hold_seconds = 0;   // ticks
    std::uint32_t fall_seconds = 0;   // ticks
    float offset = 0;
    friend bool operator==(const Pulse&, const Pulse&) = default;
};

struct SurgeWave {
    float crest = 0;
    std::uint32_t rise_seconds = 0;  // ticks
    std::uint32_t hold_seconds = 0;  // ticks
    std::uint32_t fall_seconds = 0;  // ticks
    float storm_minimum = 0;
    friend bool operator==(const SurgeWave&, const SurgeWave&) = default;
};

struct TsunamiWave {
    std::vector<Pulse> pulses;
    friend bool operator==(const TsunamiWave&, const TsunamiWave&) = default;
};

// Tagged by "kind": "surge" or "tsunami", in this variant order.
using Wave = std::variant<SurgeWave, TsunamiWave>;

struct CoastalProfile {
    std::string coast;
    DurationRange interval_seconds;
    std::uint32_t cancel_seconds = 0;  // ticks
    Wave wave;
    friend bool operator==(const CoastalProfile&, const CoastalProfile&) = default;
};

// Nine float fields, in their written order.
struct Debris {
    float air_drag = 0;
    float gravity = 0;
    float terminal_speed = 0;
    float restitution = 0;
    float friction = 0;
    float water_drag = 0;
    float water_buoyancy = 0;
    float impact_speed = 0;
    float impact_damage = 0;
    friend bool operator==(const Debris&, const Debris&) = default;
};

struct TornadoProfile {
    float core_radius = 0;
    float radius = 0;
    float ceiling = 0;
    float top_radius = 0;
    float taper = 0;
    float sway = 0;
    Pair strength{};
    float pulse_seconds = 0;  // plain seconds
    std::optional<Debris> debris;
    float supercell_radius = 0;
    float supercell_height = 0;
    float cloud_darkness = 0;
    std::string supercell_role;
    float tilt = 0;
    float tangential = 0;
    float inflow = 0;
    float updraft = 0;
    float speed = 0;
    std::uint32_t grow_seconds = 0;   // ticks
    std::uint32_t decay_seconds = 0;  // ticks
    DurationRange interval_seconds;
    float storm_minimum = 0;
    float damage_speed = 0;
    float player_damage = 0;
    float terrain_damage = 0;
    std::uint16_t recovery_seconds = 0;  // ticks
    float particle_size = 0;
    std::string cloud_role;
    std::string dust_role;
    std::string audio_role;
    float audio_gain = 0;
    float audio_range = 0;
    friend bool operator==(const TornadoProfile&, const TornadoProfile&) = default;
};

// The fixed bounds of weather hazards, each answering valid or invalid: the
// callers word the failure.
bool check_debris(const Debris& debris) noexcept;
bool check_tornado_profile(const TornadoProfile& profile) noexcept;
bool check_coastal_profile(const CoastalProfile& profile) noexcept;
// The strongest wind the tornado itself blows, rounded up to the next
// float32 so that sums against a cap err on the safe side.
float tornado_peak_wind(const TornadoProfile& profile) noexcept;
// A replicated travel that fits its profile and the world's floor.
bool check_tornado_track(const TornadoRecord& record, const TornadoProfile& profile,
                         const world::WorldBounds& bounds, std::int32_t current_tick) noexcept;

// Canonical writers.
void write(json::Writer& w, const Pulse& r);
void write(json::Writer& w, const Wave& r);
void write(json::Writer& w, const CoastalProfile& r);
void write(json::Writer& w, const Debris& r);
void write(json::Writer& w, const TornadoProfile& r);

}  // namespace tovek::defs
