// Server datagrams of any content reach two sessions, one still connecting
// and one admitted and playing: whatever decodes goes through the session's
// dispatch and the tick's poll. Remote data must never stop the client; a
// message may only end the session.
//
// Input: session id (8 bytes), transfer (4), epoch (4), capacity (2), then
// datagrams, each as a 2-byte length and its bytes.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "support/fuzz_reader.hpp"
#include "net/session/client_session.hpp"
#include "protocol/codec.hpp"

namespace {

using namespace tovek;

class NullLines final : public net::LineSink {
public:
    void write_line(std::string_view) override {}
};

class NullSink final : public net::PacketSink {
public:
    core::Status<> send_datagram(std::span<const std::uint8_t>, const transport::SocketAddress&) override {
        return core::ok_unit;
    }
};

net::SessionEnvironment environment(os::ManualClock& clock, NullLines& lines) {
    net::SessionEnvironment env;
    env.clock = &clock;
    env.lines = &lines;
    env.memory = []() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{1ull << 32, 1ull << 32, 1ull << 32}; };
    return env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Reader in{data, size};
    const std::uint64_t id = in.take(8);
    const auto transfer = static_cast<std::uint32_t>(in.take(4));
    const auto epoch = static_cast<std::uint32_t>(in.take(4));
    const auto capacity = static_cast<std::uint16_t>(in.take(2));

    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    NullLines lines;
    auto connecting = net::ClientSession::offline(environment(clock, lines)).value();
    connecting.record().state = net::SessionPhase::Connecting;
    connecting.record().packet_sink = std::make_unique<NullSink>();

    auto admitted = net::ClientSession::offline(environment(clock, lines)).value();
    auto& r = admitted.record();
    r.state = net::SessionPhase::Playing;
    r.session = id;
    r.transfer = transfer;
    r.epoch = epoch;
    r.state_tick = 1;
    r.packet_sink = std::make_unique<NullSink>();
    admitted.apply_capacity(capacity);

    while (in.size > 0) {
        const auto n = static_cast<std::size_t>(in.take(2));
        const std::size_t take = std::min(n, in.size);
        const std::span<const std::uint8_t> datagram(in.data, take);
        in.data += take;
        in.size -= take;
        auto message = protocol::decode_message(datagram, protocol::DATAGRAM_LIMIT);
        if (!message.ok()) continue;
        for (auto* session : {&connecting, &admitted}) {
            (void)session->handle_server_message(*message);
            sim::TickInput input;
            session->record().tick += 1;
            (void)session->poll_session(input);
        }
        clock.advance(std::chrono::milliseconds(16));
    }
    return 0;
}
