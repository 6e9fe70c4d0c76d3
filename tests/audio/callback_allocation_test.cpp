// The output stream's data callback allocates nothing, from its first call
// on: it runs on the audio layer's thread, where a call into the allocator
// can wait on a lock the game thread holds. This file replaces the global
// allocation functions of the test program with counting ones.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "audio/output_callback.hpp"
#include "audio/spatial.hpp"
#include "audio_fixtures.hpp"
#include "support/counting_allocator.hpp"

namespace tovek::audio {
namespace {

using testing::at;
using tovek::test::heap_allocations;

// One request of every kind the output starts: spatial and fixed-pan world
// voices, foreground ones, interface ones, voices of an entity group, voices
// waiting for their onset, thunder with its own propagation and voices with
// two echo taps each.
VoiceBatch every_kind_of_voice(std::uint64_t first_id, std::uint64_t count, const Instant& now) {
    VoiceBatch batch;
    for (std::uint64_t i = 0; i < count; ++i) {
        VoiceRequest r;
        r.id = first_id + i;
        r.sound = i % 3;
        r.volume = 0.7f;
        r.gain = 0.1f + 0.01f * float(i);
        r.range = 80.0f;
        switch (i % 8) {
            case 0: r.position = at(double(i % 9) - 4.0, 1.0, 3.0); break;
            case 1: r.pan = -0.5f; break;
            case 2:
                r.position = at(2.0, 0.0, -3.0);
                r.foreground = 1;
                r.rank_foreground = 1;
                break;
            case 3:
                r.interface = 1;
                r.pan = 0.25f;
                break;
            case 4:
                r.position = at(5.0, 2.0, 1.0);
                r.group = 900 + i;
                r.occlusion = 0.6f;
                break;
            case 5:
                r.position = at(-6.0, 0.0, 4.0);
                r.delay = 0.05f;
                break;
            case 6:
                r.position = at(30.0, 10.0, 0.0);
                r.own_propagation = OwnPropagation{40.0f, 0.0f, 1.0f};
                break;
            default:
                r.position = at(1.0, 0.0, 7.0);
                r.echo_taps[0] = EchoTap{at(8, 0, 3), 0.2f, 0.05f, 0.0f};
                r.echo_taps[1] = EchoTap{at(-8, 0, 3), 0.1f, 0.0f, 0.01f};
                break;
        }
        batch.requests[i] = r;
        batch.started_at[i] = now;
    }
    batch.stops[0] = StopEntry{1, 900 + 4};
    batch.sent_at = now;
    return batch;
}

// Looping beds, some following an entity, with follower and occlusion
// updates and the reverb's level.
ListenerFrame listener_frame(std::uint64_t first_id) {
    ListenerFrame frame;
    for (std::uint64_t i = 0; i < 16; ++i) {
        VoiceRequest r;
        r.id = first_id + i;
        r.sound = i % 3;
        r.volume = 0.5f;
        r.gain = 0.2f;
        r.range = 80.0f;
        r.looping = 1;
        if (i % 2 == 0) r.position = at(double(i) - 8.0, 1.0, -4.0);
        if (i % 4 == 0) r.group = 500 + i;
        frame.ambient[i] = r;
    }
    frame.followers[0] = SourceUpdate{500, at(3, 1, 3)};
    frame.followers[1] = SourceUpdate{900 + 12, at(-3, 1, 3)};
    frame.occlusions[0] = OcclusionUpdate{5, 0.8f};
    frame.reverb_amount = 0.6f;
    return frame;
}

TEST(DataCallback, AFullBatchOfEveryVoiceKindAllocatesNothing) {
    const AudioBank bank = testing::bank_of(
        {testing::ramp_samples(24000), testing::constant_samples(4800, 9000), testing::ramp_samples(700)});
    os::ManualClock clock{os::MonotonicTime(std::chrono::seconds(50))};
    auto [btx, brx] = BatchChannel::make();
    auto [ftx, frx] = FrameChannel::make();
    auto [rtx, rrx] = ReportChannel::make();
    auto controls = std::make_shared<MixerControls>(1.0f, 1.0f, 1.0f);
    auto stats = std::make_shared<AudioStats>();
    const defs::Acoustics acoustics{true, 40.0f, 24.0f, 0.4f, 0.6f, 1.5f, 6000.0f};
    OutputCallback callback(VoiceMixer(48000, bank.sounds, bank.envelopes, acoustics), std::move(brx),
                            std::move(frx), std::move(rtx), controls, stats, 2, 48000, clock);
    std::vector<float> buffer(2 * 512);
    VoiceReports reports;
    const ListenerFrame frames[2] = {listener_frame(1000), listener_frame(2000)};

    // The counter does see allocations.
    const std::uint64_t probe = heap_allocations.load();
    { std::vector<int> v(10); }
    ASSERT_GT(heap_allocations.load(), probe);

    std::uint64_t allocations = 0;
    for (int call = 0; call < 400; ++call) {
        // A new batch and frame now and then, a full one and then one that
        // leaves room for echoes; the callbacks between them play, wrap,
        // finish and steal voices.
        if (call % 40 == 0) {
            const bool full = call / 40 % 2 == 0;
            const VoiceBatch batch = every_kind_of_voice(1 + std::uint64_t(call) * kVoiceSlots,
                                                         full ? kVoiceSlots : 24, to_instant(clock.now_monotonic()));
            ASSERT_EQ(btx.try_send(batch), SendResult::Sent);
            ASSERT_EQ(ftx.try_send(frames[call / 40 % 2]), SendResult::Sent);
        }
        // Every other call comes late, so lost time is skipped as well.
        clock.advance(std::chrono::microseconds(call % 2 == 0 ? 10'667 : 25'000));
        const std::uint64_t before = heap_allocations.load();
        callback.render(std::span<float>(buffer));
        allocations += heap_allocations.load() - before;
        (void)rrx.try_recv(reports);
    }
    EXPECT_EQ(allocations, 0u);
    // Every kind did play: echoes, delayed onsets, loops, reverb.
    EXPECT_GT(stats->started.load(), 100u);
    EXPECT_GT(stats->echo_started.load(), 0u);
    EXPECT_GT(stats->delayed_onsets.load(), 0u);
    EXPECT_GT(stats->ambient_started.load(), 0u);
    EXPECT_GT(stats->reverb_frames.load(), 0u);
    EXPECT_GT(stats->evicted.load() + stats->finished.load(), 0u);
}

}  // namespace
}  // namespace tovek::audio
