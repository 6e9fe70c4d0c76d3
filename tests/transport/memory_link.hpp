#pragma once
// A client peer and a responder core joined in memory: what the client sends
// lands in a sink, exchange() hands it to the responder and the answers back
// to the client until both sides are quiet.

#include <gtest/gtest.h>

#include <deque>

#include "transport/support/test_responder.hpp"
#include "transport/client_peer.hpp"

namespace tovek::test {

class MemorySink final : public transport::DatagramSink {
public:
    core::Result<std::size_t> send_datagram(std::span<const std::uint8_t> bytes,
                                            const transport::SocketAddress&) override {
        if (fail_with) return core::fail(*fail_with);
        sent.emplace_back(bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::deque<Bytes> sent;
    std::optional<core::Error> fail_with;
};

// A random source that repeats one byte, so connection ids are known.
class FixedRandom final : public crypto::RandomSource {
public:
    explicit FixedRandom(std::uint8_t fill) : fill_(fill) {}
    core::Status<> fill(std::span<std::uint8_t> out) override {
        if (fail) return core::fail(crypto::random_source_error(crypto::random_failure_code));
        // The first byte is fixed; the rest differ from draw to draw so keys
        // made from it differ too.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(draws_ * 31 + i * 7);
        if (!out.empty()) out[0] = fill_;
        ++draws_;
        return core::ok_unit;
    }
    bool fail = false;

private:
    std::uint8_t fill_;
    unsigned draws_ = 0;
};

struct MemoryLink {
    explicit MemoryLink(ResponderCore& responder) : responder(responder) {}
    ResponderCore& responder;
    MemorySink sink;
    std::vector<std::size_t> delivered;  // lengths the client delivered
    Bytes last_payload;

    // Runs until neither side has anything to say.
    void exchange(transport::ClientPeer& client, os::MonotonicTime now) {
        for (int round = 0; round < 64 && !sink.sent.empty(); ++round) {
            Bytes datagram = std::move(sink.sent.front());
            sink.sent.pop_front();
            for (const auto& reply : responder.handle(datagram, now)) deliver(client, reply, now);
        }
    }
    void deliver(transport::ClientPeer& client, std::span<const std::uint8_t> datagram, os::MonotonicTime now) {
        std::array<std::uint8_t, transport::max_payload_size + 1> buffer{};
        auto n = client.receive(sink, datagram, buffer, now);
        ASSERT_TRUE(n.ok()) << n.error().text();
        delivered.push_back(*n);
        last_payload.assign(buffer.begin(), buffer.begin() + *n);
    }
};

}  // namespace tovek::test
