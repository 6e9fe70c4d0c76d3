/*
 * Turns a run of the event loop into a list of short strings that a test can compare in one go.
 * The handlers add their entry to log first and only then call the hook, if the test has set one,
 * so an entry stands before whatever its hook causes. Window events pass through describe, which
 * picks the text by the type held in the variant, and are also kept whole in events.
 */
#pragma once
// An application that writes down every handler call, for window-layer tests.

#include <functional>
#include <string>
#include <vector>

#include "platform/window/event_loop.hpp"

namespace tovek::window::test {

// Declared early because window_event calls it ahead of the inline definition further down.
std::string describe(const WindowEvent& event);

// Unset hooks are skipped, so a test sets just those it needs. Hooks that capture locals by
// reference need those locals to live until run_app returns.
struct RecordingApp : Application {
    std::vector<std::string> log;
    std::vector<WindowEvent> events;
    std::function<void(ActiveLoop&)> on_resumed;
    std::function<void(ActiveLoop&, const WindowEvent&)> on_window_event;
    std::function<void(ActiveLoop&)> on_about_to_wait;

    void resumed(ActiveLoop& loop) override {
        log.push_back("resumed");
        if (on_resumed) on_resumed(loop);
    }
    void window_event(ActiveLoop& loop, WindowId, const WindowEvent& event) override {
        log.push_back(describe(event));
        // The copy keeps what the text leaves out, such as the number of an Other mouse button.
        events.push_back(event);
        if (on_window_event) on_window_event(loop, event);
    }
    void device_event(ActiveLoop&, DeviceId, const DeviceEvent& event) override {
        // Expects MouseMotion; std::get throws std::bad_variant_access for any other alternative.
        const auto& m = std::get<MouseMotion>(event);
        // The casts drop fractions, so expected strings hold whole numbers: a motion of 3 and -4
        // reads motion 3 -4.
        log.push_back("motion " + std::to_string(static_cast<int>(m.dx)) + " " + std::to_string(static_cast<int>(m.dy)));
    }
    void about_to_wait(ActiveLoop& loop) override {
        log.push_back("about_to_wait");
        if (on_about_to_wait) on_about_to_wait(loop);
    }
};

inline std::string describe(const WindowEvent& event) {
    // std::visit needs a call that fits every alternative, so an event type added without a
    // matching overload stops the build here.
    struct V {
        std::string operator()(const Resized& e) const {
            return "resized " + std::to_string(e.width) + "x" + std::to_string(e.height);
        }
        std::string operator()(const Moved&) const { return "moved"; }
        std::string operator()(const ScaleFactorChanged&) const { return "scale"; }
        std::string operator()(const CloseRequested&) const { return "close"; }
        std::string operator()(const Focused& e) const { return e.focused ? "focused" : "unfocused"; }
        std::string operator()(const Occluded& e) const { return e.occluded ? "occluded" : "visible"; }
        std::string operator()(const DroppedFile& e) const { return "dropped " + e.path; }
        std::string operator()(const KeyboardInput& e) const {
            return "key " + to_string(e.physical) + (e.state == ElementState::Pressed ? " down" : " up");
        }
        std::string operator()(const ModifiersChanged& e) const { return "modifiers " + std::to_string(e.bits); }
        std::string operator()(const Ime& e) const {
            // Indexed by the numeric value of kind, so the order must follow the enumerators.
            static const char* kinds[] = {"enabled", "preedit", "commit", "disabled"};
            // Kind value 2 with text x gives ime commit x; with empty text the trailing space is
            // left out as well.
            return std::string("ime ") + kinds[static_cast<int>(e.kind)] + (e.text.empty() ? "" : " " + e.text);
        }
        std::string operator()(const CursorMoved&) const { return "cursor"; }
        std::string operator()(const CursorEntered&) const { return "entered"; }
        std::string operator()(const CursorLeft&) const { return "left"; }
        std::string operator()(const MouseWheel&) const { return "wheel"; }
        std::string operator()(const MouseInput& e) const {
            // Also indexed by enum value. The button's own number is not printed, so Other buttons
            // all read alike in the log.
            static const char* kinds[] = {"Left", "Right", "Middle", "Back", "Forward", "Other"};
            return std::string("button ") + kinds[static_cast<int>(e.button.kind)] +
                   (e.state == ElementState::Pressed ? " down" : " up");
        }
        std::string operator()(const RedrawRequested&) const { return "redraw"; }
    };
    return std::visit(V{}, event);
}

}  // namespace tovek::window::test
