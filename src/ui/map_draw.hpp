#pragma once
// Drawing the full map or the minimap from one frame's inputs: the panel,
// the terrain image and the sector grid, then control points and their
// links, navigation contacts fading after they were last seen, sensor
// reports, the viewer's side's signals and the viewed player, and on the
// full map the tooltip over the marks nearest the pointer. Pure over its
// inputs; nothing persists between frames.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "defs/presentation.hpp"
#include "defs/values.hpp"
#include "draw2d/interface_geometry.hpp"
#include "ui/map_view.hpp"

namespace tovek::ui {

using draw2d::InterfaceGeometry;
using draw2d::Rgba;

inline constexpr Rgba kMapNeutralGrey = {0.7f, 0.75f, 0.78f, 1.0f};

struct MapTeam {
    std::string label;
    defs::Colour color{};
};

enum class MapContactKind : std::uint8_t { Player, Anchor, Marker };
std::string_view name(MapContactKind kind) noexcept;

struct MapContact {
    MapContactKind kind = MapContactKind::Player;
    std::uint64_t id = 0;
    std::uint8_t team = 0;
    world::Position position;
    float yaw = 0;
    bool display = false;  // a Player contact is drawn only while set
    std::uint64_t last_seen = 0;
    bool current = false;
    std::optional<std::uint64_t> expires;  // replaces the last-seen time
    std::uint32_t latest_sequence = 0;
    std::optional<std::uint32_t> removal_sequence;
};

// How strongly a contact shows at `now` (tick plus the frame's fraction),
// and whether as current; none once it has faded or was removed.
struct ContactShade {
    float opacity = 1;
    bool current = false;
};
std::optional<ContactShade> contact_shade(const MapContact& contact, double now, std::uint16_t hold_ticks,
                                          std::uint16_t fade_ticks) noexcept;
// Ticks an observed player's position runs behind the newest update.
inline constexpr std::uint64_t kInterpolationDelayTicks = 6;

struct MapControlPoint {
    world::Position position;
    std::optional<std::uint8_t> owner;
    bool contested = false;
    std::string label;
    std::vector<std::uint32_t> links;  // indices of linked points
};

struct MapSensorReport {
    world::Position position;
    std::uint64_t observed = 0;
    std::uint64_t expires = 0;
};

// The report clock: the server's 32-bit report time at a local tick.
struct ReportClock {
    std::uint32_t base = 0;
    std::uint64_t local_tick = 0;
};

struct MapSignal {
    std::uint64_t issuer = 0;
    world::Position position;
    std::uint64_t issued = 0;
    std::uint64_t expires = 0;
    std::uint16_t definition = 0;
    std::uint8_t team = 0;
};

struct MapPlayer {
    std::uint64_t id = 0;
    std::string name;
    bool present = false;
};

struct MapViewer {
    world::Position position;
    std::uint8_t team = 0;
    bool own_body = false;
    std::uint64_t id = 0;  // 0 when the session knows none
    float yaw = 0;
};

// The terrain image for a panel: where on screen and from which part of
// the overview texture; none when nothing of the raster shows.
struct OverviewQuad {
    Rect screen{};
    std::array<float, 4> uv{};  // uL, vT, uR, vB
};
using OverviewImage = std::function<OverviewQuad(const MapWindow&)>;

struct MapScene {
    float width = 0;
    float height = 0;
    float s = 1;
    bool full = false;
    bool playing = false;
    std::optional<MapViewer> viewer;
    std::span<const MapTeam> teams;
    world::WorldBounds bounds;
    OverviewImage overview;  // unset: no image
    // Control points, when the session has an objective state and the
    // presentation's interface declares them.
    bool control_points_shown = false;
    std::span<const MapControlPoint> control_points;
    defs::Colour neutral_color{};
    std::string_view contested_text;
    std::span<const MapContact> contacts;
    std::uint16_t hold_ticks = 0;
    std::uint16_t fade_ticks = 0;
    std::span<const MapSensorReport> reports;
    std::optional<ReportClock> report_clock;
    // Signals need the own body viewed and spawned and no team request
    // awaiting the server.
    bool signals_allowed = false;
    std::span<const MapSignal> signals;
    std::span<const defs::SignalDef> signal_defs;
    std::span<const MapPlayer> players;
    std::string_view anchor_label;
    std::string_view marker_label;
    std::uint64_t tick = 0;
    float tick_fraction = 0;
    // Full map only.
    MapView view;
    std::uint8_t minimap_level = 1;
    bool hover = false;  // focused, pointer over the window
    std::array<float, 2> pointer{};
};

// The time the scene's contacts fade by: its tick plus the frame's fraction
// (held within the tick).
double contact_time(const MapScene& scene) noexcept;

struct MapCounts {
    std::uint64_t teammates = 0, enemies = 0, sensors = 0, fading = 0, anchors = 0, objectives = 0;
};

struct TooltipCandidate {
    enum class Kind : std::uint8_t { Contact, Report, ControlPoint, Signal };
    Kind kind = Kind::Contact;
    MapContactKind contact_kind = MapContactKind::Player;
    std::uint64_t id = 0;  // contact id, or point or signal index
    std::uint8_t team = 0;
    bool current = false;
};

// The four nearest marks within 7·s of the pointer, nearest first (earlier
// offers win ties), and how many offered themselves in reach.
struct TooltipCandidates {
    std::array<std::optional<std::pair<TooltipCandidate, float>>, 4> slots;
    std::uint64_t count = 0;
    void offer(const TooltipCandidate& candidate, float distance_squared, float s) noexcept;
};

struct MapTooltip {
    std::vector<std::string> lines;  // without the "+N MORE" row
    std::uint64_t extra = 0;
    Rect box{};
};

struct MapDrawResult {
    bool drawn = false;
    MapWindow window;  // the panel's window
    Rect frame{};      // full map: the frame rectangle
    MapCounts counts;
    TooltipCandidates candidates;
    std::optional<MapTooltip> tooltip;
    std::vector<std::size_t> drawn_contacts;  // indices, in drawing order
    std::vector<std::size_t> drawn_reports;
    std::vector<std::size_t> drawn_signals;
    // Kept storage for the drawing: the ids of the scene's present players.
    std::vector<std::uint64_t> present_players;
};

// Draws nothing when the world has no width.
MapDrawResult draw_map(InterfaceGeometry& geometry, const MapScene& scene);
// The same into a result kept between frames: its lists and tooltip lines
// keep their storage, so a steady map draws without allocating.
void draw_map(InterfaceGeometry& geometry, const MapScene& scene, MapDrawResult& out);

// The tooltip's lines for its filled slots.
std::vector<std::string> tooltip_lines(const MapScene& scene, const TooltipCandidates& candidates);
// The same into `lines`, reusing its strings.
void tooltip_lines(const MapScene& scene, const TooltipCandidates& candidates, std::vector<std::string>& lines);
// The tooltip box of `rows` rows, the widest `widest` pixels wide, beside the
// pointer and kept inside the window.
Rect tooltip_box(float widest, std::size_t rows, float s, std::array<float, 2> pointer, float width, float height);

}  // namespace tovek::ui
