#pragma once
// Small GPU resource operations the renderer shares: placeholder textures for
// data bindings with nothing to show yet and the box-in-view test.

#include <array>
#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/gpu/device.hpp"
#include "render/owned_texture.hpp"

namespace tovek::render {

// A 1 × 1 Rgba32Uint texture, usable only as a texture binding.
ViewedTexture create_placeholder_texture(gpu::Device& device, std::string label);

// False only when all eight corners lie outside one clip plane (reversed
// depth: z from 0 at the far plane to w at the near one).
bool box_in_view(const glm::mat4& view_projection, const glm::vec3& box_min, const glm::vec3& box_max);

}  // namespace tovek::render
