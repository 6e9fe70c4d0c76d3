#pragma once
// Reading a presentation (actions, signals, events, chat channels and
// commands, HUD texts and elements, palette, terrain effects) in object or
// array form, on the text and on a buffered value.

#include <string_view>

#include "defs/presentation.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct PresentationForm {
    using value_type = Presentation;
    static json::JsonStatus read(json::Cursor& c, Presentation& out);
    static json::JsonStatus read(json::BufferedRef v, Presentation& out);
};

// One HUD element: the "kind" tag may stand anywhere in the object (or
// first in the array form).
struct HudElementForm {
    using value_type = HudElement;
    static json::JsonStatus read(json::Cursor& c, HudElement& out);
    static json::JsonStatus read(json::BufferedRef v, HudElement& out);
};

// A whole document holding one presentation.
json::JsonResult<Presentation> read_presentation_json(std::string_view text);

// Whole documents holding one of a presentation's records, read exactly as
// inside a presentation (server and client mods send them alone).
json::JsonResult<HudElement> read_hud_element_json(std::string_view text);
json::JsonResult<SelectionUi> read_selection_ui_json(std::string_view text);
json::JsonResult<ScoreboardUi> read_scoreboard_ui_json(std::string_view text);
json::JsonResult<ControlPointUi> read_control_point_ui_json(std::string_view text);
json::JsonResult<PhaseUi> read_phase_ui_json(std::string_view text);
json::JsonResult<DeathView> read_death_view_json(std::string_view text);
json::JsonResult<MarkerUi> read_marker_ui_json(std::string_view text);
json::JsonResult<Palette> read_palette_json(std::string_view text);
json::JsonResult<Burst> read_burst_json(std::string_view text);
json::JsonResult<TerrainEffects> read_terrain_effects_json(std::string_view text);

}  // namespace tovek::defs
