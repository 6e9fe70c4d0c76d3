// The output side's hot paths. render_frame mixes 64 voices (spatial,
// occluded, 8 of them looping) with the reverb on into a 480-frame (10 ms)
// block, beside a plain copy-and-scale of the same 64 × 480 samples into a
// stereo block. The data callback runs on the fake layer for 60 s of
// 512-frame buffers, each call taking a full batch (64 requests with echo
// taps) and a listener frame, on a fresh thread as the audio layer's; its
// worst call is reported, with the page faults the calls took.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "audio/output_callback.hpp"
#include "audio/spatial.hpp"
#include "audio/voice_mixer.hpp"
#include "audio/audio_fixtures.hpp"

namespace tovek::audio {
namespace {

using testing::at;

constexpr std::size_t kBlock = 480;

std::vector<std::int16_t> noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::int16_t> out(n);
    for (auto& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<std::int16_t>(seed >> 20);
    }
    return out;
}

AudioBank bench_bank() {
    std::vector<std::vector<std::int16_t>> sounds;
    for (std::uint32_t i = 0; i < 8; ++i) sounds.push_back(noise(96000, i + 1));
    return testing::bank_of(sounds);
}

const defs::Acoustics kAcoustics{true, 40.0f, 24.0f, 0.4f, 0.6f, 1.5f, 6000.0f};

VoiceRequest voice(std::uint64_t id, bool looping) {
    VoiceRequest r;
    r.id = id;
    r.sound = id % 8;
    r.volume = 0.8f;
    r.gain = 0.5f;
    r.position = at(double(id % 13) - 6.0, 1.0, double(id % 7) + 2.0);
    r.occlusion = 0.4f;
    r.looping = looping;
    return r;
}

VoiceMixer loaded_mixer(const AudioBank& bank) {
    VoiceMixer m(48000, bank.sounds, bank.envelopes, kAcoustics);
    ListenerFrame frame;
    frame.reverb_amount = 0.7f;
    for (std::uint64_t i = 0; i < 8; ++i) frame.ambient[i] = voice(100 + i, true);
    m.apply_listener_frame(frame);
    for (std::uint64_t i = 0; i < 56; ++i) m.start_voice(voice(1 + i, false));
    return m;
}

void BM_RenderFrame(benchmark::State& state) {
    const auto bank = bench_bank();
    auto m = loaded_mixer(bank);
    std::vector<std::array<float, 2>> block(kBlock);
    std::size_t rendered = 0;
    for (auto _ : state) {
        if (rendered >= 40000) {  // keep every voice inside its two-second sound
            state.PauseTiming();
            m = loaded_mixer(bank);
            rendered = 0;
            state.ResumeTiming();
        }
        m.render_block(0.9f, 0.9f, block);
        rendered += kBlock;
        benchmark::DoNotOptimize(block.data());
    }
    std::size_t playing = 0;
    for (const auto& v : m.voices()) playing += v ? 1 : 0;
    state.counters["voices"] = double(playing);
    // Seconds of work per second of audio (each block is 10 ms).
    state.counters["share_of_real_time"] =
        benchmark::Counter(double(state.iterations()) * 0.010, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CopyAndScale(benchmark::State& state) {
    const auto bank = bench_bank();
    std::vector<float> block(2 * kBlock);
    std::size_t at_sample = 0;
    for (auto _ : state) {
        std::fill(block.begin(), block.end(), 0.0f);
        for (std::size_t v = 0; v < 64; ++v) {
            const auto& samples = bank.sounds[v % 8]->samples;
            const float left = 0.5f + 0.001f * float(v);
            const float right = 0.5f - 0.001f * float(v);
            for (std::size_t f = 0; f < kBlock; ++f) {
                const float x = float(samples[at_sample + f]) / 32768.0f;
                block[2 * f] += x * left;
                block[2 * f + 1] += x * right;
            }
        }
        at_sample = (at_sample + kBlock) % 40000;
        benchmark::DoNotOptimize(block.data());
    }
}

VoiceBatch full_batch() {
    VoiceBatch batch;
    for (std::uint64_t i = 0; i < kVoiceSlots; ++i) {
        VoiceRequest r = voice(1000 + i, false);
        r.echo_taps[0] = EchoTap{at(8, 0, 3), 0.2f, 0.05f, 0.0f};
        r.echo_taps[1] = EchoTap{at(-8, 0, 3), 0.1f, 0.08f, 0.0f};
        batch.requests[i] = r;
    }
    return batch;
}

// The thread's own processor time, beside the wall time: a call whose wall
// time far exceeds its processor time was waiting for a processor (the
// thread preempted), not working.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Page faults this thread has taken (minor and major): a call that touches
// memory for the first time pays for the kernel's work in processor time.
long thread_faults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The time this thread has spent runnable but waiting for a processor, in
// milliseconds (the second field of the scheduler's per-thread statistics).
struct RunQueueWait {
    int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    ~RunQueueWait() {
        if (fd >= 0) ::close(fd);
    }
    double ms() const {
        char text[128] = {};
        if (fd < 0 || ::pread(fd, text, sizeof(text) - 1, 0) <= 0) return 0.0;
        unsigned long long running = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0.0;
        return double(waiting) * 1e-6;
    }
};

void BM_DataCallbackWorst(benchmark::State& state) {
    const auto bank = bench_bank();
    constexpr std::size_t kFrames = 512;
    constexpr std::size_t kCalls = 60 * 48000 / kFrames;  // 60 s of buffers
    const VoiceBatch batch = full_batch();
    ListenerFrame frame;
    frame.reverb_amount = 0.5f;
    for (std::uint64_t i = 0; i < 8; ++i) frame.ambient[i] = voice(100 + i, true);
    double worst = 0.0, worst_cpu = 0.0, cpu_of_worst = 0.0, wait_of_worst = 0.0, worst_not_waiting = 0.0;
    double worst_cpu_call = 0.0, faults_of_worst_cpu = 0.0, faulting_calls = 0.0, faults = 0.0, last_faulting_call = -1.0;
    std::vector<double> times, cpu_times;
    times.reserve(kCalls);
    cpu_times.reserve(kCalls);
    for (auto _ : state) {
        auto [btx, brx] = BatchChannel::make();
        auto [ftx, frx] = FrameChannel::make();
        auto [rtx, rrx] = ReportChannel::make();
        auto controls = std::make_shared<MixerControls>(1.0f, 1.0f, 1.0f);
        // Built on the heap by one thread and called on a fresh one, as the
        // output worker builds the stream and the audio layer calls it.
        auto callback = std::make_shared<OutputCallback>(
            VoiceMixer(48000, bank.sounds, bank.envelopes, kAcoustics), std::move(brx), std::move(frx),
            std::move(rtx), controls, std::make_shared<AudioStats>(), 2, 48000, os::system_clock());
        std::thread device([&] {
            const RunQueueWait run_queue;
            std::vector<float> buffer(2 * kFrames);
            VoiceReports reports;
            for (std::size_t call = 0; call < kCalls; ++call) {
                (void)btx.try_send(batch);
                (void)ftx.try_send(frame);
                const double wait_begin = run_queue.ms();
                const long faults_begin = thread_faults();
                const double cpu_begin = thread_cpu_ms();
                const auto begin = std::chrono::steady_clock::now();
                callback->render(std::span<float>(buffer));
                const auto end = std::chrono::steady_clock::now();
                const double cpu = thread_cpu_ms() - cpu_begin;
                const long call_faults = thread_faults() - faults_begin;
                const double waited = run_queue.ms() - wait_begin;
                if (call_faults > 0) {
                    faulting_calls += 1.0;
                    faults += double(call_faults);
                    last_faulting_call = double(call);
                }
                const double ms = std::chrono::duration<double, std::milli>(end - begin).count();
                if (ms > worst) {
                    worst = ms;
                    cpu_of_worst = cpu;
                    wait_of_worst = waited;
                }
                if (cpu > worst_cpu) {
                    worst_cpu = cpu;
                    worst_cpu_call = double(call);
                    faults_of_worst_cpu = double(call_faults);
                }
                worst_not_waiting = std::max(worst_not_waiting, ms - waited);
                times.push_back(ms);
                cpu_times.push_back(cpu);
                (void)rrx.try_recv(reports);
            }
        });
        device.join();
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    double total = 0.0;
    for (double t : times) total += t;
    constexpr double kBufferMs = 512.0 / 48.0;
    state.counters["mean_ms"] = total / double(times.size());
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["worst_ms"] = worst;
    state.counters["worst_share_of_10.67ms"] = worst / kBufferMs;
    state.counters["cpu_of_worst_ms"] = cpu_of_worst;
    state.counters["run_queue_wait_of_worst_ms"] = wait_of_worst;
    // The worst call with its time waiting for a processor taken out.
    state.counters["worst_not_waiting_ms"] = worst_not_waiting;
    state.counters["worst_not_waiting_share"] = worst_not_waiting / kBufferMs;
    state.counters["worst_cpu_ms"] = worst_cpu;
    state.counters["worst_cpu_share"] = worst_cpu / kBufferMs;
    state.counters["p99_cpu_ms"] = cpu_times[cpu_times.size() * 99 / 100];
    // Which call it was and whether it took page faults; how many calls did.
    state.counters["worst_cpu_call"] = worst_cpu_call;
    state.counters["faults_of_worst_cpu"] = faults_of_worst_cpu;
    state.counters["faulting_calls"] = faulting_calls;
    state.counters["faults"] = faults;
    state.counters["last_faulting_call"] = last_faulting_call;
}

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyAndScale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataCallbackWorst)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tovek::audio
