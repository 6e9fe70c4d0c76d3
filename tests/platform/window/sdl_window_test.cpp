// Tests of the SDL window layer. They need a display and skip without one;
// CTest runs them under xvfb-run (label "window").
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/sdl_event_loop.hpp"
#include "recording_app.hpp"

namespace tovek::window {
namespace {

using namespace std::chrono_literals;
using test::RecordingApp;

// Gives each test a real event loop of its own. A skip or a failed assertion in SetUp keeps the
// test body from running, so the bodies use loop without a null check. The loop is destroyed with
// the fixture, which matters because a second one cannot be built while the first exists.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (ctest -L window runs it under Xvfb)";
        auto built = EventLoopBuilder{}.build();
        ASSERT_TRUE(built.ok()) << built.error().text();
        loop = std::move(built).value();
    }
    std::unique_ptr<EventLoop> loop;
};

WindowAttributes game_window() {
    WindowAttributes a;
    a.title = "TOVEK / OF SKERNS 0.77.0 (2026.11.7.7)";
    // Four bytes for each pixel of a square icon, all at full value: opaque white.
    a.icon_rgba.assign(kIconSide * kIconSide * 4, 0xFF);
    a.inner_size = Size{1280, 720};
    a.min_inner_size = Size{640, 360};
    return a;
}

TEST_F(SdlWindow, OpensWithTitleAndKeepsTheMinimumSize) {
    RecordingApp app;
    std::shared_ptr<Window> w;
    // Taken before the run starts, so the 200 ms cover creating the window as well as applying the
    // size request.
    const auto settle = std::chrono::steady_clock::now() + 200ms;
    app.on_resumed = [&](ActiveLoop& l) {
        auto r = l.create_window(game_window());
        ASSERT_TRUE(r.ok()) << r.error().text();
        w = std::move(r).value();
        ASSERT_NE(sdl_window_handle(*w), nullptr);
        EXPECT_STREQ(SDL_GetWindowTitle(sdl_window_handle(*w)), "TOVEK / OF SKERNS 0.77.0 (2026.11.7.7)");
        EXPECT_EQ(w->inner_size(), (Size{1280, 720}));
        EXPECT_TRUE(SDL_GetWindowFlags(sdl_window_handle(*w)) & SDL_WINDOW_OPENGL);
        // Deliberately below the 640 by 360 minimum; the size read after the run shows whether the
        // limit held against the program's own request.
        w->request_inner_size(Size{320, 200});
        l.set_wait_until(settle);
    };
    app.on_about_to_wait = [&](ActiveLoop& l) {
        // Compares the time instead of counting idle steps, since window events can bring idle
        // steps before the deadline.
        if (std::chrono::steady_clock::now() >= settle) l.exit();
    };
    ASSERT_TRUE(loop->run_app(app).ok());
    const Size s = w->inner_size();
    EXPECT_GE(s.width, 640u);
    EXPECT_GE(s.height, 360u);
    // The keyboard layout of the X server gives the character keys captions.
    EXPECT_EQ(w->key_label(keys::KeyA), "a");
}

TEST_F(SdlWindow, ButtonNumbersFollowThePlayersMouse) {
    RecordingApp app;
    std::shared_ptr<Window> w;
    app.on_resumed = [&](ActiveLoop& l) {
        w = l.create_window(game_window()).value();
        for (Uint8 button : {Uint8{SDL_BUTTON_RIGHT}, Uint8{SDL_BUTTON_MIDDLE}, Uint8{SDL_BUTTON_X1}, Uint8{9}}) {
            SDL_Event e{};
            // The presses go through SDL's own queue, so the loop translates them just as it does
            // real ones. SDL_PushEvent copies the event, so the local may go out of scope.
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.windowID = SDL_GetWindowID(sdl_window_handle(*w));
            e.button.button = button;
            e.button.state = SDL_PRESSED;
            SDL_PushEvent(&e);
        }
    };
    app.on_window_event = [&](ActiveLoop& l, const WindowEvent& e) {
        // Button 9 was pushed last and is the only one reported as Other, so the three before it
        // have been delivered by the time the loop exits.
        if (const auto* b = std::get_if<MouseInput>(&e); b && b->button.kind == MouseButton::Kind::Other) l.exit();
    };
    ASSERT_TRUE(loop->run_app(app).ok());
    std::vector<MouseButton> got;
    for (const WindowEvent& e : app.events)
        if (const auto* b = std::get_if<MouseInput>(&e)) got.push_back(b->button);
    // Buttons with a name of their own carry the number 0; only Other keeps the number SDL gave,
    // here 9. The X1 button comes out as Back.
    const std::vector<MouseButton> want = {{MouseButton::Kind::Right, 0},
                                           {MouseButton::Kind::Middle, 0},
                                           {MouseButton::Kind::Back, 0},
                                           {MouseButton::Kind::Other, 9}};
    EXPECT_EQ(got, want);
}

// A chord left queued by a slow frame (Ctrl, A, Ctrl released, A released)
// is taken in one step: each key comes after the modifiers of its own moment.
TEST_F(SdlWindow, EachQueuedKeyComesAfterTheModifiersOfItsMoment) {
    RecordingApp app;
    std::shared_ptr<Window> w;
    app.on_resumed = [&](ActiveLoop& l) {
        w = l.create_window(game_window()).value();
        // Every pushed key event carries its own modifier state in keysym.mod. The expected order
        // depends on the loop reading that field for each event rather than the state at the end
        // of the queue.
        const auto push = [&](SDL_Scancode code, bool down, Uint16 mod) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = SDL_GetWindowID(sdl_window_handle(*w));
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        };
        push(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
        push(SDL_SCANCODE_A, true, KMOD_LCTRL | KMOD_NUM);  // a lock is no modifier
        push(SDL_SCANCODE_LCTRL, false, KMOD_NONE);
        push(SDL_SCANCODE_A, false, KMOD_NONE);
    };
    app.on_window_event = [&](ActiveLoop& l, const WindowEvent& e) {
        // The release of A is the last event pushed, so exiting on it leaves the whole chord in
        // the log.
        if (const auto* k = std::get_if<KeyboardInput>(&e);
            k && k->physical.code == keys::KeyA && k->state == ElementState::Released)
            l.exit();
    };
    ASSERT_TRUE(loop->run_app(app).ok());
    std::vector<std::string> keys_seen;
    // A real window also reports focus, size and redraw events at moments the test does not
    // control, so only lines that begin with key or modifiers are compared.
    for (const std::string& line : app.log)
        if (line.rfind("key ", 0) == 0 || line.rfind("modifiers ", 0) == 0) keys_seen.push_back(line);
    // Ctrl down changes the bits from 0 to 32, which is logged before the key itself. A down
    // differs only by the lock, so no modifiers line appears. Ctrl up brings the bits back to 0,
    // again ahead of its key line, and A up changes nothing.
    const std::vector<std::string> want = {"modifiers 32",        "key Code(ControlLeft) down", "key Code(KeyA) down",
                                           "modifiers 0",         "key Code(ControlLeft) up",   "key Code(KeyA) up"};
    EXPECT_EQ(keys_seen, want);
}

TEST_F(SdlWindow, RedrawAskedInTheIdleStepComesAtOnce) {
    RecordingApp app;
    std::shared_ptr<Window> w;
    std::chrono::steady_clock::time_point asked;
    int idle = 0;
    app.on_resumed = [&](ActiveLoop& l) { w = l.create_window(game_window()).value(); };
    app.on_about_to_wait = [&](ActiveLoop& l) {
        // A wake-up far away must not delay a redraw asked for now.
        l.set_wait_until(std::chrono::steady_clock::now() + 10s);
        // Only the first idle step asks, so asked keeps the time of that one request.
        if (++idle == 1) {
            asked = std::chrono::steady_clock::now();
            w->request_redraw();
        }
    };
    app.on_window_event = [&](ActiveLoop& l, const WindowEvent& e) {
        if (std::holds_alternative<RedrawRequested>(e)) l.exit();
    };
    ASSERT_TRUE(loop->run_app(app).ok());
    // One second lies far below the 10 s wake-up, so a loop that slept until the wake-up first
    // would fail here, while a slow machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
}

TEST_F(SdlWindow, WakesAtTheRequestedInstant) {
    RecordingApp app;
    // Fixed before run_app, so the time the loop needs to start counts toward the 30 ms.
    const auto target = std::chrono::steady_clock::now() + 30ms;
    std::chrono::steady_clock::time_point woke;
    int idle = 0;
    app.on_about_to_wait = [&](ActiveLoop& l) {
        // The first idle step only sets the wake-up; the second one is taken as the moment of
        // waking.
        if (++idle == 1) return l.set_wait_until(target);
        woke = std::chrono::steady_clock::now();
        l.exit();
    };
    ASSERT_TRUE(loop->run_app(app).ok());
    // Waking early is an error by any amount, while waking late is allowed within the bound below.
    EXPECT_GE(woke, target);
    EXPECT_LT(woke - target, 20ms);  // generous: a shared machine
}

TEST_F(SdlWindow, OnlyOneLoopAtATime) {
    // The fixture already holds a loop, so this build must be refused.
    const auto second = EventLoopBuilder{}.build();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text(), "an event loop exists already");
}

}  // namespace
}  // namespace tovek::window
