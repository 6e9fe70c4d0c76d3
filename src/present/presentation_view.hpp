#pragma once
// What one frame's model building and held-tool pose need about the
// viewpoint, gathered into one read-only record. The shell fills a
// SessionFrame from its session each frame (tests fill it by hand); the view
// copies the small values and borrows the collections for that frame only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/rise_limiter.hpp"
#include "net/entity_tracks.hpp"
#include "net/interpolation_players.hpp"
#include "present/player_presentation.hpp"
#include "protocol/player_records.hpp"
#include "world/position.hpp"

namespace tovek::present {

// The held tool's motion sample of one frame (see first_person_tool_pose).
struct HeldToolMotion {
    float kick = 0.0f;
    float zoom = 0.0f;
    float charge = 0.0f;
    float dip = 0.0f;
    float use_progress = 0.0f;
    float fov_ratio = 1.0f;
    float phase_a = 0.0f;  // seconds into the fire animation; infinite when none runs
    float phase_b = 0.0f;  // seconds into the reload animation; infinite when none runs
    float sway_a = 0.0f;
    float sway_b = 0.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    float offset_z = 0.0f;
    bool muzzle_flash = false;
    bool primed = false;
};

// The objectives at the frame's render time, positions interpolated.
struct ObjectiveSample {
    std::vector<std::uint8_t> anchor_shown;  // per team, 1 = shown
    std::vector<std::uint8_t> marker_shown;  // per team, nonzero = shown
    std::vector<world::Position> anchors;
    std::vector<world::Position> markers;
    std::vector<world::Position> control_points;
    std::vector<world::Position> supplies;
    std::vector<world::Position> targets;
};

// The session's latest objective state as drawing reads it.
struct ObjectiveView {
    std::size_t anchor_count = 0;
    std::vector<std::uint64_t> marker_carriers;  // per team, 0 = not carried
    struct ControlPoint {
        bool owned = false;
        std::uint8_t team = 0;
    };
    std::vector<ControlPoint> control_points;
    std::vector<bool> supplies_available;
    std::vector<std::uint32_t> targets_standing;  // 0 = down
};

enum class ViewMode : std::uint8_t { Own, Following, Other };

// The own player's record as the session keeps it.
struct OwnRecord {
    bool populated = false;  // the record's status word is nonzero
    std::uint8_t team = 0;
    bool alive = false;
    std::uint8_t selected_weapon = 0;
    std::array<std::uint8_t, 3> block_color{};
    std::uint16_t reload_ticks = 0;
    std::span<const std::uint8_t> stock;  // per weapon index
};

// The session's tracks of moving and placed objects, borrowed for a frame
// (any may be absent: nothing of that kind is drawn).
struct EntityTracksView {
    const net::GrenadeTracks* projectiles = nullptr;
    const net::EquipmentTracks* supplies = nullptr;
    const net::EquipmentTracks* recon_stations = nullptr;
    const net::EquipmentTracks* mines = nullptr;
    const net::EmplacementTracks* emplacements = nullptr;
    const net::DebrisTracks* debris = nullptr;
};

// The newest observer sample as the view reads it.
struct ObservedSample {
    std::uint64_t player = 0;
    std::uint8_t team = 0;
    std::uint8_t weapon = 0;
    std::array<std::uint8_t, 3> block_color{};
    bool alive = false;
    bool reloading = false;
    bool item_available = false;
};

// Values and references the shell fills each frame from its session.
struct SessionFrame {
    bool playing = false;
    ViewMode mode = ViewMode::Other;
    std::optional<std::uint64_t> own_id;  // once the server assigned it
    OwnRecord own;
    // The newest observer sample while following; none when the ring is
    // empty or its newest sample is empty.
    std::optional<ObservedSample> observed;
    EntityTracksView entities;
    std::span<const net::PlayerSampleRing> players;
    double render_time = 0.0;  // on the player samples' clock
    double emplacement_render_time = 0.0;  // on the emplacements' clock
    bool overview_camera = false;
    ObjectiveSample objectives;
    std::optional<ObjectiveView> objective_state;
};

struct PresentationView {
    std::optional<std::uint64_t> viewed_player;
    const ObjectiveSample* objectives = nullptr;
    HeldToolMotion tool_motion;
    const PlayerPresentation* presentation = nullptr;
    EntityTracksView entities;
    double emplacement_render_time = 0.0;
    world::Position camera;
    const ObjectiveView* objective_state = nullptr;
    Vec3f camera_forward{};
    float tick_fraction = 0.0f;
    Vec3f team_tint{1.0f, 1.0f, 1.0f};
    bool alive = false;
    bool reloading = false;
    bool held_item_available = false;
    std::uint8_t selected_weapon = 0;
    std::array<std::uint8_t, 3> block_color{};
};

// Whether the item is one the player holds only while some are in stock: a
// thrown item (not a launcher, no remote charge), a supply, a recon station.
bool held_item_stocked(const defs::WeaponDef& weapon) noexcept;

// Whether the own selected weapon's item is there to show: a launcher
// always; a stocked item (a thrown item without a remote charge, a supply, a
// recon station) while its stock count is nonzero; anything else never.
bool own_held_item_available(std::span<const defs::WeaponDef> weapons, const OwnRecord& own);

// The frame's view. The frame must outlive it (the view borrows its
// objectives and collections). A team outside the presentation's list gives
// no tint, as does no team.
PresentationView build_presentation_view(const PlayerPresentation& presentation, const SessionFrame& frame,
                                         const world::Position& camera, const Vec3f& camera_forward,
                                         const HeldToolMotion& tool_motion, float tick_fraction);

// Lets a value grow back smoothly after a drop (one rule with the
// renderer's distance).
using core::RiseLimiter;
using core::smooth_rise;

}  // namespace tovek::present
