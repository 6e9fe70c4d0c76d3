/*
 * Turns key presses, clicks, pointer moves and dropped files into changes of the shown screen, the
 * focus, the selected row, the address text and the join request. handle_key and handle_click
 * branch by screen, and the paths meet in set_front_focus, select_browser_row and switch_screen,
 * which keep the dependent state in step. Which controls respond is worked out afresh from
 * browser_button_states and focusable_elements, so keyboard and mouse follow the same rules. A
 * join request here only raises join_requested and shows the Joining screen; take_join_request
 * later clears the flag, and cancel_join goes back to the remembered screen and focus.
 */
#include "frontend/screens/front_end.hpp"

#include <algorithm>
#include <span>

#include "frontend/screens/list_search.hpp"

namespace tovek::frontend {
namespace {

using K = KeyCode;

// Space counts as activation, so list_key has to hand keys to an edited text field before it tests
// this.
bool is_activate(KeyCode key) { return key == K::Enter || key == K::Space || key == K::NumpadEnter; }

// Only the clock type changes: the time since the epoch is carried over, so results compare
// meaningfully with other converted times, as handle_click does.
constexpr std::chrono::steady_clock::time_point as_steady(os::MonotonicTime t) {
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        t.time_since_epoch()));
}

}  // namespace

// Built from the current state at each call, so a layout fetched before a change of screen or rows
// must not be used after it.
FrontLayout FrontEnd::layout() const {
    FrontLayoutInputs in;
    const auto size = host_->surface_size();
    in.width = size[0];
    in.height = size[1];
    in.screen = screen;
    in.update_available = host_->update_available();
    in.display_rows = browser_->rows().size();
    in.awaiting = awaiting();
    in.replay_playback = host_->replay_playback();
    return layout_front_end(in);
}

// The indices match the cases of press_browser_button: 0 join, 1 favourite, 2 forget, 3 LAN scan,
// 4 refresh.
std::array<bool, kFrontButtons> FrontEnd::browser_button_states() const {
    std::array<bool, kFrontButtons> on{};
    const bool waiting = awaiting();
    if (screen == FrontScreen::Joining) {
        // On Joining, button 0 repeats the join, so it is off in the two states in which
        // request_join refuses.
        on[0] = !waiting && !host_->replay_playback();
        return on;
    }
    if (waiting) {
        on[0] = true;
        return on;
    }
    // Direct takes its target from the typed address and needs no selected row; the server list
    // needs one.
    const bool target = screen == FrontScreen::Direct || browser_->selection.has_value();
    on[0] = target;
    on[1] = target;
    on[2] = target && browser_->book_entry(address_text).has_value();
    on[3] = screen == FrontScreen::Servers;
    // An empty row list alone does not disable refresh: one public-list slot is enough to keep it
    // on.
    on[4] = screen == FrontScreen::Servers &&
            (!browser_->rows().empty() || !browser_->public_lists().slots().empty());
    return on;
}

// The array order is the Tab order. Buttons take slots 5 to 9 and Back slot 10, which relies on
// there being five buttons; a sixth would be overwritten by Back. Back is always enabled, so an
// unrestricted search finds at least one element.
std::array<std::pair<BrowserFocus, bool>, 11> FrontEnd::focusable_elements() const {
    const bool waiting = awaiting();
    const bool servers = screen == FrontScreen::Servers && !waiting;
    const auto buttons = browser_button_states();
    std::array<std::pair<BrowserFocus, bool>, 11> order{};
    order[0] = {{FocusKind::Search, 0}, servers};
    order[1] = {{FocusKind::Filter, 0}, servers};
    order[2] = {{FocusKind::Filter, 1}, servers};
    order[3] = {{FocusKind::List, 0}, servers && !browser_->rows().empty()};
    order[4] = {{FocusKind::Address, 0}, screen == FrontScreen::Direct && !waiting};
    for (std::uint8_t k = 0; k < kFrontButtons; ++k) order[5 + k] = {{FocusKind::Button, k}, buttons[k]};
    order[10] = {{FocusKind::Back, 0}, true};
    return order;
}

// Looks at the focus alone; callers that care whether a session is awaited test awaiting()
// themselves.
bool FrontEnd::text_field_focused() const {
    return (screen == FrontScreen::Direct && focus.kind == FocusKind::Address) ||
           (screen == FrontScreen::Servers && focus.kind == FocusKind::Search);
}

void FrontEnd::update_ime() { host_->allow_ime(text_field_focused() && !awaiting()); }

// Moves the focus to the first enabled element in Tab order when the current one has become
// disabled. If a filter empties the focused list, for example, the focus goes to the search field.
// Home and an absent focus are left alone.
void FrontEnd::settle_front_focus() {
    if (screen == FrontScreen::Home || focus.kind == FocusKind::None) return;
    const auto order = focusable_elements();
    for (const auto& [element, enabled] : order) {
        if (enabled && element.same_element(focus)) return;
    }
    for (const auto& [element, enabled] : order) {
        if (enabled) {
            set_front_focus(element.kind, element.index);
            return;
        }
    }
}

// Does not check that the element is enabled; callers choose an enabled one or call
// settle_front_focus afterwards.
void FrontEnd::set_front_focus(FocusKind kind, std::uint8_t index) {
    const BrowserFocus next{kind, index};
    // The armed forget survives only while the focus stays on the same element, so moving away
    // cancels the pending confirmation.
    if (!next.same_element(focus)) browser_->forget_armed = false;
    focus = next;
    if (kind != FocusKind::None) {
        focus_shown = true;
        // One editor serves both fields. Without reloading it here, the next edit would write the
        // text of one field into the other.
        if (kind == FocusKind::Address) editor_->set_text(address_text);
        if (kind == FocusKind::Search) editor_->set_text(browser_->filter.search);
    } else {
        // Losing the focus also drops the selected row, which turns off the target buttons on the
        // server list. The editor's text selection is collapsed onto the caret and unfinished
        // composition is discarded.
        browser_->selection.reset();
        focus_shown = false;
        editor_->anchor = editor_->caret;
        editor_->preedit.clear();
        host_->allow_ime(false);
    }
    update_ime();
}

// Steps through the enabled elements and wraps at both ends. With row_only set, just the filter
// chips and the buttons take part.
void FrontEnd::move_front_focus(bool forward, bool row_only) {
    std::vector<BrowserFocus> enabled;
    for (const auto& [element, on] : focusable_elements()) {
        if (!on) continue;
        if (row_only && element.kind != FocusKind::Filter && element.kind != FocusKind::Button) continue;
        enabled.push_back(element);
    }
    if (enabled.empty()) return;
    const std::size_t n = enabled.size();
    const auto it = std::find_if(enabled.begin(), enabled.end(),
                                 [&](const BrowserFocus& f) { return f.same_element(focus); });
    std::size_t next = 0;
    if (it != enabled.end()) {
        const std::size_t i = static_cast<std::size_t>(it - enabled.begin());
        // Adding n before subtracting keeps the unsigned index from wrapping: with i = 0 and n =
        // 4, going back gives (0 + 4 - 1) % 4 = 3.
        next = forward ? (i + 1) % n : (i + n - 1) % n;
    } else {
        // The focus may be outside the candidates, as with row_only from List or Back. Forward
        // then starts at the first chip or button, and backward at the last.
        next = forward ? 0 : n - 1;
    }
    set_front_focus(enabled[next].kind, enabled[next].index);
}

// Makes the row's address the join target and scrolls just far enough to show the row. An index
// past the end changes nothing.
void FrontEnd::select_browser_row(std::size_t i) {
    const auto& rows = browser_->rows();
    if (i >= rows.size()) return;
    address_text = rows[i];
    // While Search has the focus the editor holds the search text, which must not be replaced by
    // an address.
    if (focus.kind != FocusKind::Search) editor_->set_text(address_text);
    browser_->selection = i;
    browser_->forget_armed = false;
    front_status.reset();
    const std::size_t v = std::max<std::size_t>(1, layout().visible_rows);
    std::size_t& scroll = browser_->scroll;
    if (i < scroll) scroll = i;
    // Puts the row last in the window: with 10 visible rows and scroll 0, selecting row 12 gives
    // scroll 3, which shows rows 3 to 12.
    if (i >= scroll + v) scroll = i - v + 1;
}

// Stops at both ends instead of wrapping. With nothing selected, either direction picks row 0.
void FrontEnd::move_row_selection(bool down) {
    const std::size_t n = browser_->rows().size();
    if (n == 0) return;
    if (!browser_->selection) {
        select_browser_row(0);
        return;
    }
    const std::size_t at = *browser_->selection;
    if (down) {
        select_browser_row(std::min(at + 1, n - 1));
    } else {
        select_browser_row(at == 0 ? 0 : at - 1);
    }
}

// Focuses the list without loading the editor or checking for rows, so callers make sure that rows
// exist or settle the focus afterwards.
void FrontEnd::focus_list_plain() {
    if (focus.kind != FocusKind::List) browser_->forget_armed = false;
    focus = {FocusKind::List, 0};
    focus_shown = true;
    host_->allow_ime(false);
}

void FrontEnd::leave_search_field() {
    if (!browser_->rows().empty()) {
        // The focus has to leave Search first; otherwise select_browser_row would keep the search
        // text in the editor.
        focus_list_plain();
        select_browser_row(0);
    } else {
        set_front_focus(FocusKind::Filter, 0);
    }
}

// Tells the host when Joining is really left, after the new screen is in place. Setting Joining
// again does not count as leaving.
void FrontEnd::switch_screen(FrontScreen next) {
    const bool leaving_joining = screen == FrontScreen::Joining && next != FrontScreen::Joining;
    screen = next;
    if (leaving_joining) host_->left_joining_screen();
}

void FrontEnd::show_screen(FrontScreen next) {
    browser_->sync_probe_targets({});
    switch_screen(next);
    browser_->forget_armed = false;
    front_status.reset();
    host_->set_menu_screen(ui::Screen::Game);
    // An existing selection is kept when the list is shown again; only a missing one defaults to
    // the first row.
    if (next == FrontScreen::Servers && !browser_->selection && !browser_->rows().empty()) select_browser_row(0);
    if (next == FrontScreen::Direct) {
        set_front_focus(FocusKind::Address);
    } else {
        focus_list_plain();
    }
    // The list was focused without a check, so an empty one passes the focus on here. On Home this
    // call does nothing.
    settle_front_focus();
}

void FrontEnd::enter_joining_screen() {
    if (screen != FrontScreen::Joining) {
        // Remembered before the focus is overwritten below, and only when coming from another
        // screen, so a repeated join still returns to where the first one began.
        join_return = screen == FrontScreen::Home ? JoinReturn{} : JoinReturn{screen, focus};
    }
    switch_screen(FrontScreen::Joining);
    front_status.reset();
    host_->set_menu_screen(ui::Screen::Game);
    if (focus.kind != FocusKind::Back) browser_->forget_armed = false;
    focus = {FocusKind::Back, 0};
    focus_shown = true;
    host_->allow_ime(false);
}

// Refuses silently during replay playback or while a session is awaited, so repeated presses
// cannot stack up requests.
void FrontEnd::request_join() {
    if (host_->replay_playback() || awaiting()) return;
    // Direct and Joining pass without a selected row, since address_text already holds their
    // target.
    if ((screen == FrontScreen::Home || screen == FrontScreen::Servers) && !browser_->selection) return;
    join_requested = true;
    enter_joining_screen();
}

// Consumes the flag and makes sure that Joining is shown, even if the request was not raised
// through request_join.
void FrontEnd::take_join_request() {
    join_requested = false;
    if (screen != FrontScreen::Joining) enter_joining_screen();
    browser_->forget_armed = false;
}

// The stored address always changes, but the editor follows only while it is showing that field;
// otherwise search text would be overwritten.
void FrontEnd::set_address_field(std::string_view address) {
    address_text = address;
    if (host_->menu_screen() == ui::Screen::Game && screen == FrontScreen::Direct && focus.kind == FocusKind::Address) {
        editor_->set_text(address_text);
        editor_->preedit.clear();
    }
}

// Serves as Back on the other screens too, where it simply goes Home. During a replay it only
// stops the playback and leaves the screen as it is.
void FrontEnd::cancel_join() {
    if (screen != FrontScreen::Joining) {
        show_screen(FrontScreen::Home);
        return;
    }
    if (host_->replay_playback()) {
        host_->stop_replay();
        return;
    }
    const JoinReturn back = join_return;
    join_requested = false;
    browser_->clear_join_state();
    front_status.reset();
    // The old message is cleared beforehand, so any text left after this step comes from this
    // replacement.
    if (auto failure = host_->replace_with_offline_session()) front_status = std::move(*failure);
    // The view is reset after the session it showed was replaced.
    host_->reset_session_view();
    switch_screen(back.screen);
    host_->set_menu_screen(ui::Screen::Game);
    set_front_focus(back.focus.kind, back.focus.index);
    // The remembered element may have become disabled during the join, so the restored focus is
    // checked again.
    settle_front_focus();
}

// Disabled or out-of-range buttons are ignored, which lets callers pass an index unchecked.
void FrontEnd::press_browser_button(std::size_t k) {
    if (k >= kFrontButtons || !browser_button_states()[k]) return;
    // A failure shows its text and leaves the forget button's armed state as it was; a success
    // disarms it.
    const auto report = [&](const core::Status<>& status) {
        if (!status) {
            front_status = status.error().text();
        } else {
            browser_->forget_armed = false;
        }
    };
    switch (k) {
        case 0:
            request_join();
            browser_->forget_armed = false;
            break;
        case 1: report(browser_->toggle_favorite(address_text)); break;
        case 2:
            // Forgetting takes two presses: the first arms the button, the second removes the
            // entry.
            if (browser_->forget_armed) {
                report(browser_->forget(address_text));
            } else {
                browser_->forget_armed = true;
                front_status.reset();
            }
            break;
        case 3: report(browser_->scan_lan(address_text)); break;
        case 4:
            browser_->refresh();
            browser_->forget_armed = false;
            break;
        default: break;
    }
    // An action can disable its own button: once an address is forgotten, button 2 has no book
    // entry and loses the focus.
    settle_front_focus();
}

void FrontEnd::flip_filter(std::uint8_t chip) {
    bool& flag = chip == 0 ? browser_->filter.free_slots_only : browser_->filter.favorites_only;
    flag = !flag;
    browser_->rebuild_rows();
    // The old offset counted rows of the previous list, so it starts again at the top.
    browser_->scroll = 0;
}

void FrontEnd::activate_home_entry() {
    switch (home_selection) {
        case 0: show_screen(FrontScreen::Servers); break;
        case 1: show_screen(FrontScreen::Direct); break;
        case 2: host_->set_menu_screen(ui::Screen::Settings); break;
        case 3: host_->set_menu_screen(ui::Screen::Help); break;
        case 4: host_->set_menu_screen(ui::Screen::Replays); break;
        // Entry 6 opens the download page while an update is available and quits otherwise. A
        // refusal to open the page is shown as a menu notice.
        case 6:
            if (host_->update_available()) {
                if (auto refused = host_->open_download_page()) host_->show_menu_notice(std::move(*refused));
                break;
            }
            host_->quit();
            break;
        default: host_->quit(); break;
    }
}

void FrontEnd::home_key(KeyCode key, bool repeat, bool shift) {
    const std::size_t n = home_entry_count();
    // The number of entries can shrink between key presses, so the stored index is pulled back
    // into range before use.
    home_selection = std::min(home_selection, n - 1);
    // With no visible focus, the first navigation key only reveals it at one end and does not
    // step. Enter and Space do nothing until then.
    if (!focus_shown) {
        if (key == K::Tab) {
            home_selection = shift ? n - 1 : 0;
        } else if (key == K::Home || key == K::ArrowDown) {
            home_selection = 0;
        } else if (key == K::End || key == K::ArrowUp) {
            home_selection = n - 1;
        } else {
            return;
        }
        focus_shown = true;
        return;
    }
    if (is_activate(key)) {
        if (!repeat) activate_home_entry();
    } else if (key == K::Tab) {
        // Adding n - 1 steps back without a negative value: with 6 entries, Shift+Tab on entry 0
        // gives 5.
        home_selection = (home_selection + (shift ? n - 1 : 1)) % n;
    } else if (key == K::Home) {
        home_selection = 0;
    } else if (key == K::End) {
        home_selection = n - 1;
    } else if (key == K::ArrowDown) {
        home_selection = std::min(home_selection + 1, n - 1);
    } else if (key == K::ArrowUp) {
        home_selection = home_selection == 0 ? 0 : home_selection - 1;
    }
}

// The host is offered the key first, then Enter is handled, and only the remaining keys reach the
// editor.
void FrontEnd::edit_field_key(KeyCode key, bool repeat, const PointerFacts& facts) {
    if (host_->text_entry_key(key, repeat)) return;
    if (key == K::Enter || key == K::NumpadEnter) {
        if (repeat) return;
        if (focus.kind == FocusKind::Address) {
            request_join();
        } else {
            leave_search_field();
        }
        return;
    }
    const std::string before = editor_->text;
    // A handled key may only move the caret. Comparing the text keeps such keys from resetting the
    // scroll or the selected row.
    if (editor_->handle_key(key, facts.shift, facts.control) && editor_->text != before) apply_front_text_edit();
}

void FrontEnd::navigate(KeyCode key) {
    const bool on_servers = screen == FrontScreen::Servers;
    const bool rows = !browser_->rows().empty();
    const bool waiting = awaiting();
    switch (focus.kind) {
        case FocusKind::None:
            if (key == K::ArrowDown || key == K::ArrowRight) move_front_focus(true, false);
            if (key == K::ArrowLeft || key == K::ArrowUp) move_front_focus(false, false);
            if ((key == K::Home || key == K::End) && on_servers && rows) {
                focus_list_plain();
                select_browser_row(key == K::Home ? 0 : browser_->rows().size() - 1);
            }
            break;
        case FocusKind::List:
            if (key == K::ArrowDown || key == K::ArrowUp) move_row_selection(key == K::ArrowDown);
            if (key == K::ArrowLeft) set_front_focus(FocusKind::Back);
            if (key == K::ArrowRight) move_front_focus(true, true);
            if ((key == K::Home || key == K::End) && rows) select_browser_row(key == K::Home ? 0 : browser_->rows().size() - 1);
            break;
        case FocusKind::Search:
            if (key == K::ArrowDown) leave_search_field();
            if (key == K::ArrowUp) set_front_focus(FocusKind::Back);
            break;
        case FocusKind::Filter:
            if (key == K::ArrowRight || key == K::ArrowLeft) move_front_focus(key == K::ArrowRight, false);
            if (key == K::ArrowDown) leave_search_field();
            if (key == K::ArrowUp) set_front_focus(FocusKind::Search);
            break;
        case FocusKind::Address:
            // Button 1 can be named directly because Direct always has a target outside the
            // awaiting state.
            if (key == K::ArrowDown) set_front_focus(FocusKind::Button, 1);
            if (key == K::ArrowUp) set_front_focus(FocusKind::Back);
            break;
        case FocusKind::Button:
            // On Direct, button 0 is the neighbour of the address field, so Left and Up lead there
            // unless a session is awaited.
            if (focus.index == 0 && screen == FrontScreen::Direct) {
                if (key == K::ArrowLeft) waiting ? move_front_focus(false, true) : set_front_focus(FocusKind::Address);
                if (key == K::ArrowRight) move_front_focus(true, true);
                if (key == K::ArrowUp) set_front_focus(waiting ? FocusKind::Back : FocusKind::Address);
                if (key == K::ArrowDown) set_front_focus(FocusKind::Back);
                break;
            }
            if (key == K::ArrowRight || key == K::ArrowLeft) move_front_focus(key == K::ArrowRight, true);
            if (key == K::ArrowDown) set_front_focus(FocusKind::Back);
            if (key == K::ArrowUp) {
                // The list cannot take the focus while it is empty, and set_front_focus would not
                // object, so that case goes to Back.
                if (waiting || (on_servers && !rows)) {
                    set_front_focus(FocusKind::Back);
                } else {
                    set_front_focus(on_servers ? FocusKind::List : FocusKind::Address);
                }
            }
            break;
        case FocusKind::Back:
            if (key == K::ArrowDown || key == K::ArrowRight) {
                for (const auto& [element, on] : focusable_elements()) {
                    if (on) {
                        set_front_focus(element.kind, element.index);
                        break;
                    }
                }
            }
            if (key == K::ArrowLeft || key == K::ArrowUp) move_front_focus(false, true);
            break;
    }
}

// The order of the tests matters: paging, refresh, find and Tab work even inside a text field,
// which then takes its keys before activation and arrows are considered.
void FrontEnd::list_key(KeyCode key, bool repeat, const PointerFacts& facts) {
    settle_front_focus();
    const bool on_servers = screen == FrontScreen::Servers;
    const bool waiting = awaiting();
    if (key == K::PageUp || key == K::PageDown) {
        if (!on_servers || waiting) return;
        const std::size_t v = layout().visible_rows;
        const std::size_t r = browser_->rows().size();
        // The largest useful scroll. With 25 rows and 10 visible it is 15, so PageDown from 10
        // stops at 15 and PageUp from there gives 5. The selected row does not change.
        const std::size_t m = r > std::max<std::size_t>(v, 1) ? r - std::max<std::size_t>(v, 1) : 0;
        std::size_t& scroll = browser_->scroll;
        scroll = std::min(scroll, m);
        scroll = key == K::PageUp ? (scroll > v ? scroll - v : 0) : std::min(scroll + v, m);
        return;
    }
    if (key == K::F5 && on_servers && !waiting) {
        if (!repeat) browser_->refresh();
        return;
    }
    if (key == K::KeyF && facts.control && on_servers && !waiting) {
        set_front_focus(FocusKind::Search);
        return;
    }
    if (key == K::Tab) {
        move_front_focus(!facts.shift, false);
        return;
    }
    // Up and Down are left out so that they can leave the field through navigate.
    if (text_field_focused() && !waiting && key != K::ArrowDown && key != K::ArrowUp) {
        edit_field_key(key, repeat, facts);
        return;
    }
    if (is_activate(key)) {
        if (repeat) return;
        switch (focus.kind) {
            case FocusKind::None: break;
            case FocusKind::List:
            case FocusKind::Address: request_join(); break;
            case FocusKind::Search: leave_search_field(); break;
            case FocusKind::Filter: flip_filter(focus.index); break;
            case FocusKind::Button: press_browser_button(focus.index); break;
            case FocusKind::Back: cancel_join(); break;
        }
        return;
    }
    navigate(key);
}

void FrontEnd::joining_key(KeyCode key, bool repeat, bool shift) {
    settle_front_focus();
    if (is_activate(key)) {
        if (repeat || focus.kind == FocusKind::None) return;
        if (focus.kind == FocusKind::Back) {
            cancel_join();
        } else {
            // Apart from Back, only button 0 can hold the focus here, so this repeats the join.
            request_join();
        }
        return;
    }
    if (key == K::Tab || key == K::ArrowDown || key == K::ArrowRight) move_front_focus(!shift, false);
    if (key == K::ArrowLeft || key == K::ArrowUp) move_front_focus(false, false);
}

void FrontEnd::handle_key(KeyCode key, bool repeat, const PointerFacts& facts) {
    // Any key press between two clicks keeps them from counting as a double click.
    last_row_click.reset();
    switch (screen) {
        case FrontScreen::Home: home_key(key, repeat, facts.shift); break;
        case FrontScreen::Servers:
        case FrontScreen::Direct: list_key(key, repeat, facts); break;
        case FrontScreen::Joining: joining_key(key, repeat, facts.shift); break;
    }
}

void FrontEnd::focus_none_from_click() { set_front_focus(FocusKind::None); }

void FrontEnd::handle_click(const PointerFacts& facts) {
    const std::optional<present::Click> previous = std::move(last_row_click);
    // Moving from an optional leaves it engaged, so it must be emptied explicitly. After that,
    // only a row click handled further down can set it again.
    last_row_click.reset();
    const FrontLayout lay = layout();
    const auto p = facts.position;
    if (screen == FrontScreen::Home) {
        if (const auto k = find_rect_at(std::span(lay.menu_items).first(home_entry_count()), p)) {
            home_selection = *k;
            focus_shown = true;
            activate_home_entry();
            return;
        }
        focus_shown = false;
        editor_->anchor = editor_->caret;
        editor_->preedit.clear();
        host_->allow_ime(false);
        return;
    }
    const bool waiting = awaiting();
    const bool on_servers = screen == FrontScreen::Servers;
    if (rect_contains(lay.back, p)) {
        cancel_join();
        return;
    }
    if (on_servers && !waiting) {
        if (rect_contains(lay.search_field, p)) {
            set_front_focus(FocusKind::Search);
            return;
        }
        for (std::uint8_t chip = 0; chip < 2; ++chip) {
            if (rect_contains(chip == 0 ? lay.free_slots_chip : lay.favorites_chip, p)) {
                set_front_focus(FocusKind::Filter, chip);
                flip_filter(chip);
                return;
            }
        }
    }
    if (screen == FrontScreen::Direct && !waiting && rect_contains(lay.address_field, p)) {
        set_front_focus(FocusKind::Address);
        return;
    }
    // Buttons 3 and 4 belong to the server list, so the other screens test just the first three.
    const std::size_t button_count = on_servers ? kFrontButtons : 3;
    const auto states = browser_button_states();
    if (const auto hit = find_rect_at(std::span(lay.buttons).first(button_count), p)) {
        const auto k = static_cast<std::uint8_t>(*hit);
        if (states[k]) {
            // The focus is set before the press because the press may move it, as a join does to
            // Back. It also makes forget work by mouse: the first click changes focus and arms,
            // and the second keeps the focus and so the armed state.
            set_front_focus(FocusKind::Button, k);
            host_->allow_ime(false);
            press_browser_button(k);
        } else {
            focus_none_from_click();
        }
        return;
    }
    if (!on_servers || waiting) {
        focus_none_from_click();
        return;
    }
    const auto& rows = browser_->rows();
    const std::size_t first = browser_->scroll;
    const std::size_t last = std::min(first + lay.visible_rows, rows.size());
    if (const auto hit = row_at_point(first, last, {lay.row_list, first, lay.row_pitch, lay.row_height}, p)) {
        const std::size_t i = *hit;
        // Dividing by the scale makes click distances independent of it: at scale 2, pixel 300 is
        // stored as 150.
        present::Click click{rows[i], as_steady(host_->now()), {p[0] / lay.scale, p[1] / lay.scale}};
        const bool double_click = previous && click.is_double_click_of(*previous);
        // A finished double click is not stored, so a third click starts a new pair.
        if (!double_click) last_row_click = std::move(click);
        select_browser_row(i);
        focus_list_plain();
        if (double_click) request_join();
        return;
    }
    focus_none_from_click();
}

void FrontEnd::update_front_end_hover(std::optional<std::array<float, 2>> previous, const PointerFacts& facts) {
    if (host_->menu_screen() != ui::Screen::Game || host_->overlay_open() || !facts.inside) return;
    // During play the pointer shape is left alone unless the session view is still pending.
    if (host_->playing() && !host_->session_view_pending()) return;
    const FrontLayout lay = layout();
    const auto p = facts.position;
    window::CursorIcon shape = window::CursorIcon::Default;
    if (screen == FrontScreen::Home) {
        if (const auto k = find_rect_at(std::span(lay.menu_items).first(home_entry_count()), p)) {
            shape = window::CursorIcon::Pointer;
            // The selection follows the pointer only when it enters an entry. A pointer moving
            // within one entry therefore does not undo a choice made by keyboard.
            if (!previous || !rect_contains(lay.menu_items[*k], *previous)) {
                home_selection = *k;
                focus_shown = true;
            }
        }
        host_->set_pointer_shape(shape);
        return;
    }
    const bool waiting = awaiting();
    const bool on_servers = screen == FrontScreen::Servers;
    const auto states = browser_button_states();
    bool hand = rect_contains(lay.back, p);
    const std::size_t button_count = on_servers ? kFrontButtons : 3;
    for (std::size_t k = 0; k < button_count; ++k) hand = hand || (states[k] && rect_contains(lay.buttons[k], p));
    if (on_servers && !waiting) {
        hand = hand || rect_contains(lay.free_slots_chip, p) || rect_contains(lay.favorites_chip, p);
        // The scroll is capped before subtracting so the unsigned result cannot wrap: 5 rows with
        // scroll 8 leave 0 shown.
        const std::size_t shown = std::min(lay.visible_rows, browser_->rows().size() - std::min(browser_->scroll, browser_->rows().size()));
        const Rect rows{lay.row_list[0], lay.row_list[1], lay.row_list[2],
                        static_cast<float>(shown) * lay.row_pitch};
        if (rect_contains(rows, p)) {
            const auto offset = static_cast<std::size_t>((p[1] - lay.row_list[1]) / lay.row_pitch);
            // The gap between rows gets no hand. With pitch 30 and height 28, a point 59 below the
            // top is in row 1 with remainder 29, so it is in the gap.
            hand = hand || p[1] - lay.row_list[1] - static_cast<float>(offset) * lay.row_pitch < lay.row_height;
        }
    }
    if (hand) {
        shape = window::CursorIcon::Pointer;
    } else if (!waiting && ((on_servers && rect_contains(lay.search_field, p)) ||
                            (screen == FrontScreen::Direct && rect_contains(lay.address_field, p)))) {
        shape = window::CursorIcon::Text;
    }
    host_->set_pointer_shape(shape);
}

void FrontEnd::apply_front_text_edit() {
    if (host_->menu_screen() != ui::Screen::Game || awaiting()) return;
    if (screen == FrontScreen::Servers && focus.kind == FocusKind::Search) {
        browser_->filter.search = editor_->text;
        browser_->rebuild_rows();
        browser_->scroll = 0;
    } else if (screen == FrontScreen::Direct && focus.kind == FocusKind::Address) {
        address_text = editor_->text;
        // A typed address need no longer match the selected row, so the selection and the armed
        // forget are dropped.
        browser_->selection.reset();
        browser_->forget_armed = false;
    }
}

void FrontEnd::handle_dropped_file(std::string path) {
    // This local is the host's menu screen and hides the front end's own member of the same name.
    // Files dropped on other menu screens are ignored.
    const ui::Screen screen = host_->menu_screen();
    if (screen == ui::Screen::ClientMods || screen == ui::Screen::ModText) {
        host_->open_client_mod_file(std::move(path));
    } else if (screen == ui::Screen::Replays && host_->replay_open_allowed()) {
        host_->open_replay_file(std::move(path));
    }
}

}  // namespace tovek::frontend
