#pragma once
// The presentation host: what follows the simulation at tick rate and the
// frame draws from it: the installed presentation, the look angles and
// the view's motion, the held tool's view, the aim, the view subject and
// its effects, the damage indicators, the weather, the particle effects
// with their pacing, and the body and combat state a tick started with.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "client/presentation/effect_attachments.hpp"
#include "client/diagnostics/tick_diagnostics.hpp"
#include "client/presentation/tool_view.hpp"
#include "client/presentation/view_angles.hpp"
#include "client/presentation/view_motion.hpp"
#include "client/presentation/view_subject.hpp"
#include "client/presentation/voxel_effect_emission.hpp"
#include "defs/values.hpp"
#include "platform/os/clock.hpp"
#include "protocol/edit_messages.hpp"
#include "ui/damage_indicators.hpp"
#include "ui/events/presentation_events.hpp"
#include "ui/events/view_subject.hpp"
#include "world/position.hpp"

namespace tovek::defs {
struct Palette;
}  // namespace tovek::defs
namespace tovek::render {
class ParticleEffects;
}  // namespace tovek::render

namespace tovek::client {

struct InstalledPresentation;
class WeatherFeed;
enum class ColourStep : std::uint8_t;

class PresentationHost final {
public:
    explicit PresentationHost(const os::Clock& clock);
    ~PresentationHost();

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
    void forget_edit_answer() noexcept { last_edit_answer_.reset(); }
    // Whether the selection reply `sequence` of the social epoch `epoch` is
    // newer than the last taken, which it then becomes. A new epoch numbers
    // its requests from 1 again, so its replies are measured afresh.
    bool take_selection_reply(std::uint32_t epoch, std::uint32_t sequence) noexcept;
    // The held slot each tick: a change of slot starts the aim over.
    void note_tool_slot(std::uint8_t slot) noexcept;

    // The replay's recorded look angles: each replayed tick's angles, the
    // ones of the tick before kept as the start of the interpolation.
    void note_replay_angles(std::uint64_t tick, LookAngles current);
    void forget_replay_angles() noexcept;
    LookAngles replay_angles(LookAngles current, float fraction) const noexcept;
    // The replay's presentation instant for its playback clock's `at`, never
    // before one already given: the clock steps back when it is held at what
    // the device has played, and what was shown stays shown until the clock
    // passes it again.
    os::MonotonicTime replay_presentation_instant(os::MonotonicTime at) noexcept;

    // The colour of placed blocks: the content's default, one taken from a
    // voxel, or a step through the match's palette from the entry nearest
    // the current one (an empty palette keeps it).
    void choose_build_colour(defs::Colour colour) noexcept { build_colour_ = colour; }
    void step_build_colour(const defs::Palette& palette, ColourStep step) noexcept;
    const defs::Colour& build_colour() const noexcept { return build_colour_; }

    // The frame's aim: the cell the dig or build tool points at, the
    // teammate under the crosshair (the HUD labels the name). Taking a new
    // aim says whether the player under the crosshair changed.
    bool take_aim(std::optional<world::Cell3> block, std::optional<std::uint64_t> player) noexcept;
    const std::optional<world::Cell3>& aimed_block() const noexcept { return aimed_block_; }
    const std::optional<std::uint64_t>& aimed_player() const noexcept { return aimed_player_; }

    // The loadout the server last accepted, as the selection left it after
    // the feed and the view subject.
    const std::optional<std::uint16_t>& accepted_loadout() const noexcept { return accepted_loadout_; }
    void note_accepted_loadout(std::optional<std::uint16_t> loadout) noexcept { accepted_loadout_ = loadout; }
    // The own combat state a tick started with, for the tick's combat line.
    void note_combat_before_tick(const CombatSnapshot& combat) noexcept { combat_before_tick_ = combat; }
    const CombatSnapshot& combat_before_tick() const noexcept { return combat_before_tick_; }

    // The frame's effect attachments: the particles' queued requests of
    // the current step within the budget, paced by what they cost so far.
    AttachmentStep run_effect_attachments(sim::Duration budget, const os::Clock& clock, AttachmentEmitter& emitter);

    // The voxel effects of a tick: held until the tick's particle step ran
    // in the world the particles were thrown into; a new world instance
    // starts the particles and the ration of change costs over.
    void hold_voxel_effects() noexcept { voxel_effects_enabled_ = false; }
    bool effects_in_world(std::uint64_t generation) const noexcept { return effects_world_ == generation; }
    void start_effects_in_world(std::uint64_t generation);
    void release_voxel_effects() noexcept { voxel_effects_enabled_ = true; }
    bool voxel_effects_enabled() const noexcept { return voxel_effects_enabled_; }
    // The queue's changes within the budget, rationed by what changes
    // cost so far; how many were taken.
    std::uint64_t run_voxel_effects(std::deque<net::ChangeRecord>& queue, sim::Duration budget,
                                    const os::Clock& clock, VoxelEffectHandler& handler);

    ToolView tool_view;
    ViewMotion motion;
    // What the event feed writes besides the interface's lines.
    ui::DamageIndicators damage_indicators;
    ui::events::ViewEffects view_effects;
    // Who was viewed, kept across frames and sessions.
    ui::events::ViewSubjectState view_subject;
    // The installed presentation the frame draws.
    std::shared_ptr<const InstalledPresentation> installed;
    // The session's weather visuals and the weather and smoke of each frame
    // (their declarations stay with the files that use them, as the
    // particles' do).
    std::unique_ptr<WeatherFeed> weather;
    // The presentation's particle bursts, and the world instance they were
    // thrown into.
    std::unique_ptr<render::ParticleEffects> effects;
    LookAngles look{0.0f, kStartPitch};

private:
    AttachmentPacing attachment_pacing_;
    defs::Colour build_colour_{};
    std::optional<world::Cell3> aimed_block_;
    std::optional<std::uint64_t> aimed_player_;
    std::optional<std::uint16_t> accepted_loadout_;
    CombatSnapshot combat_before_tick_;
    // The world instance the particles were thrown into.
    std::optional<std::uint64_t> effects_world_;
    VoxelEffectRation voxel_ration_;
    bool voxel_effects_enabled_ = false;  // this tick's step of the effects ran
    std::optional<std::uint8_t> last_tool_slot_;
    std::uint32_t last_selection_reply_ = 0;
    std::optional<std::uint32_t> selection_epoch_;  // of the last reply taken
    std::optional<std::pair<std::uint32_t, protocol::EditOutcome>> last_edit_answer_;
    // Who was viewed when the last tick ended.
    ViewSubject last_tick_subject_;
    // The replay's recorded look angles of the last two replayed ticks.
    std::optional<std::pair<std::uint64_t, LookAngles>> replay_angles_seen_;
    std::optional<LookAngles> replay_previous_angles_;
    // The latest replay presentation instant given in this session's view.
    std::optional<os::MonotonicTime> replay_presented_;
    float peak_y_ = 0.0f;
    bool grounded_before_tick_ = false;
    float vertical_speed_before_tick_ = 0.0f;
};

}  // namespace tovek::client
