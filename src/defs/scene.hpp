#pragma once
// The atmosphere and ambience sounds of a map: sky, light, fog and
// acoustics, and the ambience sounds that play everywhere, inside a box of
// the world or around a body of water. A map document carries them in its
// scene; a session manifest carries the environment and the ambience
// records in the same form, so both share these records, their checks, the
// asset name of a map sound and the weight of an ambience at a listener.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/json/writer.hpp"
#include "world/position.hpp"

namespace tovek::defs {

using Rgb = std::array<std::uint8_t, 3>;

// Echo and reverberation of the map's sound.
struct Acoustics {
    bool propagation = false;
    float sound_speed = 0.0f;
    float reflection_range = 0.0f;
    float echo_gain = 0.0f;
    float reverb_gain = 0.0f;
    float decay_seconds = 0.0f;
    float damping_hz = 0.0f;
    friend bool operator==(const Acoustics&, const Acoustics&) = default;
};

struct Environment {
    Rgb sky{};
    Rgb horizon{};
    float light = 0.0f;
    float fog_start = 0.0f;
    float fog_end = 0.0f;
    float render_distance = 0.0f;
    std::optional<Acoustics> acoustics;
    friend bool operator==(const Environment&, const Environment&) = default;
};

// A box of the world (min below max on every axis) with a fade distance
// around it, in cells.
struct SoundRegion {
    world::Position min;
    world::Position max;
    float fade = 0.0f;
    friend bool operator==(const SoundRegion&, const SoundRegion&) = default;
};

// An ambience tied to a body of water.
struct WaterSound {
    std::uint32_t body = 0;
    float fade = 0.0f;
    friend bool operator==(const WaterSound&, const WaterSound&) = default;
};

struct Ambience {
    float gain = 0.0f;
    std::optional<SoundRegion> region;
    std::optional<WaterSound> water;
    friend bool operator==(const Ambience&, const Ambience&) = default;
};

struct Scene {
    Environment atmosphere;
    std::map<std::string, Ambience> ambience;  // by id, in byte order
    friend bool operator==(const Scene&, const Scene&) = default;
};

inline constexpr std::string_view kInvalidAcoustics =
    "acoustics requires finite sound_speed >= 1, reflection_range 1..80, gains 0..1, decay_seconds 0.1..10 and "
    "damping_hz 100..20000";
inline constexpr std::string_view kInvalidEnvironment =
    "environment requires finite 0 <= fog_start < fog_end <= render_distance and fog_end >= 16";
inline constexpr std::string_view kInvalidWaterAmbience =
    "water ambience requires a body, positive fade and no duplicate box region";
inline constexpr std::string_view kInvalidAmbienceGain = "ambience gain must be finite and between zero and one";
inline constexpr std::string_view kInvalidAmbienceRegion =
    "ambience region requires finite min < max and positive fade distance";
inline constexpr std::string_view kInvalidAmbienceId = "invalid map ambience id";

// Each check gives the message of the first rule broken (kind InvalidData).
core::Status<> validate_scene_environment(const Environment& environment);
core::Status<> validate_ambience(const Ambience& ambience);
// The atmosphere, then each ambience by id in byte order.
core::Status<> validate_map_scene(const Scene& scene);

// The asset identifier of a map sound, "map.audio.{id}", for a valid
// content id; else kInvalidAmbienceId.
inline constexpr std::string_view kMapAudioPrefix = "map.audio.";
core::Result<std::string> map_audio_asset_id(std::string_view ambience_id);
// The same identifier written into `out` (its old text replaced, so one
// buffer serves many ids in a loop).
core::Status<> write_map_audio_asset_id(std::string_view ambience_id, std::string& out);

struct AmbienceWeight {
    float weight = 0.0f;
    std::optional<world::Position> nearest;  // the region's nearest point; none without a region
};

// The level of a validated ambience at a listener: its gain inside its box,
// falling smoothly to 0 at the fade distance from the box.
AmbienceWeight ambience_weight_at(const Ambience& ambience, const world::Position& listener) noexcept;

// Canonical writers: declaration order; acoustics and water only when
// present, region always (null when absent).
void write(json::Writer& w, const Acoustics& r);
void write(json::Writer& w, const Environment& r);
void write(json::Writer& w, const SoundRegion& r);
void write(json::Writer& w, const WaterSound& r);
void write(json::Writer& w, const Ambience& r);
void write(json::Writer& w, const Scene& r);

}  // namespace tovek::defs
