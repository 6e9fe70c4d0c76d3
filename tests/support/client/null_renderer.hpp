#pragma once
// A renderer that draws nothing: no failure, no fault, every chunk ready and
// every frame presented at once. Tests and benchmarks derive from it and
// override only what their renderer does (a clock advanced by each frame,
// calls counted, faults set, a server stepped between frames).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "client/presentation/renderer_port.hpp"

namespace tovek::test {

struct NullRenderer : client::Renderer {
    std::optional<std::string> frame_error() const override { return std::nullopt; }
    std::uint8_t fault_kind() const override { return 0; }
    void resize(std::uint32_t, std::uint32_t) override {}
    // Automatic with vertical sync, the mode a window starts in.
    bool present_mode_vsync() const override { return true; }
    void set_present_mode_vsync(bool) override {}
    void rebuild_camera_group() override {}
    // A device of 256 MiB buffers.
    std::uint64_t largest_buffer() const override { return 268'435'456; }
    std::optional<std::string> prepare_idle(const world::World&, std::uint64_t, sim::Duration) override {
        return std::nullopt;
    }
    void set_render_scale(float, client::SurfaceSize, client::SurfaceSize) override {}
    void reset_world(const world::World&, std::uint64_t) override {}
    void apply_world_changes(const world::World&, std::span<const world::Cell3>,
                             std::span<const std::pair<std::int64_t, std::int64_t>>) override {}
    std::optional<std::string> prepare_chunks(const client::FrameView&, sim::Duration, bool) override {
        return std::nullopt;
    }
    bool plan_chunk_budget(float, float) override { return true; }
    core::Result<client::RenderedFrame> render_frame(const client::FrameInputs&,
                                                     draw2d::InterfaceGeometry&) override {
        return client::RenderedFrame{true, {}, {}};
    }
};

}  // namespace tovek::test
