/*
 * Checks two helpers of the renderer: a table of boxes and matrices is run through the view test,
 * and the placeholder texture is made on the fake backend, where its descriptor and byte count are
 * read back. Neither test draws a frame.
 */
#include "render/resource_ops.hpp"

#include <gtest/gtest.h>

#include "platform/gpu/gpu_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::testing::GpuDevice;

TEST(BoxInView, RejectsOnlyWhenOnePlaneHoldsEveryCorner) {
    const glm::mat4 identity(1.0f);
    glm::mat4 half_scale(1.0f);
    half_scale[3][3] = 2.0f;  // w = 2: the view is twice as wide
    struct Case {
        const char* name;
        // The rows refer to the two matrices above instead of copying them, so those must outlive
        // the table.
        const glm::mat4& m;
        glm::vec3 lo, hi;
        bool in_view;
    };
    // With w = 1 the view spans -1 to 1 in x and y and 0 to 1 in depth, near at 1. Under the
    // doubled w a corner at x 1.8 lands at 1.8 / 2 = 0.9, inside.
    const Case cases[] = {
        {"inside", identity, {-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.8f}, true},
        {"left", identity, {-3, -0.5f, 0.2f}, {-2, 0.5f, 0.8f}, false},
        {"right", identity, {2, -0.5f, 0.2f}, {3, 0.5f, 0.8f}, false},
        {"below", identity, {-0.5f, -3, 0.2f}, {0.5f, -2, 0.8f}, false},
        {"above", identity, {-0.5f, 2, 0.2f}, {0.5f, 3, 0.8f}, false},
        {"beyond far", identity, {-0.5f, -0.5f, -2}, {0.5f, 0.5f, -1}, false},
        {"before near", identity, {-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 2}, false},
        {"across near", identity, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 2}, true},
        {"across far", identity, {-0.5f, -0.5f, -1}, {0.5f, 0.5f, 0.5f}, true},
        // Four corners left of the view, four right of it: no single plane.
        {"split left and right", identity, {-2, -0.5f, 0.2f}, {2, 0.5f, 0.8f}, true},
        {"inside a wider w", half_scale, {1.5f, -0.5f, 0.2f}, {1.8f, 0.5f, 0.8f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(box_in_view(c.m, c.lo, c.hi), c.in_view) << c.name;
}

TEST(ResourceOps, PlaceholderIsOneDataTexel) {
    auto g = GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    const ViewedTexture t = create_placeholder_texture(g->device, "empty water index");
    EXPECT_TRUE(t.view.is_valid());
    EXPECT_EQ(t.texture.label(), "empty water index");
    EXPECT_EQ(t.texture.size(), (gpu::Extent3d{1, 1, 1}));
    EXPECT_EQ(t.texture.format(), gpu::TextureFormat::Rgba32Uint);
    EXPECT_EQ(t.texture.usage(), gpu::TextureUsage::TextureBinding);
    // One texel of four 32-bit words is 16 bytes, so the device counts nothing beside it.
    EXPECT_EQ(g->device.live_bytes(), 16u);
}

}  // namespace
}  // namespace tovek::render
