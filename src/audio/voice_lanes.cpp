#include "audio/voice_lanes.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovek::audio {
namespace {

constexpr std::uint32_t kLaneRampLimit = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kLaneSampleLimit = std::numeric_limits<std::int32_t>::max();

// One frame of one lane through the one-voice step; a lane that has ended
// (or never held a voice) gives silence.
void step_lane(LaneVoice& v, std::size_t lane, std::size_t f, const VoiceRates& rates, MixCounters& counters,
               LaneScratch& scratch) noexcept {
    float left = 0.0f, right = 0.0f;
    if (!v.ended) {
        const FrameStep s = step_voice_frame(v.run, v.line, rates, counters);
        if (s.played) {
            left = s.left;
            right = s.right;
        }
        v.ended = s.ended;
    }
    scratch.left[f][lane] = left;
    scratch.right[f][lane] = right;
}

// Adds frames [from, to) of the lanes into the targets, voice by voice. A
// silent frame adds a zero, which leaves every sum as it was: a sum starts
// at +0 and never becomes -0, and the buses are finite.
void add_frames(std::span<const LaneVoice> voices, std::size_t from, std::size_t to, const LaneScratch& scratch,
                const MixTargets& t) noexcept {
    for (std::size_t f = from; f < to; ++f)
        for (std::size_t k = 0; k < voices.size(); ++k) {
            const float left = scratch.left[f][k];
            const float right = scratch.right[f][k];
            t.sum[0][f] += left;
            t.sum[1][f] += right;
            t.mix[0][f] += left * voices[k].bus;
            t.mix[1][f] += right * voices[k].bus;
            if (voices[k].sends) {
                t.send[0][f] += left;
                t.send[1][f] += right;
            }
        }
}

#if defined(__SSE2__)

inline __m128 pick(__m128 mask, __m128 a, __m128 b) noexcept {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 flush4(__m128 v) noexcept {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1e-20f)), v);
}

// The lanes' moving state in registers between the frames that need the
// one-voice step.
struct LaneRegisters {
    __m128d cursor_low, cursor_high;
    __m128 filter, gain_left, gain_right, occlusion, muffle;
    __m128i gain_ramp, occlusion_ramp;
};

LaneRegisters load_registers(const std::array<LaneVoice, kLaneCount>& v) noexcept {
    alignas(16) double cursor[kLaneCount];
    alignas(16) float filter[kLaneCount], left[kLaneCount], right[kLaneCount], occlusion[kLaneCount],
        muffle[kLaneCount];
    alignas(16) std::int32_t gain_ramp[kLaneCount], occlusion_ramp[kLaneCount];
    for (std::size_t k = 0; k < kLaneCount; ++k) {
        const VoiceRun& s = v[k].run;
        cursor[k] = s.cursor;
        filter[k] = s.filter;
        left[k] = s.gain_left;
        right[k] = s.gain_right;
        occlusion[k] = s.occlusion;
        muffle[k] = s.muffle;
        gain_ramp[k] = static_cast<std::int32_t>(s.gain_ramp);
        occlusion_ramp[k] = static_cast<std::int32_t>(s.occlusion_ramp);
    }
    LaneRegisters r;
    r.cursor_low = _mm_load_pd(cursor);
    r.cursor_high = _mm_load_pd(cursor + 2);
    r.filter = _mm_load_ps(filter);
    r.gain_left = _mm_load_ps(left);
    r.gain_right = _mm_load_ps(right);
    r.occlusion = _mm_load_ps(occlusion);
    r.muffle = _mm_load_ps(muffle);
    r.gain_ramp = _mm_load_si128(reinterpret_cast<const __m128i*>(gain_ramp));
    r.occlusion_ramp = _mm_load_si128(reinterpret_cast<const __m128i*>(occlusion_ramp));
    return r;
}

// Writes the registers back into the runs of the lanes in `lanes` (a bit per lane).
void keep_registers(const LaneRegisters& r, unsigned lanes, std::array<LaneVoice, kLaneCount>& v) noexcept {
    alignas(16) double cursor[kLaneCount];
    alignas(16) float filter[kLaneCount], left[kLaneCount], right[kLaneCount], occlusion[kLaneCount],
        muffle[kLaneCount];
    alignas(16) std::int32_t gain_ramp[kLaneCount], occlusion_ramp[kLaneCount];
    _mm_store_pd(cursor, r.cursor_low);
    _mm_store_pd(cursor + 2, r.cursor_high);
    _mm_store_ps(filter, r.filter);
    _mm_store_ps(left, r.gain_left);
    _mm_store_ps(right, r.gain_right);
    _mm_store_ps(occlusion, r.occlusion);
    _mm_store_ps(muffle, r.muffle);
    _mm_store_si128(reinterpret_cast<__m128i*>(gain_ramp), r.gain_ramp);
    _mm_store_si128(reinterpret_cast<__m128i*>(occlusion_ramp), r.occlusion_ramp);
    for (std::size_t k = 0; k < kLaneCount; ++k) {
        if (!(lanes & (1u << k))) continue;
        VoiceRun& s = v[k].run;
        s.cursor = cursor[k];
        s.filter = filter[k];
        s.gain_left = left[k];
        s.gain_right = right[k];
        s.occlusion = occlusion[k];
        s.muffle = muffle[k];
        s.gain_ramp = static_cast<std::uint32_t>(gain_ramp[k]);
        s.occlusion_ramp = static_cast<std::uint32_t>(occlusion_ramp[k]);
    }
}

// Adds the lanes into the targets four frames at a time: the frames'
// lane vectors turned into each lane's run of four frames.
void add_lanes(std::span<const LaneVoice> voices, std::size_t frames, const LaneScratch& scratch,
               const MixTargets& t) noexcept {
    const std::size_t whole = frames & ~std::size_t{3};
    for (std::size_t f = 0; f < whole; f += 4) {
        __m128 l0 = _mm_load_ps(scratch.left[f].data()), l1 = _mm_load_ps(scratch.left[f + 1].data()),
               l2 = _mm_load_ps(scratch.left[f + 2].data()), l3 = _mm_load_ps(scratch.left[f + 3].data());
        __m128 r0 = _mm_load_ps(scratch.right[f].data()), r1 = _mm_load_ps(scratch.right[f + 1].data()),
               r2 = _mm_load_ps(scratch.right[f + 2].data()), r3 = _mm_load_ps(scratch.right[f + 3].data());
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 left[kLaneCount] = {l0, l1, l2, l3};
        const __m128 right[kLaneCount] = {r0, r1, r2, r3};
        __m128 sum_left = _mm_loadu_ps(t.sum[0] + f), sum_right = _mm_loadu_ps(t.sum[1] + f);
        __m128 mix_left = _mm_loadu_ps(t.mix[0] + f), mix_right = _mm_loadu_ps(t.mix[1] + f);
        __m128 send_left = _mm_loadu_ps(t.send[0] + f), send_right = _mm_loadu_ps(t.send[1] + f);
        for (std::size_t k = 0; k < voices.size(); ++k) {
            const __m128 bus = _mm_set1_ps(voices[k].bus);
            sum_left = _mm_add_ps(sum_left, left[k]);
            sum_right = _mm_add_ps(sum_right, right[k]);
            mix_left = _mm_add_ps(mix_left, _mm_mul_ps(left[k], bus));
            mix_right = _mm_add_ps(mix_right, _mm_mul_ps(right[k], bus));
            if (voices[k].sends) {
                send_left = _mm_add_ps(send_left, left[k]);
                send_right = _mm_add_ps(send_right, right[k]);
            }
        }
        _mm_storeu_ps(t.sum[0] + f, sum_left);
        _mm_storeu_ps(t.sum[1] + f, sum_right);
        _mm_storeu_ps(t.mix[0] + f, mix_left);
        _mm_storeu_ps(t.mix[1] + f, mix_right);
        _mm_storeu_ps(t.send[0] + f, send_left);
        _mm_storeu_ps(t.send[1] + f, send_right);
    }
    add_frames(voices, whole, frames, scratch, t);
}

// What stays fixed for the lanes over the block.
struct LaneConstants {
    __m128d last_low, last_high;  // each sound's last sample index
    __m128d advance_low, advance_high;
    __m128 step_left, step_right, step_occlusion, target_muffle, own;
};

// The lanes' silence masks and sound bases at a frame: a lane plays once
// started and until it ends; the others read a silent pair while their
// registers run on unused.
struct LiveLanes {
    unsigned bits = 0;
    const std::int16_t* base[kLaneCount] = {};
    __m128i index_mask = _mm_setzero_si128();
    __m128 output_mask = _mm_setzero_ps();
    // No playing lane ramps or follows its own propagation: the occlusion
    // shaping and the muffled mix are fixed until the next changing frame.
    bool steady = false;
    __m128 shaping = _mm_setzero_ps();  // 1 - 0.65 * clamp(occlusion, 0, 1)
    __m128 wet = _mm_setzero_ps();      // (1 - occlusion) * muffle + occlusion
};

inline __m128 occlusion_shaping(__m128 c) noexcept {
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 d = _mm_andnot_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), c);  // clamp to [0, 1], a NaN kept
    d = pick(_mm_cmplt_ps(one, d), one, d);
    return _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(0.65f), d));
}

inline __m128 muffled_mix(__m128 c, __m128 muffle) noexcept {
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), c), muffle), c);
}

// How many frames from now no playing lane can need the one-voice step: its
// cursor stays below the last sample by more than the rounding of 256
// additions (under 2^-15 below 2^31) and no ramp reaches its end.
template <bool kSteady>
std::size_t quiet_frames(const LaneRegisters& r, const LaneConstants& k, const LiveLanes& live) noexcept {
    alignas(16) double cursor[kLaneCount], last[kLaneCount], advance[kLaneCount];
    alignas(16) std::int32_t gain_ramp[kLaneCount], occlusion_ramp[kLaneCount];
    _mm_store_pd(cursor, r.cursor_low);
    _mm_store_pd(cursor + 2, r.cursor_high);
    _mm_store_pd(last, k.last_low);
    _mm_store_pd(last + 2, k.last_high);
    _mm_store_pd(advance, k.advance_low);
    _mm_store_pd(advance + 2, k.advance_high);
    _mm_store_si128(reinterpret_cast<__m128i*>(gain_ramp), r.gain_ramp);
    _mm_store_si128(reinterpret_cast<__m128i*>(occlusion_ramp), r.occlusion_ramp);
    std::size_t quiet = kLaneBlockFrames;
    for (std::size_t j = 0; j < kLaneCount; ++j) {
        if (!(live.bits & (1u << j))) continue;
        const double room = (last[j] - cursor[j] - 1e-3) / advance[j];
        if (!(room >= 1.0)) return 0;
        if (room < double(quiet)) quiet = static_cast<std::size_t>(room);
        if constexpr (!kSteady) {
            for (const std::int32_t ramp : {gain_ramp[j], occlusion_ramp[j]})
                if (ramp > 0) quiet = std::min(quiet, static_cast<std::size_t>(ramp - 1));
        }
    }
    return quiet;
}

// Frames [f, stop) of the lanes until one needs the one-voice step; returns
// that frame, or stop. Steady lanes skip the ramps and the muffle.
template <bool kSteady>
std::size_t run_lanes(LaneRegisters& state, const LaneConstants& k, const LiveLanes& live, const VoiceRates& rates,
                      LaneScratch& scratch, std::size_t f, std::size_t stop) noexcept {
    LaneRegisters r = state;
    const __m128 lowpass = _mm_set1_ps(rates.lowpass), smoothing = _mm_set1_ps(rates.smoothing);
    const __m128 scale = _mm_set1_ps(0x1p-15f);
    const __m128i ramp_end = _mm_set1_epi32(1);
    const std::int16_t* const base0 = live.base[0];
    const std::int16_t* const base1 = live.base[1];
    const std::int16_t* const base2 = live.base[2];
    const std::int16_t* const base3 = live.base[3];

    auto frame = [&](std::size_t at) __attribute__((always_inline)) {
        const __m128i whole_low = _mm_cvttpd_epi32(r.cursor_low);
        const __m128i whole_high = _mm_cvttpd_epi32(r.cursor_high);
        const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(r.cursor_low, _mm_cvtepi32_pd(whole_low))),
                                              _mm_cvtpd_ps(_mm_sub_pd(r.cursor_high, _mm_cvtepi32_pd(whole_high))));
        alignas(16) std::int32_t index[kLaneCount];
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_and_si128(_mm_unpacklo_epi64(whole_low, whole_high), live.index_mask));
        // A sample and the next one as one 32-bit word (low half first),
        // built in registers: four narrow stores read back as one vector
        // would stall on the store buffer.
        std::int32_t pair0, pair1, pair2, pair3;
        std::memcpy(&pair0, base0 + index[0], sizeof(pair0));
        std::memcpy(&pair1, base1 + index[1], sizeof(pair1));
        std::memcpy(&pair2, base2 + index[2], sizeof(pair2));
        std::memcpy(&pair3, base3 + index[3], sizeof(pair3));
        const __m128i pairs =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(pair0), _mm_cvtsi32_si128(pair1)),
                               _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair2), _mm_cvtsi32_si128(pair3)));
        const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
        const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));

        if constexpr (!kSteady) {
            const __m128 ramping = _mm_castsi128_ps(_mm_cmpgt_epi32(r.gain_ramp, _mm_setzero_si128()));
            r.gain_ramp = _mm_add_epi32(r.gain_ramp, _mm_castps_si128(ramping));
            r.gain_left = pick(ramping, _mm_add_ps(r.gain_left, k.step_left), r.gain_left);
            r.gain_right = pick(ramping, _mm_add_ps(r.gain_right, k.step_right), r.gain_right);
        }
        const __m128 x = _mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction)), scale);
        r.filter = flush4(_mm_add_ps(r.filter, _mm_mul_ps(_mm_sub_ps(x, r.filter), lowpass)));
        __m128 shaping = live.shaping, wet = live.wet;
        if constexpr (!kSteady) {
            const __m128 ramping = _mm_castsi128_ps(_mm_cmpgt_epi32(r.occlusion_ramp, _mm_setzero_si128()));
            r.occlusion_ramp = _mm_add_epi32(r.occlusion_ramp, _mm_castps_si128(ramping));
            r.occlusion = pick(ramping, _mm_add_ps(r.occlusion, k.step_occlusion), r.occlusion);
            r.muffle = pick(k.own, _mm_add_ps(r.muffle, _mm_mul_ps(_mm_sub_ps(k.target_muffle, r.muffle), smoothing)),
                            r.muffle);
            shaping = occlusion_shaping(r.occlusion);
            wet = muffled_mix(r.occlusion, r.muffle);
        }
        const __m128 level = _mm_mul_ps(shaping, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r.filter, x), wet), x));
        _mm_store_ps(scratch.left[at].data(), _mm_and_ps(_mm_mul_ps(level, r.gain_left), live.output_mask));
        _mm_store_ps(scratch.right[at].data(), _mm_and_ps(_mm_mul_ps(level, r.gain_right), live.output_mask));
        r.cursor_low = _mm_add_pd(r.cursor_low, k.advance_low);
        r.cursor_high = _mm_add_pd(r.cursor_high, k.advance_high);
    };

    const std::size_t quiet_end = std::min(stop, f + quiet_frames<kSteady>(r, k, live));
    for (; f < quiet_end; ++f) frame(f);
    for (; f < stop; ++f) {
        unsigned change = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(r.cursor_low, k.last_low))) |
                          static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(r.cursor_high, k.last_high))) << 2;
        if constexpr (!kSteady)
            change |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(
                _mm_or_si128(_mm_cmpeq_epi32(r.gain_ramp, ramp_end), _mm_cmpeq_epi32(r.occlusion_ramp, ramp_end)))));
        if ((change & live.bits) != 0) break;
        frame(f);
    }
    state = r;
    return f;
}

void render_lanes_vector(std::span<LaneVoice> voices, std::size_t frames, const VoiceRates& rates,
                         MixCounters& counters, LaneScratch& scratch, const MixTargets& targets) noexcept {
    // Unused lanes hold no voice: ended from the start.
    std::array<LaneVoice, kLaneCount> v{};
    for (auto& lane : v) lane.ended = true;
    std::copy(voices.begin(), voices.end(), v.begin());

    // Onsets first: a delayed frame plays nothing and changes only the delay.
    std::array<std::size_t, kLaneCount> start{};
    std::size_t next_onset = frames;
    for (std::size_t k = 0; k < voices.size(); ++k) {
        std::size_t f = 0;
        while (f < frames && v[k].run.delay_frames > 0.0) {
            step_voice_frame(v[k].run, v[k].line, rates, counters);
            ++f;
        }
        start[k] = f;
        if (f > 0) next_onset = std::min(next_onset, f);
    }

    LaneConstants constants;
    {
        alignas(16) double last[kLaneCount], advance[kLaneCount];
        alignas(16) float step_left[kLaneCount], step_right[kLaneCount], step_occlusion[kLaneCount],
            target_muffle[kLaneCount];
        alignas(16) std::int32_t own[kLaneCount];
        for (std::size_t k = 0; k < kLaneCount; ++k) {
            const VoiceLine& line = v[k].line;
            last[k] = double(line.count) - 1.0;
            advance[k] = line.advance;
            step_left[k] = line.gain_steps[0];
            step_right[k] = line.gain_steps[1];
            step_occlusion[k] = line.occlusion_step;
            target_muffle[k] = line.muffle_target;
            own[k] = line.own ? -1 : 0;
        }
        constants = LaneConstants{_mm_load_pd(last),           _mm_load_pd(last + 2),
                                  _mm_load_pd(advance),        _mm_load_pd(advance + 2),
                                  _mm_load_ps(step_left),      _mm_load_ps(step_right),
                                  _mm_load_ps(step_occlusion), _mm_load_ps(target_muffle),
                                  _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(own)))};
    }

    static constexpr std::int16_t kSilence[2] = {0, 0};
    LaneRegisters r{};
    LiveLanes live;
    // Loads the registers from the runs and finds the lanes playing at f.
    auto reload = [&](std::size_t f) {
        r = load_registers(v);
        live = LiveLanes{};
        live.steady = true;
        alignas(16) std::int32_t mask[kLaneCount];
        for (std::size_t k = 0; k < kLaneCount; ++k) {
            const bool on = start[k] <= f && !v[k].ended;
            live.bits |= on ? 1u << k : 0u;
            live.base[k] = on ? v[k].line.data : kSilence;
            mask[k] = on ? -1 : 0;
            if (on && (v[k].run.gain_ramp > 0 || v[k].run.occlusion_ramp > 0 || v[k].line.own)) live.steady = false;
        }
        live.index_mask = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
        live.output_mask = _mm_castsi128_ps(live.index_mask);
        live.shaping = occlusion_shaping(r.occlusion);
        live.wet = muffled_mix(r.occlusion, r.muffle);
    };

    reload(0);
    std::size_t f = 0;
    while (f < frames) {
        const std::size_t stop = std::min(next_onset, frames);
        f = live.steady ? run_lanes<true>(r, constants, live, rates, scratch, f, stop)
                        : run_lanes<false>(r, constants, live, rates, scratch, f, stop);
        if (f == frames) break;
        // Something changes on this frame: every lane takes the one-voice step.
        keep_registers(r, live.bits, v);
        for (std::size_t k = 0; k < kLaneCount; ++k) {
            if (start[k] <= f)
                step_lane(v[k], k, f, rates, counters, scratch);
            else
                scratch.left[f][k] = scratch.right[f][k] = 0.0f;
        }
        if (f == next_onset) {
            next_onset = frames;
            for (std::size_t k = 0; k < kLaneCount; ++k)
                if (start[k] > f) next_onset = std::min(next_onset, start[k]);
        }
        ++f;
        reload(f);
    }
    keep_registers(r, live.bits, v);
    std::copy_n(v.begin(), voices.size(), voices.begin());
    add_lanes(voices, frames, scratch, targets);
}

#endif

}  // namespace

bool lane_ready(const VoiceLine& line, const VoiceRun& run) noexcept {
    return !line.fading && line.count <= kLaneSampleLimit && run.gain_ramp <= kLaneRampLimit &&
           run.occlusion_ramp <= kLaneRampLimit;
}

void render_lanes(std::span<LaneVoice> voices, std::size_t frames, const VoiceRates& rates, MixCounters& counters,
                  LaneScratch& scratch, const MixTargets& targets) noexcept {
#if defined(__SSE2__)
    render_lanes_vector(voices, frames, rates, counters, scratch, targets);
#else
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t k = 0; k < voices.size(); ++k) step_lane(voices[k], k, f, rates, counters, scratch);
    add_frames(voices, 0, frames, scratch, targets);
#endif
}

}  // namespace tovek::audio
