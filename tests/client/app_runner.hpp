#pragma once
// The App run by a test's event loop: every event of the loop goes to the
// App, and after each of its idle steps the test decides whether the run is
// over; the scripted form plays the test's steps in turn and sends the
// input a player would.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "client/app/app.hpp"
#include "platform/window/event_loop.hpp"

namespace tovek::client {

class AppRunner : public window::Application {
public:
    explicit AppRunner(App& app) : app_(app) {}
    void resumed(window::ActiveLoop& l) override { app_.resumed(l); }
    void window_event(window::ActiveLoop& l, window::WindowId id, const window::WindowEvent& e) override {
        app_.window_event(l, id, e);
    }
    void device_event(window::ActiveLoop& l, window::DeviceId id, const window::DeviceEvent& e) override {
        app_.device_event(l, id, e);
    }
    void about_to_wait(window::ActiveLoop& l) override {
        app_.about_to_wait(l);
        loop_ = &l;
        if (l.exiting() || app_.exiting()) return;
        if (after_idle()) app_.begin_exit(l);
    }

protected:
    // The test's turn after an idle step of the App; true ends the run.
    virtual bool after_idle() = 0;

    App& app_;
    window::ActiveLoop* loop_ = nullptr;
};

// Plays the steps in turn, each after an idle step until it answers that
// it is done; the run ends after the last, or after `idle_limit` idle steps.
class ScriptedApp : public AppRunner {
public:
    using Step = std::function<bool()>;
    ScriptedApp(App& app, std::vector<Step> steps,
                std::uint64_t idle_limit = std::numeric_limits<std::uint64_t>::max())
        : AppRunner(app), steps_(std::move(steps)), idle_limit_(idle_limit) {}
    std::size_t done_steps() const { return next_; }

    // A key pressed and released on the physical key `code`.
    void press(window::KeyCode code) {
        window::KeyboardInput k;
        k.physical.code = code;
        app_.window_event(*loop_, 1, k);
        k.state = window::ElementState::Released;
        app_.window_event(*loop_, 1, k);
    }
    void click(window::MouseButton::Kind button = window::MouseButton::Kind::Left) {
        window::MouseInput m;
        m.button.kind = button;
        app_.window_event(*loop_, 1, m);
        m.state = window::ElementState::Released;
        app_.window_event(*loop_, 1, m);
    }
    void point_at(double x, double y) {
        app_.window_event(*loop_, 1, window::CursorEntered{});
        app_.window_event(*loop_, 1, window::CursorMoved{x, y});
    }
    void type(std::string text) {
        app_.window_event(*loop_, 1, window::Ime{window::Ime::Kind::Commit, std::move(text), std::nullopt});
    }

protected:
    bool after_idle() override {
        if (next_ < steps_.size() && steps_[next_]()) ++next_;
        return next_ == steps_.size() || ++idle_steps_ > idle_limit_;
    }

private:
    std::vector<Step> steps_;
    std::uint64_t idle_limit_;
    std::size_t next_ = 0;
    std::uint64_t idle_steps_ = 0;
};

}  // namespace tovek::client
