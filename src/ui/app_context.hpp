#pragma once
// Everything the interface's application operations work on: the interface
// state, the bindings, the settings record and its store, the frame's
// geometry, the clock, and the ports to the session, the window, the front
// end, sound, the shell and the renderer. The shell's application builds one
// per call; tests build one over fakes.

#include <functional>
#include <string_view>

#include "platform/os/clock.hpp"
#include "platform/window/window.hpp"
#include "settings/settings.hpp"
#include "ui/app_ports.hpp"
#include "ui/controls.hpp"
#include "ui/interface_state.hpp"

namespace tovek::draw2d {
class InterfaceGeometry;
}

namespace tovek::ui {

class SettingsStore;

struct AppContext {
    InterfaceState& state;
    Controls& controls;
    settings::Settings& settings;
    SettingsStore* settings_store = nullptr;  // none: every save fails as without a settings folder
    draw2d::InterfaceGeometry* geometry = nullptr;
    const os::Clock& clock;
    // Diagnostics lines (written only with --diagnostics); may be empty.
    std::function<void(std::string_view)> diagnostics;
    SessionPort& session;
    window::Window* window = nullptr;  // none until the window exists
    FrontEndPort& front_end;
    CuePort& cues;
    ShellPort& shell;
    RendererPort& renderer;

    bool playing() const { return session.state() == SessionState::Playing; }
};

}  // namespace tovek::ui
