// The front end in the application: whether a session view is still
// awaited, the front end's requests to the application, its input and its
// layer of the frame.

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/replay_host.hpp"
#include "client/parts/front_host.hpp"
#include "client/app/interface_host.hpp"
#include "frontend/screens/front_draw.hpp"
#include "core/numeric.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"
#include "ui/text_entry.hpp"
#include "client/shell/release_check.hpp"
#include "net/session/network_stats.hpp"
#include "net/session/session_record.hpp"
#include "frontend/mods/mods_screen.hpp"

namespace tovek::client {

// True when the last presented frame already shows what the session views now: a view was
// presented, its subject equals the current one, and the session accepts the viewed body. When the
// subject changes, this turns false until a frame for the new subject has been presented, and
// session_view_pending then reports the wait.
bool App::presented_view_matches() const {
    // A view of nobody (no team yet) is a presented view too: the match
    // shows its overview and the join's selection screens over it.
    return display_->view_presented() && display_->frame.view_context.subject == current_view_subject() &&
           sessions_->session.viewed_body_check();
}

// Answers only for a session that is playing. While connecting or loading it returns false, so a
// caller that must also cover those phases asks awaiting_session_view instead.
bool App::session_view_pending() const {
    if (!playing()) return false;
    // A replay being opened or caught up to its seek shows the joining
    // screen until it is there.
    return !presented_view_matches() || menus_->replay_menus->seeking();
}

// Joins up the stages of a join so that no gap shows between them: a request raised but not yet
// taken, a playing session whose view is not presented, a join the browser is still working on,
// and a session that connects or loads. For example, right after a request the session state may
// still be unchanged, and the flag alone makes this true.
bool App::awaiting_session_view() const {
    if (menus_->front->join_requested) return true;
    if (session_view_pending()) return true;
    if (menus_->browser->join_under_way()) return true;
    const SessionState s = sessions_->session.state();
    return s == SessionState::Connecting || s == SessionState::Loading;
}

// Gathers the pointer state into one value, so that hover, clicks, keys and drawing all judge the
// pointer from the same fields. The modifiers are a bit mask, so Shift and Control can both be
// set.
frontend::PointerFacts App::pointer_facts() const {
    frontend::PointerFacts p;
    p.position = screens_->interface.pointer;
    p.inside = screens_->interface.pointer_inside;
    p.shift = (screens_->interface.modifiers & ui::kModifierShift) != 0;
    p.control = (screens_->interface.modifiers & ui::kModifierControl) != 0;
    return p;
}

// The hover update gets the previous position, which is empty when there was none, beside the
// present facts. Nothing is updated while the front end is hidden.
void App::front_end_pointer_moved(std::optional<std::array<float, 2>> previous) {
    if (!screens_->front_end_shown()) return;
    menus_->front->update_front_end_hover(previous, pointer_facts());
}

// Collects what the front end needs to know about the session, the replay and the browser, then
// draws from those facts. The position of the text caret comes back from the drawing, so the input
// method area can be placed only afterwards.
void App::draw_front_end_layer() {
    frontend::FrontDrawFacts facts;
    facts.pointer = pointer_facts();
    facts.menu_open = screens_->interface.screen != ui::Screen::Game;
    facts.player_name = screens_->settings.name;
    frontend::JoiningFacts& j = facts.joining;
    const net::SessionRecord& r = sessions_->session.record();
    j.state = sessions_->session.state();
    j.replay_playback = replay_playing();
    j.seek_pending = menus_->replay_menus->seek().target.has_value();
    j.link_stalled = sessions_->session.link_stalled();
    j.route_pending = menus_->browser->join_route_pending();
    j.lookup_pending = menus_->browser->join_lookup_pending();
    // The status in the network stats is read apart from the session state above, and the joining
    // facts carry both.
    j.stats_playing = sessions_->session.network_stats().status == SessionState::Playing;
    // Also true when the session is not playing, because session_view_pending returns false then.
    // It has to be read together with the state.
    j.presented_view_current = !session_view_pending();
    j.content_resolved = r.content_installed;
    // Means that the record holds no presentation content, so it is true before any loading has
    // begun as well as during it.
    j.content_loading = !r.presentation_content;
    j.map_installed = r.world.has_value();
    const auto progress = sessions_->session.loading_progress();
    j.done = progress.done;
    j.total = progress.total;
    j.status_message = sessions_->join_status();
    j.disconnect_reason = sessions_->session.end_reason();
    // The blink runs on the time since the shell started, not since the last key press.
    facts.caret_lit = ui::caret_blink_lit(shell_->now() - shell_->started_at());
    const auto caret = frontend::draw_front_end(display_->frame.interface, *menus_->front, facts);
    // Without a drawn caret or without a window the input method area stays where it was. The
    // saturating casts keep a coordinate outside the integer range at the nearest limit, where a
    // plain cast would be undefined.
    if (caret && display_->has_window())
        display_->interface_window()->set_ime_cursor_area(core::saturating_cast<std::int32_t>((*caret)[0]),
                                                          core::saturating_cast<std::int32_t>((*caret)[1]), 16, 16);
}

// Turns a raised join request into a session join. Replay file work is cancelled first, then the
// request is taken from the front end, then the join starts. The address is read here and not when
// the request was raised, so an edit made in between counts.
void App::take_front_join_request() {
    if (!menus_->front->join_requested) return;
    menus_->replay_file_work.cancel();
    menus_->front->take_join_request();
    sessions_->request_join(menus_->front->address_text);
}

// --- the interface's front-end port ---------------------------------------------

ui::FrontScreen App::Ports::front_screen() const { return app_.menus_->front->screen; }
// The kind of focus crosses the port as a plain number, so the values of the enumeration matter to
// whoever reads it.
std::uint8_t App::Ports::browser_focus() const { return static_cast<std::uint8_t>(app_.menus_->front->focus.kind); }
std::string App::Ports::kept_address() const { return app_.menus_->front->address_text; }
void App::Ports::set_kept_address(std::string_view address) { app_.menus_->front->address_text = address; }
void App::Ports::show_front_screen(ui::FrontScreen screen) { app_.menus_->front->show_screen(screen); }
void App::Ports::request_join() { app_.menus_->front->request_join(); }
void App::Ports::cancel_join() { app_.menus_->front->cancel_join(); }
void App::Ports::leave_search_field() { app_.menus_->front->leave_search_field(); }
void App::Ports::apply_search_text() { app_.menus_->front->apply_front_text_edit(); }
void App::Ports::forget_row_click() { app_.menus_->front->last_row_click.reset(); }

// Each configured coordinator's check, in the settings' order: running while
// its subscription has not delivered a first list; a failure's label, or
// "answered" once a list arrived; a slot not yet subscribed has not been
// checked.
std::vector<ui::DirectoryStatus> App::Ports::directory_status() const {
    std::vector<ui::DirectoryStatus> out;
    for (const frontend::CoordinatorSlot& slot : app_.menus_->browser->public_lists().slots()) {
        // Both the subscription and the missing list are needed: a slot without a subscription is
        // not running, although it is not ready either.
        const bool running = slot.subscription != nullptr && !slot.ready;
        // The first field is the negated running flag. No subscription gives true and not ready, a
        // subscription still waiting gives false and not ready, and a delivered list gives true
        // and ready. The failure label is passed on as it stands in each case.
        out.push_back(ui::DirectoryStatus{!running, slot.failure, slot.ready});
    }
    return out;
}

// An event without a key code is dropped before anything is touched. The loop is lent before the
// key is handled, so that it is in place for whatever the key sets off.
void App::Ports::handle_front_end_key(std::optional<window::KeyCode> key, std::optional<std::string>, bool repeat) {
    if (!key) return;
    app_.menus_->lend_loop(loop);
    app_.menus_->front->handle_key(*key, repeat, app_.pointer_facts());
}

void App::Ports::handle_front_end_click() {
    app_.menus_->lend_loop(loop);
    app_.menus_->front->handle_click(app_.pointer_facts());
}

// Moves the list by one row and keeps the offset within the rows that exist. It does nothing on
// another front screen or while a session view is awaited, when the list must not move.
void App::Ports::scroll_server_list(bool up) {
    frontend::FrontEnd& front = *app_.menus_->front;
    if (front.screen != ui::FrontScreen::Servers || app_.awaiting_session_view()) return;
    const std::size_t rows = app_.menus_->browser->rows().size();
    const std::size_t shown = front.layout().visible_rows;
    std::size_t& scroll = app_.menus_->browser->scroll;
    // The largest offset that still fills the visible rows. The comparison comes first because the
    // subtraction is unsigned and would wrap with fewer rows than places: 30 rows with 10 shown
    // give 20, and 6 rows give 0.
    const std::size_t last = rows > shown ? rows - shown : 0;
    // An offset left too large by a list that shrank is pulled back here too. With a last offset
    // of 20, going up from 25 gives min(25, 21) - 1 = 20, and going down gives min(26, 20) = 20.
    // Going up from 0 stays at 0, since the subtraction would wrap.
    scroll = up ? (scroll == 0 ? 0 : std::min(scroll, last + 1) - 1) : std::min(scroll + 1, last);
}

// --- the host -----------------------------------------------------------------

bool FrontHost::awaiting_session_view() const { return app_.awaiting_session_view(); }
bool FrontHost::session_view_pending() const { return app_.session_view_pending(); }
bool FrontHost::playing() const { return app_.playing(); }
bool FrontHost::replay_playback() const { return app_.replay_playing(); }
bool FrontHost::update_available() const { return app_.menus_->update_available(); }
bool FrontHost::overlay_open() const { return app_.screens_->interface.overlay_open(); }

// Without a window the size is zero in both directions, so callers must not divide by it
// unchecked.
std::array<float, 2> FrontHost::surface_size() const {
    if (!app_.display_->has_window()) return {0.0f, 0.0f};
    const window::Size size = app_.display_->window().inner_size();
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

ui::Screen FrontHost::menu_screen() const { return app_.screens_->interface.screen; }

void FrontHost::allow_ime(bool allowed) {
    app_.display_->allow_ime(allowed);
}

void FrontHost::set_pointer_shape(window::CursorIcon icon) {
    app_.display_->set_pointer_shape(icon);
}

// Returns nothing on success and the error text on failure. The offline session is built before
// the current one is replaced, so a failure leaves the running session in place. It takes its
// environment from the current session's record, which must therefore be read before the
// replacement.
std::optional<std::string> FrontHost::replace_with_offline_session() {
    auto offline = ClientSession::offline(app_.sessions_->session.record().env);
    if (!offline) return offline.error().text();
    app_.install_net_client(std::move(*offline), "join cancelled");
    return std::nullopt;
}

void FrontHost::reset_session_view() { app_.reset_session_view(); }

void FrontHost::stop_replay() { app_.menus_->replay_menus->stop_replay(); }
void FrontHost::left_joining_screen() { app_.sessions_->forget_join_status(); }

void FrontHost::quit() {
    app_.menus_->lend_loop(loop);
    app_.menus_->replay_menus->quit_or_confirm_recording();
}

// Returns nothing once the link is being opened, or the reason it was refused. A refusal returns
// before the assignment, so an earlier job is kept in that case.
std::optional<std::string> FrontHost::open_download_page() {
    auto started = open_web_link(default_release_server().base_url + "/downloads/");
    if (auto* refusal = std::get_if<std::string>(&started)) return *refusal;
    web_link_job = std::move(std::get<0>(started));  // the older job is dropped
    return std::nullopt;
}

void FrontHost::show_menu_notice(std::string text) { app_.screens_->interface.hint_text = std::move(text); }
// The view points into the stored hint text and holds only until that text changes, for instance
// through show_menu_notice. Copy it to keep it longer.
std::string_view FrontHost::menu_notice() const { return app_.screens_->interface.hint_text; }

// A replay may open only when no session is being joined or played, no replay is playing, no
// overlay is open and no replay file job exists. The job test keeps a second file from being
// started over the first.
bool FrontHost::replay_open_allowed() const {
    const SessionState s = app_.sessions_->session.state();
    return s != SessionState::Connecting && s != SessionState::Loading && s != SessionState::Playing &&
           !app_.replay_playing() && !app_.screens_->interface.overlay_open() && !app_.menus_->replay_file_work.has_job();
}

void FrontHost::open_replay_file(std::string path) { app_.menus_->replay_file_work.open_file(path); }

void FrontHost::open_client_mod_file(std::string path) { app_.menus_->mods_screen->take_dropped_file(path); }

os::MonotonicTime FrontHost::now() const { return app_.now(); }

// Reports the key as handled whatever it did. No typed text is passed along, only the key and its
// repeat flag.
bool FrontHost::text_entry_key(window::KeyCode key, bool repeat) {
    ui::AppContext context = app_.ui_context();
    ui::handle_text_entry_key(context, key, std::nullopt, repeat);
    return true;
}

// Goes through ui::set_screen and does not assign the screen field directly, so that whatever a
// change of screen involves is done there.
void FrontHost::set_menu_screen(ui::Screen screen) {
    ui::AppContext context = app_.ui_context();
    ui::set_screen(context, screen);
}

}  // namespace tovek::client
