// Sealing, opening and the anti-replay window allocate nothing per datagram.
// This file replaces the global allocation functions of the test program
// with counting ones.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "transport/anti_replay.hpp"
#include "transport/sealed.hpp"

namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The replacement new above takes its memory from malloc, so free is the
// matching release; the compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace tovek;
using namespace tovek::transport;

TEST(Allocation, SealOpenAndWindowAllocateNothing) {
    crypto::AeadKey key;
    key.bytes.fill(3);
    const CipherState cipher(key);
    const ConnectionId id{};
    std::vector<std::uint8_t> payload(max_payload_size, 0x61), datagram(max_datagram_size), plain(max_datagram_size);
    AntiReplayWindow window;

    // The counter does see allocations.
    const std::size_t probe = allocations.load();
    { std::vector<int> v(10); }
    ASSERT_GT(allocations.load(), probe);

    const std::size_t before = allocations.load();
    std::size_t opened_total = 0;
    for (std::uint64_t counter = 0; counter < 64; ++counter) {
        const auto n = seal_datagram_bytes(cipher, id, counter, SealedChannel::Data, payload, datagram);
        ASSERT_TRUE(n.ok());
        const auto sealed = read_sealed(std::span(datagram).first(*n));
        ASSERT_TRUE(sealed && window.check(sealed->counter));
        const auto opened = open_sealed_bytes(cipher, *sealed, plain);
        ASSERT_TRUE(opened.has_value());
        window.accept(sealed->counter);
        opened_total += opened->payload_size;
    }
    EXPECT_EQ(allocations.load(), before);
    EXPECT_EQ(opened_total, 64 * max_payload_size);
}
