/*
 * Gathers requests and stops into one batch, brings them up to date when they are sent, and passes
 * the batch and the listener frame to the output over channels that do not wait. update_sources
 * measures from the listener in the frame, so update_listener has to run before it for distances,
 * cover and echoes to fit the current position. A speed change or stop_all_voices removes queued
 * world sounds but leaves interface sounds in place. A batch that meets a full channel stays
 * queued and is worked out afresh on the next call.
 */
#include "audio/mixer.hpp"

#include <cmath>
#include <string>
#include <limits>

#include "audio/spatial.hpp"
#include "audio/stderr_line.hpp"
#include "sim/sound_paths.hpp"

namespace tovek::audio {
namespace {

float vector_length(const world::Vec3d& d) noexcept {
    return static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
}

// distance / speed when both are usable, else 0.
float travel_delay(float distance, float speed) noexcept {
    // A speed below 1 counts as unusable, which also rules out division by zero; the sound then
    // starts without delay.
    if (std::isfinite(distance) && distance >= 0.0f && std::isfinite(speed) && speed >= 1.0f)
        return distance / speed;
    return 0.0f;
}

bool in_use(const VoiceBatch& batch) noexcept {
    for (const auto& r : batch.requests)
        if (r) return true;
    // A batch with stops but no requests still has to be sent.
    for (const auto& s : batch.stops)
        if (s.active) return true;
    return false;
}

}  // namespace

Mixer::Mixer() : Mixer(os::system_clock()) {}

// The clock is held by pointer and must outlive the mixer.
Mixer::Mixer(const os::Clock& clock)
    : stats(std::make_shared<AudioStats>()),
      controls(std::make_shared<MixerControls>(0.0f, 0.0f, 0.0f)),
      clock_(&clock) {}

Mixer::~Mixer() { release(); }

Instant Mixer::now() const noexcept { return to_instant(clock_->now_monotonic()); }

std::uint64_t Mixer::take_voice_id() noexcept {
    const std::uint64_t id = next_voice_id;
    // Wraps to 1, not 0, because an occlusion entry with voice id 0 counts as free.
    next_voice_id = id == std::numeric_limits<std::uint64_t>::max() ? 1 : id + 1;
    return id;
}

bool Mixer::output_usable() const { return !output || output->is_running(); }

void Mixer::clear_batch() noexcept {
    batch.stops = {};
    batch.requests = {};
    batch.started_at = {};
    batch.sent_at.reset();
    batch.speed_mode = 1;
    batch.generation = 0;
}

void Mixer::set_active(bool active) {
    if (active) {
        // Lifts the hold on ambient voices that stop_all_voices set.
        flushed = false;
        controls->active.store(true);
        return;
    }
    // The exchange reports the previous state, so the batch is cleared on the change to inactive
    // and a repeated call leaves it alone.
    if (controls->active.exchange(false)) clear_batch();
}

void Mixer::set_playback_speed(float speed) {
    const std::uint32_t code = speed == 0.5f ? 0u : (speed == 2.0f ? 2u : 1u);
    std::uint32_t word = controls->speed_mode.load();
    // Adding 4 makes the word differ even when a code comes back: from 1, double speed gives 0 + 2
    // + 4 = 6, and normal speed again gives 4 + 1 + 4 = 9. A failed exchange reloads the word, and
    // the loop ends if it already holds the wanted code.
    while ((word & 3u) != code && !controls->speed_mode.compare_exchange_weak(word, (word & ~3u) + code + 4u)) {
    }
    const std::uint32_t now_word = controls->speed_mode.load();
    if (now_word != batch.speed_mode) {
        for (std::size_t i = 0; i < kVoiceSlots; ++i)
            if (batch.requests[i] && !batch.requests[i]->interface) {
                batch.requests[i].reset();
                batch.started_at[i].reset();
                ++queue_dropped;
            }
    }
    batch.speed_mode = now_word;
}

// Raises the shared generation and drops what is queued or looping. The frame takes the new number
// here, while a batch reads it when it is sent. Until set_active(true), update_listener sends
// frames without ambient voices.
void Mixer::stop_all_voices() {
    flushed = true;
    const std::uint32_t generation = controls->generation.fetch_add(1) + 1;
    for (std::size_t i = 0; i < kVoiceSlots; ++i)
        if (batch.requests[i] && !batch.requests[i]->interface) {
            batch.requests[i].reset();
            batch.started_at[i].reset();
            ++queue_dropped;
        }
    batch.stops = {};
    frame.generation = generation;
    frame.ambient = {};
    entity_loops.clear();
    frame.reverb_amount = 0.0f;
    reports = {};
}

bool Mixer::store_listener(const world::Position& listener, const std::array<float, 3>& lateral) noexcept {
    if (!std::isfinite(lateral[0]) || !std::isfinite(lateral[1]) || !std::isfinite(lateral[2])) return false;
    frame.listener = listener;
    // A lateral of (3, 0, 4) has the inverse length 0.2 and becomes (0.6, 0, 0.8). A zero vector
    // gives infinity and one whose squares overflow gives 0; both end as a zero axis.
    const float inverse =
        1.0f / std::sqrt(lateral[0] * lateral[0] + lateral[1] * lateral[1] + lateral[2] * lateral[2]);
    if (std::isfinite(inverse) && inverse > 0.0f)
        frame.lateral_axis = {lateral[0] * inverse, lateral[1] * inverse, lateral[2] * inverse};
    else
        frame.lateral_axis = {0.0f, 0.0f, 0.0f};
    return true;
}

void Mixer::update_listener(const world::Position& listener, const std::array<float, 3>& lateral) {
    ++listener_updates;
    if (!store_listener(listener, lateral)) return;
    if (!output_usable() || !frame_sender) return;
    // The ambient slots are emptied in a copy, so the mixer's own frame keeps them.
    if (flushed) {
        ListenerFrame copy = frame;
        copy.ambient = {};
        (void)frame_sender->try_send(copy);
    } else {
        (void)frame_sender->try_send(frame);
    }
}

std::optional<EchoTap> make_echo_tap(const std::optional<EchoPath>& path, const EchoContext& c) noexcept {
    if (!path) return std::nullopt;
    const float length = path->length;
    // With propagation the echo is timed from the emission, otherwise from the direct sound. At
    // speed 340, a path of 50 against a direct 16 waits 50 / 340 = 0.147 s in the first case and
    // 34 / 340 = 0.1 s in the second.
    const float travel = c.propagation ? length : std::max(length - c.direct_distance, 0.0f);
    float a = 0.0f;
    if (std::isfinite(length) && length >= 0.0f) a = std::max(0.0f, 1.0f - length / 80.0f) / (1.0f + 0.04f * length);
    float delay = 0.0f;
    if (std::isfinite(c.sound_speed) && c.sound_speed >= 1.0f && std::isfinite(travel) && travel >= 0.0f)
        delay = travel / c.sound_speed;
    // The gain is divided by the distance loss a. At length 40, a = 0.5 / 2.6 = 0.192, so a
    // strength of 0.1 with a volume times echo gain of 0.5 gives 0.05 / 0.192 = 0.26.
    EchoTap tap;
    tap.point = path->point;
    // A path at or beyond the audible length has no strength to restore.
    tap.gain = a > 0.0f ? path->strength * (c.volume * c.echo_gain) / a : 0.0f;
    tap.delay = std::max(delay - c.p, 0.0f);
    tap.offset = std::max(c.p - delay, 0.0f);
    return tap;
}

void Mixer::update_sources(const world::World* world) {
    ++source_updates;
    const auto now_time = clock_->now_monotonic();
    if (!output_usable()) return;
    if (!in_use(batch)) return;
    if (!batch_sender) return;

    // The work is done on a copy. If the channel is full, the batch still holds the original
    // offsets and gains, so a retry does not add the elapsed time or apply the occlusion factor
    // twice.
    VoiceBatch copy = batch;
    copy.sent_at = to_instant(now_time);
    copy.generation = controls->generation.load();
    const world::Position& listener = frame.listener;
    for (std::size_t i = 0; i < kVoiceSlots; ++i) {
        if (!copy.requests[i]) continue;
        VoiceRequest& r = *copy.requests[i];
        double elapsed = 0.0;
        if (copy.started_at[i]) {
            const auto started = from_instant(*copy.started_at[i]);
            if (started < now_time) elapsed = std::chrono::duration<double>(now_time - started).count();
        }
        const float factor = r.interface ? 1.0f : speed_factor(copy.speed_mode);
        // The position in the sound includes the time spent queued: offset 0.1, queued for 0.02 s
        // at double speed, gives 0.14. Interface sounds ignore the playback speed.
        const float p = static_cast<float>(r.offset + elapsed * factor);
        r.offset = p;
        if (!r.position) continue;

        const float o = world ? sim::sound_obstruction(*world, listener, *r.position, r.surface_source != 0) : 0.0f;
        r.occlusion = o;
        ++cover_queries;
        r.gain *= occlusion_factor(o);

        const float distance = vector_length(r.position->difference(listener));
        if (r.own_propagation) {
            const float delay = travel_delay(distance, r.own_propagation->sound_speed);
            // Thunder keeps p as its offset and records separately how long ago the wavefront
            // arrived.
            r.delay = std::max(delay - p, 0.0f);
            r.own_propagation->since_arrival = std::max(p - delay, 0.0f);
            continue;
        }
        if (!acoustics) continue;
        float delay = 0.0f;
        if (acoustics->propagation && !(r.foreground && distance <= 3.15f))
            delay = travel_delay(distance, acoustics->sound_speed);
        // At most one of the two is above zero. With a travel delay of 0.1, p = 0.04 leaves 0.06 s
        // to wait, while p = 0.14 starts 0.04 s into the sound.
        r.delay = std::max(delay - p, 0.0f);
        r.offset = std::max(p - delay, 0.0f);
        if (world && acoustics->echo_gain > 0.0f) {
            const auto paths =
                sim::find_sound_reflections(*world, listener, *r.position, acoustics->reflection_range);
            const EchoContext context{p, acoustics->propagation, acoustics->sound_speed, acoustics->echo_gain,
                                      distance, r.volume};
            for (std::size_t k = 0; k < 2; ++k) {
                std::optional<EchoPath> path;
                if (paths[k]) path = EchoPath{paths[k]->image, paths[k]->path_length, paths[k]->strength};
                // A missing path clears its tap.
                r.echo_taps[k] = make_echo_tap(path, context);
            }
        }
    }

    // Covered starts are counted on success alone, so retries do not count them again. A full
    // channel leaves the batch in place, and one whose receiver is gone discards it.
    switch (batch_sender->try_send(copy)) {
        case SendResult::Sent:
            for (const auto& r : copy.requests)
                if (r && r->occlusion > 0.01f) ++covered_starts;
            clear_batch();
            break;
        case SendResult::Full: ++queue_retries; break;
        case SendResult::Gone: clear_batch(); break;
    }
}

void Mixer::release() {
    if (released_) return;
    // Set first, so the destructor does nothing after an explicit release. The output is dropped
    // before the counters are read for the summary.
    released_ = true;
    controls->active.store(false);
    output.reset();
    if (sound_count == 0) return;
    const AudioStats& s = *stats;
    const auto errors = s.errors.load();
    const auto recovered = s.recovered_errors.load();
    auto n = [](std::uint64_t v) { return std::to_string(v); };
    auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
    write_stderr_line("audio_stats frames=" + n(s.frames) + " nonzero_frames=" + n(s.nonzero_frames) +
                      " commands=" + n(s.commands) + " spatial_updates=" + n(s.spatial_updates) +
                      " failed=" + flag(errors > recovered) + " cues=" + n(sound_count) + " errors=" + n(errors) +
                      " recovered_errors=" + n(recovered) + " xruns=" + n(s.xruns) +
                      " cover_queries=" + n(cover_queries) + " covered_starts=" + n(covered_starts) +
                      " cover_changes=" + n(cover_changes));
    write_stderr_line("audio_mix voices=" + n(kVoiceSlots) + " started=" + n(s.started) +
                      " foreground_started=" + n(s.foreground_started) + " rejected=" + n(s.rejected) +
                      " foreground_rejected=" + n(s.foreground_rejected) + " evicted=" + n(s.evicted) +
                      " foreground_evicted=" + n(s.foreground_evicted) +
                      " foreground_silent_evicted=" + n(s.foreground_silent_evicted) + " finished=" + n(s.finished) +
                      " peak=" + n(s.peak) + " signal_frames=" + n(s.signal_frames) +
                      " limited_frames=" + n(s.limited_frames) + " clipped_frames=" + n(s.clipped_frames) +
                      " queue_dropped=" + n(queue_dropped) + " foreground_dropped=" + n(foreground_dropped) +
                      " queue_retries=" + n(queue_retries));
    write_stderr_line("ambient_audio sources=" + n(ambient_sources.size()) + " started=" + n(s.ambient_started) +
                      " wraps=" + n(s.wraps));
    write_stderr_line("acoustics_audio configured=" + flag(acoustics.has_value()) +
                      " echo_started=" + n(s.echo_started) + " delayed_onsets=" + n(s.delayed_onsets) +
                      " reverb_frames=" + n(s.reverb_frames));
}

}  // namespace tovek::audio
