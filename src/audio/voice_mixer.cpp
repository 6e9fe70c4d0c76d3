/*
 * Mixes a fixed set of voices into limited stereo frames and applies the batches and listener
 * frames that start, steer and stop them. A request goes through start_voice, which drops it,
 * fills a free slot, or evicts the lowest-ranked voice and leaves its tail in the fading bank
 * under the same index. Rendering works chunk by chunk: both banks add into shared sums, the
 * reverb turns the sends into a wet signal, and the limiter shapes the total. Targets, steps and
 * ramp lengths are set between blocks, and the frame steps then move the gains. Batches and
 * listener frames carry a generation that must match the one set by retire_generation.
 */
#include "audio/voice_mixer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "audio/spatial.hpp"
#include "audio/voice_frame.hpp"
#include "audio/voice_lanes.hpp"

namespace tovek::audio {
namespace {

// Cursors count source samples at this rate, while delays, fades and ramps count output frames.
// step_ converts between them: at 44100 Hz output it is about 1.088 source samples per frame.
constexpr double kSourceRate = 48000.0;

// Rounds up and saturates. NaN and negative values fail the first test and give 0, and the upper
// test comes before the cast because converting an out-of-range double is undefined. For 240
// source samples at 44100 Hz, 220.5 becomes 221 frames.
std::uint32_t frames_up(double x) noexcept {
    const double c = std::ceil(x);
    if (!(c > 0.0)) return 0;
    if (c >= double(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(c);
}

// A balance law: the centre leaves both sides at full gain and panning only lowers the far side. A
// pan of 0.5 gives factors 0.5 left and 1 right. Pan must lie in -1 to 1, or one gain turns
// negative.
std::array<float, 2> pan_gains(float volume, float gain, float pan) noexcept {
    return {volume * gain * std::min(1.0f - pan, 1.0f), volume * gain * std::min(1.0f + pan, 1.0f)};
}

}  // namespace

// Members initialise in declaration order, so step_ must be declared ahead of short_fade_ and
// long_ramp_, which divide by it. The limiter releases with a time constant of 0.08 s and
// smoothing_ uses 0.06 s; lowpass_ is a one-pole coefficient for 1200 Hz. The short fade lasts 5
// ms and the long ramp 60 ms, which is 240 and 2880 frames at 48000 Hz.
VoiceMixer::VoiceMixer(std::uint32_t sample_rate, std::vector<Sound> sounds,
                       std::vector<std::vector<float>> envelopes, const std::optional<defs::Acoustics>& acoustics)
    : sounds_(std::move(sounds)),
      envelopes_(std::move(envelopes)),
      step_(kSourceRate / sample_rate),
      limiter_release_(static_cast<float>(std::exp(-1.0 / (0.08 * sample_rate)))),
      reverb_(acoustics, sample_rate),
      lowpass_(static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 1200.0 / sample_rate))),
      smoothing_(static_cast<float>(1.0 - std::exp(-1.0 / (0.06 * sample_rate)))),
      short_fade_(frames_up(240.0 / step_)),
      long_ramp_(frames_up(2880.0 / step_)) {}

namespace {

// The loudness envelope at a cursor. Truncation is the floor of a cursor
// that is not negative, without a library call; a cursor from 2^63 on lies
// past every envelope.
inline float envelope_value(const std::vector<std::vector<float>>& envelopes, std::uint64_t sound,
                            double cursor) noexcept {
    // The negated comparisons also catch a NaN cursor. An unknown sound, like a block past the
    // envelope's end, counts as silence.
    if (sound >= envelopes.size() || !(cursor >= 0.0) || !(cursor < 9223372036854775808.0)) return 0.0f;
    const auto block = static_cast<std::uint64_t>(cursor) / kEnvelopeBlock;
    const auto& e = envelopes[sound];
    return block < e.size() ? e[block] : 0.0f;
}

// Inline, so that the search for a victim, which ranks every playing voice
// for each start of a full batch, works on the keys in one loop.
inline VoiceKey key_of(const OutputVoice& v, const std::vector<std::vector<float>>& envelopes,
                       double step) noexcept {
    // Multiplying by step turns the remaining frames back into source samples, so the ratio is the
    // part of a short fade still to come: 120 frames left at 48000 Hz gives 0.5. A voice nearly
    // faded out therefore ranks low.
    const float fade = v.fading ? std::min(1.0f, static_cast<float>(step * v.fade_frames / 240.0)) : 1.0f;
    // Target gains stand in for current ones, so a loop still ramping up from zero is not ranked
    // as silent. A loop is judged by its first envelope block wherever its cursor is.
    const float level = envelope_value(envelopes, v.sound, v.looping ? 0.0 : v.cursor) *
                        std::max(v.target_gains[0], v.target_gains[1]) * occlusion_factor(v.occlusion_target) *
                        fade;
    // A silent voice loses both flags, so being foreground does not protect it while its level is
    // zero.
    return VoiceKey{level > 0.0f && v.foreground, level > 0.0f && !v.own_propagation && !v.looping && !v.echo,
                    level};
}

}  // namespace

float VoiceMixer::envelope_at(std::uint64_t sound, double cursor) const noexcept {
    return envelope_value(envelopes_, sound, cursor);
}

// Interface voices keep normal speed whatever the speed mode.
float VoiceMixer::voice_speed(const OutputVoice& v) const noexcept {
    return v.interface ? 1.0f : speed_factor(speed_mode);
}

VoiceKey VoiceMixer::voice_key(const OutputVoice& v) const noexcept { return key_of(v, envelopes_, step_); }

// Every slot must be occupied, since each is dereferenced unchecked; start_voice calls this only
// after finding no free one. The strict comparison leaves a tie with the lowest index.
std::size_t VoiceMixer::choose_victim() const noexcept {
    std::size_t victim = 0;
    VoiceKey lowest = key_of(*voices_[0], envelopes_, step_);
    for (std::size_t i = 1; i < kVoiceSlots; ++i) {
        const VoiceKey k = key_of(*voices_[i], envelopes_, step_);
        if (k < lowest) {
            lowest = k;
            victim = i;
        }
    }
    return victim;
}

// Voices already fading are passed over, so a second call does not restart their countdown.
void VoiceMixer::fade_group(std::uint64_t group) {
    for (auto& v : voices_)
        if (v && v->group == group && !v->fading) {
            v->fading = true;
            v->fade_frames = short_fade_;
        }
}

// Nothing is changed until the request has passed the range, finiteness and start-point checks.
// From the group fade on there are effects: a request later dropped as silent or outranked has
// still faded its group's earlier voices.
void VoiceMixer::start_voice(const VoiceRequest& r) {
    if (!(std::isfinite(r.range) && r.range > 0.0f) || r.sound >= sounds_.size()) return;
    if (!std::isfinite(r.volume) || !std::isfinite(r.pan) || !std::isfinite(r.occlusion)) return;
    if (!std::isfinite(r.delay) || r.delay < 0.0f || r.delay > 80.0f) return;
    if (!std::isfinite(r.offset) || r.offset < 0.0f) return;
    const auto& samples = sounds_[r.sound]->samples;
    // Start cursor in source samples. A sound with its own propagation begins where its wave has
    // already got to: 0.5 s since arrival at rate 1.5 gives 36000. Other one-shots use the offset
    // in seconds, and loops start at 0.
    double m = 0.0;
    if (!r.looping)
        m = kSourceRate * (r.own_propagation ? double(r.own_propagation->since_arrival) * r.own_propagation->rate
                                             : double(r.offset));
    // Also refuses an empty sound, as 0 is not below 0.
    if (!(m < double(samples.size()))) return;
    // Echoes are exempt because they carry the group of the sound they repeat and would otherwise
    // fade it.
    if (!r.echo && r.group) fade_group(*r.group);

    float g = 1.0f;
    float p = std::clamp(r.pan, -1.0f, 1.0f);
    // A position replaces the requested pan and supplies the gain; without one the gain stays 1.
    if (r.position) {
        const SpatialParams s = spatial_params(*r.position, frame_, r.range);
        g = s.gain;
        p = s.pan;
    }
    const float volume = std::clamp(r.volume, 0.0f, 1.0f);
    const auto target = pan_gains(volume, g, p);
    // Muffling grows as the spatial gain falls: a gain of 0.25 gives 0.75.
    const float muffle = r.own_propagation ? 1.0f - g : 0.0f;
    const float occ = std::clamp(r.occlusion, 0.0f, 1.0f);
    const float level = occlusion_factor(occ) * std::max(target[0], target[1]) * envelope_at(r.sound, m);
    // Silence at the start cursor is enough to drop the request, before it can cost another voice
    // its slot. The negated form drops a NaN level too.
    if (!(level > 0.0f)) return;

    std::size_t slot = kVoiceSlots;
    for (std::size_t i = 0; i < kVoiceSlots; ++i)
        if (!voices_[i]) {
            slot = i;
            break;
        }
    if (slot == kVoiceSlots) {
        slot = choose_victim();
        const OutputVoice& victim = *voices_[slot];
        const VoiceKey victim_key = voice_key(victim);
        // Built to the same pattern as key_of. The level is known to be positive here, so the
        // flags need no test for silence.
        const VoiceKey key{r.foreground != 0, !r.looping && !r.echo && !r.own_propagation, level};
        // On equal keys the playing voice stays.
        if (!(victim_key < key)) {
            ++counters.rejected;
            if (r.foreground) ++counters.foreground_rejected;
            return;
        }
        ++counters.evicted;
        // victim refers into the slot itself, so the counters and the copy below must be done
        // before the reset.
        if (victim.foreground) {
            ++counters.foreground_evicted;
            if (victim_key.level == 0.0f) ++counters.foreground_silent_evicted;
        }
        // A voice whose cursor is at 0 is dropped without a tail. Otherwise the copy fades out in
        // the other bank, replacing whatever tail that index still held.
        if (victim.cursor > 0.0) {
            fading_[slot] = victim;
            fading_[slot]->fading = true;
            fading_[slot]->fade_frames = short_fade_;
        }
        voices_[slot].reset();
    }
    ++counters.started;
    if (r.echo) ++counters.echo_started;
    if (r.looping) ++counters.looping_started;
    if (r.foreground) ++counters.foreground_started;

    OutputVoice v;
    v.spatial = r.position.has_value();
    if (r.position) v.position = *r.position;
    v.group = r.group;
    v.own_propagation = r.own_propagation;
    // Seconds become whole output frames: 0.25 s at 48000 Hz is 12000. The count is kept as a
    // floating value, from which skip can take fractions of a frame.
    v.delay_frames = std::ceil(double(r.delay) * kSourceRate / step_);
    v.id = r.id;
    v.sound = r.sound;
    v.cursor = m;
    v.target_gains = target;
    v.range = r.range;
    v.volume = volume;
    v.occlusion = v.occlusion_target = occ;
    v.muffle = v.muffle_target = muffle;
    v.looping = r.looping;
    v.echo = r.echo;
    v.surface_source = r.surface_source;
    v.interface = r.interface;
    v.foreground = r.foreground;
    // Loops rise from zero over the long ramp, for example to 0.72 in 2880 steps of 0.00025.
    // One-shots start at their target so that the onset stays sharp.
    if (r.looping) {
        v.gains = {0.0f, 0.0f};
        v.gain_ramp_frames = long_ramp_;
        v.gain_steps = {target[0] / float(long_ramp_), target[1] / float(long_ramp_)};
    } else {
        v.gains = target;
    }
    voices_[slot] = v;
    // The peak counts the playing bank only, not the tails in the fading bank.
    std::uint64_t occupied = 0;
    for (const auto& s : voices_) occupied += s ? 1 : 0;
    counters.peak = std::max(counters.peak, occupied);
}

// Gathers what stays constant for a voice over a block; the moving part is the VoiceRun. The
// sample pointer is borrowed from sounds_, so the line must not outlive those samples.
VoiceLine VoiceMixer::line_of(const OutputVoice& v) const noexcept {
    const float speed = voice_speed(v);
    const auto& samples = sounds_[v.sound]->samples;
    VoiceLine line;
    line.data = samples.data();
    line.count = samples.size();
    line.length = double(line.count);
    // Source samples per output frame: with step 1, speed 1 and a propagation rate of 1.5, the
    // cursor moves 1.5 a frame.
    line.advance = step_ * speed * (v.own_propagation ? v.own_propagation->rate : 1.0f);
    line.speed = speed;
    line.looping = v.looping;
    line.own = v.own_propagation.has_value();
    line.fading = v.fading;
    line.target_gains = v.target_gains;
    line.gain_steps = v.gain_steps;
    line.occlusion_target = v.occlusion_target;
    line.occlusion_step = v.occlusion_step;
    line.muffle_target = v.muffle_target;
    return line;
}

// The slot must hold a voice. The bus gain goes into the mix alone; the plain sum and the reverb
// sends take the voice before it.
void VoiceMixer::render_voice(std::optional<OutputVoice>& slot, std::size_t frames, float world_gain,
                              float interface_gain) {
    OutputVoice& v = *slot;
    const VoiceLine line = line_of(v);
    const VoiceRates rates{lowpass_, smoothing_, step_};
    const float bus = v.interface ? interface_gain : world_gain;
    // Must stay the same condition as in render_chunk's lane path, or a voice's reverb would
    // depend on which path rendered it.
    const bool sends = v.spatial && !v.looping && !v.echo;
    float* sum_left = sums_.sum[0].data();
    float* sum_right = sums_.sum[1].data();
    float* mix_left = sums_.mix[0].data();
    float* mix_right = sums_.mix[1].data();
    float* send_left = sums_.send[0].data();
    float* send_right = sums_.send[1].data();
    // The voice's moving state lives in a local over the block: the stores
    // into the sums could otherwise alias it and force reloads.
    VoiceRun run = run_of(v);
    for (std::size_t f = 0; f < frames; ++f) {
        const FrameStep s = step_voice_frame(run, line, rates, counters);
        if (s.played) {
            sum_left[f] += s.left;
            sum_right[f] += s.right;
            mix_left[f] += s.left * bus;
            mix_right[f] += s.right * bus;
            if (sends) {
                send_left[f] += s.left;
                send_right[f] += s.right;
            }
        }
        // Tested after the sums, so a last frame that played is still heard. The slot is emptied
        // and the run is not written back.
        if (s.ended) {
            slot.reset();
            return;
        }
    }
    keep_run(v, run);
}

// The span may hold at most kBlockFrames frames, which render_block ensures by slicing. Only the
// first n entries of the shared buffers are cleared and used.
void VoiceMixer::render_chunk(float world_gain, float interface_gain, std::span<std::array<float, 2>> out) {
    static_assert(kBlockFrames == kLaneBlockFrames);
    const std::size_t n = out.size();
    for (int ch = 0; ch < 2; ++ch) {
        std::fill_n(sums_.sum[ch].begin(), n, 0.0f);
        std::fill_n(sums_.mix[ch].begin(), n, 0.0f);
        std::fill_n(sums_.send[ch].begin(), n, 0.0f);
    }
    // Voices render in slot order, playing then fading. Runs of voices that
    // can take a lane go eight at a time; a silent lane frame adds a zero
    // times the bus, which must therefore be finite. A single frame goes
    // voice by voice.
    const bool lanes = n >= kLaneCount && std::isfinite(world_gain) && std::isfinite(interface_gain);
    const VoiceRates rates{lowpass_, smoothing_, step_};
    const MixTargets targets{{sums_.sum[0].data(), sums_.sum[1].data()},
                             {sums_.mix[0].data(), sums_.mix[1].data()},
                             {sums_.send[0].data(), sums_.send[1].data()}};
    std::array<LaneVoice, kLaneCount> group;
    std::array<std::optional<OutputVoice>*, kLaneCount> group_slots{};
    std::size_t grouped = 0;
    // Renders the collected lanes, then writes each run back or empties the slot of a voice that
    // ended. The slot pointers stay valid because the banks are fixed arrays, and one group may
    // span both of them.
    auto flush_group = [&] {
        if (grouped == 0) return;
        render_lanes(std::span(group.data(), grouped), n, rates, counters, lanes_, targets);
        for (std::size_t k = 0; k < grouped; ++k) {
            if (group[k].ended)
                group_slots[k]->reset();
            else
                keep_run(**group_slots[k], group[k].run);
        }
        grouped = 0;
    };
    auto render_bank = [&](std::array<std::optional<OutputVoice>, kVoiceSlots>& bank) {
        for (auto& slot : bank) {
            if (!slot) continue;
            if (lanes) {
                LaneVoice lane;
                lane.line = line_of(*slot);
                lane.run = run_of(*slot);
                if (lane_ready(lane.line, lane.run)) {
                    lane.bus = slot->interface ? interface_gain : world_gain;
                    lane.sends = slot->spatial && !slot->looping && !slot->echo;
                    group[grouped] = lane;
                    group_slots[grouped] = &slot;
                    if (++grouped == kLaneCount) flush_group();
                    continue;
                }
            }
            // Pending lanes go first: float addition depends on order, and this voice comes after
            // them in slot order.
            flush_group();
            render_voice(slot, n, world_gain, interface_gain);
        }
    };
    render_bank(voices_);
    render_bank(fading_);
    // The last group may be partly filled and must reach the sends before the reverb reads them.
    flush_group();
    // Runs even when no voice is left, so a reverb tail can ring out.
    reverb_.process_block(std::span(sums_.send[0].data(), n), std::span(sums_.send[1].data(), n),
                          std::span(wet_[0].data(), n), std::span(wet_[1].data(), n));
    for (std::size_t f = 0; f < n; ++f) {
        const float wet_left = wet_[0][f];
        const float wet_right = wet_[1][f];
        if (std::max(std::fabs(wet_left), std::fabs(wet_right)) > 1e-8f) ++counters.reverb_frames;
        // Measured before the bus gains, so a world gain of zero does not hide the signal from
        // this counter.
        if (sums_.sum[0][f] + wet_left != 0.0f || sums_.sum[1][f] + wet_right != 0.0f) ++counters.signal_frames;
        float left = sums_.mix[0][f] + wet_left * world_gain;
        float right = sums_.mix[1][f] + wet_right * world_gain;
        // The envelope jumps to a new peak at once and decays by the release factor, with 1 as its
        // floor. It carries over between chunks. Both channels share it, which keeps the stereo
        // balance: a peak of 2 against 1 comes out just under 1 and 0.5.
        limiter_envelope_ = std::max({limiter_envelope_ * limiter_release_, std::fabs(left), std::fabs(right), 1.0f});
        if (limiter_envelope_ > 1.0f) {
            left = left * 0.9999999f / limiter_envelope_;
            right = right * 0.9999999f / limiter_envelope_;
            ++counters.limited_frames;
        }
        if (std::fabs(left) > 1.0f || std::fabs(right) > 1.0f) ++counters.clipped_frames;
        out[f] = {std::clamp(left, -1.0f, 1.0f), std::clamp(right, -1.0f, 1.0f)};
    }
}

// Every chunk but the last has kBlockFrames frames, and an empty span renders nothing.
void VoiceMixer::render_block(float world_gain, float interface_gain, std::span<std::array<float, 2>> out) {
    for (std::size_t at = 0; at < out.size(); at += kBlockFrames)
        render_chunk(world_gain, interface_gain, out.subspan(at, std::min(kBlockFrames, out.size() - at)));
}

std::pair<float, float> VoiceMixer::render_frame(float world_gain, float interface_gain) {
    std::array<float, 2> frame{};
    render_chunk(world_gain, interface_gain, std::span(&frame, 1));
    return {frame[0], frame[1]};
}

// Moves one-shots, fades and the reverb forward by t seconds without rendering. Loops keep their
// state, and a NaN, infinite, zero or negative time does nothing.
void VoiceMixer::skip(double t) {
    if (!std::isfinite(t) || t <= 0.0) return;
    reverb_.skip(t);
    auto skip_bank = [&](auto& bank) {
        for (auto& slot : bank) {
            if (!slot || slot->looping) continue;
            OutputVoice& v = *slot;
            const double frames = voice_speed(v) * t * kSourceRate / step_;
            // Elapsed frames first use up the delay and only the rest moves the cursor: 150 frames
            // against a delay of 100 advance it by 50. Speed is already in the frame count, so the
            // cursor step below leaves it out.
            const double overshoot = std::max(frames - v.delay_frames, 0.0);
            v.delay_frames = std::max(v.delay_frames - frames, 0.0);
            v.cursor += overshoot * step_ * (v.own_propagation ? v.own_propagation->rate : 1.0f);
            bool done = v.cursor >= double(sounds_[v.sound]->samples.size());
            if (v.fading) {
                // Fades run on output time, without the voice's speed factor. The comparison
                // guards the cast, since a negative remainder cannot be converted to unsigned: 240
                // left minus 100.5 leaves 139.
                const double lost = t * kSourceRate / step_;
                v.fade_frames = lost >= v.fade_frames ? 0 : static_cast<std::uint32_t>(v.fade_frames - lost);
                done = done || v.fade_frames == 0;
            }
            if (done) {
                ++counters.finished;
                slot.reset();
            }
        }
    };
    skip_bank(voices_);
    skip_bank(fading_);
}

VoiceReports VoiceMixer::reports() const {
    VoiceReports out{};
    fill_reports(out);
    return out;
}

// Writes every entry, clearing those without a positioned one-shot, so the caller can reuse one
// array. The index is the voice slot, and voices fading in place are still reported.
void VoiceMixer::fill_reports(VoiceReports& out) const noexcept {
    for (std::size_t i = 0; i < kVoiceSlots; ++i) {
        const auto& v = voices_[i];
        if (v && v->spatial && !v->looping && !v->echo)
            out[i] = VoiceReport{v->group, v->id, v->position, static_cast<std::uint8_t>(v->surface_source)};
        else
            out[i].reset();
    }
}

// A loop fading in its own slot counts; a tail in the fading bank does not.
std::uint64_t VoiceMixer::looping_playing() const noexcept {
    std::uint64_t n = 0;
    for (const auto& v : voices_) n += (v && v->looping) ? 1 : 0;
    return n;
}

// World voices stop at once, without a fade, while interface voices play on. Clearing the ambient
// list and the reverb keeps the old generation's loops and tail out of the new one.
void VoiceMixer::retire_generation(std::uint32_t new_generation) {
    auto retire = [&](auto& bank) {
        for (auto& slot : bank)
            if (slot && !slot->interface) {
                ++counters.finished;
                slot.reset();
            }
    };
    retire(voices_);
    retire(fading_);
    frame_.ambient = {};
    frame_.generation = new_generation;
    frame_.reverb_amount = 0.0f;
    generation = new_generation;
    reverb_.clear();
}

// Edits the batch: requests it refuses are cleared, so one that fails both the generation and the
// speed test is counted once. Interface requests pass both tests.
void VoiceMixer::apply_voice_batch(VoiceBatch& batch) {
    if (batch.generation != generation) {
        for (auto& r : batch.requests)
            if (r && !r->interface) {
                r.reset();
                ++counters.rejected;
            }
        // Stops from another generation are dropped whole, but a speed mismatch leaves them in
        // force.
        batch.stops = {};
    }
    if (batch.speed_mode != speed_mode) {
        for (auto& r : batch.requests)
            if (r && !r->interface) {
                r.reset();
                ++counters.rejected;
            }
    }
    // Stops come before starts, so a voice started by this batch is not faded by a stop for the
    // same group.
    for (const auto& stop : batch.stops)
        if (stop.active == 1)
            for (auto& v : voices_)
                if (v && v->group == stop.group && !v->fading) {
                    v->fading = true;
                    v->fade_frames = short_fade_;
                }
    std::array<const VoiceRequest*, kVoiceSlots> order{};
    std::size_t count = 0;
    for (const auto& r : batch.requests)
        if (r) order[count++] = &*r;
    // Loudest first, equal keys in slot order. An insertion sort: the
    // library's stable sort takes a buffer from the heap, and the output
    // callback must not wait on the allocator.
    for (std::size_t i = 1; i < count; ++i) {
        const VoiceRequest* r = order[i];
        std::size_t j = i;
        for (; j > 0 && key_less(*order[j - 1], *r); --j) order[j] = order[j - 1];
        order[j] = r;
    }
    // All direct sounds are placed before any echo, so echoes compete for what is left. They are
    // tried even when their direct sound was refused.
    for (std::size_t i = 0; i < count; ++i) start_voice(*order[i]);
    for (std::size_t i = 0; i < count; ++i) {
        const VoiceRequest& r = *order[i];
        for (const auto& tap : r.echo_taps) {
            if (!tap) continue;
            VoiceRequest echo;
            echo.group = r.group;
            echo.own_propagation = r.own_propagation;
            echo.id = r.id;
            echo.sound = r.sound;
            echo.range = r.range;
            echo.pan = r.pan;
            echo.looping = r.looping;
            echo.surface_source = r.surface_source;
            echo.interface = r.interface;
            echo.position = tap->point;
            echo.volume = tap->gain;
            echo.delay = tap->delay;
            echo.offset = tap->offset;
            echo.occlusion = 0.35f;
            echo.echo = 1;
            echo.foreground = 0;
            start_voice(echo);
        }
    }
}

// Frames of another generation are ignored. The frame is stored first because the spatial
// parameters here and in start_voice are computed from it.
void VoiceMixer::apply_listener_frame(const ListenerFrame& incoming) {
    if (incoming.generation != generation) return;
    frame_ = incoming;
    const float amount = incoming.reverb_amount;
    reverb_.set_target(std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f);

    for (auto& slot : voices_) {
        if (!slot || !slot->spatial || slot->looping) continue;
        OutputVoice& v = *slot;
        // Followed one-shots move with their group, while echoes stay at their tap's point.
        if (!v.echo && v.group) {
            for (const auto& f : frame_.followers)
                if (f.group == *v.group) {
                    v.position = f.position;
                    break;
                }
        }
        const SpatialParams s = spatial_params(v.position, frame_, v.range);
        if (v.own_propagation) v.muffle_target = 1.0f - s.gain;
        const auto target = pan_gains(v.volume, s.gain, s.pan);
        // An unchanged target leaves a running ramp alone. A new one starts from the current gain,
        // so there is no jump: 0.25 to 0.85 over 240 frames is 0.0025 a frame.
        if (target != v.target_gains) {
            v.target_gains = target;
            v.gain_ramp_frames = short_fade_;
            v.gain_steps = {(target[0] - v.gains[0]) / float(short_fade_), (target[1] - v.gains[1]) / float(short_fade_)};
        }
        if (!v.echo) {
            for (const auto& u : frame_.occlusions)
                if (u.voice_id != 0 && u.voice_id == v.id && std::isfinite(u.occlusion)) {
                    if (u.occlusion != v.occlusion_target) {
                        v.occlusion_target = std::clamp(u.occlusion, 0.0f, 1.0f);
                        v.occlusion_ramp_frames = long_ramp_;
                        v.occlusion_step = (v.occlusion_target - v.occlusion) / float(long_ramp_);
                    }
                    break;
                }
        }
    }

    for (auto& slot : voices_) {
        if (!slot || !slot->looping) continue;
        OutputVoice& v = *slot;
        const VoiceRequest* found = nullptr;
        for (const auto& r : frame_.ambient)
            if (r && r->id == v.id) {
                found = &*r;
                break;
            }
        // A loop missing from the ambient list fades out. The fade is started once, so further
        // frames without it do not extend it.
        if (!found) {
            if (!v.fading) {
                v.fading = true;
                v.fade_frames = short_fade_;
            }
            continue;
        }
        // A loop listed again before its fade ends is taken up where it is, not started anew.
        v.fading = false;
        v.fade_frames = 0;
        v.spatial = found->position.has_value();
        if (found->position) v.position = *found->position;
        v.volume = found->volume;
        float g = 1.0f, p = 0.0f;
        if (found->position) {
            const SpatialParams s = spatial_params(*found->position, frame_, found->range);
            g = s.gain;
            p = s.pan;
        }
        const auto target = pan_gains(v.volume, g, p);
        if (target != v.target_gains) {
            v.target_gains = target;
            v.gain_ramp_frames = long_ramp_;
            v.gain_steps = {(target[0] - v.gains[0]) / float(long_ramp_), (target[1] - v.gains[1]) / float(long_ramp_)};
        }
        if (found->occlusion != v.occlusion_target) {
            v.occlusion_target = found->occlusion;
            v.occlusion_ramp_frames = long_ramp_;
            v.occlusion_step = (v.occlusion_target - v.occlusion) / float(long_ramp_);
        }
    }

    // Runs after the updates, so a loop that starts now does not also pass through them. A loop
    // refused for want of a slot is tried again with each later frame that lists it. Tails in the
    // fading bank are not searched, so an evicted loop can come back.
    for (const auto& r : frame_.ambient) {
        if (!r) continue;
        bool playing = false;
        for (const auto& v : voices_)
            if (v && v->looping && v->id == r->id) {
                playing = true;
                break;
            }
        if (!playing) start_voice(*r);
    }
}

}  // namespace tovek::audio
