#pragma once
// The interface's part of the application: which in-game screen is shown,
// the list selection and scroll, the one edit field that every text screen
// shares, the message rings, and the flags the input handlers ask; the
// interface scale; and what a screen switch resets.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <deque>
#include <utility>
#include <vector>

#include "ui/chat_log.hpp"
#include "ui/controls.hpp"
#include "ui/map_view.hpp"
#include "ui/message_ring.hpp"
#include "ui/text_editor.hpp"

namespace tovek::ui {

enum class Screen : std::uint8_t {
    Game, Menu, Help, Settings, Controls, ClientMods, ModText, MapExport, Replays, RecordingConfirm,
    ReplaySave, ReplayOpen, Coordinators, Coordinator, CoordinatorAddress, CoordinatorKey, Team, Loadout,
    Weapon, Chat, Name,
};
inline constexpr std::size_t kScreenCount = 21;
// The screens that take typed text: ModText, MapExport, ReplaySave,
// ReplayOpen, CoordinatorAddress, CoordinatorKey, Chat and Name.
inline constexpr std::uint32_t kTextScreenMask = 0x18CCC0;

std::string_view screen_name(Screen screen) noexcept;
inline bool is_text_screen(Screen screen) noexcept {
    return ((kTextScreenMask >> static_cast<std::uint32_t>(screen)) & 1) != 0;
}

// Modifier bits as the window reports them.
inline constexpr std::uint32_t kModifierShift = 0x4;
inline constexpr std::uint32_t kModifierControl = 0x20;
inline constexpr std::uint32_t kModifierAlt = 0x100;
inline constexpr std::uint32_t kModifierSuper = 0x800;

// Every interface layout measures in units of this scale: 1, 2, 3 or 4 by
// how many 640 × 360 areas the window holds.
float interface_scale(std::uint32_t width, std::uint32_t height) noexcept;
std::array<float, 2> to_ui_units(std::array<float, 2> point, float scale) noexcept;

// One row of a help overlay: key text and what it does.
struct HelpRow {
    std::string key;
    std::string description;
    friend bool operator==(const HelpRow&, const HelpRow&) = default;
};

// The help overlay the Help key opens for what is in front of the player.
struct HelpOverlay {
    std::string title;
    std::vector<HelpRow> rows;
    std::uint64_t scroll = 0;  // the first display row shown
    bool recapture = false;    // the cursor was captured when it opened
};

using IdentityKey = std::array<std::uint8_t, 32>;

// The clipboard access and its result waiting to be applied.
struct ClipboardSlot {
    enum class Kind : std::uint8_t { Unavailable, Idle, Pasted, Failed, CopyDone };
    Kind kind = Kind::Unavailable;
    std::string text;  // pasted text or the failure's text
};

// The text-field state a clipboard result must still find to be applied.
struct TextEditSnapshot {
    std::optional<std::pair<ChatPosition, ChatPosition>> chat_selection;
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    std::string preedit;
    bool selection_shown = false;
    Screen screen = Screen::Game;
    bool cut = false;
};

// The coordinator editor's target and the two texts being edited.
struct CoordinatorEdit {
    bool existing = false;
    std::optional<std::size_t> index;
    std::string address;
    std::string key;
};

// Team, loadout and weapon choices sent and confirmed.
struct SelectionState {
    std::uint8_t weapon_category = 1;  // 1 primary weapons, 3 grenades
    std::uint16_t primary_choice = 0;  // set while the Weapon screen offers one loadout's primaries
    std::uint16_t primary_loadout = 0;
    std::uint8_t team_request_state = 2;  // 2: no team request outstanding
    std::uint32_t team_request_id = 0;
    std::uint32_t weapon_request_pending = 0;
    std::uint32_t weapon_request_id = 0;
    std::uint8_t weapon_request_weapon = 0;
    std::uint8_t loadout_request_pending = 0;
    std::uint64_t loadout_request = 0;  // id bits 0-31, loadout 32-47, primary 48-55
    std::uint8_t weapon_confirmed = 0;
    std::uint8_t confirmed_weapon = 0;
    std::uint8_t grenade_confirmed = 0;
    std::uint8_t confirmed_grenade = 0;
};

inline std::uint64_t pack_loadout_request(std::uint32_t id, std::uint16_t loadout, std::uint8_t primary) noexcept {
    return std::uint64_t{id} | (std::uint64_t{loadout} << 32) | (std::uint64_t{primary} << 48);
}

struct InterfaceState {
    Screen screen = Screen::Game;
    std::uint64_t menu_selection = 0;
    std::uint64_t menu_scroll = 0;
    bool selection_shown = true;  // highlighted, and the edit field has the keyboard
    std::string hint_text;
    std::optional<std::uint64_t> binding_capture;
    CoordinatorEdit coordinator_edit;
    SelectionState selection;
    bool team_choice_pending = false;
    bool team_chosen = false;

    // The one edit field and the clipboard.
    TextEditor edit;
    ClipboardSlot clipboard;
    std::optional<TextEditSnapshot> pending_edit;

    // Messages and chat.
    InterfaceMessages messages;
    std::deque<SentMessage> sent_history;
    std::uint64_t history_cursor = 0;
    ChatLog chat;
    std::uint8_t chat_channel = 0;
    bool chat_recapture = false;

    // Help.
    bool help_open = false;  // the first-run introduction
    bool close_focused = false;
    std::optional<IdentityKey> help_seen_pending;
    std::optional<HelpOverlay> context_help;
    bool introduction_considered = false;  // the introduction is considered once per run

    // Scoreboard, pointer and keyboard.
    std::uint64_t scoreboard_page = 0;
    std::uint64_t scoreboard_pages = 0;
    std::array<float, 2> pointer{};
    bool pointer_inside = false;
    // `pointer` holds a movement made since the pointer last entered the
    // window; until then the pointer has no known position.
    bool pointer_moved = false;
    std::uint32_t modifiers = 0;

    // Map.
    bool full_map_open = false;
    MapView map_view;  // the full map's zoom, centre and drag
    bool cursor_released_by_map = false;
    std::uint8_t minimap_level = 1;

    std::uint8_t last_tool = 0;
    // The HUD's frame-rate and tick line, toggled by its action.
    bool diagnostics_overlay = false;

    bool overlay_open() const noexcept { return help_open || context_help.has_value(); }
};

// What a screen switch resets of the interface's own state and the held
// inputs: capture, selection, hint, context help, the map's open flag and
// the edit field, re-seeded with `seed` (the front end's kept address when
// switching to Game while no session plays, else empty). The shell does
// the rest (cursor capture, cursor icon, input method).
void reset_for_screen(InterfaceState& state, Controls& controls, Screen next, std::string_view seed);
// Whether the input method is allowed on a screen: text screens, and the
// front end's two text fields (`front_end_text_field`).
inline bool ime_allowed_on(Screen screen, bool front_end_text_field) noexcept {
    return is_text_screen(screen) || (screen == Screen::Game && front_end_text_field);
}

// List scrolling: `visible` rows show at once (taken as at least 1).
std::uint64_t scroll_menu(std::uint64_t rows, std::uint64_t visible, std::uint64_t scroll, bool up,
                          std::uint64_t step) noexcept;
// Clamps selection and scroll and scrolls the selection into view.
void keep_selection_visible(std::uint64_t rows, std::uint64_t visible, std::uint64_t& selection,
                            std::uint64_t& scroll) noexcept;

}  // namespace tovek::ui
