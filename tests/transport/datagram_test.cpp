// Datagram layouts, sizes and recognition.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "handshake_fixture.hpp"
#include "transport/datagram.hpp"
#include "transport/sealed.hpp"

using namespace tovek;
using namespace tovek::transport;

TEST(Datagram, HandshakeAndSealedSizes) {
    test::HandshakeRun run = test::run_handshake();
    ASSERT_EQ(run.hello.size(), 256u);
    ASSERT_EQ(run.response.size(), 214u);
    ASSERT_EQ(run.finish.size(), 182u);
    // The hello carries the ephemeral key in clear (the responder read it to
    // answer), then 202 zero bytes.
    ASSERT_FALSE(run.response.empty());
    EXPECT_FALSE(std::all_of(run.hello.begin() + 22, run.hello.begin() + 54, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(run.hello.begin() + 54, run.hello.end(), [](std::uint8_t b) { return b == 0; }));
    std::vector<std::uint8_t> rebuilt(hello_size);
    EXPECT_EQ(write_hello(rebuilt, run.id, std::span(run.hello).subspan<22, 234>()), 256u);
    EXPECT_EQ(rebuilt, run.hello);

    CookieBlock cookie;
    for (std::size_t i = 0; i < cookie.size(); ++i) cookie[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> reply(100);
    EXPECT_EQ(write_cookie_reply(reply, run.id, cookie), 62u);
    reply.resize(62);
    auto got = read_cookie_reply(reply, run.id);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, cookie);

    std::vector<std::uint8_t> retried(300);
    const auto body = stored_hello_body(run.hello);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(write_retried_hello(retried, run.id, cookie, *body), 296u);
    retried.resize(296);
    EXPECT_TRUE(std::equal(retried.begin() + 62, retried.end(), run.hello.begin() + 22));
    EXPECT_TRUE(std::equal(cookie.begin(), cookie.end(), retried.begin() + 22));
    EXPECT_EQ(retried[5], 8);
    // The body of a retried hello is the same hello body.
    const auto again = stored_hello_body(retried);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(std::equal(again->begin(), again->end(), body->begin()));

    // Rebuilding a retried hello in place, as the client does for a second
    // cookie, keeps the body.
    CookieBlock second = cookie;
    second[0] ^= 0xff;
    std::vector<std::uint8_t> in_place = run.hello;
    in_place.resize(296);
    write_retried_hello(in_place, run.id, second, std::span(in_place).subspan<22, 234>());
    EXPECT_TRUE(std::equal(in_place.begin() + 62, in_place.end(), run.hello.begin() + 22));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), in_place.begin() + 22));

    auto ciphers = run.initiator->split().value();
    std::vector<std::uint8_t> out(max_datagram_size + 64);
    EXPECT_EQ(seal_datagram_bytes(ciphers.send, run.id, 0, SealedChannel::Data, {}, out).value(), 47u);
    const std::vector<std::uint8_t> full(1153, 0xab);
    EXPECT_EQ(seal_datagram_bytes(ciphers.send, run.id, 1, SealedChannel::Data, full, out).value(), 1200u);
    const std::vector<std::uint8_t> over(1154, 0xab);
    auto refused = seal_datagram_bytes(ciphers.send, run.id, 2, SealedChannel::Data, over, out);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message(), "datagram payload too large");
}

TEST(Datagram, HeaderLayout) {
    ConnectionId id;
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xa0 + i);
    std::vector<std::uint8_t> buf(22);
    write_header(buf, DatagramType::HandshakeFinish, id);
    const std::vector<std::uint8_t> expected = {'T', 'K', 'T', 'S', 2, 3, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4,
                                                0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};
    EXPECT_EQ(buf, expected);
    const auto header = read_transport_header(buf);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->type, 3);
    EXPECT_EQ(header->id, id);
}

TEST(Datagram, Recognition) {
    ConnectionId id{};
    struct Case {
        std::size_t size;
        std::uint8_t version;
        bool good_magic;
        bool accepted;
    };
    const Case cases[] = {
        {21, 2, true, false},   {22, 2, true, true},   {1200, 2, true, true}, {1201, 2, true, false},
        {100, 1, true, false},  {100, 3, true, false}, {100, 2, false, false}, {0, 2, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> d(std::max<std::size_t>(c.size, 22), 0);
        write_header(d, DatagramType::Sealed, id);
        d[4] = c.version;
        if (!c.good_magic) d[0] = 'X';
        d.resize(c.size);
        EXPECT_EQ(read_transport_header(d).has_value(), c.accepted) << c.size << " v" << int(c.version);
    }
}

TEST(Datagram, CookieReplyNeedsExactSizeTypeAndId) {
    ConnectionId id{};
    id[0] = 9;
    ConnectionId other = id;
    other[15] = 1;
    CookieBlock cookie{};
    std::vector<std::uint8_t> d(64);
    write_cookie_reply(d, id, cookie);
    for (std::size_t size : {61u, 63u}) {
        std::vector<std::uint8_t> wrong(d.begin(), d.begin() + size);
        EXPECT_FALSE(read_cookie_reply(wrong, id).has_value()) << size;
    }
    d.resize(62);
    EXPECT_TRUE(read_cookie_reply(d, id).has_value());
    EXPECT_FALSE(read_cookie_reply(d, other).has_value());
    d[5] = 2;
    EXPECT_FALSE(read_cookie_reply(d, id).has_value());
}

TEST(Datagram, SealedRefusals) {
    ConnectionId id{};
    std::vector<std::uint8_t> d(47, 0);
    write_header(d, DatagramType::Sealed, id);
    EXPECT_TRUE(read_sealed(d).has_value());
    EXPECT_FALSE(read_sealed(std::span(d).first(46)).has_value());
    std::fill(d.begin() + 22, d.begin() + 30, 0xff);  // counter with all bits set
    EXPECT_FALSE(read_sealed(d).has_value());
    d[22] = 0xfe;
    const auto view = read_sealed(d);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->counter, ~std::uint64_t{0} - 1);
    EXPECT_EQ(view->ciphertext.size(), 17u);
    d[5] = 2;
    EXPECT_FALSE(read_sealed(d).has_value());
}

TEST(Datagram, SealAndOpenRoundTrip) {
    test::HandshakeRun run = test::run_handshake();
    auto client = run.initiator->split().value();
    auto server = run.responder->split().value();
    std::vector<std::uint8_t> out(max_datagram_size), plain(max_datagram_size);
    const std::vector<std::uint8_t> payload = {1, 2, 3, 4, 5};
    const std::size_t n = seal_datagram_bytes(client.send, run.id, 41, SealedChannel::RefreshHello, payload, out).value();
    ASSERT_EQ(n, 52u);
    // Layout: header, counter little-endian, then ciphertext and tag.
    EXPECT_EQ(out[5], 4);
    EXPECT_EQ(out[22], 41);
    EXPECT_EQ(load_u64_le(out.data() + 22), 41u);
    const auto view = read_sealed(std::span(out).first(n));
    ASSERT_TRUE(view.has_value());
    const auto opened = open_sealed_bytes(server.receive, *view, plain);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->channel, static_cast<std::uint8_t>(SealedChannel::RefreshHello));
    EXPECT_EQ(std::vector(plain.begin() + 1, plain.begin() + 1 + opened->payload_size), payload);

    // The counter is bound through the nonce; the sender's own receive key
    // and any flipped bit fail.
    auto moved = out;
    moved[22] = 42;
    EXPECT_FALSE(open_sealed_bytes(server.receive, *read_sealed(std::span(moved).first(n)), plain).has_value());
    EXPECT_FALSE(open_sealed_bytes(client.receive, *view, plain).has_value());
    auto flipped = out;
    flipped[35] ^= 1;
    EXPECT_FALSE(open_sealed_bytes(server.receive, *read_sealed(std::span(flipped).first(n)), plain).has_value());
}
