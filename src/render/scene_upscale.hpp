#pragma once
// Draws the scaled scene onto the presentation surface when the scene is
// rendered below window resolution: its own small module, sampler and pass.

#include "platform/gpu/device.hpp"

namespace tovek::render {

class SceneUpscale {
public:
    SceneUpscale(gpu::Device& device, gpu::TextureFormat surface_format, const gpu::TextureView& scaled_scene);

    // A new scaled-scene view after the targets were replaced.
    void rebind(gpu::Device& device, const gpu::TextureView& scaled_scene);
    // One pass onto the surface view, cleared to opaque black first.
    void draw(gpu::CommandEncoder& encoder, const gpu::TextureView& surface) const;

    const gpu::RenderPipeline& pipeline() const noexcept { return pipeline_; }

private:
    gpu::RenderPipeline pipeline_;
    gpu::BindGroupLayout layout_;
    gpu::Sampler sampler_;
    gpu::BindGroup group_;
};

}  // namespace tovek::render
