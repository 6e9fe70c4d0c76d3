#pragma once
// What the local view points at each frame: the cell a dig or build tool
// would act on, and the teammate under the crosshair (whose name the HUD
// labels), seen through fog, water and smoke.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "defs/body.hpp"
#include "defs/weapon.hpp"
#include "net/interpolation_players.hpp"
#include "sim/smoke_field.hpp"
#include "sim/weather_state.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::present {

// (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
std::array<float, 3> aim_direction(float yaw, float pitch) noexcept;

// The own player as the block target reads it; the eye is the current
// body's, the angles include the sight sway.
struct BlockAim {
    bool playing_own = false;  // Playing, in the own player's view
    bool alive = false;
    std::uint8_t selected_weapon = 0;
    world::Position eye;
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// The cell a melee or build tool acts on: the first cell the aim ray meets
// within min(range, 6); for a build tool only a known surface entered
// through a face whose front cell holds no water. None otherwise.
std::optional<world::Cell3> aimed_block_target(const world::World* world, std::span<const defs::WeaponDef> weapons,
                                               const BlockAim& aim);

// What dims the view between the eye and a point: the weather's ground fog,
// the world's water and the session's smoke.
struct VisibilityContext {
    const world::World* world = nullptr;
    std::optional<sim::GroundFogSample> fog;
    std::span<const sim::SmokeField> smoke;
    std::span<const defs::WeaponDef> weapons;  // the smoke's weapons, by index
};

// Light passing below 1 % (optical depth ln 100) counts as hidden.
inline constexpr float kAimOpticalLimit = 4.6051702f;

bool aim_target_visible(const VisibilityContext& context, const world::Position& eye, const world::Position& point,
                        float range);

struct PickRay {
    world::Position eye;
    std::array<float, 3> direction{};
    float max_distance = 0.0f;
    std::uint64_t viewer = 0;  // never picked
    std::uint8_t team = 0;
};

// The nearest living observed player along the ray, before terrain, when it
// is the viewer's teammate and visible; an enemy in front hides a teammate.
std::optional<std::uint64_t> pick_entity_along_ray(const defs::HumanoidDef& humanoid, const PickRay& ray,
                                                   std::span<const net::PlayerSampleRing> players, double render_time,
                                                   const VisibilityContext& visibility);

// Whether the aimed-player label may show this frame.
struct AimedPlayerGate {
    bool playing = false;
    bool game_screen = false;
    bool cursor_captured_or_replay = false;
    bool viewed_body_alive = false;
    bool scoreboard_held = false;
    bool full_map_visible = false;
};

// The aimed teammate: range is the weather's visibility (else the
// default) limited to the maximum distance (a NaN maximum leaves it).
std::optional<std::uint64_t> aimed_player(const AimedPlayerGate& gate, const defs::HumanoidDef* humanoid,
                                          std::optional<std::uint64_t> viewer, std::optional<std::uint8_t> team,
                                          const world::Position& eye, const std::array<float, 3>& direction,
                                          float max_distance, std::optional<float> weather_visibility,
                                          float default_visibility, std::span<const net::PlayerSampleRing> players,
                                          double render_time, const VisibilityContext& visibility);

}  // namespace tovek::present
