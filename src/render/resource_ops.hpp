#pragma once
// Small GPU resource operations the renderer shares: placeholder textures for
// data bindings with nothing to show yet, emptying a dynamic geometry slot,
// and the box-in-view test.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/gpu/device.hpp"
#include "render/owned_texture.hpp"
#include "render/retirement_tally.hpp"

namespace tovek::render {

// A 1 × 1 Rgba32Uint texture, usable only as a texture binding.
ViewedTexture create_placeholder_texture(gpu::Device& device, std::string label);

// One set of dynamic geometry buffers with the indices staged for it.
struct GpuBufferSlot {
    std::vector<std::uint32_t> staged_indices;
    std::optional<gpu::Buffer> buffer;
    std::uint64_t buffer_bytes = 0;
    std::optional<gpu::Buffer> second;
    std::uint64_t second_bytes = 0;
    bool uploaded = false;
    std::uint32_t count = 0;
};

// Empties the slot and returns the bytes of both buffers. Only the first
// buffer's bytes are retired into the tally; the caller accounts for the
// second.
std::uint64_t release_gpu_slot(GpuBufferSlot& slot, RetirementTally& tally);

// False only when all eight corners lie outside one clip plane (reversed
// depth: z from 0 at the far plane to w at the near one).
bool box_in_view(const glm::mat4& view_projection, const glm::vec3& box_min, const glm::vec3& box_max);

}  // namespace tovek::render
