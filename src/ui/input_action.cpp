/*
 * Answers in which of the three input contexts an action works and supplies the text of its name.
 * The range tests and the name table both rest on the order of ActionTag, so a tag that is
 * inserted or moved must be matched here. The per-context rule is the base, and the test for two
 * actions is built from it.
 */
#include "ui/input_action.hpp"

#include <array>

namespace tovek::ui {

namespace {

// Indexed by the tag's number, so entry 0 is MoveForward and entry 46 is Point.
constexpr std::array<std::string_view, 47> kNames = {
    "MoveForward", "MoveBackward", "MoveLeft", "MoveRight", "Jump", "Crouch", "Sprint", "PrimaryFire",
    "SecondaryFire", "Reload", "SelectSpade", "SelectBlock", "SelectWeapon", "SelectSidearm", "SelectGrenade",
    "SelectUtility", "PreviousTool", "NextTool", "LastTool", "OpenChat", "OpenTeamChat", "Scoreboard", "ToggleMap",
    "MapZoom", "MapReset", "MapZoomIn", "MapZoomOut", "MapDrag", "Menu", "OpenTeamSelection", "OpenWeaponSelection",
    "OpenGrenadeSelection", "Diagnostics", "Help", "ReplayPause", "ReplayStep", "ReplayBackward", "ReplayForward",
    "ReplaySlower", "ReplayFaster", "ColorLeft", "ColorRight", "ColorUp", "ColorDown", "SampleColor", "Mod", "Point",
};

// Covers MapReset, MapZoomIn, MapZoomOut and MapDrag. MapZoom sits just before the range, so it
// stays active in Game and Replay.
bool map_only(ActionTag t) noexcept { return t >= ActionTag::MapReset && t <= ActionTag::MapDrag; }
bool replay_only(ActionTag t) noexcept { return t >= ActionTag::ReplayPause && t <= ActionTag::ReplayFaster; }

}  // namespace

std::string_view action_name(ActionTag tag) noexcept { return kNames.at(static_cast<std::size_t>(tag)); }

bool action_active_in(ActionTag tag, InputContext context) noexcept {
    switch (context) {
        case InputContext::Game: return !map_only(tag) && !replay_only(tag);
        case InputContext::Map:
            return map_only(tag) || tag == ActionTag::Scoreboard || tag == ActionTag::ToggleMap ||
                   tag == ActionTag::Menu || tag == ActionTag::Help || tag == ActionTag::Point;
        case InputContext::Replay:
            return replay_only(tag) || tag == ActionTag::Scoreboard || tag == ActionTag::ToggleMap ||
                   tag == ActionTag::MapZoom || tag == ActionTag::Menu || tag == ActionTag::Diagnostics ||
                   tag == ActionTag::Help;
    }
    return false;
}

bool actions_share_context(ActionTag a, ActionTag b) noexcept {
    for (const InputContext c : {InputContext::Game, InputContext::Map, InputContext::Replay}) {
        // MapZoom and MapDrag, for example, give false: the first lacks Map, the second has
        // nothing else.
        if (action_active_in(a, c) && action_active_in(b, c)) return true;
    }
    return false;
}

}  // namespace tovek::ui
