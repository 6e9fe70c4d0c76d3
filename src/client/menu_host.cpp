/*
 * Builds the menu screens with their adapters to the application, each adapter before the screen
 * that holds a reference to it.
 */
#include "client/menu_host.hpp"

namespace tovek::client {

MenuHost::MenuHost(frontend::ServerBrowser browser, ReleaseCheck release_check, ui::TextEditor& edit, App& app)
    : browser(std::move(browser)), release_check(std::move(release_check)) {
    front_host = std::make_unique<FrontHost>(app);
    // `this->` matters here: the parameter of the same name has already been moved from.
    front = std::make_unique<frontend::FrontEnd>(this->browser, edit, *front_host);
    replay_host = std::make_unique<ReplayHost>(app);
    replay_menus = std::make_unique<frontend::ReplayMenus>(*replay_host);
    mods_host = std::make_unique<ClientModsHostOfApp>(app);
    mods_screen = std::make_unique<frontend::ClientModsScreen>(*mods_host);
}

MenuHost::~MenuHost() = default;

}  // namespace tovek::client
