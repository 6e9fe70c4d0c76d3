/*
 * Connects the frame to the smoke renderer. prepare_frame_smoke has to run before
 * draw_frame_smoke: it uploads the fields, passes the outcome to the chunk renderer's memory
 * admission and decides whether the frame goes on; the draw then uses the state it left.
 */
#include "render/smoke/smoke_frame.hpp"

#include "render/smoke/smoke_renderer.hpp"

namespace tovek::render {

core::Result<SmokeStep> prepare_frame_smoke(Renderer& r, const FrameRequest& request, bool shown,
                                            const glm::mat4& view_projection) {
    // No renderer is created while there is nothing to show; an existing one is kept for later
    // frames.
    if (!shown || !request.smoke || !request.presentation) {
        if (r.smoke) r.smoke->clear_draw();
        return SmokeStep::Ready;
    }
    if (!r.smoke)
        r.smoke = std::make_unique<SmokeRenderer>(r.device, r.surface_config.format, r.state.camera_layout, *r.clock,
                                                  r.report);
    // The scene's size, which can be below the window's: the smoke's rectangles are in pixels of
    // this target.
    const Size2 size = r.targets.current_size();
    SmokeFrameCamera camera;
    camera.view_projection = view_projection;
    camera.cell = request.eye.cell;
    camera.width = size.width;
    camera.height = size.height;
    ChunkRenderer& chunks = *r.chunks;
    TOVEK_TRY(const SmokeReport report, r.smoke->upload_fields(r.device, r.queue, camera, *request.smoke,
                                                               request.weapons, r.targets.depth_view(),
                                                               chunks.dynamic_tally));
    SmokeUploadReport upload;
    upload.needs_admission = report.out_of_memory;
    upload.ready = report.ready;
    upload.bytes = r.smoke->pending_bytes();
    // Admission gets the release as a callback, which retires the atlases into the same tally the
    // upload used.
    const SmokeTargetOutcome outcome =
        chunks.prepare_smoke_target(upload, [&] { return r.smoke->release(chunks.dynamic_tally); });
    if (outcome.message) return core::fail(core::other_error(*outcome.message));
    return outcome.ready ? SmokeStep::Ready : SmokeStep::Skip;
}

void draw_frame_smoke(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& colour, bool shown,
                      const FrameRequest& request) {
    if (!shown || !request.smoke || !r.smoke) return;
    r.smoke->draw(encoder, colour, r.state.camera_group);
}

}  // namespace tovek::render
