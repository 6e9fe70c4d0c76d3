// Decode and encode cost of each message kind the codec reads, per message.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "protocol/codec.hpp"

namespace tovek::protocol {
namespace {

Hash filled(std::uint8_t b) {
    Hash h;
    h.fill(b);
    return h;
}

struct Named {
    const char* name;
    GameMessage message;
};

std::vector<Named> messages() {
    return {
        {"JoinRefused", JoinRefused{0x0123456789ABCDEF, 3}},
        {"ActionRequest", ActionRequest{1, 2, 3, 4, action::Fire{}, 1.5f, -0.25f, 1000, 5, 6}},
        {"ActionResult", ActionResult{1, 2, 3, ActionOutcome::Applied, 77, 2}},
        {"ManifestChunkRequest", ManifestChunkRequest{1, filled(0xAA), 32, 0xFFFFFFFF}},
        {"ManifestChunk/1024", ManifestChunk{1, filled(0xAA), 9, std::vector<std::uint8_t>(1024, 7)}},
        {"ArtifactRequest", ArtifactRequest{5, filled(1)}},
        {"ArtifactOffer", ArtifactOffer{5, filled(2), 4096}},
        {"ArtifactChunkRequest", ArtifactChunkRequest{5, filled(3), 64, 0xFFFFFFFF}},
        {"ArtifactChunk/1024", ArtifactChunk{5, filled(4), 3, std::vector<std::uint8_t>(1024, 0xFE)}},
        {"StatusRequest", StatusRequest{42}},
        {"StatusReply", StatusReply{42, ServerStatus{12, 32, true, "Harbour at night"}}},
        {"PathProbe", PathProbe{3, 4}},
        {"PathProbeReply", PathProbeReply{3, 4}},
        {"RouteQuery", RouteQuery{8, 0, 0xFFFFFFFF}},
        {"RouteHints/directory",
         RouteHints{8, 0, 2, RouteHint{route::Directory{"https://directory.example/servers/1", filled(9)}}}},
        {"RouteHints/ipv6",
         RouteHints{8, 1, 2, RouteHint{route::Ipv6{{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 443}}}},
        {"WaterAck", WaterAck{1, 2, 3, 4, 5, true}},
        {"TeamSignal", TeamSignal{1, 2, 3, 4, 5, signal_target::MapPoint{-3, 9, 0.5f, 0.25f}, 6, 7}},
        {"TeamSignalResult", TeamSignalResult{1, 2, 3, true}},
    };
}

void BM_Decode(benchmark::State& state, GameMessage message) {
    std::vector<std::uint8_t> wire;
    if (!encode_within_limit(message, wire).ok()) {
        state.SkipWithError("sample does not encode");
        return;
    }
    for (auto _ : state) {
        auto decoded = decode_message(wire, DATAGRAM_LIMIT);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
}

void BM_Encode(benchmark::State& state, GameMessage message) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(DATAGRAM_LIMIT);
    for (auto _ : state) {
        auto status = encode_within_limit(message, buffer);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

const bool registered = [] {
    for (auto& m : messages()) {
        benchmark::RegisterBenchmark((std::string("BM_Decode/") + m.name).c_str(), BM_Decode, m.message);
        benchmark::RegisterBenchmark((std::string("BM_Encode/") + m.name).c_str(), BM_Encode, m.message);
    }
    return true;
}();

}  // namespace
}  // namespace tovek::protocol
