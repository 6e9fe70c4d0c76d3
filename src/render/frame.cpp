#include "render/frame.hpp"

#include "render/surface_resize.hpp"

namespace tovek::render {

namespace {

bool configured(const Renderer& r) { return r.surface_config.width != 0 && r.surface_config.height != 0; }

}  // namespace

void resize_surface(Renderer& r, std::uint32_t width, std::uint32_t height) {
    const SurfaceResize plan = plan_surface_resize(width, height, r.device.limits().max_texture_dimension_2d, 1.0f);
    r.device_guard.record()->set_viewport(plan.surface.width, plan.surface.height);
    r.surface_config.width = plan.surface_ready ? plan.surface.width : 0;
    r.surface_config.height = plan.surface_ready ? plan.surface.height : 0;
    if (!plan.surface_ready) return;
    r.viewport = plan.surface;
    r.targets.resize(plan.surface, plan.scene.value_or(plan.surface));
    r.surface.configure(r.device, r.surface_config);
}

void set_present_mode(Renderer& r, bool vsync) {
    r.surface_config.present_mode = vsync ? gpu::PresentMode::AutoVsync : gpu::PresentMode::AutoNoVsync;
    if (configured(r)) r.surface.configure(r.device, r.surface_config);
}

core::Result<bool> render_frame(Renderer& r) {
    if (r.frame_error) return core::fail(core::other_error(*r.frame_error));
    if (!configured(r)) return false;
    gpu::SurfaceTexture frame = r.surface.get_current_texture();
    switch (frame.status) {
        case gpu::AcquireStatus::Acquired: break;
        case gpu::AcquireStatus::Outdated:
        case gpu::AcquireStatus::Lost:
            r.surface.configure(r.device, r.surface_config);
            return false;
        case gpu::AcquireStatus::Timeout:
        case gpu::AcquireStatus::Occluded: return false;
        case gpu::AcquireStatus::Validation: return core::fail(core::other_error(kSurfaceValidationText));
    }
    gpu::CommandEncoder encoder = r.device.create_command_encoder("frame");
    {
        // Without a scene the sky pass only clears to black.
        gpu::RenderPassDescriptor pass;
        pass.label = "sky and clouds";
        pass.color_attachments.push_back(
            {frame.texture.create_view(), gpu::LoadOp::Clear, gpu::Color{0, 0, 0, 1}, gpu::StoreOp::Store});
        gpu::RenderPass rp = encoder.begin_render_pass(pass);
        rp.end();
    }
    r.queue.submit(encoder.finish());
    r.device_guard.record()->note_frame_submitted();
    r.targets.retiring().hand_over(r.queue);
    r.surface.present();
    if (frame.suboptimal) r.surface.configure(r.device, r.surface_config);
    // A lost device shows through the fault record, which the caller reads.
    (void)r.device.poll(false);
    return true;
}

}  // namespace tovek::render
