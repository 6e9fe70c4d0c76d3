// The SDL audio layer on SDL's headless drivers: the dummy driver as the
// host, its fallback configuration, and a stream whose callback is called
// with whole stereo frames once it plays.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/sdl_audio.hpp"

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

}  // namespace
}  // namespace tovek::audio_layer
