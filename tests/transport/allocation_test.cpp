// Sealing, opening and the anti-replay window allocate nothing per datagram.
// This file replaces the global allocation functions of the test program
// with counting ones.

#include <gtest/gtest.h>

#include <vector>

#include "handshake_fixture.hpp"
#include "support/counting_allocator.hpp"
#include "transport/anti_replay.hpp"
#include "transport/connection.hpp"
#include "transport/sealed.hpp"

using tovek::test::heap_allocations;

using namespace tovek;
using namespace tovek::transport;

// Uses one cipher for both directions and full-size payloads. Key, buffers and window are set up
// before counting starts, so their own allocations stay out of the result.
TEST(Allocation, SealOpenAndWindowAllocateNothing) {
    crypto::AeadKey key;
    key.bytes.fill(3);
    const CipherState cipher(key);
    const ConnectionId id{};
    std::vector<std::uint8_t> payload(max_payload_size, 0x61), datagram(max_datagram_size), plain(max_datagram_size);
    AntiReplayWindow window;

    // The counter does see allocations.
    const std::uint64_t probe = heap_allocations.load();
    { std::vector<int> v(10); }
    ASSERT_GT(heap_allocations.load(), probe);

    // Taken after the probe above, whose vector has already raised the count.
    const std::uint64_t before = heap_allocations.load();
    std::size_t opened_total = 0;
    for (std::uint64_t counter = 0; counter < 64; ++counter) {
        const auto n = seal_datagram_bytes(cipher, id, counter, SealedChannel::Data, payload, datagram);
        ASSERT_TRUE(n.ok());
        const auto sealed = read_sealed(std::span(datagram).first(*n));
        // The window is consulted before decryption but updated only after the datagram has
        // opened, so a forged datagram cannot use up a counter.
        ASSERT_TRUE(sealed && window.check(sealed->counter));
        const auto opened = open_sealed_bytes(cipher, *sealed, plain);
        ASSERT_TRUE(opened.has_value());
        window.accept(sealed->counter);
        opened_total += opened->payload_size;
    }
    // The comparison covers the assertions inside the loop as well, so whatever is added there
    // must not allocate when it passes.
    EXPECT_EQ(heap_allocations.load(), before);
    // Shows that the loop really carried 64 full payloads; without it, a path that did nothing
    // would pass too.
    EXPECT_EQ(opened_total, 64 * max_payload_size);
}

namespace {

// Keeps the last datagram in a fixed buffer.
struct FixedSink final : DatagramSink {
    // Copies into the array member instead of growing a vector, which would add allocations of the
    // test's own to the count.
    core::Result<std::size_t> send_datagram(std::span<const std::uint8_t> bytes, const SocketAddress&) override {
        std::copy(bytes.begin(), bytes.end(), last.begin());
        size = bytes.size();
        return bytes.size();
    }
    std::array<std::uint8_t, max_datagram_size> last{};
    std::size_t size = 0;
};

}  // namespace

// Repeats the measurement through two whole Connection objects. The handshake, which may allocate,
// is finished before the count is taken.
TEST(Allocation, ConnectionDataPathAllocatesNothing) {
    auto run = test::run_handshake();
    Connection sender(run.client, {}), receiver(run.server, {});
    // Each side's key set names the other side's identity: the initiator's keys carry the
    // server's, the responder's the client's.
    sender.install(KeySet::from_handshake(*run.initiator, run.id, run.server->identity_key(), {}).value(), {});
    receiver.install(KeySet::from_handshake(*run.responder, run.id, run.client->identity_key(), {}).value(), {});
    FixedSink sink;
    const SocketAddress peer{};
    std::vector<std::uint8_t> payload(max_payload_size, 0x62), buffer(max_payload_size);

    const std::uint64_t before = heap_allocations.load();
    std::size_t delivered = 0;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(sender.seal_datagram(sink, peer, SealedChannel::Data, payload).value());
        // Only the first `size` bytes belong to the current datagram; the rest of the array may be
        // left from an earlier one.
        const auto opened = receiver.open_sealed(sink, peer, std::span(sink.last).first(sink.size), buffer, {});
        ASSERT_TRUE(opened.ok() && opened->has_value());
        // The first dereference unwraps the result and the second the optional, giving the payload
        // length.
        delivered += **opened;
    }
    EXPECT_EQ(heap_allocations.load(), before);
    EXPECT_EQ(delivered, 64 * max_payload_size);
}
