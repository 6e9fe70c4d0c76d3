#pragma once
// What the smoke composite reads of one field, computed on the CPU: its
// density scale as it fades out, its colour, the screen rectangle its box
// covers, its densities packed four to a word, and the 80-byte camera
// block of the pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "defs/weapon_body.hpp"

namespace tovek::render {

// Extinction × f²(3 − 2f) with f = clamp((lifetime − age) / fade, 0, 1).
float smoke_density_scale(const defs::SmokeDef& def, std::uint32_t age_ticks) noexcept;

// sRGB bytes red, green, blue in bits 0–7, 8–15, 16–23 to linear floats.
std::array<float, 3> linear_rgb_from_packed(std::uint32_t packed) noexcept;

// The noise clock of a field: its age in seconds plus a per-field offset.
float smoke_noise_time(std::uint32_t seed, std::uint32_t age_ticks) noexcept;

// Pixel rectangle (top-left origin): min x, min y, max x, max y.
using SmokeBounds = std::array<float, 4>;

// The rectangle the box [low, low + half_cells / 2] covers on a width ×
// height target; none when all eight corners lie beyond one clip plane,
// the whole target when one lies at or behind the camera plane.
std::optional<SmokeBounds> smoke_screen_bounds(const glm::mat4& view_projection, const std::array<float, 3>& low,
                                               const std::array<std::uint16_t, 3>& half_cells, std::uint32_t width,
                                               std::uint32_t height) noexcept;

// Appends the bytes four to a word (byte k in bits 8k…8k+7), the last word
// padded with zero bytes.
void append_density_words(std::span<const std::uint8_t> bytes, std::vector<std::uint32_t>& words);

struct SmokeCameraBlock {
    std::array<float, 16> inverse{};       // inverse view-projection, column-major
    std::array<std::uint32_t, 4> screen{};  // width, height, fields drawn, 0
};
static_assert(sizeof(SmokeCameraBlock) == 80);
static_assert(offsetof(SmokeCameraBlock, screen) == 64);

}  // namespace tovek::render
