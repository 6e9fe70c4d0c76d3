#pragma once
// The App watched by a test: a real join of the loopback server's match,
// recorded to be played; a clock whose every reading takes time; a loop
// application that runs the App with a step of the test's after each idle
// step; and a renderer whose frames take time on a manual clock and hand
// what they were given to the test; the keys a player presses.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "client/app/app.hpp"
#include "client/presentation/renderer_port.hpp"
#include "net/replay_recording.hpp"
#include "render/application_atlas.hpp"
#include "platform/os/clock.hpp"
#include "support/client/null_renderer.hpp"
#include "app_runner.hpp"

namespace tovek::client {

// The join recorded from its start to `after_playing` ticks past the moment
// it plays (or, `on_a_team`, past the moment its player, having chosen the
// first team, is alive in its own view), with `bots` players of the
// server's own in the match; null when the recording failed (the test has
// failed then too).
net::SharedRecording record_loopback_match(int after_playing, bool on_a_team = false, std::size_t bots = 0);

// Every reading of the time moves the manual clock on by `cost`, as if the
// work between two readings took that long.
class CostlyClock final : public os::Clock {
public:
    CostlyClock(os::ManualClock& clock, std::chrono::nanoseconds cost) : clock_(clock), cost_(cost) {}
    os::MonotonicTime now_monotonic() const override {
        clock_.advance(cost_);
        return clock_.now_monotonic();
    }
    os::WallTime now_wall() const override { return clock_.now_wall(); }

private:
    os::ManualClock& clock_;
    std::chrono::nanoseconds cost_;
};

// A key pressed or released on the physical key `code`.
inline window::KeyboardInput key_input(window::KeyCode code, bool pressed) {
    window::KeyboardInput k;
    k.physical.code = code;
    k.state = pressed ? window::ElementState::Pressed : window::ElementState::Released;
    return k;
}

// Runs the App, and after each idle step the callback, until it answers
// true or the loop gives up.
class AppWatch final : public ScriptedApp {
public:
    AppWatch(App& app, std::function<bool()> step) : ScriptedApp(app, {std::move(step)}) {}
};

// Each frame takes `frame_time` of `clock` and is shown to `on_frame` with
// the interface it was composed with, while the frame's presentation (the
// models `inputs` points into) still exists.
struct WatchedRenderer final : tovek::test::NullRenderer {
    os::ManualClock* clock = nullptr;
    std::chrono::nanoseconds frame_time{16'666'667};
    std::function<void(const FrameInputs&, const draw2d::InterfaceGeometry&)> on_frame;
    // The models the application handed over last, shared by the copies
    // the renderer factory makes.
    std::shared_ptr<render::ApplicationAtlas> atlas = std::make_shared<render::ApplicationAtlas>();
    // A present mode without vertical sync.
    bool present_mode_vsync() const override { return false; }
    void replace_application_atlas(std::vector<render::ModelExtent> description,
                                   std::vector<mesh::ChunkMesh> pixels) override {
        *atlas = render::ApplicationAtlas{std::move(description), std::move(pixels)};
    }
    core::Result<RenderedFrame> render_frame(const FrameInputs& inputs, draw2d::InterfaceGeometry& interface) override {
        if (clock) clock->advance(frame_time);
        if (on_frame) on_frame(inputs, interface);
        return RenderedFrame{true, {}, {}};
    }
};

}  // namespace tovek::client
