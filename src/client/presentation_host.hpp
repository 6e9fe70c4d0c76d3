#pragma once
// The presentation host: what follows the simulation at tick rate and the
// frame draws from it: the installed presentation, the look angles and
// the view's motion, the held tool's view, the aim, the view subject and
// its effects, the damage indicators, the weather, the particle effects
// with their pacing, and the body and combat state a tick started with.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "client/effect_attachments.hpp"
#include "client/presentation_frame.hpp"
#include "client/presentation_state.hpp"
#include "client/tick_diagnostics.hpp"
#include "client/tool_view.hpp"
#include "client/view_angles.hpp"
#include "client/view_motion.hpp"
#include "client/voxel_effect_emission.hpp"
#include "client/weather_feed.hpp"
#include "client/world_preparation.hpp"
#include "defs/values.hpp"
#include "platform/os/clock.hpp"
#include "protocol/edit_messages.hpp"
#include "render/particle_effects.hpp"
#include "ui/damage_indicators.hpp"
#include "ui/events/presentation_events.hpp"
#include "ui/events/view_subject.hpp"
#include "world/position.hpp"

namespace tovek::client {

class PresentationHost final {
public:
    explicit PresentationHost(const os::Clock& clock) : effects(clock) {}

    defs::Colour build_colour{};
    ToolView tool_view;
    ViewMotion motion;
    std::optional<std::uint8_t> last_tool_slot;
    // The frame's aim: the cell the dig or build tool points at, the
    // teammate under the crosshair (the HUD labels the name).
    std::optional<world::Cell3> aimed_block;
    std::optional<std::uint64_t> aimed_player;
    // What the event feed writes besides the interface's lines.
    ui::DamageIndicators damage_indicators;
    // The loadout the server last accepted.
    std::optional<std::uint16_t> accepted_loadout;
    ui::events::ViewEffects view_effects;
    // Who was viewed, kept across frames and sessions.
    ui::events::ViewSubjectState view_subject;
    std::uint32_t last_selection_reply = 0;
    // The installed presentation the frame draws.
    std::shared_ptr<const InstalledPresentation> installed;
    // The session's weather visuals and the weather and smoke of each frame.
    WeatherFeed weather;
    // The presentation's particle bursts, and the world instance they were
    // thrown into.
    render::ParticleEffects effects;
    std::optional<std::uint64_t> effects_world;
    AttachmentPacing attachment_pacing;
    VoxelEffectRation voxel_ration;
    bool voxel_effects_enabled = false;  // this tick's step of the effects ran
    std::optional<std::pair<std::uint32_t, protocol::EditOutcome>> last_edit_answer;
    LookAngles look{0.0f, kStartPitch};
    // Who was viewed when the last tick ended.
    ViewSubject last_tick_subject;
    // The replay's recorded look angles of the last two replayed ticks.
    std::optional<std::pair<std::uint64_t, LookAngles>> replay_angles_seen;
    std::optional<LookAngles> replay_previous_angles;
    float peak_y = 0.0f;
    bool grounded_before_tick = false;
    float vertical_speed_before_tick = 0.0f;
    CombatSnapshot combat_before_tick;
};

}  // namespace tovek::client
