// The transport socket over loopback UDP against the in-process responder:
// a sealed payload there and back, datagrams received per second, and a
// whole connection set up.

#include <benchmark/benchmark.h>

#include "transport/handshake_fixture.hpp"
#include "transport/support/test_responder.hpp"
#include "transport/transport_socket.hpp"

using namespace tovek;
using namespace tovek::transport;
using namespace tovek::test;

namespace {

struct Pair {
    Pair() : client_identity(build_noise(seed_of(1)).value()), server(build_noise(seed_of(2)).value()) {
        server.core.keep_data = false;
        socket.emplace(TransportSocket::connect(server.address(), client_identity, std::nullopt).value());
        for (int i = 0; i < 100 && !socket->is_established(); ++i) {
            (void)socket->service();
            drain();
            server.step(os::system_clock().now_monotonic());
        }
    }
    std::size_t drain() {
        std::size_t delivered = 0;
        for (;;) {
            auto event = socket_poll(*socket, buffer);
            if (!event.ok()) return delivered;
            if (event->len) ++delivered;
        }
    }
    std::shared_ptr<const LocalIdentity> client_identity;
    LoopbackResponder server;
    std::optional<TransportSocket> socket;
    std::array<std::uint8_t, poll_buffer_size> buffer{};
};

// Client seals and sends, the responder opens and echoes, the client opens.
void BM_SealedRoundTripLoopback(benchmark::State& state) {
    Pair pair;
    if (!pair.socket->is_established()) return state.SkipWithError("no connection");
    pair.server.core.echo = true;
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    for (auto _ : state) {
        (void)socket_send(*pair.socket, payload, pair.server.address());
        pair.server.step(os::MonotonicTime{});
        std::size_t got = 0;
        while (got == 0) got = pair.drain();
    }
    pair.server.sent.clear();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()) * 2);
}

// The responder seals and sends a burst of 256 datagrams; the client
// receives, checks and opens them all.
void BM_DatagramsPerSecondLoopback(benchmark::State& state) {
    Pair pair;
    if (!pair.socket->is_established()) return state.SkipWithError("no connection");
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x62);
    constexpr int burst = 256;
    std::size_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i) {
            pair.server.send(pair.server.core.seal(SealedChannel::Data, payload));
            pair.server.sent.clear();
        }
        delivered += pair.drain();
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["delivered_share"] =
        static_cast<double>(delivered) / static_cast<double>(state.iterations() * burst);
}

// A socket from connect to established: cookie exchange, both handshake
// halves and the confirmation, over loopback.
void BM_ConnectLoopback(benchmark::State& state) {
    const auto client_identity = build_noise(seed_of(1)).value();
    LoopbackResponder server(build_noise(seed_of(2)).value());
    std::array<std::uint8_t, poll_buffer_size> buffer;
    for (auto _ : state) {
        auto socket = TransportSocket::connect(server.address(), client_identity, std::nullopt).value();
        while (!socket.is_established()) {
            server.step(os::MonotonicTime{});
            while (socket_poll(socket, buffer).ok()) {
            }
        }
        server.sent.clear();
    }
}

}  // namespace

BENCHMARK(BM_SealedRoundTripLoopback)->Arg(64)->Arg(1153)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatagramsPerSecondLoopback)->Arg(64)->Arg(1153)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectLoopback)->Unit(benchmark::kMicrosecond);
