#pragma once
// Where frames are shown: a window, or a headless surface of a given size
// (tests and windowless runs). The layer renders each frame into a texture of
// the configured size and format; `present` shows it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gpu/resources.hpp"
#include "platform/gpu/test_hooks.hpp"
#include "platform/gpu/types.hpp"

namespace tovek::gpu {

class Adapter;
class Device;

namespace detail {
struct SurfaceCore;
}

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;  // in order of preference
    std::vector<PresentMode> present_modes;
    std::vector<CompositeAlphaMode> alpha_modes;
};

struct SurfaceConfiguration {
    TextureUsage usage = TextureUsage::RenderAttachment;
    TextureFormat format = TextureFormat::Rgba8UnormSrgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PresentMode present_mode = PresentMode::AutoVsync;
    std::uint32_t desired_maximum_frame_latency = 2;
    CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
    std::vector<TextureFormat> view_formats;
};

struct SurfaceTexture {
    AcquireStatus status = AcquireStatus::Validation;
    bool suboptimal = false;  // Acquired, but the surface should be reconfigured after presenting
    Texture texture;          // with Acquired
};

class Surface {
public:
    Surface() = default;
    explicit Surface(std::shared_ptr<detail::SurfaceCore> core) : core_(std::move(core)) {}
    explicit operator bool() const noexcept { return core_ != nullptr; }

    SurfaceCapabilities capabilities(const Adapter& adapter) const;
    // The first capability format, automatic vsync, at the given size; none
    // when the surface offers no format.
    std::optional<SurfaceConfiguration> default_config(const Adapter& adapter, std::uint32_t width,
                                                       std::uint32_t height) const;
    // May be called again at any time. Its errors go to the device's scopes
    // (an unoffered format, a zero or too large size, a memory budget
    // exceeded by the surface's texture).
    void configure(const Device& device, const SurfaceConfiguration& configuration);
    // Acquired with the frame's texture; Occluded while the window is hidden
    // or minimised; Outdated when the window's size no longer matches the
    // configuration; Validation when not configured.
    SurfaceTexture get_current_texture();
    void present();

    // The size of the window's drawable area in pixels (headless: its set size).
    std::pair<std::uint32_t, std::uint32_t> drawable_size() const;
    // Headless surfaces: pretend the "window" changed size or was hidden.
    void set_headless_size(std::uint32_t width, std::uint32_t height);
    void set_headless_hidden(bool hidden);

    const std::shared_ptr<detail::SurfaceCore>& core() const noexcept { return core_; }

private:
    std::shared_ptr<detail::SurfaceCore> core_;
};

}  // namespace tovek::gpu
