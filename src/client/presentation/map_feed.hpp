#pragma once
// The session's navigation view as the full map and the minimap take it:
// the viewed player, the teams, the control points with their links, the
// contacts with the tick they were last received, the sensor reports with
// their clock, the team signals, and the names of the players. Lists live here between frames
// so a steady match refills them without allocating.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client/presentation/hud_feed.hpp"
#include "client/presentation/map_overview.hpp"
#include "ui/map_draw.hpp"
#include "ui/map_input.hpp"

namespace tovek::client {

// The navigation definition of the session's content, if it declares one.
const defs::Navigation* session_navigation(const net::ClientSession& session) noexcept;

// Whose position the map centres and marks: the own body while it is
// viewed and spawned, else the observed player with a sample.
std::optional<ui::MapViewer> map_viewer(const net::ClientSession& session, float own_yaw, double tick_fraction);

// Where the terrain overview shows on a map panel and from which part of
// its texture.
ui::OverviewQuad overview_quad(const TerrainOverview& overview, const ui::MapWindow& window);

// The world cell under a screen point of a map window, when it lies in the
// world's bounds.
std::optional<ui::MapCell> map_cell_at(const world::WorldBounds& bounds, const ui::MapWindow& window, float x, float y);

class MapFeed {
public:
    // Fills the scene's session parts; the caller sets the window, scale,
    // full flag, view, pointer and the overview image. `signal_defs` are the
    // enabled modules' signal definitions in order (a signal names one by
    // index). False when the map draws nothing (no navigation definition or
    // no installed world).
    bool fill(const net::ClientSession& session, const HudContent& content,
              std::span<const defs::SignalDef> signal_defs, std::span<const std::vector<std::uint16_t>> point_links,
              float own_yaw, double tick_fraction, ui::MapScene& scene);

private:
    std::vector<ui::MapTeam> teams_;
    std::vector<ui::MapControlPoint> points_;
    std::vector<ui::MapContact> contacts_;
    std::vector<ui::MapSensorReport> reports_;
    std::vector<ui::MapSignal> signals_;
    std::vector<ui::MapPlayer> players_;
    std::vector<std::uint64_t> replicated_ids_;  // sorted, to tell which roster entries are present
};

}  // namespace tovek::client
