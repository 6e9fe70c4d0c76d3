#pragma once
// The in-game heads-up display of one frame, drawn from the frame's inputs:
// health, fuel, air, the held tool with its ammunition or build cost, the
// session's HUD elements, the combat and message feeds, client-mod panel
// lines, the phase timer, the colour palette, control-point status, round
// results, the death overlay, the spectator line, the aimed player's name,
// the reticle and scope, the damage indicators and the diagnostics line.
// The scoreboard or the full map replace it while shown. Nothing survives
// from one frame to the next.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "defs/body.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/map_objects.hpp"
#include "defs/presentation.hpp"
#include "defs/weapon.hpp"
#include "draw2d/interface_geometry.hpp"
#include "platform/os/clock.hpp"
#include "ui/interface_state.hpp"
#include "ui/message_ring.hpp"
#include "ui/reticle.hpp"
#include "world/position.hpp"

namespace tovek::ui {

class DamageIndicators;

namespace hud_colors {
inline constexpr Rgba kWhite = {0.95f, 0.95f, 0.93f, 1.0f};
inline constexpr Rgba kRed = {1.0f, 0.36f, 0.25f, 1.0f};
inline constexpr Rgba kAmber = {1.0f, 0.76f, 0.27f, 1.0f};
inline constexpr Rgba kGrey = {0.7f, 0.74f, 0.75f, 1.0f};
inline constexpr Rgba kBarBack = {0.2f, 0.23f, 0.24f, 1.0f};
inline constexpr Rgba kGreen = {0.36f, 0.8f, 0.6f, 1.0f};
inline constexpr Rgba kSalmon = {1.0f, 0.4f, 0.35f, 1.0f};
inline constexpr Rgba kPanel = {0.02f, 0.024f, 0.026f, 0.94f};
}  // namespace hud_colors

enum class HudViewKind : std::uint8_t { None, Spectating, OwnBody };

// The loadout the player chose: its index and the weapon chosen in it.
struct HudLoadoutChoice {
    std::uint16_t loadout = 0;
    std::uint16_t weapon = 0;
};

struct HudOwnPlayer {
    std::uint8_t health = 0;
    std::uint8_t max_health = 0;
    std::uint8_t held = 0;  // index into the session's weapons
    std::uint8_t blocks = 0;
    std::span<const std::uint8_t> rounds;    // per weapon
    std::span<const std::uint16_t> reserve;  // per weapon
    std::uint16_t use_remaining = 0;
    std::uint16_t use_total = 0;
    std::uint16_t reload_ticks = 0;
    std::uint16_t respawn_ticks = 0;
    float air = 1;
    std::uint32_t fuel = 0;
    std::uint8_t jetpack_item = 0;
    std::optional<bool> jetpack_active;  // absent without a jetpack
    std::uint16_t life = 0;              // nonzero while spawned
    std::uint8_t team = 0;
    std::optional<HudLoadoutChoice> loadout_choice;
};

// The viewed player: the own body, or the newest observed sample.
struct HudViewed {
    bool present = false;  // an observed sample exists (always for the own body)
    std::uint64_t id = 0;
    bool alive = false;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    bool on_ground = false;
    bool crouched = false;
    bool sprinting = false;
    float velocity_x = 0;
    float velocity_z = 0;
    float bloom = 0;
    world::Position body;
};

struct HudControlPoint {
    world::Position position;
    std::optional<std::uint8_t> owner;
    std::optional<std::uint8_t> claimant;
    std::uint16_t progress = 0;  // 0 … 65535
    bool contested = false;
};

struct HudObjective {
    bool deadline_active = false;
    std::uint32_t remaining_ticks = 0;
    std::uint16_t phase = 0;
    bool round_finished = false;
    std::uint8_t winning_team = 0;
    bool match_finished = false;
    std::uint16_t next_round_ticks = 0;
    std::span<const HudControlPoint> points;  // paired in order with the definitions
};

struct HudPlayer {
    std::uint64_t id = 0;
    std::string name;
};

struct HudPanelLine {
    std::string text;
    bool upper = true;  // upper or lower centre slot
    defs::Colour color{};
};

struct HudPlacementPreview {
    std::uint64_t cells = 0;
    bool first_flag = false;
};

// The chat and feed panel's layout for this frame (the chat library's).
struct HudFeedLayout {
    std::uint64_t combat_rows = 0;
    std::uint64_t element_rows = 0;
    std::uint64_t message_rows = 0;
    float panel_width = 0;
    float panel_bottom = 0;
};

struct HudInputs {
    float width = 0;
    float height = 0;
    os::MonotonicTime now{};  // the HUD clock: the replay's while one plays back
    bool playing = false;
    HudViewKind view = HudViewKind::None;
    HudOwnPlayer own;
    HudViewed viewed;
    std::optional<HudObjective> objective;
    std::span<const std::string> phase_labels;
    std::uint64_t world_revision = 0;
    // Session content; empty without it.
    std::span<const defs::WeaponDef> weapons;
    std::span<const defs::TeamDef> teams;
    std::span<const defs::ControlPointDef> point_defs;
    const defs::Ui* ui = nullptr;
    const defs::Palette* palette = nullptr;
    std::span<const defs::ResolvedLoadout> loadouts;
    std::optional<float> walk_speed;  // the session's movement definition
    std::optional<HudPlacementPreview> preview;
    // Interface state and the shell.
    Screen screen = Screen::Game;
    bool help_open = false;
    bool context_help = false;
    bool cursor_captured = false;
    bool replay_playing = false;
    bool diagnostics_overlay = false;
    std::uint32_t fps = 0;
    std::uint64_t app_tick = 0;
    defs::Colour block_colour{};
    const MessageRing* combat_feed = nullptr;
    std::optional<std::uint64_t> aimed_player;
    std::string_view death_message;
    std::string_view notice;
    os::MonotonicTime notice_until{};
    std::span<const HudPlayer> players;
    std::span<const HudPanelLine> panel_lines;
    float aim_progress = 0;
    float aimed_view_yaw = 0;
    float fov_degrees = 90;
    float view_zoom = 1;
    bool scoreboard_held = false;  // an input bound to the scoreboard is held
    bool full_map_shown = false;
    bool minimap_shown = false;
    const DamageIndicators* indicators = nullptr;
    // Pieces drawn by their own owners; each may be left unset.
    std::function<void()> draw_scoreboard;
    std::function<void(bool full)> draw_map;
    std::function<HudFeedLayout(bool timer_shown, float timer_width)> layout_feed;
    // Draws the message feed above `bottom`; returns the top edge it drew to.
    std::function<float(float bottom, float width, std::uint64_t rows)> draw_message_feed;
    std::function<std::string(const defs::hud::PlayerCounter&)> counter_text;
};

// What the HUD drew that the diagnostics lines report.
struct HudDrawn {
    bool scoreboard = false;
    bool full_map = false;
    // The message feed was handed its rows; on the chat screen that draws
    // the chat history.
    bool message_feed = false;
    std::optional<std::size_t> control_point;  // the status shown
    std::string control_point_line;            // "control_point_hud …" for it
};

HudDrawn draw_hud(draw2d::InterfaceGeometry& geometry, const HudInputs& in);

// The containing control point (the nearer of two, the earlier at equal
// distance), or none.
std::optional<std::size_t> control_point_at(std::span<const HudControlPoint> points,
                                            std::span<const defs::ControlPointDef> defs, const world::Position& body);
Rgba capture_bar_color(std::optional<std::uint8_t> claimant, std::span<const defs::TeamDef> teams);
// Whether the held weapon belongs to the chosen loadout (every weapon
// passes when the session declares no loadouts).
bool held_in_loadout(std::span<const defs::ResolvedLoadout> loadouts, const std::optional<HudLoadoutChoice>& choice,
                     std::uint16_t held) noexcept;

// The centred box over the game while the server link is stalled.
void draw_reconnect_overlay(draw2d::InterfaceGeometry& geometry, float width, float height, float s);

}  // namespace tovek::ui
