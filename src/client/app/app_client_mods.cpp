// The client-mods screen inside the application: its host (the settings'
// policy, written before it is adopted; the session's offers; the menu's
// screen, selection, status line and edit field) and the interface's port
// calls, which the screen answers.

#include "client/app/app.hpp"
#include "ui/settings_policy.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/parts/client_mods_host.hpp"
#include "client/app/interface_host.hpp"
#include "platform/os/paths.hpp"
#include "ui/app_screens.hpp"

namespace tovek::client {

// Connects the client-mods screen to the application in both directions. ClientModsHostOfApp gives
// the screen its view of the settings, the session's offers and the interface state, and writes
// back the policy, the status line, the edit text and the current screen. App::Ports runs the
// other way: its calls go to the one mods_screen object in menus_, which holds the page, its rows
// and the text target. Neither side keeps state of its own here, so each call reads what app_ or
// mods_screen holds at that moment.
const settings::Policy& ClientModsHostOfApp::client_mod_policy() const { return app_.screens_->settings.client_mods; }

// An empty result means success; a string is the message of the failed save. The edit is made on a
// copy of the whole settings, so after a failure the running policy is still the one it was.
std::optional<std::string> ClientModsHostOfApp::write_client_mod_policy(const settings::Policy& policy) {
    Settings next = app_.screens_->settings;
    next.client_mods = policy;
    // A client without a save function takes the failure path too, so a policy that cannot be
    // written is not adopted for the session either.
    const core::Status<> saved = app_.shell_->services().save_settings
                                     ? app_.shell_->services().save_settings(next)
                                     : core::Status<>(core::fail(core::other_error("no settings file")));
    // The settings in memory change only once the file holds them.
    if (!saved) return saved.error().message();
    app_.screens_->settings = std::move(next);
    return std::nullopt;
}

std::shared_ptr<const std::vector<defs::Component>> ClientModsHostOfApp::offered_client_mods() const {
    return app_.sessions_->offered_client_mods();
}

std::optional<std::filesystem::path> ClientModsHostOfApp::settings_file() const {
    if (app_.shell_->services().settings_store == nullptr) return std::nullopt;
    return app_.shell_->services().settings_store->path();
}

std::optional<std::filesystem::path> ClientModsHostOfApp::user_profile() const { return os::user_profile_dir(); }

ui::Screen ClientModsHostOfApp::screen() const { return app_.screens_->interface.screen; }

// Goes through ui::set_screen with a fresh context instead of assigning interface.screen, which
// screen() reads directly.
void ClientModsHostOfApp::set_screen(ui::Screen screen) {
    ui::AppContext context = app_.ui_context();
    ui::set_screen(context, screen);
}

std::uint64_t ClientModsHostOfApp::selected_row() const { return app_.screens_->interface.menu_selection; }

void ClientModsHostOfApp::set_status(std::string text) { app_.screens_->interface.hint_text = std::move(text); }

std::string ClientModsHostOfApp::edit_text() const { return app_.screens_->interface.edit.text; }

void ClientModsHostOfApp::set_edit_text(std::string_view text) { app_.screens_->interface.edit.set_text(text); }

// --- the interface's port calls ---

std::string App::Ports::mods_page_title() const { return app_.menus_->mods_screen->title(); }

std::uint8_t App::Ports::mods_page_kind() const {
    return static_cast<std::uint8_t>(app_.menus_->mods_screen->page().kind);
}

std::uint64_t App::Ports::mods_row_count() const { return app_.menus_->mods_screen->rows().size(); }

std::optional<ui::ModsRowText> App::Ports::mods_row(std::uint64_t index) const {
    const auto& rows = app_.menus_->mods_screen->rows();
    // The index comes from the interface and may be past the end: with three rows, index 3 gives
    // no row.
    if (index >= rows.size()) return std::nullopt;
    const frontend::ModsRow& row = rows[index];
    // The last field is true for a row whose action does something and false for an Inert one.
    return ui::ModsRowText{row.label, row.detail, row.action.kind != frontend::ModsAction::Kind::Inert};
}

std::size_t App::Ports::mod_field_limit() const { return app_.menus_->mods_screen->field_limit(); }

// False both when no text target is set and when the target is of another kind than FolderPath.
bool App::Ports::mod_text_adds_mod() const {
    const auto& target = app_.menus_->mods_screen->text_target();
    return target && target->kind == frontend::ModTextTarget::Kind::FolderPath;
}

void App::Ports::commit_mod_text() { app_.menus_->mods_screen->commit_mod_text(); }

void App::Ports::mods_back() { app_.menus_->mods_screen->mods_back(); }

void App::Ports::cycle_mod_setting(int step) { app_.menus_->mods_screen->activate_mod_row(step); }

void App::Ports::open_client_mods() { app_.menus_->mods_screen->open(); }

}  // namespace tovek::client
