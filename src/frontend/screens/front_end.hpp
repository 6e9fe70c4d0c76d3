#pragma once
// The front end's input side: keyboard focus and its order, the Home
// selection, keys, clicks and pointer movement, the search and address
// fields, the five row buttons, dropped files, the join request and
// cancelling a join. The application implements FrontEndHost for what
// lies outside the front end (the session, the menus, the window).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/browser/server_browser.hpp"
#include "frontend/screens/front_layout.hpp"
#include "platform/os/clock.hpp"
#include "platform/window/key_code.hpp"
#include "platform/window/window.hpp"
#include "present/double_click.hpp"
#include "ui/interface_state.hpp"
#include "ui/text_editor.hpp"

namespace tovek::frontend {

using window::KeyCode;

enum class FocusKind : std::uint8_t { None = 0, List = 1, Search = 2, Filter = 3, Address = 4, Button = 5, Back = 6 };

// The keyboard focus; the index counts only for Filter (0, 1) and Button (0..4).
struct BrowserFocus {
    FocusKind kind = FocusKind::List;
    std::uint8_t index = 0;
    bool same_element(const BrowserFocus& o) const noexcept {
        return kind == o.kind && ((kind != FocusKind::Filter && kind != FocusKind::Button) || index == o.index);
    }
};

// Home entries, in order; the seventh shows only while an update is known.
inline constexpr std::array<const char*, kMaxHomeEntries> kHomeEntries = {
    "Server list", "Direct join", "Settings", "Help", "Replays", "Quit", "Update available"};

// What the front end asks of the application.
class FrontEndHost {
public:
    virtual ~FrontEndHost() = default;
    // A join, a connection, a load or an unready view holds the front end up.
    virtual bool awaiting_session_view() const = 0;
    // Awaiting because of the playing session's view only (its current view
    // not yet presented, the viewed body unknown or a replay seek pending).
    virtual bool session_view_pending() const { return false; }
    virtual bool playing() const { return false; }
    virtual bool replay_playback() const { return false; }
    virtual bool update_available() const { return false; }
    virtual bool overlay_open() const { return false; }
    // The surface size in pixels.
    virtual std::array<float, 2> surface_size() const = 0;
    virtual ui::Screen menu_screen() const { return ui::Screen::Game; }
    virtual void set_menu_screen(ui::Screen) {}
    virtual void allow_ime(bool) {}
    virtual void set_pointer_shape(window::CursorIcon) {}
    // Replaces the session by a fresh offline one ("join cancelled"); the
    // error's text when it could not be created (the old session stays).
    virtual std::optional<std::string> replace_with_offline_session() { return std::nullopt; }
    virtual void reset_session_view() {}
    virtual void stop_replay() {}
    // The Joining screen is no longer shown: what it said of the last join
    // or replay is done with.
    virtual void left_joining_screen() {}
    // Leaving the program (asks about an unsaved recording first).
    virtual void quit() {}
    // Opens the release download page: none when started, else the refusal.
    virtual std::optional<std::string> open_download_page() { return std::nullopt; }
    // The menus' one-line notice (a refused link), shown until the next
    // screen; empty when none.
    virtual void show_menu_notice(std::string) {}
    virtual std::string_view menu_notice() const { return {}; }
    // A file dropped on the Replays screen may be opened as a replay now.
    virtual bool replay_open_allowed() const { return false; }
    virtual void open_replay_file(std::string) {}
    // A file dropped on the client-mods screens is read for review.
    virtual void open_client_mod_file(std::string) {}
    virtual os::MonotonicTime now() const = 0;
    // The interface's text-entry handler takes a key for the focused field
    // (editing, clipboard, Enter); false leaves the key to the front end's
    // own editing.
    virtual bool text_entry_key(KeyCode, bool /*repeat*/) { return false; }
};

struct JoinReturn {
    FrontScreen screen = FrontScreen::Direct;
    BrowserFocus focus{FocusKind::Address, 0};
};

// Where the pointer is and which modifiers are held.
struct PointerFacts {
    std::array<float, 2> position{};  // window pixels
    bool inside = false;
    bool shift = false;
    bool control = false;
};

class FrontEnd {
public:
    FrontEnd(ServerBrowser& browser, ui::TextEditor& editor, FrontEndHost& host)
        : browser_(&browser), editor_(&editor), host_(&host) {}

    // --- state (main thread only) ---
    FrontScreen screen = FrontScreen::Home;
    BrowserFocus focus{};
    bool focus_shown = false;
    std::size_t home_selection = 0;
    JoinReturn join_return{};
    std::optional<present::Click> last_row_click;
    std::optional<std::string> front_status;
    bool join_requested = false;
    std::string address_text;

    // --- input ---
    void handle_key(KeyCode key, bool repeat, const PointerFacts& facts);
    void handle_click(const PointerFacts& facts);
    void update_front_end_hover(std::optional<std::array<float, 2>> previous, const PointerFacts& facts);
    void apply_front_text_edit();
    void leave_search_field();
    void request_join();
    void handle_dropped_file(std::string path);
    void show_screen(FrontScreen screen);
    void enter_joining_screen();
    void cancel_join();
    // The idle step took the join request: it clears the flag and moves to
    // the Joining screen when needed.
    void take_join_request();
    // Puts `address` into the direct-join field, with the caret at its end
    // when the field is being edited.
    void set_address_field(std::string_view address);

    // --- derived ---
    FrontLayout layout() const;
    std::array<bool, kFrontButtons> browser_button_states() const;
    // The 11 elements of the focus order, each with whether it is enabled.
    std::array<std::pair<BrowserFocus, bool>, 11> focusable_elements() const;
    std::size_t home_entry_count() const { return host_->update_available() ? 7 : 6; }
    void settle_front_focus();
    void set_front_focus(FocusKind kind, std::uint8_t index = 0);
    void select_browser_row(std::size_t index);
    void press_browser_button(std::size_t k);

    const ServerBrowser& browser() const noexcept { return *browser_; }
    ServerBrowser& browser() noexcept { return *browser_; }
    const ui::TextEditor& editor() const noexcept { return *editor_; }
    const FrontEndHost& host() const noexcept { return *host_; }

private:
    bool awaiting() const { return host_->awaiting_session_view(); }
    bool text_field_focused() const;
    void update_ime();
    void move_front_focus(bool forward, bool row_only);
    void move_row_selection(bool down);
    void activate_home_entry();
    void flip_filter(std::uint8_t chip);
    void edit_field_key(KeyCode key, bool repeat, const PointerFacts& facts);
    void home_key(KeyCode key, bool repeat, bool shift);
    void list_key(KeyCode key, bool repeat, const PointerFacts& facts);
    void joining_key(KeyCode key, bool repeat, bool shift);
    void navigate(KeyCode key);
    void focus_list_plain();
    void focus_none_from_click();
    // Every change of screen goes through here.
    void switch_screen(FrontScreen next);

    ServerBrowser* browser_;
    ui::TextEditor* editor_;
    FrontEndHost* host_;
};

}  // namespace tovek::frontend
