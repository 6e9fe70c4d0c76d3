/*
 * Checks on the fake backend who frees a GPU texture's memory: a holder destroyed while still
 * holding its texture releases the bytes, but one whose texture was taken leaves it alive with its
 * view. Both tests close an inner scope first, so the holder's destructor has run before they
 * check.
 */
#include "render/owned_texture.hpp"

#include <gtest/gtest.h>

#include "platform/gpu/gpu_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::testing::GpuDevice;

// At 4 bytes a texel, 16 × 16 texels make the 1024 live bytes both tests expect.
gpu::TextureDescriptor descriptor(const char* label) {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {16, 16, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TextureBinding;
    return d;
}

TEST(OwnedTexture, AnAbandonedHolderFreesItsBytesAtOnce) {
    auto g = GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    gpu::Texture other_handle;
    {
        OwnedTexture holder = OwnedTexture::create(g->device, descriptor("candidate"));
        other_handle = holder.texture();  // a handle elsewhere would keep it alive
        EXPECT_EQ(g->device.live_bytes(), 16u * 16u * 4u);
    }
    EXPECT_EQ(g->device.live_bytes(), 0u);
    // The copy is invalid too, so the release destroys the texture itself instead of dropping one
    // reference.
    EXPECT_FALSE(other_handle.is_valid());
}

TEST(OwnedTexture, ATakenTextureStaysWithItsView) {
    auto g = GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    ViewedTexture viewed;
    {
        OwnedTexture holder = OwnedTexture::create(g->device, descriptor("installed"));
        viewed = take_owned_texture_view(holder);
        EXPECT_FALSE(holder.holding());
        OwnedTexture moved = std::move(holder);  // an empty holder moved and released does nothing
    }
    EXPECT_TRUE(viewed.texture.is_valid());
    EXPECT_TRUE(viewed.view.is_valid());
    EXPECT_EQ(viewed.view.texture(), viewed.texture);
    EXPECT_EQ(viewed.descriptor.label, "installed");
    EXPECT_EQ(g->device.live_bytes(), 16u * 16u * 4u);
    EXPECT_TRUE(g->uncaptured.empty());
}

}  // namespace
}  // namespace tovek::render
