#pragma once
// Single-line records about what a map frame shows, for testers following
// map state, visibility and fading on standard error.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/map_draw.hpp"

namespace tovek::ui {

// Outside text made inert inside a quoted value: a quotation mark or
// backslash gets a backslash before it, a control byte or a byte that is not
// UTF-8 becomes "\xNN", and a C1 control, bidirectional override or
// isolate becomes "\u{N}".
std::string escape_diagnostic_text(std::string_view text);

struct MapStatsExtra {
    std::uint64_t pending = 0;  // the overview's counters
    std::uint64_t work = 0;
    std::span<const std::uint8_t> pixels;  // RGBA bytes
    std::uint64_t vertices = 0;
    std::uint64_t clipped = 0;
};

// The number of vertices lying outside a w × h window.
std::uint64_t clipped_vertices(std::span<const draw2d::HudVertex> vertices, float width, float height) noexcept;

std::string map_stats_line(const MapScene& scene, const MapDrawResult& result, const MapStatsExtra& extra);
// What one drawn map frame shows from where: the ticks run, the own body's
// eye and stance, the viewed position ("none" with nobody viewed) and the
// counts drawn.
std::string visibility_frame_line(const MapScene& scene, const MapDrawResult& result, std::uint64_t ticks,
                                  const world::Position& eye, bool crouched);
// The contacts drawn, with the shade they were drawn in.
std::vector<std::string> map_contact_lines(const MapScene& scene, const MapDrawResult& result);
std::vector<std::string> map_report_lines(const MapScene& scene, const MapDrawResult& result);
std::vector<std::string> map_signal_lines(const MapScene& scene, const MapDrawResult& result);
// The captions of the first input bound to MapReset, MapZoomIn, MapZoomOut,
// MapDrag and ToggleMap ("Unbound" where none).
struct MapUiCaptions {
    std::string reset, zoom_in, zoom_out, pan, close;
};
std::string map_ui_stats_line(const MapScene& scene, const MapDrawResult& result, bool captured,
                              const MapUiCaptions& captions);
std::vector<std::string> map_tooltip_lines(const MapDrawResult& result);

}  // namespace tovek::ui
