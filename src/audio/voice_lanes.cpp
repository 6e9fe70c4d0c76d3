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

// Four lanes make one vector; the voices take two, whose recurrences the
// processor overlaps.
constexpr std::size_t kWidth = 4;
constexpr std::size_t kGroups = kLaneCount / kWidth;

inline __m128 pick(__m128 mask, __m128 a, __m128 b) noexcept {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 flush4(__m128 v) noexcept {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1e-20f)), v);
}

// Four lanes' moving state in registers between the frames that need the
// one-voice step.
struct LaneRegisters {
    __m128d cursor_low, cursor_high;
    __m128 filter, gain_left, gain_right, occlusion, muffle;
    __m128i gain_ramp, occlusion_ramp;
};

using Lanes = std::array<LaneVoice, kLaneCount>;

LaneRegisters load_registers(const Lanes& v, std::size_t group) noexcept {
    alignas(16) double cursor[kWidth];
    alignas(16) float filter[kWidth], left[kWidth], right[kWidth], occlusion[kWidth], muffle[kWidth];
    alignas(16) std::int32_t gain_ramp[kWidth], occlusion_ramp[kWidth];
    for (std::size_t j = 0; j < kWidth; ++j) {
        const VoiceRun& s = v[group * kWidth + j].run;
        cursor[j] = s.cursor;
        filter[j] = s.filter;
        left[j] = s.gain_left;
        right[j] = s.gain_right;
        occlusion[j] = s.occlusion;
        muffle[j] = s.muffle;
        gain_ramp[j] = static_cast<std::int32_t>(s.gain_ramp);
        occlusion_ramp[j] = static_cast<std::int32_t>(s.occlusion_ramp);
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

// Writes a group's registers back into the runs of the lanes in `lanes` (a
// bit per lane of all groups).
void keep_registers(const LaneRegisters& r, std::size_t group, unsigned lanes, Lanes& v) noexcept {
    alignas(16) double cursor[kWidth];
    alignas(16) float filter[kWidth], left[kWidth], right[kWidth], occlusion[kWidth], muffle[kWidth];
    alignas(16) std::int32_t gain_ramp[kWidth], occlusion_ramp[kWidth];
    _mm_store_pd(cursor, r.cursor_low);
    _mm_store_pd(cursor + 2, r.cursor_high);
    _mm_store_ps(filter, r.filter);
    _mm_store_ps(left, r.gain_left);
    _mm_store_ps(right, r.gain_right);
    _mm_store_ps(occlusion, r.occlusion);
    _mm_store_ps(muffle, r.muffle);
    _mm_store_si128(reinterpret_cast<__m128i*>(gain_ramp), r.gain_ramp);
    _mm_store_si128(reinterpret_cast<__m128i*>(occlusion_ramp), r.occlusion_ramp);
    for (std::size_t j = 0; j < kWidth; ++j) {
        const std::size_t lane = group * kWidth + j;
        if (!(lanes & (1u << lane))) continue;
        VoiceRun& s = v[lane].run;
        s.cursor = cursor[j];
        s.filter = filter[j];
        s.gain_left = left[j];
        s.gain_right = right[j];
        s.occlusion = occlusion[j];
        s.muffle = muffle[j];
        s.gain_ramp = static_cast<std::uint32_t>(gain_ramp[j]);
        s.occlusion_ramp = static_cast<std::uint32_t>(occlusion_ramp[j]);
    }
}

// Adds the lanes into the targets four frames at a time: each group's frame
// vectors turned into each lane's run of four frames, lanes in voice order.
void add_lanes(std::span<const LaneVoice> voices, std::size_t frames, const LaneScratch& scratch,
               const MixTargets& t) noexcept {
    // Each lane's bus, and a mask keeping its output for the reverb or not
    // (a kept zero adds nothing).
    __m128 bus[kLaneCount], sends[kLaneCount];
    for (std::size_t j = 0; j < kLaneCount; ++j) {
        const bool used = j < voices.size();
        bus[j] = _mm_set1_ps(used ? voices[j].bus : 0.0f);
        sends[j] = _mm_castsi128_ps(_mm_set1_epi32(used && voices[j].sends ? -1 : 0));
    }
    const std::size_t groups = (voices.size() + kWidth - 1) / kWidth;
    const std::size_t whole = frames & ~std::size_t{3};
    for (std::size_t f = 0; f < whole; f += 4) {
        __m128 sum_left = _mm_loadu_ps(t.sum[0] + f), sum_right = _mm_loadu_ps(t.sum[1] + f);
        __m128 mix_left = _mm_loadu_ps(t.mix[0] + f), mix_right = _mm_loadu_ps(t.mix[1] + f);
        __m128 send_left = _mm_loadu_ps(t.send[0] + f), send_right = _mm_loadu_ps(t.send[1] + f);
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t o = g * kWidth;
            __m128 l0 = _mm_load_ps(scratch.left[f].data() + o), l1 = _mm_load_ps(scratch.left[f + 1].data() + o),
                   l2 = _mm_load_ps(scratch.left[f + 2].data() + o), l3 = _mm_load_ps(scratch.left[f + 3].data() + o);
            __m128 r0 = _mm_load_ps(scratch.right[f].data() + o), r1 = _mm_load_ps(scratch.right[f + 1].data() + o),
                   r2 = _mm_load_ps(scratch.right[f + 2].data() + o),
                   r3 = _mm_load_ps(scratch.right[f + 3].data() + o);
            _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            const __m128 left[kWidth] = {l0, l1, l2, l3};
            const __m128 right[kWidth] = {r0, r1, r2, r3};
            // Lanes past the last voice are silent and add zeros.
            for (std::size_t j = 0; j < kWidth; ++j) {
                sum_left = _mm_add_ps(sum_left, left[j]);
                sum_right = _mm_add_ps(sum_right, right[j]);
                mix_left = _mm_add_ps(mix_left, _mm_mul_ps(left[j], bus[o + j]));
                mix_right = _mm_add_ps(mix_right, _mm_mul_ps(right[j], bus[o + j]));
                send_left = _mm_add_ps(send_left, _mm_and_ps(left[j], sends[o + j]));
                send_right = _mm_add_ps(send_right, _mm_and_ps(right[j], sends[o + j]));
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

// What stays fixed for a group over the block.
struct LaneConstants {
    __m128d last_low, last_high;  // each sound's last sample index
    __m128d advance_low, advance_high;
    __m128 step_left, step_right, step_occlusion, target_muffle, own;
};

LaneConstants constants_of(const Lanes& v, std::size_t group) noexcept {
    alignas(16) double last[kWidth], advance[kWidth];
    alignas(16) float step_left[kWidth], step_right[kWidth], step_occlusion[kWidth], target_muffle[kWidth];
    alignas(16) std::int32_t own[kWidth];
    for (std::size_t j = 0; j < kWidth; ++j) {
        const VoiceLine& line = v[group * kWidth + j].line;
        last[j] = double(line.count) - 1.0;
        advance[j] = line.advance;
        step_left[j] = line.gain_steps[0];
        step_right[j] = line.gain_steps[1];
        step_occlusion[j] = line.occlusion_step;
        target_muffle[j] = line.muffle_target;
        own[j] = line.own ? -1 : 0;
    }
    return LaneConstants{_mm_load_pd(last),           _mm_load_pd(last + 2),
                         _mm_load_pd(advance),        _mm_load_pd(advance + 2),
                         _mm_load_ps(step_left),      _mm_load_ps(step_right),
                         _mm_load_ps(step_occlusion), _mm_load_ps(target_muffle),
                         _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(own)))};
}

// The lanes playing at a frame: started and not ended. The others read a
// silent pair while their registers run on unused, and give silence.
struct LiveLanes {
    unsigned bits = 0;
    const std::int16_t* base[kLaneCount] = {};
    __m128i index_mask[kGroups] = {};
    __m128 output_mask[kGroups] = {};
    // No playing lane ramps or follows its own propagation: the occlusion
    // shaping and the muffled mix are fixed until the next changing frame.
    bool steady = false;
    __m128 shaping[kGroups] = {};  // 1 - 0.65 * clamp(occlusion, 0, 1)
    __m128 wet[kGroups] = {};      // (1 - occlusion) * muffle + occlusion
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

using Registers = std::array<LaneRegisters, kGroups>;
using Constants = std::array<LaneConstants, kGroups>;

// How many frames from now no playing lane can need the one-voice step: its
// cursor stays below the last sample by more than the rounding of a block's
// additions (512 of at most 2^-22 each below 2^31) and no ramp reaches its end.
template <bool kSteady>
std::size_t quiet_frames(const Registers& r, const Constants& k, const LiveLanes& live) noexcept {
    std::size_t quiet = kLaneBlockFrames;
    for (std::size_t g = 0; g < kGroups; ++g) {
        alignas(16) double cursor[kWidth], last[kWidth], advance[kWidth];
        alignas(16) std::int32_t gain_ramp[kWidth], occlusion_ramp[kWidth];
        _mm_store_pd(cursor, r[g].cursor_low);
        _mm_store_pd(cursor + 2, r[g].cursor_high);
        _mm_store_pd(last, k[g].last_low);
        _mm_store_pd(last + 2, k[g].last_high);
        _mm_store_pd(advance, k[g].advance_low);
        _mm_store_pd(advance + 2, k[g].advance_high);
        _mm_store_si128(reinterpret_cast<__m128i*>(gain_ramp), r[g].gain_ramp);
        _mm_store_si128(reinterpret_cast<__m128i*>(occlusion_ramp), r[g].occlusion_ramp);
        for (std::size_t j = 0; j < kWidth; ++j) {
            if (!(live.bits & (1u << (g * kWidth + j)))) continue;
            const double room = (last[j] - cursor[j] - 1e-3) / advance[j];
            if (!(room >= 1.0)) return 0;
            if (room < double(quiet)) quiet = static_cast<std::size_t>(room);
            if constexpr (!kSteady) {
                for (const std::int32_t ramp : {gain_ramp[j], occlusion_ramp[j]})
                    if (ramp > 0) quiet = std::min(quiet, static_cast<std::size_t>(ramp - 1));
            }
        }
    }
    return quiet;
}

// One frame of one group of lanes, through the vectors.
template <bool kSteady>
__attribute__((always_inline)) inline void lane_frame(LaneRegisters& r, const LaneConstants& k,
                                                      const LiveLanes& live, std::size_t g, const VoiceRates& rates,
                                                      float* left_out, float* right_out) noexcept {
    const __m128i whole_low = _mm_cvttpd_epi32(r.cursor_low);
    const __m128i whole_high = _mm_cvttpd_epi32(r.cursor_high);
    const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(r.cursor_low, _mm_cvtepi32_pd(whole_low))),
                                          _mm_cvtpd_ps(_mm_sub_pd(r.cursor_high, _mm_cvtepi32_pd(whole_high))));
    alignas(16) std::int32_t index[kWidth];
    _mm_store_si128(reinterpret_cast<__m128i*>(index),
                    _mm_and_si128(_mm_unpacklo_epi64(whole_low, whole_high), live.index_mask[g]));
    // A sample and the next one as one 32-bit word (low half first), built
    // in registers: four narrow stores read back as one vector would stall
    // on the store buffer.
    const std::int16_t* const* base = live.base + g * kWidth;
    std::int32_t pair0, pair1, pair2, pair3;
    std::memcpy(&pair0, base[0] + index[0], sizeof(pair0));
    std::memcpy(&pair1, base[1] + index[1], sizeof(pair1));
    std::memcpy(&pair2, base[2] + index[2], sizeof(pair2));
    std::memcpy(&pair3, base[3] + index[3], sizeof(pair3));
    const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(pair0), _mm_cvtsi32_si128(pair1)),
                                             _mm_unpacklo_epi32(_mm_cvtsi32_si128(pair2), _mm_cvtsi32_si128(pair3)));
    const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));

    if constexpr (!kSteady) {
        const __m128 ramping = _mm_castsi128_ps(_mm_cmpgt_epi32(r.gain_ramp, _mm_setzero_si128()));
        r.gain_ramp = _mm_add_epi32(r.gain_ramp, _mm_castps_si128(ramping));
        r.gain_left = pick(ramping, _mm_add_ps(r.gain_left, k.step_left), r.gain_left);
        r.gain_right = pick(ramping, _mm_add_ps(r.gain_right, k.step_right), r.gain_right);
    }
    const __m128 x = _mm_mul_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction)), _mm_set1_ps(0x1p-15f));
    r.filter = flush4(_mm_add_ps(r.filter, _mm_mul_ps(_mm_sub_ps(x, r.filter), _mm_set1_ps(rates.lowpass))));
    __m128 shaping = live.shaping[g], wet = live.wet[g];
    if constexpr (!kSteady) {
        const __m128 ramping = _mm_castsi128_ps(_mm_cmpgt_epi32(r.occlusion_ramp, _mm_setzero_si128()));
        r.occlusion_ramp = _mm_add_epi32(r.occlusion_ramp, _mm_castps_si128(ramping));
        r.occlusion = pick(ramping, _mm_add_ps(r.occlusion, k.step_occlusion), r.occlusion);
        r.muffle = pick(k.own,
                        _mm_add_ps(r.muffle, _mm_mul_ps(_mm_sub_ps(k.target_muffle, r.muffle),
                                                        _mm_set1_ps(rates.smoothing))),
                        r.muffle);
        shaping = occlusion_shaping(r.occlusion);
        wet = muffled_mix(r.occlusion, r.muffle);
    }
    const __m128 level = _mm_mul_ps(shaping, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r.filter, x), wet), x));
    _mm_store_ps(left_out, _mm_and_ps(_mm_mul_ps(level, r.gain_left), live.output_mask[g]));
    _mm_store_ps(right_out, _mm_and_ps(_mm_mul_ps(level, r.gain_right), live.output_mask[g]));
    r.cursor_low = _mm_add_pd(r.cursor_low, k.advance_low);
    r.cursor_high = _mm_add_pd(r.cursor_high, k.advance_high);
}

// Frames [f, stop) of the lanes until one needs the one-voice step; returns
// that frame, or stop. Steady lanes skip the ramps and the muffle.
template <bool kSteady>
std::size_t run_lanes(Registers& state, const Constants& k, const LiveLanes& live, const VoiceRates& rates,
                      LaneScratch& scratch, std::size_t f, std::size_t stop) noexcept {
    static_assert(kGroups == 2);
    // Each group's registers in their own variables, so that they stay in
    // registers rather than in an indexed array in memory.
    LaneRegisters r0 = state[0], r1 = state[1];
    auto frame = [&](std::size_t at) __attribute__((always_inline)) {
        lane_frame<kSteady>(r0, k[0], live, 0, rates, scratch.left[at].data(), scratch.right[at].data());
        lane_frame<kSteady>(r1, k[1], live, 1, rates, scratch.left[at].data() + kWidth,
                            scratch.right[at].data() + kWidth);
    };
    Registers r;
    auto gather = [&] {
        r[0] = r0;
        r[1] = r1;
    };
    gather();
    const std::size_t quiet_end = std::min(stop, f + quiet_frames<kSteady>(r, k, live));
    for (; f < quiet_end; ++f) frame(f);
    gather();
    const __m128i ramp_end = _mm_set1_epi32(1);
    for (; f < stop; ++f) {
        unsigned change = 0;
        for (std::size_t g = 0; g < kGroups; ++g) {
            unsigned group = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(r[g].cursor_low, k[g].last_low))) |
                             static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(r[g].cursor_high, k[g].last_high)))
                                 << 2;
            if constexpr (!kSteady)
                group |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(
                    _mm_cmpeq_epi32(r[g].gain_ramp, ramp_end), _mm_cmpeq_epi32(r[g].occlusion_ramp, ramp_end)))));
            change |= group << (g * kWidth);
        }
        if ((change & live.bits) != 0) break;
        frame(f);
        gather();
    }
    state = r;
    return f;
}

void render_lanes_vector(std::span<LaneVoice> voices, std::size_t frames, const VoiceRates& rates,
                         MixCounters& counters, LaneScratch& scratch, const MixTargets& targets) noexcept {
    // Unused lanes hold no voice: ended from the start.
    Lanes v{};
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

    Constants constants;
    for (std::size_t g = 0; g < kGroups; ++g) constants[g] = constants_of(v, g);

    static constexpr std::int16_t kSilence[2] = {0, 0};
    Registers r;
    LiveLanes live;
    // Loads the registers from the runs and finds the lanes playing at f.
    auto reload = [&](std::size_t f) {
        live = LiveLanes{};
        live.steady = true;
        for (std::size_t g = 0; g < kGroups; ++g) {
            r[g] = load_registers(v, g);
            alignas(16) std::int32_t mask[kWidth];
            for (std::size_t j = 0; j < kWidth; ++j) {
                const std::size_t lane = g * kWidth + j;
                const bool on = start[lane] <= f && !v[lane].ended;
                live.bits |= on ? 1u << lane : 0u;
                live.base[lane] = on ? v[lane].line.data : kSilence;
                mask[j] = on ? -1 : 0;
                if (on && (v[lane].run.gain_ramp > 0 || v[lane].run.occlusion_ramp > 0 || v[lane].line.own))
                    live.steady = false;
            }
            live.index_mask[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
            live.output_mask[g] = _mm_castsi128_ps(live.index_mask[g]);
            live.shaping[g] = occlusion_shaping(r[g].occlusion);
            live.wet[g] = muffled_mix(r[g].occlusion, r[g].muffle);
        }
    };
    auto keep = [&] {
        for (std::size_t g = 0; g < kGroups; ++g) keep_registers(r[g], g, live.bits, v);
    };

    reload(0);
    std::size_t f = 0;
    while (f < frames) {
        const std::size_t stop = std::min(next_onset, frames);
        f = live.steady ? run_lanes<true>(r, constants, live, rates, scratch, f, stop)
                        : run_lanes<false>(r, constants, live, rates, scratch, f, stop);
        if (f == frames) break;
        // Something changes on this frame: every lane takes the one-voice step.
        keep();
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
    keep();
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
