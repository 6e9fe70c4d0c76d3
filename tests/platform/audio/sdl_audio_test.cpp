// The SDL audio layer on SDL's headless drivers: the dummy driver as the
// host, its fallback configuration, a stream whose callback is called with
// whole stereo frames once it plays, and the stream errors the layer tells:
// a starved device from the time between callbacks, a removed device from
// SDL's event.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/sdl_audio.hpp"
#include "platform/audio/starve_watch.hpp"

namespace tovek::audio_layer {
namespace {

TEST(SdlAudio, DummyDriverRunsAStream) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto host = start_sdl_audio();
    EXPECT_EQ(host->name(), "dummy");
    auto device = host->default_output_device();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->supports_output());
    auto config = device->default_output_config();
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(*config, (SupportedConfig{2, 48000, SampleFormat::F32}));

    std::atomic<std::size_t> samples{0};
    std::atomic<std::size_t> calls{0};
    auto stream = device->build_output_stream_f32(
        {2, 48000},
        [&](std::span<float> buffer) {
            for (float& v : buffer) v = 0.0f;
            samples += buffer.size();
            ++calls;
        },
        [](const StreamError&) {});
    ASSERT_TRUE(stream.ok()) << stream.error().text();
    EXPECT_EQ(calls.load(), 0u);  // opened paused
    ASSERT_TRUE((*stream)->play().ok());
    for (int i = 0; i < 200 && calls.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stream->reset();  // closes the device: no callback after this
    const auto after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(calls.load(), after);
    EXPECT_GE(after, 3u);
    EXPECT_EQ(samples.load() % (2 * kSdlBufferFrames), 0u);
}

// A device holds about two buffers: a callback more than two buffers' time
// after the one before came after the device had run dry, except the
// first, which waits for the device to start.
TEST(StarveWatch, AGapOfMoreThanTwoBuffersIsAStarvedDevice) {
    using namespace std::chrono_literals;
    StarveWatch watch(10ms);
    const StarveWatch::Clock::time_point t0{};
    struct Step {
        std::chrono::microseconds after;  // since the callback before
        bool starved;
    };
    const Step steps[] = {{0us, false}, {2s, false}, {10ms, false}, {19'999us, false}, {20ms, false},
                          {20'001us, true}, {10ms, false}, {300ms, true}, {1ms, false},
                          // a suspend, a resume or a debugger's pause is no underrun
                          {1'000'001us, false}, {30s, false}, {10ms, false}, {1s, true}};
    auto now = t0;
    for (const Step& s : steps) {
        now += s.after;
        const auto gap = watch.callback_at(now);
        EXPECT_EQ(gap.has_value(), s.starved) << s.after.count();
        if (gap) {
            EXPECT_EQ(*gap, s.after);
        }
    }
}

// The open output device of this process (SDL numbers them from 2).
SDL_AudioDeviceID playing_device() {
    for (SDL_AudioDeviceID id = 1; id < 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    return 0;
}

void push_removed(SDL_AudioDeviceID id, bool capture) {
    SDL_Event e{};
    e.type = SDL_AUDIODEVICEREMOVED;
    e.adevice.which = id;
    e.adevice.iscapture = capture ? 1 : 0;
    SDL_PushEvent(&e);
}

TEST(SdlAudio, AStarvedCallbackIsAnXrunAndARemovedDeviceIsToldOnce) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto host = start_sdl_audio();
    auto device = host->default_output_device();
    ASSERT_TRUE(device);
    std::mutex lock;
    std::vector<StreamError> errors;
    std::atomic<int> calls{0};
    auto stream = device->build_output_stream_f32(
        {2, 48000},
        [&](std::span<float> buffer) {
            for (float& v : buffer) v = 0.0f;
            // One fill that takes far longer than the device's two buffers.
            if (++calls == 3) std::this_thread::sleep_for(std::chrono::milliseconds(80));
        },
        [&](const StreamError& e) {
            std::lock_guard hold(lock);
            errors.push_back(e);
        });
    ASSERT_TRUE(stream.ok()) << stream.error().text();
    ASSERT_TRUE((*stream)->play().ok());
    auto count = [&](StreamErrorKind kind) {
        std::lock_guard hold(lock);
        return std::count_if(errors.begin(), errors.end(), [&](const StreamError& e) { return e.kind == kind; });
    };
    for (int i = 0; i < 500 && calls.load() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(calls.load(), 5);
    EXPECT_GE(count(StreamErrorKind::Xrun), 1);
    {
        std::lock_guard hold(lock);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front().text.rfind("output underrun: ", 0), 0u) << errors.front().text;
        EXPECT_NE(errors.front().text.find(" ms between buffers of 10 ms"), std::string::npos) << errors.front().text;
        // The gap comes as a duration: the text was formed before playing.
        EXPECT_GT(errors.front().gap, std::chrono::milliseconds(20));
    }

    const SDL_AudioDeviceID id = playing_device();
    ASSERT_NE(id, 0u);
    push_removed(id + 1, false);  // another device
    push_removed(id, true);       // a capture device of the same number
    EXPECT_EQ(count(StreamErrorKind::DeviceNotAvailable), 0);
    push_removed(id, false);
    push_removed(id, false);
    EXPECT_EQ(count(StreamErrorKind::DeviceNotAvailable), 1);
    {
        std::lock_guard hold(lock);
        const auto removed = std::find_if(errors.begin(), errors.end(), [](const StreamError& e) {
            return e.kind == StreamErrorKind::DeviceNotAvailable;
        });
        ASSERT_NE(removed, errors.end());
        EXPECT_EQ(removed->text, "audio device removed");
    }
    stream->reset();
    // Once the stream is gone its watch is too.
    push_removed(id, false);
    EXPECT_EQ(count(StreamErrorKind::DeviceNotAvailable), 1);
}

}  // namespace
}  // namespace tovek::audio_layer
