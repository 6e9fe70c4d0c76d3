/*
 * Moves a texture's ownership between holders, with holding_ marking the one that must destroy it.
 * Each transfer clears the source's flag, so its destructor leaves the texture alone.
 */
#include "render/owned_texture.hpp"

#include "core/assert.hpp"

namespace tovek::render {

OwnedTexture OwnedTexture::create(gpu::Device& device, const gpu::TextureDescriptor& descriptor) {
    return OwnedTexture(device.create_texture(descriptor), descriptor);
}

OwnedTexture::OwnedTexture(OwnedTexture&& other) noexcept
    : texture_(std::move(other.texture_)), descriptor_(std::move(other.descriptor_)), holding_(other.holding_) {
    other.holding_ = false;
}

OwnedTexture& OwnedTexture::operator=(OwnedTexture&& other) noexcept {
    // Without this test a self-move would destroy the texture it is meant to keep.
    if (this != &other) {
        release();
        texture_ = std::move(other.texture_);
        descriptor_ = std::move(other.descriptor_);
        holding_ = other.holding_;
        other.holding_ = false;
    }
    return *this;
}

void OwnedTexture::release() {
    // The flag is cleared afterwards, so a second call does nothing.
    if (holding_ && texture_) texture_.destroy();
    holding_ = false;
    texture_ = {};
}

ViewedTexture take_owned_texture_view(OwnedTexture& holder) {
    TOVEK_ASSERT(holder.holding_, "owned texture");
    holder.holding_ = false;
    ViewedTexture out = owned_texture_with_view(std::move(holder.texture_), holder.descriptor_);
    holder.texture_ = {};
    return out;
}

ViewedTexture owned_texture_with_view(gpu::Texture texture, gpu::TextureDescriptor descriptor) {
    // The view has to be made before the texture is moved into the result.
    gpu::TextureView view = texture.create_view();
    return ViewedTexture{std::move(texture), std::move(view), std::move(descriptor)};
}

}  // namespace tovek::render
