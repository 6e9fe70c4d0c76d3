// The interface's view of the application: the application context its
// operations work on, the ports answering from the App's parts, and the
// host of the pressed actions.

#include "client/parts/front_host.hpp"
#include "client/app/interface_host.hpp"
#include "client/presentation/view_angles.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/shell/web_links.hpp"
#include "net/session/session_record.hpp"
#include "present/tool_selection.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_input.hpp"
#include "ui/input_handlers.hpp"
#include "ui/selection_screens.hpp"
#include "client/presentation/renderer_port.hpp"

namespace tovek::client {
// Gathers the App's interface state, controls, settings and ports into a context for the free ui
// operations, and answers the questions those operations and the pressed actions ask back. Answers
// are read from the current session, renderer or menus at each call, so they follow a replaced
// session. Actions that change a screen travel the other way: each builds a new context and hands
// it to the ui function that does the work.
ui::AppContext App::ui_context() {
    // One ports object fills several of the context's slots. The context also holds a pointer into
    // the display's frame and a lambda capturing this, so it must not outlive the App; callers
    // build one per operation.
    return ui::AppContext{screens_->interface,
                          screens_->controls,
                          screens_->settings,
                          shell_->services().settings_store,
                          &display_->frame.interface,
                          *shell_->services().clock,
                          [this](std::string_view line) { diagnostic(line); },
                          *ports_,
                          display_->interface_window(),
                          *ports_,
                          *ports_,
                          *ports_,
                          *ports_};
}


// --- ports ---

const net::SessionContent* App::Ports::content() const {
    // The pointer refers to what the session's record holds, and is null while it holds no
    // content. The caller owns nothing and should ask again after the session changes.
    const auto& content = app_.sessions_->session.record().content;
    return content ? &*content : nullptr;
}

std::optional<std::uint8_t> App::Ports::held_weapon() const {
    // With nobody in view there is no weapon to name. Otherwise the index is the viewed player's,
    // which need not be the own player's.
    if (app_.current_view_subject().kind == ViewKind::None) return std::nullopt;
    return app_.sessions_->session.viewed_weapon_index();
}

// The own player's record as the HUD's counters number its values.
std::int64_t App::Ports::player_counter(std::uint8_t field) const {
    const sim::CombatState& c = app_.sessions_->session.record().combat;
    switch (field) {
        case 2: return c.health;
        // The weapon index is checked before the lookup: with three magazine entries, weapon 3
        // reads 0 rather than past the end.
        case 6: return c.weapon < c.magazine.size() ? c.magazine[c.weapon] : 0;
        case 7: return c.blocks;
        case 9: return c.respawn_ticks;
        case 16: return c.kills;
        case 17: return c.deaths;
        // Passing through a signed 32-bit value keeps the sign in the 64-bit result: low bits
        // 0xFFFFFFFF come out as -1.
        case 56: return static_cast<std::int32_t>(c.aux);
        // An unlisted number reads 0, which the caller cannot tell from a counter that is really
        // zero.
        default: return 0;
    }
}

bool App::Ports::own_task_under_way() const { return app_.sessions_->session.record().combat.task_remaining != 0; }

core::Result<std::array<std::uint8_t, 32>> App::Ports::player_identity() {
    auto identity = app_.menus_->browser->player_identity();
    if (!identity) return core::fail(identity.error());
    return (*identity)->identity_key().bytes();
}

// A link clicked in the chat opens like the download page: one opening at a
// time, its failure collected by the frame into the message feed.
std::optional<std::string> App::Ports::open_web_link(std::string_view link) {
    auto started = client::open_web_link(link);
    // A returned text is the refusal; an empty result means only that the opening started, since
    // it may still fail later.
    if (auto* refusal = std::get_if<std::string>(&started)) return *refusal;
    // The refusal is ruled out above, so the variant holds its first alternative here. The menus
    // take ownership of the running opening.
    app_.menus_->keep_web_link(std::move(std::get<0>(started)));
    return std::nullopt;
}

bool App::Ports::web_link_pending() const { return app_.menus_->web_link_pending(); }

void App::Ports::exit_with_error(std::string text) {
    // Beginning the exit takes an event loop. Without one the failure is only recorded in the
    // shell.
    if (loop != nullptr) {
        app_.exit_with_error(*loop, std::move(text));
    } else {
        app_.shell_->fail(std::move(text));
    }
}

void App::Ports::set_unsynchronised(bool on) {
    // The flag is the opposite of vsync, so equal values mean the mode must change: on = true with
    // vsync true sets vsync false, while on = true with vsync false does nothing. Without a
    // renderer the request is dropped, not stored.
    if (app_.display_->renderer && app_.display_->renderer->present_mode_vsync() == on) app_.display_->renderer->set_present_mode_vsync(!on);
}

// --- the pressed actions' host ---

ui::ViewSubject App::InputHost::view_subject() const {
    if (!app_.playing()) return ui::ViewSubject::None;
    switch (app_.sessions_->session.record().view) {
        case net::view_own: return ui::ViewSubject::OwnBody;
        case net::view_observing: return ui::ViewSubject::Observed;
        default: return ui::ViewSubject::None;
    }
}

std::span<const defs::WeaponDef> App::InputHost::weapons() const {
    const ui::ToolTable* table = app_.screens_->session_interface.tools(app_.sessions_->session);
    // No tool table gives an empty span; otherwise the span views the table's own storage.
    if (table == nullptr) return {};
    return table->tools.weapons;
}

const defs::SelectionUi* App::InputHost::selection_ui() const {
    const defs::Presentation* p = app_.screens_->session_interface.presentation(app_.sessions_->session);
    // Null covers both a missing presentation and one without selection data.
    return p != nullptr && p->ui.selection ? &*p->ui.selection : nullptr;
}

std::optional<std::uint8_t> App::Ports::next_throwable(std::optional<std::uint8_t> choice) const {
    const ui::ToolTable* table = app_.screens_->session_interface.tools(app_.sessions_->session);
    if (table == nullptr) return std::nullopt;
    return present::next_throwable(table->tools, choice, app_.sessions_->session.record().combat.magazine);
}

ui::ToolKeyState App::InputHost::tool_key_state(const ui::SelectionState& choices) const {
    // The state keeps a pointer to the caller's choices, so it must be used before they go away.
    return ui::ToolKeyState{held_weapon(), &choices, app_.sessions_->session.record().combat.magazine, current_loadout()};
}

std::optional<std::uint8_t> App::InputHost::tool_for(ui::ActionTag action, const ui::SelectionState& choices) const {
    const ui::ToolTable* table = app_.screens_->session_interface.tools(app_.sessions_->session);
    if (table == nullptr) return std::nullopt;
    return ui::tool_for_key(*table, action, tool_key_state(choices));
}

std::uint8_t App::InputHost::last_tool_without_loadouts(std::uint8_t w, const ui::SelectionState& choices) const {
    const ui::ToolTable* table = app_.screens_->session_interface.tools(app_.sessions_->session);
    // Without a table the given tool stands, whereas tool_for answers with no tool at all.
    if (table == nullptr) return w;
    return ui::last_tool_without_loadouts(*table, w, tool_key_state(choices));
}

bool App::InputHost::reload_held() const { return app_.screens_->controls.holds(ui::ActionTag::Reload); }

bool App::InputHost::scoreboard_held() const { return app_.screens_->controls.holds(ui::ActionTag::Scoreboard); }

ui::RequestAngles App::InputHost::angles() const {
    const LookAngles look = app_.interpolated_view_angles();
    const LookAngles aimed = app_.aimed_view_angles();
    // Filled by position: the aimed pair first, then the interpolated look, the same view
    // session_tick samples input with.
    return ui::RequestAngles{aimed.yaw, aimed.pitch, look.yaw, look.pitch};
}

// The client's own tick count and the time since its window opened, whole
// microseconds: the line places the shot on the run's timeline, across
// sessions.
void App::InputHost::trace_fire(bool queued) {
    if (!app_.shell_->options().trace_frames) return;
    const sim::Duration open = span_between(app_.shell_->started_at(), app_.shell_->now());
    // Integer division drops the part below a microsecond: 2 s and 345,678,901 ns give 2,345,678.
    const std::uint64_t elapsed_us = open.seconds * 1'000'000 + open.nanos / 1'000;
    app_.shell_->services().errors->line(ui::tool_request_line(queued, app_.shell_->ticks(), elapsed_us));
}

void App::InputHost::set_screen(ui::Screen screen) {
    ui::AppContext context = app_.ui_context();
    ui::set_screen(context, screen);
}

void App::InputHost::open_chat(bool team) {
    ui::AppContext context = app_.ui_context();
    ui::open_chat(context, team);
}

void App::InputHost::open_team_selection() {
    ui::AppContext context = app_.ui_context();
    ui::open_team_selection(context, app_.sessions_->session.record().combat.team);
}

void App::InputHost::open_loadout_menu(std::uint8_t kind) {
    ui::AppContext context = app_.ui_context();
    ui::open_selection_menu(context, kind);
}

void App::InputHost::set_full_map_open(bool open) {
    ui::AppContext context = app_.ui_context();
    // session_ended closes an unavailable map through this same ui function, so both ways of
    // closing behave alike.
    ui::set_full_map_open(context, open);
}

}  // namespace tovek::client
