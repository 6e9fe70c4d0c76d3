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

    // A new session's view: nothing aimed, kicked, indicated or selected
    // carries over, and the particles start over.
    void reset_session_view();

    // The viewed body as a tick found it, before the session's tick.
    void note_body_before_tick(bool grounded, float vertical_speed) noexcept;
    // The landing dip of a body that was airborne when the tick began.
    void land_after_tick(bool grounded) noexcept;
    // After each tick: how the viewed subject changed since the last tick.
    SubjectChange note_tick_subject(const ViewSubject& subject);
    // The highest the viewed body has been above the world's floor.
    void note_height(float height) noexcept;
    float peak_y() const noexcept { return peak_y_; }
    // Whether the session's edit answer is new since the last one seen.
    bool new_edit_answer(const std::pair<std::uint32_t, protocol::EditOutcome>& answer);
    // Whether the selection reply `sequence` is newer than the last taken,
    // which it then becomes.
    bool take_selection_reply(std::uint32_t sequence) noexcept;
    // The held slot each tick: a change of slot starts the aim over.
    void note_tool_slot(std::uint8_t slot) noexcept;

    // The replay's recorded look angles: each replayed tick's angles, the
    // ones of the tick before kept as the start of the interpolation.
    void note_replay_angles(std::uint64_t tick, LookAngles current);
    void forget_replay_angles() noexcept;
    LookAngles replay_angles(LookAngles current, float fraction) const noexcept;

    defs::Colour build_colour{};
    ToolView tool_view;
    ViewMotion motion;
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
    LookAngles look{0.0f, kStartPitch};
    CombatSnapshot combat_before_tick;

private:
    std::optional<std::uint8_t> last_tool_slot_;
    std::uint32_t last_selection_reply_ = 0;
    std::optional<std::pair<std::uint32_t, protocol::EditOutcome>> last_edit_answer_;
    // Who was viewed when the last tick ended.
    ViewSubject last_tick_subject_;
    // The replay's recorded look angles of the last two replayed ticks.
    std::optional<std::pair<std::uint64_t, LookAngles>> replay_angles_seen_;
    std::optional<LookAngles> replay_previous_angles_;
    float peak_y_ = 0.0f;
    bool grounded_before_tick_ = false;
    float vertical_speed_before_tick_ = 0.0f;
};

}  // namespace tovek::client
