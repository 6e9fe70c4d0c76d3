/*
 * Creates one-texel placeholder textures and tests whether a box may be visible, working in clip
 * space.
 */
#include "render/resource_ops.hpp"

#include <glm/vec4.hpp>

namespace tovek::render {

ViewedTexture create_placeholder_texture(gpu::Device& device, std::string label) {
    gpu::TextureDescriptor d;
    d.label = std::move(label);
    d.size = {1, 1, 1};
    d.format = gpu::TextureFormat::Rgba32Uint;
    d.usage = gpu::TextureUsage::TextureBinding;
    return owned_texture_with_view(device.create_texture(d), d);
}

// The test is conservative: a box outside the view that no single plane separates from it still
// counts as visible.
bool box_in_view(const glm::mat4& view_projection, const glm::vec3& box_min, const glm::vec3& box_max) {
    std::array<glm::vec4, 8> clip;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 takes the maximum x, minimum y and maximum z.
        const glm::vec4 corner((i & 1) ? box_max.x : box_min.x, (i & 2) ? box_max.y : box_min.y,
                               (i & 4) ? box_max.z : box_min.z, 1.0f);
        clip[i] = view_projection * corner;
    }
    const auto all_outside = [&](auto outside) {
        for (const glm::vec4& c : clip) {
            if (!outside(c)) return false;
        }
        return true;
    };
    // Comparing with w instead of dividing by it keeps the test valid for corners whose w is zero
    // or negative.
    if (all_outside([](const glm::vec4& c) { return c.x < -c.w; })) return false;
    if (all_outside([](const glm::vec4& c) { return c.x > c.w; })) return false;
    if (all_outside([](const glm::vec4& c) { return c.y < -c.w; })) return false;
    if (all_outside([](const glm::vec4& c) { return c.y > c.w; })) return false;
    if (all_outside([](const glm::vec4& c) { return c.z < 0.0f; })) return false;
    if (all_outside([](const glm::vec4& c) { return c.z > c.w; })) return false;
    return true;
}

}  // namespace tovek::render
