// The client-mods screen inside the application: its host (the settings'
// policy, written before it is adopted; the session's offers; the menu's
// screen, selection, status line and edit field) and the interface's port
// calls, which the screen answers.

#include "client/app.hpp"
#include "client/client_mods_host.hpp"
#include "client/interface_host.hpp"
#include "platform/os/paths.hpp"
#include "ui/app_screens.hpp"

namespace tovek::client {

const settings::Policy& ClientModsHostOfApp::client_mod_policy() const { return app_.settings_.client_mods; }

// Returns nullopt on success and the error's message otherwise. The policy goes into a copy of the
// whole record, since save_settings takes a full Settings. Having no save callback counts as a
// failure too, so the policy is not adopted for memory alone.
std::optional<std::string> ClientModsHostOfApp::write_client_mod_policy(const settings::Policy& policy) {
    Settings next = app_.settings_;
    next.client_mods = policy;
    const core::Status<> saved = app_.services_.save_settings
                                     ? app_.services_.save_settings(next)
                                     : core::Status<>(core::fail(core::other_error("no settings file")));
    // The settings in memory change only once the file holds them.
    if (!saved) return saved.error().message();
    app_.settings_ = std::move(next);
    return std::nullopt;
}

// The list is empty both when there are no offers and when offers remain from a session that is no
// longer in a live phase, so the screen does not list what no running session offers.
std::vector<defs::Component> ClientModsHostOfApp::offered_client_mods() const {
    if (!app_.client_offers_ || !net::live_phase(app_.session_.state())) return {};
    return *app_.client_offers_;
}

// Without a settings store there is no path to name, and the result is nullopt.
std::optional<std::filesystem::path> ClientModsHostOfApp::settings_file() const {
    if (app_.services_.settings_store == nullptr) return std::nullopt;
    return app_.services_.settings_store->path();
}

std::optional<std::filesystem::path> ClientModsHostOfApp::user_profile() const { return os::user_profile_dir(); }

ui::Screen ClientModsHostOfApp::screen() const { return app_.interface_.screen; }

void ClientModsHostOfApp::set_screen(ui::Screen screen) {
    ui::AppContext context = app_.ui_context();
    ui::set_screen(context, screen);
}

std::uint64_t ClientModsHostOfApp::selected_row() const { return app_.interface_.menu_selection; }

void ClientModsHostOfApp::set_status(std::string text) { app_.interface_.hint_text = std::move(text); }

std::string ClientModsHostOfApp::edit_text() const { return app_.interface_.edit.text; }

void ClientModsHostOfApp::set_edit_text(std::string_view text) { app_.interface_.edit.set_text(text); }

// --- the interface's port calls ---

std::string App::Ports::mods_page_title() const { return app_.mods_screen_->title(); }

// The kind crosses the port as its raw number, so reordering the enumerators changes what the
// interface receives.
std::uint8_t App::Ports::mods_page_kind() const {
    return static_cast<std::uint8_t>(app_.mods_screen_->page().kind);
}

std::uint64_t App::Ports::mods_row_count() const { return app_.mods_screen_->rows().size(); }

// An index past the end gives nullopt: with three rows, 2 is the last valid index and 3 yields
// nothing. The pair holds copies of both strings, so it stays valid when the screen rebuilds its
// rows.
std::optional<std::pair<std::string, std::string>> App::Ports::mods_row(std::uint64_t index) const {
    const auto& rows = app_.mods_screen_->rows();
    if (index >= rows.size()) return std::nullopt;
    return std::pair{rows[index].label, rows[index].detail};
}

std::size_t App::Ports::mod_field_limit() const { return app_.mods_screen_->field_limit(); }

// True only while the text being edited is a folder path. With no target, or one of another kind,
// it is false.
bool App::Ports::mod_text_adds_mod() const {
    const auto& target = app_.mods_screen_->text_target();
    return target && target->kind == frontend::ModTextTarget::Kind::FolderPath;
}

void App::Ports::commit_mod_text() { app_.mods_screen_->commit_mod_text(); }

void App::Ports::mods_back() { app_.mods_screen_->mods_back(); }

// The step is handed to the same call that activates a row, so how a row reacts to its size or
// sign is decided there.
void App::Ports::cycle_mod_setting(int step) { app_.mods_screen_->activate_mod_row(step); }

void App::Ports::open_client_mods() { app_.mods_screen_->open(); }

}  // namespace tovek::client
