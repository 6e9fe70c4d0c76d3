/*
 * Adapts the render library's renderer to the interface the shell calls. The factory at the end
 * takes the window's native handle, makes a graphics instance, starts the renderer on a surface
 * for that handle and wraps the result. From then on most calls forward to that one renderer
 * object, while the world and chunk calls do nothing or report success. Failures while starting
 * come back as the factory's error.
 */
#include "client/scene_renderer.hpp"

#include "platform/window/sdl_event_loop.hpp"
#include "render/frame.hpp"
#include "render/pipelines.hpp"
#include "render/renderer.hpp"
#include "render/title_artwork.hpp"

namespace tovek::client {
namespace {

class SceneRenderer final : public Renderer {
public:
    SceneRenderer(std::shared_ptr<window::Window> window, std::unique_ptr<render::Renderer> renderer)
        : window_(std::move(window)), renderer_(std::move(renderer)) {}

    std::optional<std::string> frame_error() const override { return renderer_->frame_error; }
    // The fault's enum value is passed on as a plain number, so its numbering must keep matching
    // the kinds that graphics_fault_text switches on.
    std::uint8_t fault_kind() const override {
        return static_cast<std::uint8_t>(renderer_->device_guard.record()->fault());
    }
    void resize(std::uint32_t width, std::uint32_t height) override { render::resize_surface(*renderer_, width, height); }
    bool present_mode_vsync() const override {
        // Any mode other than AutoVsync reads as off.
        return renderer_->surface_config.present_mode == gpu::PresentMode::AutoVsync;
    }
    void set_present_mode_vsync(bool vsync) override { render::set_present_mode(*renderer_, vsync); }
    void rebuild_camera_group() override {
        auto& r = *renderer_;
        // The new group replaces the stored one and binds the empty cloud-shadow view, so a real
        // cloud-shadow view bound before is dropped here.
        r.state.camera_group = render::create_camera_group(r.device, r.state.camera_layout, r.camera,
                                                           r.cloud_shadow_field, r.empty_cloud_shadow.view,
                                                           r.cloud_shadow_sampler);
    }
    void clear_application_atlas() override {
        auto& r = *renderer_;
        const auto image = render::initial_atlas_image();
        // Overwrites the whole atlas from its origin. The row stride equals the width, so the
        // image must be tightly packed at one byte per texel.
        r.queue.write_texture({r.ui_atlas, 0, {0, 0, 0}}, image, {0, render::kAtlasWidth, render::kAtlasHeight},
                              {render::kAtlasWidth, render::kAtlasHeight, 1});
    }
    std::optional<std::string> prepare_idle(const world::World&, std::uint64_t, sim::Duration) override {
        return std::nullopt;
    }
    // The renderer keeps no world picture, scale or chunk residency yet: the
    // frame only clears and presents, so every view is ready at once.
    void set_render_scale(float, SurfaceSize, SurfaceSize) override {}
    void reset_world(const world::World&) override {}
    void apply_world_changes(const world::World&, std::span<const world::Cell3>,
                             std::span<const std::pair<std::int64_t, std::int64_t>>) override {}
    std::optional<std::string> prepare_chunks(const FrameView&, sim::Duration, bool) override { return std::nullopt; }
    bool plan_chunk_budget(float, float) override { return true; }
    core::Result<RenderedFrame> render_frame(const FrameInputs&, draw2d::InterfaceGeometry&) override {
        auto presented = render::render_frame(*renderer_);
        if (!presented) return core::fail(presented.error());
        return RenderedFrame{*presented, {}, {}};
    }

private:
    // Members are destroyed in reverse order, so declaring the window first makes the renderer,
    // and with it the surface, go before it.
    std::shared_ptr<window::Window> window_;  // outlives the surface made on it
    std::unique_ptr<render::Renderer> renderer_;
};

}  // namespace

core::Result<std::unique_ptr<Renderer>> create_presentation_surface(const std::shared_ptr<window::Window>& window,
                                                                    const std::function<void(gpu::Instance&)>& prepare) {
    SDL_Window* handle = window::sdl_window_handle(*window);
    if (handle == nullptr) return core::fail(core::other_error("The window has no graphics surface."));
    auto instance = gpu::Instance::from_environment();
    if (!instance) return core::fail(instance.error());
    // The hook is optional and has to run here, because the instance is moved into start_renderer
    // next.
    if (prepare) prepare(*instance);
    auto renderer = render::start_renderer(std::move(*instance),
                                           [handle](gpu::Instance& i) { return i.create_surface(handle); });
    if (!renderer) return core::fail(renderer.error());
    return std::unique_ptr<Renderer>(std::make_unique<SceneRenderer>(window, std::move(*renderer)));
}

}  // namespace tovek::client
