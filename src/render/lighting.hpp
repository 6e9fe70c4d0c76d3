#pragma once
// Sun and moon light of a frame, as the world shaders read it from the
// camera uniform.

#include <array>
#include <cstdint>

namespace tovek::render {

using Vec4 = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

// The fields of the frame's sky state that lighting depends on.
struct SkyLightInput {
    // 2: there is no sky state at all.
    std::uint8_t presence = 2;
    // Sun and moon values are present.
    bool daylight_present = false;
    Vec3 sun_direction{0.0f, 1.0f, 0.0f};  // unit, towards the sun, y up
    float sun_strength = 0.0f;
    float moon_strength = 0.0f;
    Vec3 moon_colour{1.0f, 1.0f, 1.0f};
    Vec3 sun_colour{1.0f, 1.0f, 1.0f};
    float dimming = 0.0f;
};

inline constexpr std::uint8_t kNoSkyState = 2;

// Three four-float vectors of the camera uniform.
struct Lighting {
    Vec4 direction{};  // xyz towards the sun, w sun light strength
    Vec4 solar{};      // sun tint, w 0
    Vec4 lunar{};      // moon tint, w moon light strength
};
static_assert(sizeof(Lighting) == 48);

Lighting compute_lighting(const SkyLightInput& sky);

}  // namespace tovek::render
