#pragma once
// The renderer as the shell calls it: start-up on the window, the pending
// failure text and the shared graphics fault kind, resizing, the present
// mode, the per-session resets, idle-time preparation and the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/window/window.hpp"
#include "sim/duration.hpp"
#include "world/world.hpp"

namespace tovek::client {

class Renderer {
public:
    virtual ~Renderer() = default;
    // A failure text left by an operation that failed, if any.
    virtual std::optional<std::string> frame_error() const = 0;
    // The fault the graphics-error callbacks recorded: 0 none, 1 device
    // lost, 2 out of memory, other values any other failure.
    virtual std::uint8_t fault_kind() const = 0;
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // Automatic with vertical sync (true) or without.
    virtual bool present_mode_vsync() const = 0;
    virtual void set_present_mode_vsync(bool vsync) = 0;
    virtual void rebuild_camera_group() = 0;
    virtual void clear_application_atlas() = 0;
    virtual std::optional<std::string> prepare_idle(const world::World& world, std::uint64_t revision,
                                                    sim::Duration offered) = 0;
    // One frame; the error text, or whether a frame was presented.
    virtual core::Result<bool> render_frame() = 0;
};

// Starts a renderer on the shared window (create_presentation_surface).
using RendererFactory =
    std::function<core::Result<std::unique_ptr<Renderer>>(const std::shared_ptr<window::Window>& window)>;

}  // namespace tovek::client
