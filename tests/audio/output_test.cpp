// The output side on the fake audio layer: configuration refusals, sample
// conversion, lost time, the time a batch spent in its channel, the worker
// and its mailbox, and the summary lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "audio/cues.hpp"
#include "audio/output.hpp"
#include "audio/output_callback.hpp"
#include "audio/spatial.hpp"
#include "audio_fixtures.hpp"
#include "support/platform/fake_audio.hpp"

namespace tovek::audio::output_test {
namespace {

using namespace std::chrono_literals;
using audio_layer::FakeAudio;
using audio_layer::SampleFormat;

// Splits on newlines. A trailing newline adds no empty last entry, so "a\nb\n" and "a\nb" both
// give two lines; a blank line in the middle is kept as an empty string, and empty text gives an
// empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // On a last line without a newline, end is npos; substr clamps the huge count to the rest
        // of the text. The break below has to come before end + 1, which would wrap to 0 and start
        // over from the first line.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Each call builds a fresh session with its own controls and stats, so cancelling the session of
// one command leaves later commands untouched.
StartOutput command_for(const AudioBank& bank) {
    StartOutput command;
    command.sounds = bank.sounds;
    command.envelopes = bank.envelopes;
    command.session = std::make_shared<OutputSession>(std::make_shared<MixerControls>(1.0f, 1.0f, 1.0f),
                                                      std::make_shared<AudioStats>());
    return command;
}

TEST(OutputStream, TheDefaultConfigurationIsCheckedAndDescribed) {
    struct Row {
        audio_layer::SupportedConfig config;
        std::string result;  // the error text, or the output line
    };
    // Each refused row breaks one rule and keeps the rest valid: six channels, a rate below the
    // range, a rate just above it, then a sample format that is not handled. The 8000 Hz mono U16
    // row shows that a low rate and a single channel are still accepted.
    const Row rows[] = {
        {{2, 44100, SampleFormat::F32}, "audio output host=fake rate=44100 channels=2 format=F32"},
        {{1, 8000, SampleFormat::U16}, "audio output host=fake rate=8000 channels=1 format=U16"},
        {{6, 48000, SampleFormat::F32}, "unsupported output channels/sample rate"},
        {{2, 4000, SampleFormat::F32}, "unsupported output channels/sample rate"},
        {{2, 192001, SampleFormat::I16}, "unsupported output channels/sample rate"},
        {{2, 48000, SampleFormat::I32}, "unsupported output sample format"},
    };
    const auto bank = testing::bank_of({{1, 2, 3}});
    for (const auto& r : rows) {
        FakeAudio fake(FakeAudio::Script{.config = r.config});
        auto host = fake.host();
        ::testing::internal::CaptureStderr();
        auto stream = open_output_stream(command_for(bank), *host, os::system_clock());
        // The capture ends before anything is compared, because gtest allows one stderr capture at
        // a time and the next row starts another.
        const auto err = ::testing::internal::GetCapturedStderr();
        // The same text serves both outcomes. A configuration accepted by mistake fails too, since
        // its printed line cannot equal the error text.
        if (stream.ok())
            EXPECT_EQ(lines_of(err), std::vector<std::string>{r.result});
        else
            EXPECT_EQ(stream.error().message(), r.result);
    }
    FakeAudio none(FakeAudio::Script{.has_device = false});
    auto host = none.host();
    EXPECT_EQ(open_output_stream(command_for(bank), *host, os::system_clock()).error().message(), "no output device");
    FakeAudio mute(FakeAudio::Script{.supports_output = false});
    host = mute.host();
    EXPECT_EQ(open_output_stream(command_for(bank), *host, os::system_clock()).error().message(),
              "Device does not support output");
    auto cancelled = command_for(bank);
    // Cancelled before the open begins: the device behind this host is usable, yet the open has to
    // end with the session's own error instead of a stream.
    cancelled.session->cancel();
    FakeAudio fine;
    host = fine.host();
    EXPECT_EQ(open_output_stream(std::move(cancelled), *host, os::system_clock()).error().message(),
              "session cancelled");
}

// The callback of one stream, driven by hand on a manual clock.
struct Driven {
    // Time stands still unless a test advances it, so the lateness and waiting times below are
    // exact.
    os::ManualClock clock{os::MonotonicTime(std::chrono::seconds(50))};
    // The test keeps the far end of each channel: it sends batches and frames and receives
    // reports, while the callback owns the opposite ends.
    BatchChannel::Sender batches;
    FrameChannel::Sender frames;
    ReportChannel::Receiver reports;
    // Shared with the callback, so a test can change the speed or generation between two renders
    // and read the counters afterwards.
    std::shared_ptr<MixerControls> controls = std::make_shared<MixerControls>(1.0f, 1.0f, 1.0f);
    std::shared_ptr<AudioStats> stats = std::make_shared<AudioStats>();
    // Optional because the channel ends it needs first exist inside the constructor body. Declared
    // last, so it is destroyed before the clock, controls and stats it was built with.
    std::optional<OutputCallback> callback;

    Driven(const AudioBank& bank, std::uint16_t channels, std::uint32_t rate) {
        auto [btx, brx] = BatchChannel::make();
        auto [ftx, frx] = FrameChannel::make();
        auto [rtx, rrx] = ReportChannel::make();
        batches = std::move(btx);
        frames = std::move(ftx);
        reports = std::move(rrx);
        callback.emplace(VoiceMixer(rate, bank.sounds, bank.envelopes, std::nullopt), std::move(brx),
                         std::move(frx), std::move(rtx), controls, stats, channels, rate, clock);
    }
};

TEST(OutputCallback, ConversionAndMonoMixdown) {
    // Full scale is not symmetric in 16 bits: 1.0 stops at 32767 while -1.0 reaches -32768. The
    // unsigned form is shifted by 32768, so silence is 32768 and not 0.
    EXPECT_EQ(to_i16(1.0f), 32767);
    EXPECT_EQ(to_i16(-1.0f), -32768);
    EXPECT_EQ(to_i16(0.5f), 16384);
    EXPECT_EQ(to_u16(0.0f), 32768);
    EXPECT_EQ(to_u16(-1.0f), 0);
    // A voice panned fully right at half scale: mono writes the mean.
    const auto bank = testing::bank_of({testing::constant_samples(4800, 16384)});
    Driven d(bank, 1, 48000);
    VoiceBatch batch;
    VoiceRequest r;
    r.volume = 1.0f;
    r.pan = 1.0f;
    batch.requests[0] = r;
    ASSERT_EQ(d.batches.try_send(batch), SendResult::Sent);
    std::vector<float> mono(8);
    d.callback->render(std::span<float>(mono));
    // 16384 of 32768 is 0.5. Panned fully right, the left side is 0 and the right 0.5, so the mean
    // is (0 + 0.5) / 2 = 0.25.
    for (float v : mono) EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_EQ(d.stats->frames.load(), 8u);
    EXPECT_EQ(d.stats->nonzero_frames.load(), 8u);
    EXPECT_EQ(d.stats->commands.load(), 1u);
    // A buffer that is not whole frames keeps its tail silent.
    Driven s(bank, 2, 48000);
    // Five samples at two channels make two whole frames and one leftover. Filling with 7 first
    // shows that the leftover is really overwritten with 0, not merely left alone.
    std::vector<std::int16_t> odd(5, 7);
    s.callback->render(std::span<std::int16_t>(odd));
    EXPECT_EQ(odd[4], 0);
    EXPECT_EQ(s.stats->frames.load(), 2u);
}

TEST(OutputCallback, ALateCallbackSkipsTheLostTime) {
    const auto bank = testing::bank_of({testing::constant_samples(48000, 1000)});
    Driven d(bank, 2, 48000);
    VoiceBatch batch;
    VoiceRequest r;
    r.volume = 1.0f;
    batch.requests[0] = r;
    ASSERT_EQ(d.batches.try_send(batch), SendResult::Sent);
    // 480 stereo frames, which last 10 ms at 48000 Hz.
    std::vector<float> buffer(2 * 480);
    d.callback->render(std::span<float>(buffer));  // the first call fixes the time base
    EXPECT_DOUBLE_EQ(d.callback->mixer().voices()[0]->cursor, 480.0);
    // The first 10 ms is the length of the buffer already delivered and so is no delay. The other
    // 500 ms is lost time, 0.5 * 48000 = 24000 frames.
    d.clock.advance(10ms + 500ms);  // the next buffer arrives half a second late
    d.callback->render(std::span<float>(buffer));
    // The skip comes before the mixing: 480 already played, 24000 skipped, then 480 for this
    // buffer, 24960 in all. The sound has 48000 samples, so the voice does not run out during the
    // test.
    EXPECT_DOUBLE_EQ(d.callback->mixer().voices()[0]->cursor, 480.0 + 24000.0 + 480.0);
    // The skipped time counts as played: the next buffer on time skips
    // nothing more.
    d.clock.advance(10ms);
    d.callback->render(std::span<float>(buffer));
    EXPECT_DOUBLE_EQ(d.callback->mixer().voices()[0]->cursor, 480.0 + 24000.0 + 480.0 + 480.0);
}

TEST(OutputCallback, ABatchThatWaitedAtDoubleSpeedStartsFurtherAlong) {
    const auto bank = testing::bank_of({testing::constant_samples(48000, 1000)});
    Driven d(bank, 2, 48000);
    d.controls->speed_mode.store(6);  // double speed after one change
    VoiceBatch batch;
    // The batch carries the mode the controls already hold, so its whole wait is spent at one
    // speed.
    batch.speed_mode = 6;
    // Stamped before the clock moves on, which makes the batch 100 ms old when the callback takes
    // it.
    batch.sent_at = to_instant(d.clock.now_monotonic());
    VoiceRequest world;
    world.volume = 1.0f;
    world.gain = 1.0f;
    VoiceRequest delayed = world;
    delayed.delay = 0.5f;
    VoiceRequest click = world;
    click.interface = 1;
    batch.requests[0] = world;
    batch.requests[1] = delayed;
    batch.requests[2] = click;
    d.clock.advance(100ms);
    ASSERT_EQ(d.batches.try_send(batch), SendResult::Sent);
    std::vector<float> none;
    // An empty buffer still takes in the waiting batch but mixes no frames, so the cursors show
    // the catch-up alone. As this is the first render, the 100 ms cannot count as a late callback
    // either.
    d.callback->render(std::span<float>(none));
    const auto& voices = d.callback->mixer().voices();
    EXPECT_NEAR(voices[0]->cursor, 0.2 * 48000, 1.0);  // 0.1 s at double speed
    // The wait uses up the delay first: 0.5 s less 0.2 s (0.1 s at double speed) leaves 0.3 s, or
    // 14400 frames, before the sound begins.
    EXPECT_NEAR(voices[1]->delay_frames, 0.3 * 48000, 1.0);
    EXPECT_NEAR(voices[2]->cursor, 0.1 * 48000, 1.0);  // interface sounds keep their pace
}

TEST(OutputCallback, AGenerationChangeRetiresWorldVoicesAndClearsTheFrame) {
    const auto bank = testing::bank_of({testing::constant_samples(48000, 1000)});
    Driven d(bank, 2, 48000);
    VoiceBatch batch;
    VoiceRequest world;
    world.volume = 1.0f;
    VoiceRequest click = world;
    click.interface = 1;
    batch.requests[0] = world;
    batch.requests[1] = click;
    ASSERT_EQ(d.batches.try_send(batch), SendResult::Sent);
    std::vector<float> buffer(2);
    d.callback->render(std::span<float>(buffer));
    // Changed between two renders with no new batch sent: the second render has to notice the new
    // generation by itself.
    d.controls->generation.store(1);
    d.callback->render(std::span<float>(buffer));
    EXPECT_FALSE(d.callback->mixer().voices()[0]);
    EXPECT_TRUE(d.callback->mixer().voices()[1]);
    // The retired world voice counts as finished, while the interface voice keeps its slot and
    // adds nothing to the count.
    EXPECT_EQ(d.stats->finished.load(), 1u);
}

// Spawns the worker only when the test says so.
struct HeldSpawner {
    std::mutex mutex;
    std::function<void()> body;
    AudioOutput::Spawner spawner() {
        return [this](std::function<void()> b) -> core::Status<> {
            std::lock_guard lock(mutex);
            body = std::move(b);
            return core::ok_unit;
        };
    }
    // Call it once, after a start has handed over a body: the body is moved out here, and an empty
    // function would throw on the new thread and end the process. The thread is detached, so tests
    // watch its effects instead of joining it.
    void run() {
        std::lock_guard lock(mutex);
        std::thread(std::move(body)).detach();
    }
};

// Polls every 10 ms for about five seconds, checking once before the first sleep. The condition
// runs on the test's thread, so it should read state that may be shared with the worker.
bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(AudioOutput, ASecondQuickStartCancelsTheFirst) {
    FakeAudio fake;
    HeldSpawner spawn;
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    AudioOutput output(fake.host(), os::system_clock(), spawn.spawner());
    auto first = output.start(bank, 1, 1, 1, std::nullopt);
    auto second = output.start(bank, 1, 1, 1, std::nullopt);
    // Checked while the worker is still held back, so the second start itself must cancel the
    // first session and switch off its controls.
    EXPECT_EQ(first->output->session()->load(), OutputSessionState::Cancelled);
    EXPECT_FALSE(first->controls->active.load());
    ::testing::internal::CaptureStderr();
    spawn.run();
    ASSERT_TRUE(fake.wait_for_playing(1));
    EXPECT_TRUE(wait_for([&] { return second->output->is_running(); }));
    // The cancelled start never gets as far as building a stream, and so prints no output line
    // either.
    EXPECT_EQ(fake.builds(), 1u);
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"audio output host=fake rate=48000 channels=2 format=F32"});
    first->sound_count = 0;
    second->sound_count = 0;
}

TEST(AudioOutput, AStartDuringTheOpenDropsTheStreamJustBuilt) {
    FakeAudio fake;
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    AudioOutput output(fake.host());
    fake.hold_open();
    ::testing::internal::CaptureStderr();
    auto first = output.start(bank, 1, 1, 1, std::nullopt);
    // Without this wait the second start could arrive before the worker took up the first, which
    // would then be skipped as in the test above, with one build instead of two.
    fake.wait_until_opening();
    auto second = output.start(bank, 1, 1, 1, std::nullopt);
    fake.release_open();
    ASSERT_TRUE(wait_for([&] { return second->output->is_running(); }));
    EXPECT_EQ(fake.builds(), 2u);
    // Both streams were built, but the first belonged to a session cancelled during its open, so
    // it must not stay playing beside the second.
    EXPECT_EQ(fake.playing_streams(), 1u);
    EXPECT_EQ(first->output->session()->load(), OutputSessionState::Cancelled);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines.size(), 2u);  // two output lines, no failure printed
    // Releasing the mixer silences it and the worker drops the stream.
    second->sound_count = 0;
    second.reset();
    EXPECT_TRUE(fake.wait_for_playing(0));
    first->sound_count = 0;
}

TEST(AudioOutput, TheWorkerThreadCarriesItsName) {
    // The system shows each thread's name (at most 15 bytes) in its task
    // directory; the output worker's must be there while it runs.
    auto thread_names = [] {
        std::vector<std::string> names;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            // A thread can end between the directory listing and this read; its name is then
            // skipped.
            if (std::getline(comm, name)) names.push_back(name);
        }
        return names;
    };
    // This name is exactly 15 bytes, the longest the system keeps; one more character could not be
    // stored whole.
    ASSERT_EQ(std::string_view(kOutputThreadName), "tovek-audio-out");
    FakeAudio fake;
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    AudioOutput output(fake.host());
    ::testing::internal::CaptureStderr();
    auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
    // The thread must be up before the names are read, and a running session proves that it is.
    ASSERT_TRUE(wait_for([&] { return mixer->output->is_running(); }));
    (void)::testing::internal::GetCapturedStderr();
    const auto names = thread_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "tovek-audio-out"), names.end());
    mixer->sound_count = 0;
}

TEST(AudioOutput, AGoneWorkerIsReportedOncePerSession) {
    FakeAudio fake;
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    AudioOutput output(fake.host());
    auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
    ASSERT_TRUE(wait_for([&] { return mixer->output->is_running(); }));
    auto mailbox = output.mailbox();
    // Closing the mailbox makes the worker leave. The wait for worker_alive below matters, since
    // the checks after it expect a worker that is already gone.
    mailbox->close();
    ASSERT_TRUE(wait_for([&] { return !mailbox->worker_alive.load(); }));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mixer->output->is_running());
    // The first query reports the loss and counts it; this one gives the same answer silently.
    EXPECT_FALSE(mixer->output->is_running());
    make_audio_cue(*mixer, 0, {}, std::nullopt, false, 0.0f);  // does nothing
    // A new session gets its own report, hence two lines in total, while the first mixer's error
    // count stays at 1. The start does not bring up another worker.
    auto later = output.start(bank, 1, 1, 1, std::nullopt);
    EXPECT_FALSE(later->output->is_running());
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"audio unavailable: output worker stopped",
                                        "audio unavailable: output worker stopped"}));
    EXPECT_EQ(mixer->stats->errors.load(), 1u);
    mixer->sound_count = 0;
    later->sound_count = 0;
}

// A host that runs out of memory as the worker asks it for its device.
struct ExhaustedHost final : audio_layer::Host {
    std::string name() const override { return "exhausted"; }
    // Thrown on the worker's thread, where an exception that escaped would end the whole process.
    // The worker has to catch it and still close its mailbox.
    std::unique_ptr<audio_layer::Device> default_output_device() override { throw std::bad_alloc(); }
};

TEST(AudioOutput, AWorkerEndedByAFailureClosesItsMailbox) {
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    AudioOutput output(std::make_shared<ExhaustedHost>());
    auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
    auto mailbox = output.mailbox();
    ASSERT_NE(mailbox, nullptr);
    ASSERT_TRUE(wait_for([&] { return !mailbox->worker_alive.load(); }));
    {
        std::lock_guard guard(mailbox->lock);
        // There is no further wait here: closed must already be set by the time worker_alive reads
        // false. It is read under the mailbox's lock.
        EXPECT_TRUE(mailbox->closed);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mixer->output->is_running());
    auto later = output.start(bank, 1, 1, 1, std::nullopt);
    EXPECT_FALSE(later->output->is_running());
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"audio unavailable: output worker stopped",
                                        "audio unavailable: output worker stopped"}));
    mixer->sound_count = 0;
    later->sound_count = 0;
}

TEST(AudioOutput, AFailedSpawnIsReportedAtEveryStart) {
    FakeAudio fake;
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    int spawns = 0;
    // Refuses to create the thread and counts how often it is asked.
    AudioOutput output(fake.host(), os::system_clock(), [&](std::function<void()>) -> core::Status<> {
        ++spawns;
        return core::fail(core::Error(core::ErrorKind::Other, "Resource temporarily unavailable"));
    });
    ::testing::internal::CaptureStderr();
    auto a = output.start(bank, 1, 1, 1, std::nullopt);
    auto b = output.start(bank, 1, 1, 1, std::nullopt);
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"audio unavailable: Resource temporarily unavailable",
                                        "audio unavailable: Resource temporarily unavailable"}));
    // One attempt but two reports: the failure is remembered, and the second start repeats its
    // text without trying to spawn again.
    EXPECT_EQ(spawns, 1);
    a->sound_count = 0;
    b->sound_count = 0;
}

TEST(AudioOutput, ANeverOpenedStreamPrintsAFailedSession) {
    FakeAudio fake(FakeAudio::Script{.has_device = false});
    // Two sounds, which the closing lines show as cues=2.
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000), {5}});
    AudioOutput output(fake.host());
    ::testing::internal::CaptureStderr();
    auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
    // Counted once its reason is printed, which the closing lines follow.
    ASSERT_TRUE(wait_for([&] {
        return mixer->output->session()->load() == OutputSessionState::Failed && mixer->stats->errors.load() == 1;
    }));
    // Releasing the mixer prints the closing lines, so the capture must still be running. The
    // other AudioOutput tests zero sound_count before their mixers go; this one leaves it as it
    // is.
    mixer.reset();
    EXPECT_EQ(lines_of(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{
                  "audio unavailable: no output device",
                  "audio_stats frames=0 nonzero_frames=0 commands=0 spatial_updates=0 failed=true cues=2 errors=1 "
                  "recovered_errors=0 xruns=0 cover_queries=0 covered_starts=0 cover_changes=0",
                  "audio_mix voices=64 started=0 foreground_started=0 rejected=0 foreground_rejected=0 evicted=0 "
                  "foreground_evicted=0 foreground_silent_evicted=0 finished=0 peak=0 signal_frames=0 "
                  "limited_frames=0 clipped_frames=0 queue_dropped=0 foreground_dropped=0 queue_retries=0",
                  "ambient_audio sources=0 started=0 wraps=0",
                  "acoustics_audio configured=false echo_started=0 delayed_onsets=0 reverb_frames=0"}));
    // An unwired mixer prints nothing.
    ::testing::internal::CaptureStderr();
    { Mixer unwired; }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AudioOutput, StreamErrorsNotifyOnceAndRecoverAfterASecond) {
    // At 8000 Hz in stereo, one second is 8000 frames or 16000 samples, small enough to pump
    // exactly.
    FakeAudio fake(FakeAudio::Script{.config = {2, 8000, SampleFormat::I16}});
    const auto bank = testing::bank_of({testing::constant_samples(100, 1000)});
    AudioOutput output(fake.host());
    ::testing::internal::CaptureStderr();
    auto mixer = output.start(bank, 1, 1, 1, std::nullopt);
    ASSERT_TRUE(fake.wait_for_playing(1));
    EXPECT_TRUE(fake.raise_error({audio_layer::StreamErrorKind::Xrun, "underrun"}));
    EXPECT_TRUE(fake.raise_error({audio_layer::StreamErrorKind::Other, "glitch"}));
    EXPECT_EQ(mixer->stats->xruns.load(), 1u);
    // An xrun counts twice, as an xrun and as an error, so the two events give xruns=1 and
    // errors=2.
    EXPECT_EQ(mixer->stats->errors.load(), 2u);
    // 7999 frames, one short of a second. Recovery is measured in frames put out, not in real
    // time, so the single frame pumped next completes the second and recovers both errors
    // together.
    fake.pump_i16(2 * 7999);
    EXPECT_EQ(mixer->stats->recovered_errors.load(), 0u);
    fake.pump_i16(2);
    EXPECT_EQ(mixer->stats->recovered_errors.load(), 2u);  // one second of output since the last error
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    // The second error, "glitch", was counted but not printed, because the first had already
    // notified.
    EXPECT_EQ(lines, (std::vector<std::string>{"audio output host=fake rate=8000 channels=2 format=I16",
                                               "audio output notification: underrun"}));
    mixer->sound_count = 0;
}

}  // namespace
}  // namespace tovek::audio::output_test
