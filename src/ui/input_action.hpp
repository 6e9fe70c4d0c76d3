#pragma once
// The bindable actions of the game, where each is active (normal play, the
// full map, replay playback), and the names binding ids are made from.

#include <cstdint>
#include <string_view>

namespace tovek::ui {

// Tags 0..44 are the built-in actions; 45 and 46 carry a client-mod action
// index. The tag is the number; the default table lists the throwable row
// (tag 14) before the sidearm row (tag 13).
enum class ActionTag : std::uint8_t {
    MoveForward, MoveBackward, MoveLeft, MoveRight, Jump, Crouch, Sprint, PrimaryFire, SecondaryFire,
    Reload, SelectSpade, SelectBlock, SelectWeapon, SelectSidearm, SelectGrenade, SelectUtility,
    PreviousTool, NextTool, LastTool, OpenChat, OpenTeamChat, Scoreboard, ToggleMap, MapZoom,
    MapReset, MapZoomIn, MapZoomOut, MapDrag, Menu, OpenTeamSelection, OpenWeaponSelection,
    OpenGrenadeSelection, Diagnostics, Help, ReplayPause, ReplayStep, ReplayBackward, ReplayForward,
    ReplaySlower, ReplayFaster, ColorLeft, ColorRight, ColorUp, ColorDown, SampleColor,
    Mod, Point,
};
inline constexpr std::size_t kBuiltInActionCount = 45;

struct InputAction {
    ActionTag tag = ActionTag::MoveForward;
    std::uint8_t mod_index = 0;  // Mod and Point only

    static InputAction of(ActionTag t) noexcept { return {t, 0}; }
    static InputAction mod(std::uint8_t i) noexcept { return {ActionTag::Mod, i}; }
    static InputAction point(std::uint8_t i) noexcept { return {ActionTag::Point, i}; }
    bool is_mod_kind() const noexcept { return tag == ActionTag::Mod || tag == ActionTag::Point; }
    friend bool operator==(const InputAction&, const InputAction&) = default;
};

enum class InputContext : std::uint8_t { Game = 0, Map = 1, Replay = 2 };

// The action's name as binding ids use it ("MoveForward").
std::string_view action_name(ActionTag tag) noexcept;

bool action_active_in(ActionTag tag, InputContext context) noexcept;
// True when both actions are active in one of the three contexts.
bool actions_share_context(ActionTag a, ActionTag b) noexcept;
// The actions that the full map parks while shown: movement, jump, crouch,
// sprint and both fire actions.
inline bool is_movement_class(ActionTag tag) noexcept { return static_cast<std::uint8_t>(tag) < 9; }

}  // namespace tovek::ui
