/*
 * Keeps what one tick or frame observed so that the next can be compared with it. Many methods
 * compare the new value with the stored one, store it and say whether it changed.
 * note_body_before_tick has to run before the tick whose landing land_after_tick judges. A session
 * reset clears the aim, the particles and the edit and selection replies, but leaves the build
 * colour, the peak height, the last tick's subject and the replay angles.
 */
#include "client/parts/presentation_host.hpp"

#include "client/presentation/build_colour.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {

PresentationHost::PresentationHost(const os::Clock& clock)
    : weather(std::make_unique<WeatherFeed>()), effects(std::make_unique<render::ParticleEffects>(clock)) {}

// Defined here, where WeatherFeed and ParticleEffects are complete, as their unique_ptr members
// need in order to delete them.
PresentationHost::~PresentationHost() = default;

void PresentationHost::reset_session_view() {
    motion.kick = 0.0f;
    aimed_block_.reset();
    aimed_player_.reset();
    // Edit ids start again at 1 in every session: an answer kept from the
    // last one would hide the new session's first refusal.
    last_edit_answer_.reset();
    last_tool_slot_.reset();
    damage_indicators = {};
    accepted_loadout_.reset();
    view_effects = {};
    last_selection_reply_ = 0;
    selection_epoch_.reset();
    effects->reset();
    // An empty world matches no generation, so effects_in_world stays false until
    // start_effects_in_world runs.
    effects_world_.reset();
    // Without this a new replay starting at an earlier instant would be held at the old one's
    // latest.
    replay_presented_.reset();
}

void PresentationHost::step_build_colour(const defs::Palette& palette, ColourStep step) noexcept {
    if (const auto next = step_palette_colour(palette, build_colour_, step)) build_colour_ = *next;
}

bool PresentationHost::take_aim(std::optional<world::Cell3> block, std::optional<std::uint64_t> player) noexcept {
    aimed_block_ = block;
    // Compared before the overwrite. Only the player counts; a different block alone returns
    // false.
    const bool changed = player != aimed_player_;
    aimed_player_ = player;
    return changed;
}

void PresentationHost::start_effects_in_world(std::uint64_t generation) {
    effects->reset();
    voxel_ration_ = {};
    effects_world_ = generation;
}

AttachmentStep PresentationHost::run_effect_attachments(sim::Duration budget, const os::Clock& clock,
                                                        AttachmentEmitter& emitter) {
    return client::run_effect_attachments(effects->events, effects->step, attachment_pacing_, budget, clock, emitter);
}

std::uint64_t PresentationHost::run_voxel_effects(std::deque<net::ChangeRecord>& queue, sim::Duration budget,
                                                  const os::Clock& clock, VoxelEffectHandler& handler) {
    return client::run_voxel_effects(queue, voxel_ration_, budget, clock, handler);
}

void PresentationHost::note_body_before_tick(bool grounded, float vertical_speed) noexcept {
    grounded_before_tick_ = grounded;
    vertical_speed_before_tick_ = vertical_speed;
}

void PresentationHost::land_after_tick(bool grounded) noexcept {
    motion.land(grounded_before_tick_, grounded, vertical_speed_before_tick_);
}

SubjectChange PresentationHost::note_tick_subject(const ViewSubject& subject) {
    const SubjectChange change = subject_change(last_tick_subject_, subject);
    last_tick_subject_ = subject;
    return change;
}

void PresentationHost::note_height(float height) noexcept {
    // The peak starts at 0 and never falls, so heights below the floor leave no trace.
    if (height > peak_y_) peak_y_ = height;
}

bool PresentationHost::new_edit_answer(const std::pair<std::uint32_t, protocol::EditOutcome>& answer) {
    // Id and outcome are both compared, so the same id with another outcome counts as new.
    if (last_edit_answer_ == answer) return false;
    last_edit_answer_ = answer;
    return true;
}

bool PresentationHost::take_selection_reply(std::uint32_t epoch, std::uint32_t sequence) noexcept {
    if (selection_epoch_ != epoch) {
        selection_epoch_ = epoch;
        last_selection_reply_ = 0;
    }
    // The signed difference keeps the order across the 32-bit wrap: after 4294967295, a sequence
    // of 1 differs by 2 and is taken. After 5, a 4 gives -1 and a repeated 5 gives 0, and both are
    // refused.
    if (static_cast<std::int32_t>(sequence - last_selection_reply_) <= 0) return false;
    last_selection_reply_ = sequence;
    return true;
}

void PresentationHost::note_tool_slot(std::uint8_t slot) noexcept {
    // With no slot stored, as after a session reset, the first slot also clears the aim progress.
    if (last_tool_slot_ && *last_tool_slot_ == slot) return;
    motion.aim_progress = 0.0f;
    last_tool_slot_ = slot;
}

void PresentationHost::note_replay_angles(std::uint64_t tick, LookAngles current) {
    // A tick seen again replaces only its own angles. After ticks 7 and 8, another call for 8
    // leaves those of 7 as the start; shifting here would lose them.
    if (replay_angles_seen_ && replay_angles_seen_->first == tick) {
        replay_angles_seen_->second = current;
        return;
    }
    if (replay_angles_seen_) replay_previous_angles_ = replay_angles_seen_->second;
    replay_angles_seen_ = std::pair{tick, current};
}

os::MonotonicTime PresentationHost::replay_presentation_instant(os::MonotonicTime at) noexcept {
    // Instants of 100, 90 and 110 are given out as 100, 100 and 110.
    if (!replay_presented_ || at > *replay_presented_) replay_presented_ = at;
    return *replay_presented_;
}

void PresentationHost::forget_replay_angles() noexcept {
    replay_angles_seen_.reset();
    replay_previous_angles_.reset();
}

LookAngles PresentationHost::replay_angles(LookAngles current, float fraction) const noexcept {
    // Before a second tick is noted there is no earlier angle, so `current` serves as both ends.
    return interpolate_angles(replay_previous_angles_.value_or(current), current, fraction);
}

}  // namespace tovek::client
