#pragma once
// The renderer as start-up leaves it: the GPU handles, the configured
// surface, the scene targets, the fixed resources, layouts and pipelines.
// The frame renders from these.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/gpu/fault_record.hpp"
#include "platform/gpu/instance.hpp"
#include "platform/os/clock.hpp"
#include "render/allocation_check.hpp"
#include "render/application_atlas.hpp"
#include "render/chunk_renderer.hpp"
#include "render/field_texture.hpp"
#include "render/owned_texture.hpp"
#include "render/pipelines.hpp"
#include "render/scene_targets.hpp"
#include "render/scene_upscale.hpp"
#include "render/size2.hpp"
#include "render/smoke/smoke_renderer.hpp"
#include "render/water/water_optics.hpp"
#include "render/water/water_optics_pass.hpp"

namespace tovek::render {

// The device together with the fault record its callbacks write. Releasing
// it marks the record's phase as shutdown first, so the device's own
// destruction is not reported as a loss.
class DeviceGuard {
public:
    DeviceGuard() = default;
    DeviceGuard(std::shared_ptr<gpu::GraphicsFaultRecord> record, gpu::Device device)
        : record_(std::move(record)), device_(std::move(device)) {}
    DeviceGuard(DeviceGuard&& other) noexcept
        : record_(std::move(other.record_)), device_(std::exchange(other.device_, {})) {}
    DeviceGuard& operator=(DeviceGuard&& other) noexcept {
        if (this != &other) {
            release();
            record_ = std::move(other.record_);
            device_ = std::exchange(other.device_, {});
        }
        return *this;
    }
    ~DeviceGuard() { release(); }

    const std::shared_ptr<gpu::GraphicsFaultRecord>& record() const noexcept { return record_; }
    void release();

private:
    std::shared_ptr<gpu::GraphicsFaultRecord> record_;
    gpu::Device device_;
};

class FrameState;

class Renderer {
public:
    Renderer(gpu::TextureFormat surface_format, Size2 viewport, ReportSink sink);
    ~Renderer();

    gpu::Instance instance;
    gpu::Surface surface;
    gpu::Adapter adapter;
    gpu::AdapterInfo adapter_info;
    gpu::Device device;
    gpu::Queue queue;
    DeviceGuard device_guard;  // after the device: released before its handle goes
    gpu::SurfaceConfiguration surface_config;
    std::uint32_t surface_texel_bytes = 4;
    Size2 viewport;
    // The share of the window's size the scene is drawn at, as last set;
    // every resize keeps it.
    float render_scale = 1.0f;

    SceneTargets targets;
    std::optional<SceneUpscale> upscale;  // while the current targets are scaled

    ViewedTexture empty_cloud_shadow;   // "empty cloud shadow mask"
    gpu::Sampler cloud_shadow_sampler;  // "cloud shadow filtering"
    FieldTexture cloud_shadow_field;    // "cloud shadow mask", created on demand
    gpu::Buffer camera;                 // "camera", the 464-byte uniform
    gpu::Texture ui_atlas;              // "application UI atlas"
    gpu::Texture overview;              // "live terrain overview"
    // The application's models the frame draws, as last replaced.
    ApplicationAtlas atlas;
    RendererState state;

    // A fatal text of the frame side, once one arose.
    std::optional<std::string> frame_error;
    ReportSink report;

    // Time for the frame's budgets, animation and water clocks.
    const os::Clock* clock = &os::system_clock();
    os::MonotonicTime created{};
    // The water optics tables' operations and the groups that bind them;
    // the chunk renderer calls the operations, so they outlive it.
    WaterOpticsPass water_pass;
    std::unique_ptr<WaterOptics> water_optics;
    // Made on the first frame that shows smoke.
    std::unique_ptr<SmokeRenderer> smoke;
    // Declared last: their GPU objects go before the device.
    std::unique_ptr<ChunkRenderer> chunks;
    std::unique_ptr<FrameState> frame;
};

struct StartupOptions {
    // Standard-error lines: the adapter line and every allocation report.
    ReportSink print_line = write_report_to_stderr;
    gpu::FaultRecordEnvironment fault_environment = gpu::FaultRecordEnvironment::process();
    // Outlives the renderer.
    const os::Clock* clock = &os::system_clock();
};

using SurfaceFactory = std::function<core::Result<gpu::Surface>(gpu::Instance& instance)>;

// Runs start-up to its end: the ready renderer, or the one text the
// application shows as a fatal error. Waits for the GPU layer's answers by
// polling; nothing else runs on the calling thread meanwhile.
core::Result<std::unique_ptr<Renderer>> start_renderer(gpu::Instance instance, const SurfaceFactory& create_surface,
                                                       const StartupOptions& options = {});

// The fixed texts of start-up failures.
inline constexpr const char* kNoCompatibleSurfaceText = "no compatible presentation surface";
inline constexpr const char* kNoSrgbFormatText = "no sRGB surface format";
inline constexpr const char* kStartMemoryText = "Not enough graphics memory to start the renderer.";
inline constexpr const char* kStartFailedText = "Graphics initialization failed.";
inline constexpr const char* kUnsupportedFormatText = "Unsupported scene texture format.";
inline constexpr const char* kCloudShadowMemoryText = "Not enough graphics memory for the scene.";
inline constexpr const char* kCloudShadowFailedText = "Cloud shadow preparation failed.";

}  // namespace tovek::render
