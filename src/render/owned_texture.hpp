#pragma once
// A freshly created texture that is not installed yet. If its holder goes
// away still holding it (an abandoned candidate), the texture is destroyed at
// once, so its memory comes back now rather than whenever the last handle
// happens to go.

#include <optional>

#include "platform/gpu/device.hpp"

namespace tovek::render {

// A texture with a view of the whole of it and the values it was created with.
struct ViewedTexture {
    gpu::Texture texture;
    gpu::TextureView view;
    gpu::TextureDescriptor descriptor;
};

class OwnedTexture {
public:
    OwnedTexture() = default;
    OwnedTexture(gpu::Texture texture, gpu::TextureDescriptor descriptor)
        : texture_(std::move(texture)), descriptor_(std::move(descriptor)), holding_(true) {}
    // Creates the texture from the descriptor.
    static OwnedTexture create(gpu::Device& device, const gpu::TextureDescriptor& descriptor);

    OwnedTexture(OwnedTexture&& other) noexcept;
    OwnedTexture& operator=(OwnedTexture&& other) noexcept;
    OwnedTexture(const OwnedTexture&) = delete;
    OwnedTexture& operator=(const OwnedTexture&) = delete;
    ~OwnedTexture() { release(); }

    bool holding() const noexcept { return holding_; }
    const gpu::Texture& texture() const noexcept { return texture_; }
    const gpu::TextureDescriptor& descriptor() const noexcept { return descriptor_; }

    // Destroys the held texture now; nothing once taken.
    void release();

private:
    friend ViewedTexture take_owned_texture_view(OwnedTexture& holder);

    gpu::Texture texture_;
    gpu::TextureDescriptor descriptor_;
    bool holding_ = false;
};

// Takes the texture out of the holder with its default view. Taking from an
// empty holder is a programming error.
ViewedTexture take_owned_texture_view(OwnedTexture& holder);
// The same for a texture that no holder holds.
ViewedTexture owned_texture_with_view(gpu::Texture texture, gpu::TextureDescriptor descriptor);

}  // namespace tovek::render
