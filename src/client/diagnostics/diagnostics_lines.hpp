#pragma once
// Once-a-second diagnostics records about the own player, the viewed body,
// the interface, the roster, the aimed block and the placement preview, in
// the printed forms of the other diagnostics lines. Each line is formed from
// plain values, so a script reading it sees exactly what was gathered.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "client/presentation/view_angles.hpp"
#include "net/session/match_requests.hpp"

namespace tovek::net {
class ClientSession;
}  // namespace tovek::net
namespace tovek::client {

// How every once-a-second line prints a flag.
inline const char* flag_text(bool v) { return v ? "true" : "false"; }

// "frame_stats fps=… ticks=… server_tick=… … cargo=…": the frame rate, the
// ticks run, the session tick, the viewed body, the aimed angles, the world
// revision, the session state and the own player's combat record.
std::string frame_stats_line(std::uint32_t fps, std::uint64_t ticks, const net::ClientSession& session,
                             LookAngles aimed);

// "building_stats cells=… valid=… dragging=…", exactly
// "building_stats cells=[] valid=false dragging=false" without a preview.
std::string building_stats_line(const std::optional<net::PlacementPlan>& preview);

// "weapon_stats aim=… support=… sway=[yaw, pitch] settled=… reload_ticks=…".
struct WeaponStats {
    float aim = 0.0f;                // aim progress
    float support = 0.0f;            // the firearm's rest weight
    std::pair<float, float> sway{};  // the sight's sway offsets, radians
    float settled = 0.0f;            // how far the sway has settled after exertion
    std::uint16_t reload_ticks = 0;
};
std::string weapon_stats_line(const WeaponStats& stats);

// How far a body's sight sway has settled: its steady time over the sway's
// recovery time, in [0, 1] (1 once steady for the whole recovery time).
float sway_settled(float steady_time, float recovery_seconds) noexcept;

// "water_stats swimming=… submerged=… air=… level_q8=…"; the level is the
// water over the body's feet in 1/256 cells, none without a world.
struct WaterStats {
    bool swimming = false;
    bool submerged = false;  // the eye is under water
    float air = 0.0f;
    std::optional<std::uint32_t> level_q8;
};
std::string water_stats_line(const WaterStats& stats);

// "roster_stats players=… teams=[…] pending=…": the roster's size, the
// ready players of each team, the team choices not yet answered.
std::string roster_stats_line(std::size_t players, std::span<const std::uint64_t> ready_per_team,
                              std::size_t pending_team_choices);

// "overview_stats eye=… direction=[x, y, z] far=…": the overview camera's
// eye, the direction it looks in and its far distance.
std::string overview_stats_line(const world::Position& eye, const std::array<float, 3>& direction, float far);

// "voxel_stats target=… wear=…": the aimed block and the wear of its voxel
// (the value's top six bits), each none when absent.
std::string voxel_stats_line(const std::optional<world::Cell3>& target, const std::optional<std::uint32_t>& wear);

// "help_stats introduction=… open=…": the first-run introduction and the
// help overlay.
std::string help_stats_line(bool introduction, bool open);

// "menu_stats screen=… panel=x,y,w,h first_row=x,y,w,h row_step=… rows=…
// scroll=… entries=…", one decimal for the rectangles and the step.
struct MenuStats {
    std::string_view screen;
    std::array<float, 4> panel{};
    std::array<float, 4> first_row{};
    float row_step = 0.0f;
    std::uint64_t rows = 0;  // visible rows
    std::uint64_t scroll = 0;
    std::uint64_t entries = 0;
};
std::string menu_stats_line(const MenuStats& stats);

// "ui_stats screen=… … history_selected=…": the interface's state.
struct UiStats {
    std::string_view screen;
    std::uint64_t selected = 0;
    std::uint64_t entries = 0;
    std::size_t editor_bytes = 0;
    std::optional<std::uint64_t> binding;  // the row whose binding is being captured
    bool scoreboard = false;
    bool full_map = false;
    bool minimap = false;
    std::uint8_t map_zoom = 0;  // the minimap's size level
    bool crouched = false;
    std::uint8_t rounds = 0;       // rounds loaded in the held tool
    std::uint16_t round_ticks = 0;  // the countdown to the next round
    bool match_over = false;
    float map = 1.0f;  // the full map's zoom
    float aim = 0.0f;
    std::array<std::uint8_t, 3> color{};
    std::string_view notice;
    bool map_open = false;
    bool team_pending = false;
    bool weapon_pending = false;
    bool focused = false;
    bool text_selected = false;
    bool history_selected = false;
};
std::string ui_stats_line(const UiStats& stats);

}  // namespace tovek::client
