#pragma once
// The frame's smoke step: the smoke renderer is made on first use, this
// frame's fields are uploaded with the camera and memory is admitted for
// them; then the composite pass between the water and the held equipment.

#include <glm/mat4x4.hpp>

#include "render/frame_request.hpp"
#include "render/renderer.hpp"

namespace tovek::render {

enum class SmokeStep : std::uint8_t {
    Ready,  // drawn this frame, or nothing to draw
    Skip,   // the frame waits for the smoke's memory: not presented
};

// `shown`: not the overview and the scene is visible. A failure carries the
// text the frame returns.
core::Result<SmokeStep> prepare_frame_smoke(Renderer& r, const FrameRequest& request, bool shown,
                                            const glm::mat4& view_projection);

void draw_frame_smoke(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& colour, bool shown,
                      const FrameRequest& request);

}  // namespace tovek::render
