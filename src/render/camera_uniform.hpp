#pragma once
// The per-frame uniform every entry point of the main shader module reads at
// group 0 binding 0. The layout is std140 with every member 16-byte aligned,
// so the C++ struct and the GLSL block agree byte for byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/lighting.hpp"

namespace tovek::render {

struct CameraUniform {
    std::array<float, 16> view_projection{};  // column-major, render frame to clip space, reversed depth
    Vec4 eye{};               // xyz: fractional offset of the eye in its cell; w 1
    Vec4 screen{};            // xy: surface size in pixels; z: haze start distance
    Vec4 fog{};               // rgb: horizon colour (linear); w: haze end distance
    Vec4 sky{};               // rgb: zenith colour (linear); w: haze height scale (below 1 acts as 1)
    Vec4 forward{};           // xyz: unit view direction
    Vec4 right{};             // xyz: right axis × tan(half vertical fov) × aspect
    Vec4 up{};                // xyz: up axis × tan(half vertical fov)
    Vec4 weather{};           // x: light level; z: flash level; w: cosmetic clock in seconds, wrapping at 60
    Vec4 wind{};              // xz: horizontal wind for water ripples
    Vec4 ground_fog{};        // x: top height; y: ramp depth; z: density (0 off); w: wave contrast
    std::array<Vec4, 2> fog_waves{};  // xy: wave vector; z: phase
    Vec4 wetness{};           // x: wet darkening strength
    Vec4 cloud_shadow{};      // xy: xz scale to mask coordinates; z: strength (0 off); w: cloud plane height
    Vec4 cloud_origin{};      // xy: offset of the mask coordinates
    Vec4 cloud_frame{};       // xyz: origin of the cached cloud placements
    Vec4 cloud_drift{};       // x, z: drift since the placements were cached
    Vec4 water_tint{};        // rgb: multiplier of every scene output
    Vec4 water_time{};        // x: water clock rounded down to 1024 s; y: the remaining seconds
    Vec4 water_phase{};       // xy: ripple phase offsets in radians
    Lighting light{};
    Vec4 cloud_glow_origin{};  // xyz: glow centre; w: glow amount (0 none)
    Vec4 cloud_glow_radius{};  // xyz: reciprocal semi-axes of the glow ellipsoid

    std::span<const std::uint8_t, 464> bytes() const {
        return std::span<const std::uint8_t, 464>(reinterpret_cast<const std::uint8_t*>(this), 464);
    }
};

static_assert(sizeof(CameraUniform) == 464);
static_assert(offsetof(CameraUniform, eye) == 64);
static_assert(offsetof(CameraUniform, screen) == 80);
static_assert(offsetof(CameraUniform, fog) == 96);
static_assert(offsetof(CameraUniform, sky) == 112);
static_assert(offsetof(CameraUniform, forward) == 128);
static_assert(offsetof(CameraUniform, right) == 144);
static_assert(offsetof(CameraUniform, up) == 160);
static_assert(offsetof(CameraUniform, weather) == 176);
static_assert(offsetof(CameraUniform, wind) == 192);
static_assert(offsetof(CameraUniform, ground_fog) == 208);
static_assert(offsetof(CameraUniform, fog_waves) == 224);
static_assert(offsetof(CameraUniform, wetness) == 256);
static_assert(offsetof(CameraUniform, cloud_shadow) == 272);
static_assert(offsetof(CameraUniform, cloud_origin) == 288);
static_assert(offsetof(CameraUniform, cloud_frame) == 304);
static_assert(offsetof(CameraUniform, cloud_drift) == 320);
static_assert(offsetof(CameraUniform, water_tint) == 336);
static_assert(offsetof(CameraUniform, water_time) == 352);
static_assert(offsetof(CameraUniform, water_phase) == 368);
static_assert(offsetof(CameraUniform, light) == 384);
static_assert(offsetof(CameraUniform, cloud_glow_origin) == 432);
static_assert(offsetof(CameraUniform, cloud_glow_radius) == 448);

}  // namespace tovek::render
