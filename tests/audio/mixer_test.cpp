// The game-side mixer: the spatial rule, slot stealing, the speed word,
// propagation delays, a kept batch re-sent later, cues and stops.

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "audio/cues.hpp"
#include "audio/mixer.hpp"
#include "audio/spatial.hpp"
#include "audio_fixtures.hpp"

namespace tovek::audio {
namespace {

using testing::at;
using namespace std::chrono_literals;

TEST(SpatialParams, DistanceGainAndPanFollowTheRule) {
    ListenerFrame frame;  // listener at the origin, lateral axis +x
    struct Row {
        world::Position source;
        float range;
        float gain;
        float pan;
    };
    const Row rows[] = {
        {at(0, 0, 0), 80, 1.0f, 0.0f},                   // at the source: full gain, centred
        {at(0, 0, 40), 80, 0.5f / 2.6f, 0.0f},           // half range: 0.5 / 2.6
        {at(10, 0, 0), 80, 0.875f / 1.4f, 1.0f},         // on the right: (1 - 10/80) / 1.4
        {at(-20, 0, 0), 40, 0.5f / 2.6f, -1.0f},         // half of a shorter range, on the left
        {at(0, 0, 80), 80, 0.0f, 0.0f},                  // at the range
        {at(0, 90, 0), 80, 0.0f, 0.0f},                  // beyond it
    };
    for (const auto& r : rows) {
        const auto p = spatial_params(r.source, frame, r.range);
        EXPECT_NEAR(p.gain, r.gain, 1e-7f) << world::to_string(r.source);
        EXPECT_NEAR(p.pan, r.pan, 1e-7f) << world::to_string(r.source);
        EXPECT_EQ(p.occlusion, 0.0f);
    }
    EXPECT_NEAR(spatial_params(at(0, 0, 40), frame, 80).gain, 0.1923077f, 1e-7f);
    frame.lateral_axis = {std::nanf(""), 0, 0};
    EXPECT_EQ(spatial_params(at(3, 0, 0), frame, 80), (SpatialParams{0, 0, 0, 0}));
}

// The pan is the source's direction along the ears' axis, whichever way
// that axis and the source lie: a listener away from the origin, sources
// off the horizontal and axes with a vertical part; within 0.1 cells of the
// listener the direction is taken over 0.1 cells.
TEST(SpatialParams, ThePanFollowsTheAxisInAllThreeDimensions) {
    ListenerFrame frame;
    frame.listener = at(10, 20, -5);
    struct Row {
        const char* what;
        std::array<float, 3> axis;
        std::array<double, 3> offset;
        float distance, pan;
    };
    const Row rows[] = {
        {"3-4-12 along an axis tilted up", {0.6f, 0.8f, 0.0f}, {3, 4, 12}, 13.0f, 5.0f / 13.0f},
        {"below the ears", {0.6f, 0.8f, 0.0f}, {3, -4, 12}, 13.0f, -1.4f / 13.0f},
        {"an axis in the vertical plane", {0.0f, 0.6f, 0.8f}, {12, 3, -4}, 13.0f, -1.4f / 13.0f},
        {"straight up an upright axis", {0.0f, 1.0f, 0.0f}, {0, -6, 8}, 10.0f, -0.6f},
        {"a twentieth of a cell to the right", {1.0f, 0.0f, 0.0f}, {0.05, 0, 0}, 0.05f, 0.5f},
        {"a fifth of a cell, beyond the floor", {1.0f, 0.0f, 0.0f}, {0.12, 0.16, 0.0}, 0.2f, 0.6f},
        {"close and up along the axis", {0.0f, 0.6f, 0.8f}, {0.0, 0.03, 0.04}, 0.05f, 0.5f},
    };
    for (const Row& r : rows) {
        frame.lateral_axis = r.axis;
        const world::Position source = *frame.listener.translate({r.offset[0], r.offset[1], r.offset[2]});
        const SpatialParams p = spatial_params(source, frame, 80);
        EXPECT_NEAR(p.distance, r.distance, 1e-5f) << r.what;
        EXPECT_NEAR(p.pan, r.pan, 2e-5f) << r.what;
        // (1 - d / 80) / (1 + 0.04 d) at range 80.
        EXPECT_NEAR(p.gain, (1.0f - r.distance / 80.0f) / (1.0f + 0.04f * r.distance), 1e-5f) << r.what;
    }
}

// The rule's edges: a range that is not positive silences the source but
// keeps its direction; an axis longer than a unit still pans no further
// than fully to one side; a component of the axis that is not a number
// silences and centres everything. Instants before the clock's epoch are
// its epoch.
TEST(SpatialParams, TheRuleHoldsAtItsEdges) {
    ListenerFrame frame;
    for (const float range : {0.0f, -80.0f}) {
        const SpatialParams p = spatial_params(at(3, 0, 4), frame, range);
        EXPECT_EQ(p.gain, 0.0f) << range;
        EXPECT_NEAR(p.distance, 5.0f, 1e-6f) << range;
        EXPECT_NEAR(p.pan, 0.6f, 1e-6f) << range;
    }
    frame.lateral_axis = {2.0f, 0.0f, 0.0f};
    EXPECT_EQ(spatial_params(at(3, 0, 4), frame, 80).pan, 1.0f);
    EXPECT_EQ(spatial_params(at(-3, 0, 4), frame, 80).pan, -1.0f);
    EXPECT_NEAR(spatial_params(at(1, 0, 4), frame, 80).pan, 2.0f / std::sqrt(17.0f), 1e-6f);
    frame.lateral_axis = {0.0f, 0.0f, std::nanf("")};
    EXPECT_EQ(spatial_params(at(3, 0, 4), frame, 80), (SpatialParams{0, 0, 0, 0}));

    EXPECT_EQ(to_instant(os::MonotonicTime(std::chrono::seconds(-5))), (Instant{0, 0}));
    EXPECT_EQ(to_instant(os::MonotonicTime(std::chrono::nanoseconds(3'000'000'007))), (Instant{3, 7}));
    EXPECT_EQ(from_instant(Instant{3, 7}), os::MonotonicTime(std::chrono::nanoseconds(3'000'000'007)));
}

VoiceRequest keyed(std::uint8_t foreground, std::uint8_t plain, float gain, std::uint64_t id) {
    VoiceRequest r;
    r.rank_foreground = foreground;
    r.rank_plain = plain;
    r.gain = gain;
    r.id = id;
    return r;
}

TEST(AllocateVoice, TheSixtyFifthMeetsTheLowestKey) {
    struct Row {
        const char* what;
        VoiceRequest incoming;
        bool taken;
        std::size_t slot;  // where the incoming lands when taken
    };
    // Slot 10 and slot 20 both hold the lowest key (0, 0, 0.1); the rest (0, 1, 0.5).
    auto fill = [] {
        std::pair<RequestSlots, InstantSlots> s;
        for (std::size_t i = 0; i < kVoiceSlots; ++i)
            s.first[i] = (i == 10 || i == 20) ? keyed(0, 0, 0.1f, i + 1) : keyed(0, 1, 0.5f, i + 1);
        return s;
    };
    const Row rows[] = {
        {"equal key is rejected", keyed(0, 0, 0.1f, 100), false, 0},
        {"lower gain is rejected", keyed(0, 0, 0.05f, 100), false, 0},
        {"louder one evicts the lowest index", keyed(0, 0, 0.2f, 100), true, 10},
        {"plain beats non-plain at any gain", keyed(0, 1, 0.01f, 100), true, 10},
        {"foreground beats background", keyed(1, 0, 0.01f, 100), true, 10},
    };
    for (const auto& r : rows) {
        auto [slots, started] = fill();
        const auto before = slots;
        const auto displaced = allocate_voice(slots, started, r.incoming, Instant{5, 0});
        ASSERT_TRUE(displaced) << r.what;
        if (r.taken) {
            EXPECT_EQ(displaced->id, 11u) << r.what;
            EXPECT_EQ(slots[r.slot]->id, 100u) << r.what;
            EXPECT_EQ(started[r.slot], (Instant{5, 0})) << r.what;
        } else {
            EXPECT_EQ(displaced->id, 100u) << r.what;
            for (std::size_t i = 0; i < kVoiceSlots; ++i) EXPECT_EQ(slots[i]->id, before[i]->id) << r.what;
        }
    }
    // A background request never displaces a foreground one.
    RequestSlots slots;
    InstantSlots started;
    for (auto& s : slots) s = keyed(1, 0, 0.001f, 7);
    EXPECT_EQ(allocate_voice(slots, started, keyed(0, 1, 1.0f, 9), Instant{})->id, 9u);
    // A free slot is taken first, the result empty.
    slots[33].reset();
    EXPECT_FALSE(allocate_voice(slots, started, keyed(0, 0, 0.0f, 8), Instant{}));
    EXPECT_EQ(slots[33]->id, 8u);
    // The lowest key in the second slot is found as well as anywhere else.
    for (auto& s : slots) s = keyed(0, 1, 0.5f, 7);
    slots[1] = keyed(0, 1, 0.1f, 6);
    EXPECT_EQ(allocate_voice(slots, started, keyed(0, 1, 0.3f, 5), Instant{})->id, 6u);
    EXPECT_EQ(slots[1]->id, 5u);
}

// A mixer with a sound of constant level and its batch and frame channels.
struct WiredMixer {
    os::ManualClock clock{os::MonotonicTime(std::chrono::seconds(100))};
    Mixer mixer{clock};
    BatchChannel::Receiver batches;
    FrameChannel::Receiver frames;

    WiredMixer() {
        auto [btx, brx] = BatchChannel::make();
        auto [ftx, frx] = FrameChannel::make();
        mixer.batch_sender.emplace(std::move(btx));
        mixer.frame_sender.emplace(std::move(ftx));
        batches = std::move(brx);
        frames = std::move(frx);
        mixer.sound_gains = {0.5f, 0.25f};
        mixer.sound_count = 2;
        mixer.controls->master_volume.store(1.0f);
    }
    ~WiredMixer() { mixer.sound_count = 0; }  // no summary lines from unit tests

    std::vector<VoiceRequest> queued() const {
        std::vector<VoiceRequest> out;
        for (const auto& r : mixer.batch.requests)
            if (r) out.push_back(*r);
        return out;
    }
};

TEST(Mixer, SpeedChangesMoveTheWordAndDropPendingWorldRequests) {
    WiredMixer w;
    auto queue_both = [&] {
        make_audio_cue(w.mixer, 0, {}, std::nullopt, false, 0.0f);
        auto click = interface_sound(1);
        w.mixer.play_cue(click);
    };
    queue_both();
    w.mixer.set_playback_speed(2.0f);
    EXPECT_EQ(w.mixer.controls->speed_mode.load(), 6u);  // 1 - 1 + 2 + 4
    EXPECT_EQ(w.mixer.batch.speed_mode, 6u);
    ASSERT_EQ(w.queued().size(), 1u);
    EXPECT_TRUE(w.queued()[0].interface);
    queue_both();
    w.mixer.set_playback_speed(1.0f);
    EXPECT_EQ(w.mixer.controls->speed_mode.load(), 9u);  // eight added in all
    EXPECT_EQ(w.queued().size(), 2u);
    EXPECT_EQ(w.mixer.queue_dropped, 2u);
    w.mixer.set_playback_speed(0.75f);  // behaves as 1.0: no change
    EXPECT_EQ(w.mixer.controls->speed_mode.load(), 9u);
    EXPECT_EQ(w.queued().size(), 2u);
}

TEST(Mixer, ForegroundSoundsNearTheListenerStartAtOnce) {
    struct Row {
        double distance;
        float delay;
    };
    const Row rows[] = {{3.0, 0.0f}, {3.2, 3.2f / 20.0f}, {10.0, 0.5f}};
    for (const auto& r : rows) {
        WiredMixer w;
        w.mixer.acoustics = defs::Acoustics{true, 20.0f, 16.0f, 0.0f, 0.0f, 1.0f, 8000.0f};
        make_audio_cue(w.mixer, 0, {CuePlace::Point, at(r.distance, 0, 0)}, std::nullopt, true, 0.0f);
        w.mixer.update_sources(nullptr);
        VoiceBatch sent;
        ASSERT_TRUE(w.batches.try_recv(sent));
        ASSERT_TRUE(sent.requests[0]);
        EXPECT_FLOAT_EQ(sent.requests[0]->delay, r.delay) << r.distance;
        EXPECT_EQ(sent.requests[0]->offset, 0.0f);
        EXPECT_FALSE(w.mixer.batch.requests[0]);  // delivered: the batch is cleared
    }
}

TEST(Mixer, AFullChannelKeepsTheBatchAndResendsItWithOffsetsAdvanced) {
    WiredMixer w;
    make_audio_cue(w.mixer, 0, {}, std::nullopt, false, 0.0f);
    w.mixer.update_sources(nullptr);  // fills the channel
    make_audio_cue(w.mixer, 1, {}, std::nullopt, false, 0.125f);
    w.mixer.update_sources(nullptr);
    EXPECT_EQ(w.mixer.queue_retries, 1u);
    EXPECT_EQ(w.mixer.batch.requests[0]->offset, 0.125f);  // the kept batch is unchanged
    VoiceBatch first;
    ASSERT_TRUE(w.batches.try_recv(first));
    w.clock.advance(250ms);
    w.mixer.update_sources(nullptr);
    VoiceBatch second;
    ASSERT_TRUE(w.batches.try_recv(second));
    ASSERT_TRUE(second.requests[0]);
    EXPECT_FLOAT_EQ(second.requests[0]->offset, 0.375f);
    EXPECT_EQ(second.sent_at, to_instant(w.clock.now_monotonic()));
    // Gone receiver: the batch is cleared without counting a retry.
    make_audio_cue(w.mixer, 0, {}, std::nullopt, false, 0.0f);
    w.batches = BatchChannel::Receiver();
    w.mixer.update_sources(nullptr);
    EXPECT_TRUE(w.queued().empty());
    EXPECT_EQ(w.mixer.queue_retries, 1u);
}

defs::Storm valid_storm() {
    defs::Storm s;
    s.interval_seconds = {120, 240};
    s.cloud_fraction = 0.5f;
    s.energy = {0.1f, 1.0f};
    s.search_radius = 4;
    s.damage_radius = 1;
    s.height = 64;
    s.bolt_width = 0.1f;
    s.thunder_gain = 0.8f;
    s.thunder_range = 400;
    s.sound_speed = 20;
    return s;
}

TEST(Cues, ThunderAcceptsEnergyFromAHundredthToOne) {
    ASSERT_TRUE(valid_storm().is_valid());
    struct Row {
        float energy;
        bool queued;
    };
    const Row rows[] = {{0.0099f, false}, {1.0001f, false}, {std::nanf(""), false}, {0.01f, true}, {1.0f, true}};
    for (const auto& r : rows) {
        WiredMixer w;
        make_thunder_cue(w.mixer, 0, at(5, 0, 0), valid_storm(), r.energy, 0.0f);
        ASSERT_EQ(w.queued().size(), r.queued ? 1u : 0u) << r.energy;
        if (!r.queued) continue;
        const auto q = w.queued()[0];
        EXPECT_FLOAT_EQ(q.own_propagation->rate, 1.2f - 0.35f * r.energy);
        EXPECT_FLOAT_EQ(q.range, 400.0f * std::sqrt(r.energy));
        EXPECT_FLOAT_EQ(q.volume, 0.8f * std::sqrt(r.energy));
        EXPECT_EQ(q.rank_plain, 0);
    }
    WiredMixer w;
    make_thunder_cue(w.mixer, 0, at(5, 0, 0), valid_storm(), 0.01f, 0.0f);
    EXPECT_NEAR(w.queued()[0].own_propagation->rate, 1.1965f, 1e-6f);
    auto invalid = valid_storm();
    invalid.thunder_range = 2000;  // 100 s of travel
    make_thunder_cue(w.mixer, 0, at(5, 0, 0), invalid, 0.5f, 0.0f);
    EXPECT_EQ(w.queued().size(), 1u);
}

TEST(Cues, InvalidAndInaudibleCuesAreNeverQueued) {
    WiredMixer w;
    make_audio_cue(w.mixer, 2, {}, std::nullopt, false, 0.0f);                      // sound == count
    make_audio_cue(w.mixer, 0, {CuePlace::Point, at(0, 0, 80)}, std::nullopt, false, 0.0f);  // at range
    make_audio_cue(w.mixer, 0, {}, std::nullopt, false, -0.1f);
    make_audio_cue(w.mixer, 0, {}, std::nullopt, false, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(w.queued().empty());
    make_audio_cue(w.mixer, 0, {}, std::nullopt, false, -0.0f);  // negative zero is an allowed offset
    ASSERT_EQ(w.queued().size(), 1u);
    EXPECT_TRUE(w.queued()[0].foreground);  // no position: always foreground
    EXPECT_FLOAT_EQ(w.queued()[0].gain, 0.5f);
    w.mixer.set_active(false);
    make_audio_cue(w.mixer, 0, {}, std::nullopt, false, 0.0f);
    EXPECT_TRUE(w.queued().empty());  // dropped, not deferred
}

// The fields each builder fills, and the volume clamp of the weighing.
TEST(Cues, EachBuilderFillsItsRowOfTheRequestTable) {
    WiredMixer w;
    make_audio_cue(w.mixer, 0, {CuePlace::Surface, at(1, 0, 0)}, 9u, false, 0.25f);
    make_audio_cue(w.mixer, 1, {CuePlace::Point, at(2, 0, 0)}, std::nullopt, true, 0.0f);
    ASSERT_EQ(w.queued().size(), 2u);
    const VoiceRequest surface = w.queued()[0], point = w.queued()[1];
    EXPECT_TRUE(surface.surface_source);  // occlusion moves the source out of the ground first
    EXPECT_FALSE(surface.foreground);
    EXPECT_EQ(surface.group, 9u);
    EXPECT_FLOAT_EQ(surface.offset, 0.25f);
    EXPECT_FALSE(point.surface_source);
    EXPECT_TRUE(point.foreground);
    for (const VoiceRequest& r : {surface, point}) {
        EXPECT_FLOAT_EQ(r.volume, 1.0f);
        EXPECT_FLOAT_EQ(r.range, 80.0f);
        EXPECT_FALSE(r.interface);
    }

    struct Row {
        float volume;
        float gain;  // of sound 1 (gain 0.25), not positioned; 0 = not queued
    };
    const Row rows[] = {{1.5f, 0.25f}, {0.5f, 0.125f}, {-1.0f, 0.0f}};
    for (const Row& row : rows) {
        WiredMixer m;
        VoiceRequest r = interface_sound(1);
        EXPECT_TRUE(r.interface);
        EXPECT_TRUE(r.foreground);
        r.volume = row.volume;
        m.mixer.play_cue(r);
        if (row.gain == 0.0f) {
            EXPECT_TRUE(m.queued().empty()) << row.volume;
            continue;
        }
        ASSERT_EQ(m.queued().size(), 1u) << row.volume;
        EXPECT_FLOAT_EQ(m.queued()[0].gain, row.gain) << row.volume;
    }
}

TEST(Cues, StoppingAGroupEmptiesItsRequestsAndUsesOneStopEntry) {
    WiredMixer w;
    make_audio_cue(w.mixer, 0, {CuePlace::Point, at(1, 0, 0)}, 42u, false, 0.0f);
    make_audio_cue(w.mixer, 1, {CuePlace::Point, at(1, 0, 0)}, 7u, false, 0.0f);
    w.mixer.stop_cue(42);
    w.mixer.stop_cue(42);
    ASSERT_EQ(w.queued().size(), 1u);
    EXPECT_EQ(w.queued()[0].group, 7u);
    int active = 0;
    for (const auto& s : w.mixer.batch.stops) active += s.active ? 1 : 0;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(w.mixer.batch.stops[0].group, 42u);
}

TEST(Mixer, AfterStopAllVoicesTheAmbientSlotsGoOutEmptyUntilActivated) {
    WiredMixer w;
    VoiceRequest bed;
    bed.id = 5;
    bed.looping = 1;
    w.mixer.frame.ambient[3] = bed;
    w.mixer.stop_all_voices();
    EXPECT_EQ(w.mixer.controls->generation.load(), 1u);
    EXPECT_EQ(w.mixer.frame.generation, 1u);
    w.mixer.frame.ambient[3] = bed;  // a producer refills the slot
    w.mixer.update_listener(at(1, 2, 3), {0, 0, 0});
    ListenerFrame sent;
    ASSERT_TRUE(w.frames.try_recv(sent));
    EXPECT_FALSE(sent.ambient[3]);
    EXPECT_EQ(sent.lateral_axis, (std::array<float, 3>{0, 0, 0}));  // no length: centred
    EXPECT_EQ(sent.listener, at(1, 2, 3));
    w.mixer.set_active(true);
    w.mixer.update_listener(at(1, 2, 3), {0, 0, 2});
    ASSERT_TRUE(w.frames.try_recv(sent));
    EXPECT_TRUE(sent.ambient[3]);
    EXPECT_EQ(sent.lateral_axis, (std::array<float, 3>{0, 0, 1}));
    // A NaN component changes nothing and sends nothing.
    w.mixer.update_listener(at(9, 9, 9), {std::nanf(""), 0, 0});
    EXPECT_FALSE(w.frames.try_recv(sent));
    EXPECT_EQ(w.mixer.frame.listener, at(1, 2, 3));
}

TEST(Mixer, EchoTapGainRestoresThePathAttenuation) {
    // A 20-cell path of strength s: a = 0.75 / 1.8; the tap's gain is s × volume × echo / a.
    EchoContext context{0.1f, false, 20.0f, 0.5f, 12.0f, 1.0f};
    const EchoPath path{at(4, 0, 0), 20.0f, 0.2f};
    const auto tap = make_echo_tap(path, context);
    ASSERT_TRUE(tap);
    EXPECT_NEAR(tap->gain, 0.2f * 0.5f / (0.75f / 1.8f), 1e-6f);
    EXPECT_NEAR(tap->delay, 8.0f / 20.0f - 0.1f, 1e-6f);  // only the detour travels without propagation
    EXPECT_EQ(tap->offset, 0.0f);
    context.propagation = true;
    EXPECT_NEAR(make_echo_tap(path, context)->delay, 1.0f - 0.1f, 1e-6f);
    EXPECT_FALSE(make_echo_tap(std::nullopt, context));
}

}  // namespace
}  // namespace tovek::audio
