/*
 * Fills the device's buffers, with one template, run, behind the three render overloads. A
 * callback first makes up for lost time, then applies the newest settings, listener frame and
 * voice batch, sends a report, mixes in blocks and publishes statistics. rendered_seconds_ ties
 * callbacks together: run compares it with the clock, and publish advances it by the frames just
 * written. on_output_stream_error works on the same stats and sets the mark from which publish
 * measures recovery.
 */
#include "audio/output_callback.hpp"

#include <algorithm>
#include <cmath>

#include "audio/spatial.hpp"
#include "audio/stderr_line.hpp"

namespace tovek::audio {

OutputCallback::OutputCallback(VoiceMixer mixer, BatchChannel::Receiver batches, FrameChannel::Receiver frames,
                               ReportChannel::Sender reports, std::shared_ptr<MixerControls> settings,
                               std::shared_ptr<AudioStats> stats, std::uint16_t channels,
                               std::uint32_t sample_rate, const os::Clock& clock)
    : mixer_(std::move(mixer)),
      batches_(std::move(batches)),
      frames_(std::move(frames)),
      reports_(std::move(reports)),
      created_(clock.now_monotonic()),
      settings_(std::move(settings)),
      stats_(std::move(stats)),
      channels_(channels),
      sample_rate_(sample_rate),
      clock_(&clock) {}

void OutputCallback::render(std::span<float> buffer) {
    run(buffer, [](float v) { return v; });
}
void OutputCallback::render(std::span<std::int16_t> buffer) { run(buffer, to_i16); }
void OutputCallback::render(std::span<std::uint16_t> buffer) { run(buffer, to_u16); }

// Runs again after each received message, because the generation may have changed since the first
// check; the mixer must have caught up before it applies that message.
void OutputCallback::adopt_generation() {
    const std::uint32_t g = settings_->generation.load(std::memory_order_acquire);
    if (g != mixer_.generation) mixer_.retire_generation(g);
}

template <class Sample, class Convert>
void OutputCallback::run(std::span<Sample> buffer, Convert convert) {
    // Read once, so the gap and the age of the batch are measured against the same instant.
    const auto now = clock_->now_monotonic();
    const double e = std::chrono::duration<double, std::milli>(now - created_).count();
    double gap = 0.0;
    if (std::isfinite(e)) {
        // Time counts from the first callback, so the wait between construction and the stream's
        // start is not taken for a gap.
        if (!started_) {
            started_ = true;
            first_callback_ms_ = e;
        }
        // The gap is the elapsed time not covered by rendered frames. With the first callback at
        // 20 ms and this one at 1020 ms, 1.0 s has passed; if 0.9 s was rendered, 0.1 s is
        // skipped. Adding it to rendered_seconds_ keeps it from being skipped twice. A callback
        // that comes early gives 0.
        gap = std::max(0.0, std::max(0.0, (e - first_callback_ms_) / 1000.0) - rendered_seconds_);
        rendered_seconds_ += gap;
    }
    mixer_.skip(gap);

    mixer_.speed_mode = settings_->speed_mode.load(std::memory_order_acquire);
    adopt_generation();

    if (frames_.try_recv(frame_)) {
        adopt_generation();
        mixer_.apply_listener_frame(frame_);
        stats_->spatial_updates.fetch_add(1, std::memory_order_relaxed);
    }

    if (batches_.try_recv(batch_)) {
        adopt_generation();
        // Requests are shifted by the time the batch spent waiting, so a late batch does not make
        // its sounds late. Loops are left as they are.
        if (batch_.sent_at) {
            const auto sent = from_instant(*batch_.sent_at);
            // A batch sent after now was read counts as zero seconds old, not negative.
            const double t = sent < now ? std::chrono::duration<double>(now - sent).count() : 0.0;
            const float batch_speed = speed_factor(batch_.speed_mode);
            for (auto& slot : batch_.requests) {
                if (!slot || slot->looping) continue;
                VoiceRequest& r = *slot;
                // Interface sounds wait in real time, others at the speed the batch was sent with.
                const float waited = static_cast<float>(r.interface ? t : t * batch_speed);
                // Computed before delay is overwritten. With 0.05 s waited, a delay of 0.03
                // becomes 0 and the sound starts 0.02 s in; a delay of 0.2 becomes 0.15 and the
                // offset stays.
                const float overshoot = std::max(waited - r.delay, 0.0f);
                r.delay = std::max(r.delay - waited, 0.0f);
                r.offset += overshoot;
                if (r.own_propagation) r.own_propagation->since_arrival += overshoot;
                // Each echo tap has its own delay, so it gets its own overshoot.
                for (auto& tap : r.echo_taps) {
                    if (!tap) continue;
                    const float tap_overshoot = std::max(waited - tap->delay, 0.0f);
                    tap->delay = std::max(tap->delay - waited, 0.0f);
                    tap->offset += tap_overshoot;
                }
            }
        }
        std::uint64_t commands = 0;
        for (const auto& r : batch_.requests) commands += r ? 1 : 0;
        for (const auto& s : batch_.stops) commands += s.active ? 1 : 0;
        mixer_.apply_voice_batch(batch_);
        stats_->commands.fetch_add(commands, std::memory_order_relaxed);
    }

    // Shows the voices after this callback's messages but before its samples. A failed send is
    // ignored, since the next callback makes a new report.
    mixer_.fill_reports(report_);
    (void)reports_.try_send(report_);

    // Cancelling a session clears active, so the next callback mixes at zero gain even before the
    // worker drops the stream.
    float world_gain = 0.0f;
    float interface_gain = 0.0f;
    if (settings_->active.load(std::memory_order_acquire)) {
        const float master = settings_->master_volume.load();
        world_gain = master * settings_->world_volume.load();
        interface_gain = master * settings_->interface_volume.load();
    }

    const std::size_t frames = channels_ == 0 ? 0 : buffer.size() / channels_;
    std::uint64_t nonzero = 0;
    // Mixes at most 256 frames at a time, the size of scratch_: 600 frames run as 256, 256 and 88.
    for (std::size_t at = 0; at < frames; at += scratch_.size()) {
        const std::size_t n = std::min(scratch_.size(), frames - at);
        mixer_.render_block(world_gain, interface_gain, std::span(scratch_.data(), n));
        for (std::size_t k = 0; k < n; ++k) {
            const auto [left, right] = scratch_[k];
            if (left != 0.0f || right != 0.0f) ++nonzero;
            const std::size_t f = at + k;
            if (channels_ == 1) {
                buffer[f] = convert((left + right) * 0.5f);
            } else {
                buffer[2 * f] = convert(left);
                buffer[2 * f + 1] = convert(right);
            }
        }
    }
    // A partial trailing frame is silence.
    for (std::size_t i = frames * channels_; i < buffer.size(); ++i) buffer[i] = convert(0.0f);
    publish(frames, nonzero);
}

void OutputCallback::publish(std::uint64_t frames, std::uint64_t nonzero) {
    AudioStats& s = *stats_;
    // fetch_add returns the old value, so this buffer's frames are added again to get the new
    // total.
    const std::uint64_t total = s.frames.fetch_add(frames) + frames;
    const std::uint64_t mark = s.error_mark.load();
    // Errors count as recovered after one second of frames since the mark: at 48000 Hz with the
    // mark at 96000, from a total of 144000. The comparison keeps the unsigned subtraction from
    // wrapping.
    if ((total > mark ? total - mark : 0) >= sample_rate_) s.recovered_errors.store(s.errors.load());
    rendered_seconds_ += double(frames) / sample_rate_;
    s.nonzero_frames.fetch_add(nonzero);
    s.active.store(mixer_.looping_playing());
    // The mixer keeps these values itself, so they are stored, not added as nonzero is.
    const MixCounters& c = mixer_.counters;
    s.echo_started.store(c.echo_started);
    s.delayed_onsets.store(c.delayed_onsets);
    s.reverb_frames.store(c.reverb_frames);
    s.ambient_started.store(c.looping_started);
    s.wraps.store(c.wraps);
    s.started.store(c.started);
    s.foreground_started.store(c.foreground_started);
    s.rejected.store(c.rejected);
    s.foreground_rejected.store(c.foreground_rejected);
    s.evicted.store(c.evicted);
    s.foreground_evicted.store(c.foreground_evicted);
    s.foreground_silent_evicted.store(c.foreground_silent_evicted);
    s.finished.store(c.finished);
    s.peak.store(c.peak);
    s.signal_frames.store(c.signal_frames);
    s.limited_frames.store(c.limited_frames);
    s.clipped_frames.store(c.clipped_frames);
}

// Moving the mark to the current total restarts the one-second wait in publish with each error. An
// xrun is counted under both xruns and errors.
void on_output_stream_error(AudioStats& stats, const audio_layer::StreamError& error) {
    stats.error_mark.store(stats.frames.load());
    if (error.kind == audio_layer::StreamErrorKind::Xrun) stats.xruns.fetch_add(1);
    if (stats.errors.fetch_add(1) == 0) write_stderr_line("audio output notification: " + error.text);
}

}  // namespace tovek::audio
