#pragma once
// What run() builds before the loop starts and hands to the application.

#include <memory>
#include <optional>

#include "client/shell/command_line.hpp"
#include "client/shell/release_check.hpp"
#include "client/parts/session_host.hpp"
#include "frontend/browser/server_browser.hpp"
#include "settings/settings.hpp"

namespace tovek::client {

struct AppParts {
    ClientSession session;
    std::shared_ptr<NativeText> native_text;
    settings::Settings settings;
    CommandLine options;
    // Without one the application keeps a browser without a profile folder,
    // whose book refuses every change and every join.
    std::optional<frontend::ServerBrowser> browser;
    ReleaseCheck release_check;  // no receiving end: no check running
};

}  // namespace tovek::client
