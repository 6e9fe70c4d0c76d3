#pragma once
// One prepared frame as the frame update hands it to the renderer: the
// camera, the world, the sky it sits under, what the weather contributes,
// the time the frame may spend and the selection to outline. The renderer
// owns the request for the call.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/numeric.hpp"
#include "platform/os/clock.hpp"
#include "protocol/world_event_records.hpp"
#include "defs/weapon.hpp"
#include "render/lighting.hpp"
#include "sim/duration.hpp"
#include "sim/smoke_field.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::sim {
struct WeatherSample;
}

namespace tovek::render {

class ParticleEffects;
class WeatherVisuals;

// The session's environment as the presentation sees it: colours as 8-bit
// sRGB triples, a light level and the haze distances.
struct FrameEnvironment {
    std::array<std::uint8_t, 3> sky{};
    std::array<std::uint8_t, 3> horizon{};
    float light = 1.0f;
    float fog_start = 10000.0f;
    float fog_end = 10001.0f;
};

// What the weather state of the frame contributes to the camera. The
// effects that compute the flash, the glow, the haze height, the wind and
// the fog bands fill these in; the renderer only places them.
struct FrameWeather {
    Vec3 sky{};      // linear
    Vec3 horizon{};  // linear
    float light = 1.0f;
    float second = 0.0f;  // passed through to the shaders unread
    float fog_start = 10000.0f;
    float fog_end = 10001.0f;
    float clock = 0.0f;  // the weather's clock for lightning
    // The cloud layer's position, 32 fractional bits.
    core::i128 cloud_x = 0;
    core::i128 cloud_z = 0;
    bool fog_bands = false;

    float haze_height = 1.0f;
    float flash = 0.0f;  // lightning flash at `clock`
    Vec4 wind{};         // at the eye
    Vec4 ground_fog{0.0f, 1.0f, 0.0f, 0.0f};
    std::array<Vec4, 2> fog_waves{};
    Vec4 cloud_glow_origin{};
    Vec4 cloud_glow_radius{};
    SkyLightInput sky_light{};
};

// The cells to outline: a placement preview (valid or not) or the aimed
// block.
struct FrameSelection {
    bool preview = false;
    bool valid = false;
    std::vector<world::Cell3> cells;
};

struct FrameRequest {
    world::Position eye{};
    std::array<float, 3> forward{0.0f, 0.0f, -1.0f};  // unit
    float roll = 0.0f;                                // radians
    float fov_degrees = 75.0f;                        // vertical
    float near = 0.05f;
    float draw_distance = 256.0f;
    float distance_limit = 10001.0f;  // a further cap on the covered distance

    // The installed world, when one is.
    const world::World* world = nullptr;

    // The whole map region seen from above: no weather, models or particles.
    bool overview = false;
    float overview_far = 0.0f;

    std::optional<FrameWeather> weather;
    // The session's weather visuals and the weather at the render time; the
    // weather phases draw rain, sun, moon, funnels and lightning from them.
    const WeatherVisuals* weather_visuals = nullptr;
    const sim::WeatherSample* weather_sample = nullptr;
    // Present while a session is shown (outside Playing there is none).
    bool presentation = false;
    std::optional<FrameEnvironment> environment;

    sim::Duration chunk_allowance{};
    sim::Duration weather_offered{};
    os::MonotonicTime weather_deadline{};

    // The particles the presentation shows, drawn at the tick fraction.
    const ParticleEffects* particles = nullptr;
    float tick_fraction = 0.0f;

    // The smoke fields to draw, with the weapon definitions that made them.
    const std::vector<sim::SmokeField>* smoke = nullptr;
    std::span<const defs::WeaponDef> weapons;

    // The session's water flows at its current tick, drawn as falling
    // ribbons at the tick fraction.
    std::span<const protocol::WaterFlow> water_flows;
    std::uint32_t tick = 0;

    FrameSelection selection;
};

}  // namespace tovek::render
