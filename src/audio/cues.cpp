/*
 * Builds voice requests for one-shot sounds and keeps the mixer's pending batch. The cue makers
 * fill in a request and pass it to play_cue, which filters it, works out its gain and ranks, and
 * offers it to the batch. Stopping, refusing and the interface floor work on that same batch.
 */
#include "audio/cues.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/spatial.hpp"
#include "sim/sound_paths.hpp"

namespace tovek::audio {

void make_audio_cue(Mixer& mixer, std::uint64_t sound, const CuePosition& position,
                    std::optional<std::uint64_t> group, bool foreground, float offset) {
    VoiceRequest r;
    r.group = group;
    if (position.place != CuePlace::None) r.position = position.position;
    r.sound = sound;
    r.range = kDefaultRange;
    r.offset = offset;
    r.volume = 1.0f;
    r.surface_source = position.place == CuePlace::Surface;
    // A cue without a place has no position, so it plays without distance loss and counts as
    // foreground.
    r.foreground = foreground || position.place == CuePlace::None;
    mixer.play_cue(r);
}

void make_thunder_cue(Mixer& mixer, std::uint64_t sound, const world::Position& position, const defs::Storm& storm,
                      float energy, float offset) {
    if (!storm.is_valid()) return;
    // Written as a negated range so that NaN is refused too.
    if (!(energy >= 0.01f && energy <= 1.0f)) return;
    if (!std::isfinite(offset) || offset < 0.0f) return;
    // Range and volume both scale with the root: energy 0.25 halves them.
    const float root = std::sqrt(energy);
    VoiceRequest r;
    r.position = position;
    r.own_propagation = OwnPropagation{storm.sound_speed, 0.0f, 1.2f - 0.35f * energy};
    r.sound = sound;
    r.range = storm.thunder_range * root;
    r.offset = offset;
    r.volume = storm.thunder_gain * root;
    mixer.play_cue(r);
}

VoiceRequest interface_sound(std::uint64_t sound) {
    VoiceRequest r;
    r.sound = sound;
    r.range = kDefaultRange;
    r.volume = 1.0f;
    r.interface = 1;
    r.foreground = 1;
    return r;
}

void Mixer::play_cue(VoiceRequest& request) {
    if (!output_usable()) return;
    if (!controls->active.load()) return;
    if (request.sound >= sound_gains.size()) return;
    if (!std::isfinite(request.volume) || !std::isfinite(request.pan)) return;
    if (!std::isfinite(request.offset) || request.offset < 0.0f) return;
    const float spatial = request.position ? spatial_params(*request.position, frame, request.range).gain : 1.0f;
    // Only the request's volume is clamped; the sound's own gain may still lift the result above
    // 1.
    request.gain = std::clamp(request.volume, 0.0f, 1.0f) * (sound_gains[request.sound] * spatial);
    request.rank_foreground = request.foreground ? 1 : 0;
    request.rank_plain = (request.looping || request.echo || request.own_propagation) ? 0 : 1;
    // Also catches NaN. The id is taken after this last test, so a refused cue uses none.
    if (!(request.gain > 0.0f)) return;
    request.id = take_voice_id();
    batch.speed_mode = controls->speed_mode.load();
    const auto displaced = allocate_voice(batch.requests, batch.started_at, request, now());
    if (displaced) {
        ++queue_dropped;
        foreground_dropped += displaced->foreground ? 1 : 0;
    }
}

// Gives a floor only when the batch is full and its lowest request has the ranks play_cue gives an
// interface_sound request; the gains then compare like with like.
std::optional<float> Mixer::interface_floor() const noexcept {
    const VoiceRequest* lowest = nullptr;
    for (const auto& slot : batch.requests) {
        if (!slot) return std::nullopt;
        if (lowest == nullptr || key_less(*slot, *lowest)) lowest = &*slot;
    }
    if (lowest == nullptr || lowest->rank_foreground != 1 || lowest->rank_plain != 1) return std::nullopt;
    return lowest->gain;
}

// Accounts for cues that were never built as if each had taken an id and been dropped.
void Mixer::refuse_interface_cues(std::uint64_t count) noexcept {
    if (count == 0) return;
    batch.speed_mode = controls->speed_mode.load();
    // Ids run 1 to the largest and then start at 1 again.
    constexpr std::uint64_t ids = std::numeric_limits<std::uint64_t>::max();
    // Were the largest id 10, with 9 next and 5 refused, ids 9, 10, 1, 2, 3 would be used and 4
    // come next: taken is 8, two remain, and 1 + (5 - 2) is 4. Subtracting first avoids overflow.
    const std::uint64_t taken = next_voice_id - 1, more = count % ids;
    next_voice_id = 1 + (more >= ids - taken ? more - (ids - taken) : taken + more);
    queue_dropped += count;
    foreground_dropped += count;
}

void Mixer::stop_cue(std::uint64_t group) {
    // Requests still waiting are removed here; the stop entry below is passed on with the batch.
    for (std::size_t i = 0; i < kVoiceSlots; ++i)
        if (batch.requests[i] && batch.requests[i]->group == group) {
            batch.requests[i].reset();
            batch.started_at[i].reset();
        }
    // A group already listed is not entered again, so repeated stops use one entry.
    for (const auto& s : batch.stops)
        if (s.active && s.group == group) return;
    for (auto& s : batch.stops)
        if (!s.active) {
            s = StopEntry{1, group};
            return;
        }
}

SpatialParams apply_cue_obstruction(const Mixer& mixer, const CuePosition& position, const world::World* world) {
    if (position.place == CuePlace::None) return SpatialParams{};
    SpatialParams p = spatial_params(position.position, mixer.frame, kDefaultRange);
    // An inaudible cue skips the obstruction query; without a world nothing obstructs.
    if (p.gain > 0.0f) {
        const float o = world ? sim::sound_obstruction(*world, mixer.frame.listener, position.position,
                                                       position.place == CuePlace::Surface)
                              : 0.0f;
        p.occlusion = o;
        p.gain *= occlusion_factor(o);
    }
    return p;
}

}  // namespace tovek::audio
