// Replay playback as fast as the session can go: a 60-second recording of a
// loopback join (content and world transfer, then a state every tick) played
// back with tick_client called back to back, one recorded tick due per call.
// The figure is replayed ticks per wall-clock second against the 60 a live
// session runs.

#include <chrono>

#include <benchmark/benchmark.h>

#include "net/loopback/server/join_fixtures.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net::bench_replay_ticks {
namespace {

class QuietLines final : public LineSink {
public:
    void write_line(std::string_view) override {}
};

constexpr int recorded_ticks = 3600;

SessionEnvironment quiet_env(os::ManualClock& clock) {
    static QuietLines lines;
    SessionEnvironment env;
    env.clock = &clock;
    env.lines = &lines;
    return env;
}

// A join recorded from its start, then 60 s of Playing.
SharedRecording sixty_second_recording() {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    test::LoopbackServer server;
    server.join_answer = {test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = test::join_fixture().served;
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(45);
    crypto::Ed25519Seed seed{std::span<const std::uint8_t, 32>(bytes)};
    auto socket =
        transport::TransportSocket::connect(server.address(), transport::build_noise(seed).value(), std::nullopt, clock)
            .value();
    auto session = ClientSession::rejoin(server.address(), std::nullopt, std::move(socket), quiet_env(clock)).value();
    if (!session.start_recording().ok()) return nullptr;
    sim::TickInput input;
    int played = 0;
    for (int i = 0; i < 100'000 && played < recorded_ticks; ++i) {
        server.step(clock.now_monotonic());
        if (!session.tick_client(input, clock.now_monotonic()).ok()) return nullptr;
        auto& r = session.record();
        if (r.presentation_content && r.content_identity) (void)session.confirm_content_installation(*r.content_identity);
        if (session.state() == SessionPhase::Disconnected) return nullptr;
        if (session.state() == SessionPhase::Playing) ++played;
        input.yaw = 0.001f * static_cast<float>(i % 1000);
        input.forward = static_cast<std::int8_t>(i / 120 % 2);
        clock.advance(client_tick_duration);
    }
    auto recording = session.stop_recording();
    return recording ? *recording : nullptr;
}

void BM_ReplayTicks(benchmark::State& state) {
    static const SharedRecording recording = sixty_second_recording();
    if (!recording || !recording->complete) {
        state.SkipWithError("the loopback recording did not reach a playable scene");
        return;
    }
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
        auto replay = ClientSession::play_replay(recording, quiet_env(clock)).value();
        sim::TickInput ignored;
        state.ResumeTiming();
        // Bounded: a replay that ends another way stops the loop too.
        for (int i = 0; i < 10 * recorded_ticks && !replay.playback().paused &&
                        replay.state() != SessionPhase::Disconnected;
             ++i) {
            if (!replay.tick_client(ignored, clock.now_monotonic()).ok()) {
                state.SkipWithError("playback failed");
                return;
            }
            // The application confirms the content it prepared.
            auto& r = replay.record();
            if (r.presentation_content && r.content_identity) (void)replay.confirm_content_installation(*r.content_identity);
            clock.advance(client_tick_duration);
            ++ticks;
        }
        if (replay.state() != SessionPhase::Playing || !replay.playback().paused) {
            const std::string why = "playback did not reach the end of the recording: " +
                                    replay.end_reason().value_or("phase " + std::to_string(int(replay.state())));
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["replayed_ticks_per_s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["vs_live"] =
        benchmark::Counter(static_cast<double>(ticks) / 60.0, benchmark::Counter::kIsRate);
    state.counters["events"] = static_cast<double>(recording->events.size());
}
BENCHMARK(BM_ReplayTicks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tovek::net::bench_replay_ticks
