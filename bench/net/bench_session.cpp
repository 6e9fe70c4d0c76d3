// One network pump taking a 64-player replicated state, sent as frame parts
// by the loopback server over real UDP, through the session's receive pass,
// frame reassembly, dispatch checks and the state's application to a
// playing session (with 0 or 120 unacknowledged inputs replayed on top of
// it); beside it the codec's decode of the same message bytes, the floor any
// pump has to pay.

#include <benchmark/benchmark.h>

#include "net/loopback/server/loopback_server.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/session/join_options.hpp"
#include "net/session/play_fixture.hpp"
#include "protocol/codec.hpp"
#include "sim/body_step.hpp"
#include "../../tests/sim/sim_definitions.hpp"

namespace tovek::net::bench_session {
namespace {

using namespace std::chrono_literals;

// Above the floor of the staged 64-cell world.
const world::Position HERE{{32, 40, 30}, {0.5f, 0.25f, 0.75f}};

protocol::ReplicatedState replicated64(std::uint32_t tick, std::uint32_t input_ack = 0) {
    protocol::ReplicatedState m;
    m.session = 1, m.tick = tick, m.revision = 6;
    m.input_ack = input_ack;
    m.in_play = true;
    m.own_body.position = HERE;
    m.combat = protocol::CombatState::initial(1);
    // A living player: the unacknowledged inputs are replayed for it.
    m.combat.health = 100;
    m.combat.max_health = 100;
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
    (void)test::stage_playable(session, 1);
    r.packet_sink.reset();
    r.state = SessionPhase::Playing;
    session.apply_capacity(64);
    // Inputs sent and not yet acknowledged, replayed after each state.
    const auto pending = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t ack = 1000;
    r.input_sequence = ack + pending;
    // Walking forward, with a movement that walks: every replayed input is
    // a full simulation step.
    r.content->definitions.replace(2, defs::Definition(defs::MovementDef{"movement.default", "", sim::test::walking()}));
    // Alive already, as the states say: no prediction reset on the first.
    r.combat = replicated64(1, ack).combat;
    sim::TickInput walking;
    walking.forward = 1;
    walking.yaw = 0.5f;
    for (std::uint32_t i = 1; i <= pending; ++i) r.pending_inputs.push(PendingInput{walking, ack + i, i});

    std::vector<std::uint8_t> encoded;
    (void)protocol::encode_within_limit(replicated64(1, ack), encoded);
    std::uint32_t tick = 1;
    for (auto _ : state) {
        state.PauseTiming();
        server.send(replicated64(++tick, ack));
        clock.advance(client_tick_duration);
        r.last_received = clock.now_monotonic();
        state.ResumeTiming();
        benchmark::DoNotOptimize(session.connect_session(clock.now_monotonic()));
    }
    const auto completed = assembly_stats(r.frames).completed;
    if (completed != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a state was not reassembled");
    if (session.state() != SessionPhase::Playing || r.state_tick != tick) state.SkipWithError("a state was not applied");
    if (r.pending_inputs.size() != pending) state.SkipWithError("the pending inputs changed");
    // The replay moved the body away from the server's; without inputs it
    // stays where the server put it.
    if ((r.body.position != HERE) != (pending > 0)) state.SkipWithError("the replay did not run as staged");
    state.counters["parts"] = static_cast<double>((encoded.size() + 1023) / 1024);
    state.counters["bytes"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_PumpDispatch64)->Arg(0)->Arg(120)->Unit(benchmark::kMicrosecond);

void BM_DecodeReplicated64(benchmark::State& state) {
    std::vector<std::uint8_t> encoded;
    (void)protocol::encode_within_limit(replicated64(2), encoded);
    for (auto _ : state) benchmark::DoNotOptimize(protocol::decode_message(encoded, protocol::BULK_LIMIT));
    state.counters["bytes"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_DecodeReplicated64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::net::bench_session
