// One network pump taking a 64-player replicated state, sent as frame parts
// by the loopback server over real UDP, through the session's receive pass,
// frame reassembly and dispatch checks; beside it the codec's decode of the
// same message bytes, the floor any pump has to pay.

#include <benchmark/benchmark.h>

#include "net/loopback/server/loopback_server.hpp"
#include "net/session/client_session.hpp"
#include "protocol/codec.hpp"

namespace tovek::net {
namespace {

using namespace std::chrono_literals;

const world::Position HERE{{120, 40, -3000}, {0.5f, 0.25f, 0.75f}};

protocol::ReplicatedState replicated64(std::uint32_t tick) {
    protocol::ReplicatedState m;
    m.session = 1, m.tick = tick, m.revision = 6;
    m.own_body.position = HERE;
    m.combat.health = 50;
    m.combat.max_health = 100;
    m.combat.magazine.assign(8, 30);
    m.combat.reserve.assign(8, 90);
    for (std::uint64_t i = 0; i < 64; ++i) {
        protocol::ReplicatedPlayer p;
        p.id = i + 1;
        p.position = HERE;
        p.yaw = 0.5f;
        m.players.push_back(p);
    }
    return m;
}

class QuietLines final : public LineSink {
public:
    void write_line(std::string_view) override {}
};

void BM_PumpDispatch64(benchmark::State& state) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    QuietLines lines;
    SessionEnvironment env;
    env.clock = &clock;
    env.lines = &lines;
    test::LoopbackServer server;
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(42);
    crypto::Ed25519Seed seed{std::span<const std::uint8_t, 32>(bytes)};
    JoinOptions options;
    options.destination = server.address();
    options.connect = true;
    options.identity = transport::build_noise(seed).value();
    auto session = ClientSession::join(std::move(options), env).value();
    sim::TickInput input;
    for (int i = 0; i < 20 && !session.record().connection->is_established(); ++i) {
        server.step(clock.now_monotonic());
        (void)session.tick_client(input, clock.now_monotonic());
        clock.advance(client_tick_duration);
    }
    server.step(clock.now_monotonic());
    auto& r = session.record();
    r.session = 1;
    r.state = SessionPhase::Loading;
    session.apply_capacity(64);

    std::vector<std::uint8_t> encoded;
    (void)protocol::encode_within_limit(replicated64(1), encoded);
    std::uint32_t tick = 1;
    for (auto _ : state) {
        state.PauseTiming();
        server.send(replicated64(++tick));
        clock.advance(client_tick_duration);
        r.last_received = clock.now_monotonic();
        state.ResumeTiming();
        benchmark::DoNotOptimize(session.connect_session(clock.now_monotonic()));
    }
    const auto completed = assembly_stats(r.frames).completed;
    if (completed != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a state was not reassembled");
    state.counters["parts"] = static_cast<double>((encoded.size() + 1023) / 1024);
    state.counters["bytes"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_PumpDispatch64)->Unit(benchmark::kMicrosecond);

void BM_DecodeReplicated64(benchmark::State& state) {
    std::vector<std::uint8_t> encoded;
    (void)protocol::encode_within_limit(replicated64(2), encoded);
    for (auto _ : state) benchmark::DoNotOptimize(protocol::decode_message(encoded, protocol::BULK_LIMIT));
    state.counters["bytes"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_DecodeReplicated64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::net
