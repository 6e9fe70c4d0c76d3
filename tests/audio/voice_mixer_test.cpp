// The output side's voices: admission checks, resampling and speed, the
// loop fade-in, the limiter, occlusion filtering, batches and frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/spatial.hpp"
#include "audio/voice_mixer.hpp"
#include "audio_fixtures.hpp"

namespace tovek::audio {
namespace {

using testing::at;

VoiceMixer mixer_at(std::uint32_t rate, const std::vector<std::vector<std::int16_t>>& sounds,
                    std::optional<defs::Acoustics> acoustics = std::nullopt) {
    auto bank = testing::bank_of(sounds);
    return VoiceMixer(rate, bank.sounds, bank.envelopes, acoustics);
}

VoiceRequest plain(std::uint64_t id, std::uint64_t sound = 0) {
    VoiceRequest r;
    r.id = id;
    r.sound = sound;
    r.volume = 1.0f;
    return r;
}

std::size_t occupied(const VoiceMixer& m) {
    std::size_t n = 0;
    for (const auto& v : m.voices()) n += v ? 1 : 0;
    return n;
}

TEST(VoiceMixer, StartChecksBoundTheDelayAndOffset) {
    struct Row {
        float delay;
        float offset;
        bool started;
    };
    const Row rows[] = {{80.0f, 0.0f, true}, {80.5f, 0.0f, false}, {0.0f, -0.1f, false},
                        {0.0f, 0.5f, true},  {0.0f, 1.0f, false} /* at the sound's end */};
    for (const auto& r : rows) {
        auto m = mixer_at(48000, {testing::constant_samples(48000, 1000)});
        auto request = plain(1);
        request.delay = r.delay;
        request.offset = r.offset;
        m.start_voice(request);
        EXPECT_EQ(occupied(m), r.started ? 1u : 0u) << r.delay << " " << r.offset;
    }
}

std::size_t frames_until_finished(VoiceMixer& m) {
    std::size_t frames = 0;
    while (occupied(m) > 0 && frames < 200000) {
        m.render_frame(1.0f, 1.0f);
        ++frames;
    }
    return frames;
}

TEST(VoiceMixer, OneSecondAtFortyFourKilohertzBySpeed) {
    struct Row {
        std::uint32_t speed_mode;
        bool interface;
        std::size_t frames;
    };
    // 44,100 frames play the second (one more where the summed steps fall a
    // hair short of the end), plus the frame that finds the end.
    const Row rows[] = {{1, false, 44101}, {2, false, 22051}, {2, true, 44101}, {0, false, 88201}};
    for (const auto& r : rows) {
        auto m = mixer_at(44100, {testing::constant_samples(48000, 1000)});
        m.speed_mode = r.speed_mode;
        auto request = plain(1);
        request.interface = r.interface;
        m.start_voice(request);
        EXPECT_NEAR(double(frames_until_finished(m)), double(r.frames), 1.0) << r.speed_mode << r.interface;
        EXPECT_EQ(m.counters.finished, 1u);
    }
}

TEST(VoiceMixer, ALoopFadesInOverSixtyMilliseconds) {
    auto m = mixer_at(44100, {testing::constant_samples(4800, 16384)});
    auto request = plain(1);
    request.looping = 1;
    m.start_voice(request);
    // ceil(2880 × 44100 / 48000) = 2646 frames of ramp; the last one plays
    // the half-scale samples at the target gain, exactly.
    std::vector<float> left;
    for (int i = 0; i < 2647; ++i) left.push_back(m.render_frame(1.0f, 1.0f).first);
    EXPECT_GT(left[0], 0.0f);
    EXPECT_LT(left[0], 0.001f);
    EXPECT_LT(left[2644], 0.5f);
    EXPECT_EQ(left[2645], 0.5f);
    EXPECT_EQ(left[2646], 0.5f);
    EXPECT_EQ(m.counters.looping_started, 1u);
}

// A stopped group fades out over 5 ms of source time: 240 output frames at
// 48 kHz, ceil(240 × 44100 / 48000) = 221 at 44.1 kHz.
TEST(VoiceMixer, AFadedGroupIsHeardForFiveMilliseconds) {
    for (const auto& [rate, frames] : {std::pair{48000u, 240}, std::pair{44100u, 221}}) {
        auto m = mixer_at(rate, {testing::constant_samples(48000, 1000)});
        auto request = plain(1);
        request.group = 7;
        m.start_voice(request);
        for (int i = 0; i < 10; ++i) m.render_frame(1.0f, 1.0f);
        m.fade_group(7);
        int heard = 0;
        while (heard < 1000 && m.render_frame(1.0f, 1.0f).first != 0.0f) ++heard;
        EXPECT_EQ(heard, frames) << rate;
        EXPECT_EQ(m.render_frame(1.0f, 1.0f).first, 0.0f);
    }
}

TEST(VoiceMixer, LoudSumsAreLimitedNotClipped) {
    auto m = mixer_at(48000, {testing::constant_samples(48000, 30000)});
    for (std::uint64_t id = 1; id <= 4; ++id) m.start_voice(plain(id));
    for (int i = 0; i < 100; ++i) {
        const auto [l, r] = m.render_frame(1.0f, 1.0f);
        ASSERT_LT(std::fabs(l), 1.0f);
        ASSERT_LT(std::fabs(r), 1.0f);
    }
    EXPECT_EQ(m.counters.limited_frames, 100u);
    EXPECT_EQ(m.counters.clipped_frames, 0u);
    EXPECT_EQ(0.9999999f, 1.0f - 0x1p-23f);
}

TEST(VoiceMixer, FullOcclusionGivesTheLowPassedSignalAtThirtyFivePercent) {
    // A constant signal passes the low-pass unchanged once settled.
    auto m = mixer_at(48000, {testing::constant_samples(48000, 16384)});
    auto request = plain(1);
    request.occlusion = 1.0f;
    m.start_voice(request);
    float left = 0.0f;
    for (int i = 0; i < 2000; ++i) left = m.render_frame(1.0f, 1.0f).first;
    EXPECT_NEAR(left, 0.35f * 0.5f, 1e-5f);
    // The first frame carries only the filter's first step.
    auto fresh = mixer_at(48000, {testing::constant_samples(48000, 16384)});
    fresh.start_voice(request);
    const float lowpass = 1.0f - std::exp(-2.0f * 3.14159265f * 1200.0f / 48000.0f);
    EXPECT_NEAR(fresh.render_frame(1.0f, 1.0f).first, 0.35f * 0.5f * lowpass, 1e-6f);
}

TEST(VoiceMixer, AStaleBatchStartsOnlyInterfaceRequestsAndNoStops) {
    auto m = mixer_at(48000, {testing::constant_samples(48000, 1000)});
    auto grouped = plain(1);
    grouped.group = 9;
    m.start_voice(grouped);
    m.retire_generation(1);  // the game side called stop_all_voices in between
    auto survivor = plain(2);
    survivor.group = 9;
    survivor.interface = 1;
    m.start_voice(survivor);

    VoiceBatch stale;  // generation 0
    stale.requests[0] = plain(3);
    auto click = plain(4);
    click.interface = 1;
    stale.requests[1] = click;
    stale.stops[0] = StopEntry{1, 9};
    m.apply_voice_batch(stale);
    std::vector<std::uint64_t> ids;
    for (const auto& v : m.voices())
        if (v) ids.push_back(v->id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 4}));
    EXPECT_FALSE(m.voices()[0]->fading);  // the stop entry was not executed
    EXPECT_EQ(m.counters.rejected, 1u);
}

TEST(VoiceMixer, ABatchStartsItsLoudestFirstAndEqualKeysInSlotOrder) {
    struct Row {
        std::uint64_t id;
        std::uint8_t foreground;
        std::uint8_t plain;
        float gain;
    };
    // Keys rank by foreground, then plain, then the gain estimate.
    const Row rows[] = {{1, 0, 0, 0.5f}, {2, 0, 1, 0.1f}, {3, 1, 0, 0.0f}, {4, 0, 0, 0.5f}, {5, 0, 1, 0.1f}};
    auto m = mixer_at(48000, {testing::constant_samples(48000, 1000)});
    VoiceBatch batch;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto r = plain(rows[i].id);
        r.rank_foreground = rows[i].foreground;
        r.rank_plain = rows[i].plain;
        r.gain = rows[i].gain;
        batch.requests[i] = r;
    }
    m.apply_voice_batch(batch);
    std::vector<std::uint64_t> ids;  // free slots are taken in start order
    for (const auto& v : m.voices())
        if (v) ids.push_back(v->id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 2, 5, 1, 4}));
}

TEST(VoiceMixer, TwoEchoTapsStartThreeVoices) {
    auto m = mixer_at(48000, {testing::constant_samples(48000, 1000)});
    VoiceBatch batch;
    auto request = plain(1);
    request.position = at(2, 0, 0);
    request.group = 5;
    request.foreground = 1;
    request.echo_taps[0] = EchoTap{at(0, 0, 6), 0.5f, 0.1f, 0.0f};
    request.echo_taps[1] = EchoTap{at(-5, 0, 0), 0.25f, 0.2f, 0.0f};
    batch.requests[7] = request;
    m.apply_voice_batch(batch);
    ASSERT_EQ(occupied(m), 3u);
    EXPECT_FALSE(m.voices()[0]->echo);
    for (int i : {1, 2}) {
        const auto& echo = *m.voices()[i];
        EXPECT_TRUE(echo.echo);
        EXPECT_FALSE(echo.foreground);
        EXPECT_EQ(echo.occlusion, 0.35f);
        EXPECT_FALSE(echo.fading);  // echoes fade no group
    }
    EXPECT_EQ(m.voices()[1]->position, at(0, 0, 6));
    EXPECT_EQ(m.counters.echo_started, 2u);
    // Echoes feed neither the reports nor the reverb send.
    const auto reports = m.reports();
    EXPECT_TRUE(reports[0]);
    EXPECT_FALSE(reports[1]);
    EXPECT_FALSE(reports[2]);
}

TEST(VoiceMixer, TheSixtyFifthVoiceStealsOnlyWithAHigherKey) {
    auto m = mixer_at(48000, {testing::constant_samples(48000, 1000)});
    for (std::uint64_t id = 1; id <= 64; ++id) m.start_voice(plain(id));
    auto quieter = plain(100);
    quieter.volume = 0.5f;
    m.start_voice(quieter);
    EXPECT_EQ(m.counters.rejected, 1u);
    m.start_voice(plain(101));  // equal key: rejected
    EXPECT_EQ(m.counters.rejected, 2u);
    auto fg = plain(102);
    fg.foreground = 1;
    m.start_voice(fg);
    EXPECT_EQ(m.voices()[0]->id, 102u);  // the first voice with the smallest key
    EXPECT_EQ(m.counters.evicted, 1u);
    // It had not begun to play: nothing of it fades out, the mixer sounds
    // as 64 voices do.
    auto reference = mixer_at(48000, {testing::constant_samples(48000, 1000)});
    for (std::uint64_t id = 1; id <= 64; ++id) reference.start_voice(plain(id));
    EXPECT_EQ(m.render_frame(1.0f, 1.0f), reference.render_frame(1.0f, 1.0f));
}

// A voice stolen after it began is still heard while it fades out, 240
// frames at 48 kHz, beside the 64 that play on.
TEST(VoiceMixer, AVoiceStolenWhilePlayingFadesOut) {
    // Quiet enough that 65 voices stay below the limiter.
    auto m = mixer_at(48000, {testing::constant_samples(48000, 10)});
    for (std::uint64_t id = 1; id <= 64; ++id) m.start_voice(plain(id));
    m.render_frame(1.0f, 1.0f);
    auto fg = plain(102);
    fg.foreground = 1;
    m.start_voice(fg);
    ASSERT_EQ(m.counters.evicted, 1u);
    std::vector<float> left;
    for (int i = 0; i < 300; ++i) left.push_back(m.render_frame(1.0f, 1.0f).first);
    const float playing = left.back();
    EXPECT_NEAR(playing, 64 * 10 / 32768.0f, 1e-6f);
    const auto louder = std::count_if(left.begin(), left.end(), [&](float v) { return v > playing; });
    EXPECT_EQ(louder, 240);
    EXPECT_GT(left[0], playing);
    EXPECT_EQ(left[240], playing);
}

TEST(VoiceMixer, ContinuousVoicesKeptFadedAndRestartedByFrames) {
    auto m = mixer_at(48000, {testing::constant_samples(4800, 1000)});
    ListenerFrame frame;
    auto bed = plain(11);
    bed.looping = 1;
    frame.ambient[2] = bed;
    m.apply_listener_frame(frame);
    ASSERT_EQ(occupied(m), 1u);
    for (int i = 0; i < 100; ++i) m.render_frame(1.0f, 1.0f);
    frame.ambient[2].reset();
    m.apply_listener_frame(frame);
    EXPECT_TRUE(m.voices()[0]->fading);
    m.render_frame(1.0f, 1.0f);
    frame.ambient[5] = bed;
    m.apply_listener_frame(frame);  // back before the fade ended: plays on
    EXPECT_FALSE(m.voices()[0]->fading);
    EXPECT_EQ(m.voices()[0]->cursor, 101.0);
    EXPECT_EQ(m.counters.started, 1u);
    // A frame of another generation is ignored whole.
    ListenerFrame other;
    other.generation = 3;
    m.apply_listener_frame(other);
    EXPECT_FALSE(m.voices()[0]->fading);
}

// A busy scene rendered in blocks of odd sizes must give, bit for bit, what
// the same scene gives frame by frame: sounds ending mid-block, short loops
// wrapping (one every few frames), onsets delayed across blocks, own-propagation muffle, gain and
// occlusion ramps started by listener frames, a group faded out, an
// interface voice at its own speed and bus, the reverb fed by the sends.
void blocks_match_frames(std::uint32_t rate, std::uint32_t speed_mode) {
    auto noise = [](std::size_t n, std::uint32_t seed) {
        std::vector<std::int16_t> out(n);
        for (auto& v : out) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<std::int16_t>(seed >> 16);
        }
        return out;
    };
    const auto bank =
        testing::bank_of({noise(30000, 1), noise(300, 2), noise(500, 3), noise(9000, 4), noise(8, 5)});
    const defs::Acoustics acoustics{true, 40.0f, 24.0f, 0.4f, 0.6f, 1.5f, 6000.0f};
    auto scene = [&] {
        VoiceMixer m(rate, bank.sounds, bank.envelopes, acoustics);
        m.speed_mode = speed_mode;
        ListenerFrame frame;
        frame.reverb_amount = 0.7f;
        for (std::uint64_t i = 0; i < 4; ++i) {
            auto bed = plain(100 + i, i == 3 ? 4 : 2);  // the last one an eight-sample loop
            bed.looping = 1;
            bed.volume = 0.3f;
            bed.position = at(double(i) * 3.0 - 3.0, 0.0, 4.0);
            bed.occlusion = 0.2f * float(i);
            frame.ambient[i] = bed;
        }
        m.apply_listener_frame(frame);
        for (std::uint64_t i = 0; i < 22; ++i) {
            auto r = plain(1 + i, i == 7 ? 1 : i % 4);
            r.volume = 0.2f + 0.03f * float(i);
            r.position = at(double(i % 9) - 4.0, 1.0, double(i % 5) + 1.0);
            r.occlusion = float(i % 3) * 0.4f;
            r.group = i % 6;
            r.delay = float(i % 4) * 0.0031f;
            if (i % 5 == 3) r.own_propagation = OwnPropagation{20.0f, 0.01f, 1.3f};
            if (i == 7) r.interface = 1;
            m.start_voice(r);
        }
        return m;
    };
    // What happens between blocks, at the same frames on both sides.
    auto events = [&](VoiceMixer& m, std::size_t frame_at) {
        if (frame_at == 1300) m.fade_group(2);
        if (frame_at == 2100) {
            ListenerFrame frame = m.frame();
            frame.listener = at(1.5, 0.0, 0.5);
            frame.ambient[1].reset();
            for (std::uint64_t i = 0; i < 22; ++i) frame.occlusions[i] = OcclusionUpdate{1 + i, 0.9f - 0.04f * float(i)};
            m.apply_listener_frame(frame);
        }
    };
    VoiceMixer blocks = scene();
    VoiceMixer frames = scene();
    const std::size_t sizes[] = {480, 5, 256, 3, 700, 64, 1, 511};
    std::vector<std::array<float, 2>> block;
    std::size_t done = 0;
    float energy = 0.0f;
    for (int round = 0; round < 2; ++round)
        for (std::size_t size : sizes) {
            events(blocks, done);
            events(frames, done);
            block.assign(size, {});
            blocks.render_block(0.9f, 0.5f, block);
            for (std::size_t f = 0; f < size; ++f) {
                const auto [left, right] = frames.render_frame(0.9f, 0.5f);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(block[f][0]), std::bit_cast<std::uint32_t>(left))
                    << "frame " << done + f;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(block[f][1]), std::bit_cast<std::uint32_t>(right))
                    << "frame " << done + f;
                energy += std::fabs(left) + std::fabs(right);
            }
            done += size;
        }
    EXPECT_GT(energy, 1.0f);
    const MixCounters& a = blocks.counters;
    const MixCounters& b = frames.counters;
    EXPECT_GT(b.wraps, 0u);
    EXPECT_GT(b.delayed_onsets, 0u);
    EXPECT_GT(b.finished, 0u);
    EXPECT_GT(b.reverb_frames, 0u);
    EXPECT_EQ(a.wraps, b.wraps);
    EXPECT_EQ(a.delayed_onsets, b.delayed_onsets);
    EXPECT_EQ(a.finished, b.finished);
    EXPECT_EQ(a.reverb_frames, b.reverb_frames);
    EXPECT_EQ(a.signal_frames, b.signal_frames);
    EXPECT_EQ(a.limited_frames, b.limited_frames);
    for (std::size_t i = 0; i < kVoiceSlots; ++i) {
        ASSERT_EQ(blocks.voices()[i].has_value(), frames.voices()[i].has_value()) << i;
        if (!frames.voices()[i]) continue;
        const OutputVoice& x = *blocks.voices()[i];
        const OutputVoice& y = *frames.voices()[i];
        EXPECT_EQ(x.cursor, y.cursor) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(x.filter), std::bit_cast<std::uint32_t>(y.filter)) << i;
        EXPECT_EQ(x.gains, y.gains) << i;
        EXPECT_EQ(x.occlusion, y.occlusion) << i;
        EXPECT_EQ(x.muffle, y.muffle) << i;
        EXPECT_EQ(x.gain_ramp_frames, y.gain_ramp_frames) << i;
        EXPECT_EQ(x.occlusion_ramp_frames, y.occlusion_ramp_frames) << i;
    }
}

TEST(VoiceMixer, BlocksGiveExactlyWhatSingleFramesGive) {
    struct Row {
        std::uint32_t rate;
        std::uint32_t speed_mode;
    };
    // Whole and fractional source steps, so sounds end and loops wrap both
    // on and between samples.
    for (const Row row : {Row{44100, 2}, Row{48000, 1}, Row{22050, 0}}) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, speed " + std::to_string(row.speed_mode));
        blocks_match_frames(row.rate, row.speed_mode);
    }
}

}  // namespace
}  // namespace tovek::audio
