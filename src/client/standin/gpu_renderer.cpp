/*
 * Clears the window's surface and presents it through the GPU layer, with a fault record that is
 * also handed to the device callbacks. The factory builds instance, surface, adapter, record,
 * device and configuration in that order and returns the first error it meets. After that, the
 * renderer's configuration holds the size and present mode: resize and the vsync setter change it
 * and reconfigure the surface, and render_frame checks it before acquiring a texture.
 */
#include "client/standin/gpu_renderer.hpp"

#include "platform/gpu/fault_record.hpp"
#include "platform/window/sdl_event_loop.hpp"

namespace tovek::client {
namespace {

class ClearingRenderer final : public Renderer {
public:
    ClearingRenderer(std::shared_ptr<window::Window> window, gpu::Instance instance, gpu::Surface surface,
                     gpu::DeviceAndQueue device, gpu::SurfaceConfiguration config,
                     std::shared_ptr<gpu::GraphicsFaultRecord> record)
        : window_(std::move(window)), instance_(std::move(instance)), surface_(std::move(surface)),
          device_(std::move(device)), config_(std::move(config)), record_(std::move(record)) {}

    // The body runs before the members are destroyed, so the record is marked by the time device_
    // is released.
    ~ClearingRenderer() override {
        // Releasing the device during shutdown is not a fault.
        record_->mark_shutdown();
    }

    std::optional<std::string> frame_error() const override { return frame_error_; }
    std::uint8_t fault_kind() const override { return static_cast<std::uint8_t>(record_->fault()); }

    void resize(std::uint32_t width, std::uint32_t height) override {
        if (width != 0 && height != 0) {
            // Keeps each side within the device's texture limit: with a limit of 8192, a width of
            // 10000 becomes 8192.
            const std::uint32_t largest = device_.device.limits().max_texture_dimension_2d;
            width = std::min(width, largest);
            height = std::min(height, largest);
        }
        record_->set_viewport(width, height);
        config_.width = width;
        config_.height = height;
        // A zero side is stored but not configured; render_frame then skips frames until a later
        // resize brings a usable size.
        if (width != 0 && height != 0) surface_.configure(device_.device, config_);
    }

    bool present_mode_vsync() const override { return config_.present_mode == gpu::PresentMode::AutoVsync; }
    void set_present_mode_vsync(bool vsync) override {
        config_.present_mode = vsync ? gpu::PresentMode::AutoVsync : gpu::PresentMode::AutoNoVsync;
        // With a zero side the mode is just stored, and the next resize to a usable size applies
        // it.
        if (config_.width != 0 && config_.height != 0) surface_.configure(device_.device, config_);
    }
    void rebuild_camera_group() override {}
    void clear_application_atlas() override {}
    std::optional<std::string> prepare_idle(const world::World&, std::uint64_t, sim::Duration) override {
        return std::nullopt;
    }

    core::Result<bool> render_frame() override {
        if (config_.width == 0 || config_.height == 0) return false;
        gpu::SurfaceTexture frame = surface_.get_current_texture();
        switch (frame.status) {
            case gpu::AcquireStatus::Acquired: break;
            case gpu::AcquireStatus::Outdated:
            case gpu::AcquireStatus::Lost:
                // The surface no longer matches the window or was lost, so it is configured again
                // and this frame is skipped; the next call acquires a new texture.
                surface_.configure(device_.device, config_);
                return false;
            case gpu::AcquireStatus::Timeout:
            case gpu::AcquireStatus::Occluded: return false;
            case gpu::AcquireStatus::Validation:
                return core::fail(core::other_error("Graphics surface validation failed."));
        }
        gpu::CommandEncoder encoder = device_.device.create_command_encoder("frame");
        {
            gpu::RenderPassDescriptor pass;
            pass.label = "clear";
            pass.color_attachments.push_back(
                {frame.texture.create_view(), gpu::LoadOp::Clear, gpu::Color{0.02, 0.03, 0.05, 1.0},
                 gpu::StoreOp::Store});
            // The clear comes from the attachment's load operation, so the pass ends without a
            // draw.
            gpu::RenderPass rp = encoder.begin_render_pass(pass);
            rp.end();
        }
        device_.queue.submit(encoder.finish());
        record_->note_frame_submitted();
        surface_.present();
        // A suboptimal frame is still shown; reconfiguring waits until after present, because the
        // acquired texture is in use until then.
        if (frame.suboptimal) surface_.configure(device_.device, config_);
        (void)device_.device.poll(false);
        return true;
    }

private:
    // Members are destroyed in reverse order, so the device goes before the surface, the surface
    // before the instance, and the window reference last.
    std::shared_ptr<window::Window> window_;
    gpu::Instance instance_;
    gpu::Surface surface_;
    gpu::DeviceAndQueue device_;
    gpu::SurfaceConfiguration config_;
    std::shared_ptr<gpu::GraphicsFaultRecord> record_;
    std::optional<std::string> frame_error_;
};

}  // namespace

core::Result<std::unique_ptr<Renderer>> create_presentation_surface(
    const std::shared_ptr<window::Window>& window, const std::function<void(gpu::Instance&)>& prepare) {
    SDL_Window* handle = window::sdl_window_handle(*window);
    if (handle == nullptr) return core::fail(core::other_error("The window has no graphics surface."));
    auto instance = gpu::Instance::from_environment();
    if (!instance) return core::fail(instance.error());
    if (prepare) prepare(*instance);
    auto surface = instance->create_surface(handle);
    if (!surface) return core::fail(surface.error());
    auto adapter = instance->request_adapter(&*surface);
    if (!adapter) return core::fail(adapter.error());
    const window::Size size = window->inner_size();
    // Created before the device is requested, so that a failed request can be reported to it.
    auto record = gpu::GraphicsFaultRecord::create(adapter->info(), size.width, size.height);
    auto device = adapter->request_device(gpu::DeviceDescriptor{"tovek device", adapter->limits()});
    if (!device) {
        gpu::report_device_request_failure(*record, device.error());
        return core::fail(device.error());
    }
    gpu::install_fault_callbacks(device->device, record);
    auto config = surface->default_config(*adapter, size.width, size.height);
    if (!config) return core::fail(core::other_error("The graphics surface offers no format."));
    // A window with a zero side starts with its surface unconfigured, and resize configures it
    // later.
    if (size.width != 0 && size.height != 0) surface->configure(device->device, *config);
    record->mark_running();
    return std::unique_ptr<Renderer>(std::make_unique<ClearingRenderer>(window, std::move(*instance),
                                                                         std::move(*surface), std::move(*device),
                                                                         std::move(*config), std::move(record)));
}

}  // namespace tovek::client
