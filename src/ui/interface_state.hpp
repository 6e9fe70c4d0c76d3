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

#include "ui/controls.hpp"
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

struct InterfaceState {
    Screen screen = Screen::Game;
    std::uint64_t menu_selection = 0;
    std::uint64_t menu_scroll = 0;
    bool selection_shown = true;  // highlighted, and the edit field has the keyboard
    std::string hint_text;
    std::optional<std::uint64_t> binding_capture;
    TextEditor edit;
    InterfaceMessages messages;
    std::uint8_t chat_channel = 0;
    bool chat_recapture = false;
    bool help_open = false;
    bool close_focused = false;
    bool context_help_open = false;
    std::uint64_t context_scroll = 0;
    std::uint64_t scoreboard_page = 0;
    std::uint64_t scoreboard_pages = 0;
    std::array<float, 2> pointer{};
    bool pointer_inside = false;
    std::uint32_t modifiers = 0;
    bool full_map_open = false;
    bool cursor_released_by_map = false;
    std::uint8_t minimap_level = 1;
    std::uint8_t last_tool = 0;
    bool team_choice_pending = false;
    bool team_chosen = false;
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
