#pragma once
// The front-end host: the server browser, the front end's screens, the
// release check, the replay menus with their file work, the client-mods
// screen and the map export, with the adapters through which each of them
// reaches the application.

#include <memory>
#include <optional>
#include <string>

#include "client/client_mods_host.hpp"
#include "client/front_host.hpp"
#include "client/release_check.hpp"
#include "client/replay_host.hpp"
#include "frontend/browser/server_browser.hpp"
#include "frontend/map_export.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "frontend/replay_file_work.hpp"
#include "frontend/replay_menus.hpp"
#include "frontend/screens/front_end.hpp"

namespace tovek::client {

class App;

class MenuHost final {
public:
    // The adapters reach the application through `app`; the front end edits
    // its fields through the interface's `edit`.
    MenuHost(frontend::ServerBrowser browser, ReleaseCheck release_check, ui::TextEditor& edit, App& app);
    ~MenuHost();

    frontend::ServerBrowser browser;
    // The direct-join address the front end keeps.
    std::string direct_join;
    std::unique_ptr<FrontHost> front_host;
    std::unique_ptr<frontend::FrontEnd> front;
    ReleaseCheck release_check;
    frontend::ReplayFileWork replay_file_work;
    std::unique_ptr<ReplayHost> replay_host;
    std::unique_ptr<frontend::ReplayMenus> replay_menus;
    // The client-mods screen (built before it, released after it: its host).
    std::unique_ptr<ClientModsHostOfApp> mods_host;
    std::unique_ptr<frontend::ClientModsScreen> mods_screen;
    std::optional<frontend::MapExport> map_export;
    std::string map_export_target;  // the path the running export writes
    // Job results taken during a frame, until the frame hands them on.
    std::optional<std::string> pending_export;
    std::optional<std::string> pending_replay;
};

}  // namespace tovek::client
