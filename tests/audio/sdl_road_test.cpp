// The whole road on SDL's headless drivers, one driver per process (SDL
// picks its driver once): the dummy driver plays and tells of a removed
// device, a driver that does not exist is reported once per session, and
// the disk driver's file holds a cue's samples exactly as the spatial rule
// places them.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "audio/cues.hpp"
#include "audio/output.hpp"
#include "audio_fixtures.hpp"
#include "platform/audio/sdl_audio.hpp"
#include "platform/os/temp_folder.hpp"

namespace tovek::audio::sdl_road_test {
namespace {

using namespace std::chrono_literals;
using testing::at;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool wait_for(const std::function<bool()>& done, int tries = 1000) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(SdlRoadDummy, PlaysAndCountsFrames) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto bank = testing::bank_of({testing::ramp_samples(4800)});
    ::testing::internal::CaptureStderr();
    {
        AudioOutput output(audio_layer::start_sdl_audio());
        auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
        ASSERT_TRUE(wait_for([&] { return mixer->output->is_running(); }, 5000));
        const auto before = mixer->stats->frames.load();
        ASSERT_TRUE(wait_for([&] { return mixer->stats->frames.load() > before + 1024; }, 5000));
    }
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(has_line(lines, "audio output host=dummy rate=48000 channels=2 format=F32"));
}

// SDL tells of a device that goes away with an event; the layer hands it
// to the output as a stream error that is not an underrun, which the
// session's statistics count, and the session's first stream error is the
// one notification printed. The stream plays on.
TEST(SdlRoadRemoved, ARemovedDeviceReachesTheStatistics) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto bank = testing::bank_of({testing::ramp_samples(4800)});
    ::testing::internal::CaptureStderr();
    std::uint64_t errors = 0, xruns = 0;
    {
        AudioOutput output(audio_layer::start_sdl_audio());
        auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
        ASSERT_TRUE(wait_for([&] { return mixer->output->is_running(); }, 5000));
        SDL_AudioDeviceID device = 0;
        for (SDL_AudioDeviceID id = 1; id < 64 && device == 0; ++id)
            if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) device = id;
        ASSERT_NE(device, 0u);
        SDL_Event removed{};
        removed.type = SDL_AUDIODEVICEREMOVED;
        removed.adevice.which = device;
        SDL_PushEvent(&removed);
        // A loaded machine may starve the device too: those count as xruns.
        ASSERT_TRUE(wait_for([&] { return mixer->stats->errors.load() > mixer->stats->xruns.load(); }, 5000));
        const auto before = mixer->stats->frames.load();
        ASSERT_TRUE(wait_for([&] { return mixer->stats->frames.load() > before + 1024; }, 5000));
        errors = mixer->stats->errors.load();
        xruns = mixer->stats->xruns.load();
    }
    EXPECT_EQ(errors - xruns, 1u);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    const auto notices = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("audio output notification: ", 0) == 0;
    });
    EXPECT_EQ(notices, 1);
    if (xruns == 0) {
        EXPECT_TRUE(has_line(lines, "audio output notification: audio device removed"));
    }
}

TEST(SdlRoadMissing, AnUnknownDriverIsReportedOncePerSession) {
    ::setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    const auto bank = testing::bank_of({testing::ramp_samples(10)});
    ::testing::internal::CaptureStderr();
    std::vector<std::unique_ptr<Mixer>> mixers;
    AudioOutput output(audio_layer::start_sdl_audio());
    for (int session = 0; session < 2; ++session) {
        mixers.push_back(output.start(bank, 1, 1, 1, std::nullopt));
        auto& m = *mixers.back();
        ASSERT_TRUE(wait_for([&] { return m.output->session()->load() == OutputSessionState::Failed; }, 5000));
        EXPECT_FALSE(m.output->is_running());
        m.sound_count = 0;
    }
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "audio unavailable: no output device"), 2);
}

TEST(SdlRoadDisk, ACueTenCellsRightIsWrittenAtItsSpatialGain) {
    os::testing::TempFolder folder;
    const auto file = folder / "out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    const auto ramp = testing::ramp_samples(4800);
    const auto bank = testing::bank_of({ramp});
    const defs::Acoustics acoustics{true, 20.0f, 16.0f, 0.0f, 0.0f, 1.0f, 8000.0f};

    std::shared_ptr<AudioMailbox> mailbox;
    ::testing::internal::CaptureStderr();
    {
        AudioOutput output(audio_layer::start_sdl_audio());
        auto mixer = output.start(bank, 1, 1, 1, acoustics);
        mailbox = output.mailbox();
        ASSERT_TRUE(wait_for([&] { return mixer->output->is_running(); }, 5000));
        mixer->update_listener(world::Position{}, {1, 0, 0});
        make_audio_cue(*mixer, 0, {CuePlace::Point, at(10, 0, 0)}, std::nullopt, false, 0.0f);
        mixer->update_sources(nullptr);
        // The sound waits 0.5 s of audio (10 cells at 20 cells per second)
        // and lasts 0.1 s: one second of audio holds all of it.
        const auto start = mixer->stats->frames.load();
        ASSERT_TRUE(wait_for([&] { return mixer->stats->frames.load() >= start + 48000; }, 20000));
        mixer.reset();  // prints the summary lines
    }
    // The worker closes the device, then ends.
    ASSERT_TRUE(wait_for([&] { return !mailbox->worker_alive.load(); }, 5000));
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(has_line(lines, "audio output host=disk rate=48000 channels=2 format=F32"));
    auto line_with = [&](const std::string& head) {
        for (const auto& l : lines)
            if (l.rfind(head, 0) == 0) return l;
        return std::string();
    };
    EXPECT_NE(line_with("audio_stats ").find(" failed=false "), std::string::npos) << line_with("audio_stats ");
    EXPECT_NE(line_with("audio_mix ").find(" started=1 "), std::string::npos) << line_with("audio_mix ");
    EXPECT_NE(line_with("acoustics_audio ").find(" delayed_onsets=1 "), std::string::npos);
    EXPECT_EQ(line_with("acoustics_audio ").rfind("acoustics_audio configured=true ", 0), 0u);

    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples;
    float pair[2];
    while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
        samples.push_back(pair[0]);
        samples.push_back(pair[1]);
    }
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f) ++first;
    first -= first % 2;
    ASSERT_GE(samples.size(), first + 2 * ramp.size() + 2);
    for (std::size_t k = 0; k < ramp.size(); ++k) {
        ASSERT_EQ(samples[first + 2 * k], 0.0f) << k;
        ASSERT_EQ(samples[first + 2 * k + 1], float(ramp[k]) * 0.625f / 32768.0f) << k;
    }
    EXPECT_EQ(samples[first + 2 * ramp.size() + 1], 0.0f);  // and then silence
}

}  // namespace
}  // namespace tovek::audio::sdl_road_test
