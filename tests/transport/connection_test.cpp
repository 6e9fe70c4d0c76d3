// The client handshake and the encrypted connection driven in memory with a
// manual clock: cookie handling, certificate and pin checks, retransmission
// and the deadline, previous-key expiry, key refresh and its failures.

#include <gtest/gtest.h>

#include "handshake_fixture.hpp"
#include "memory_link.hpp"
#include "transport/errors.hpp"

using namespace tovek;
using namespace tovek::transport;
using namespace tovek::test;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    explicit Fixture(std::uint8_t id_byte = 0x10, bool cookie = true)
        : client_identity(build_noise(seed_of(1)).value()),
          server_identity(build_noise(seed_of(2)).value()),
          responder(server_identity),
          link(responder),
          random(id_byte) {
        responder.use_cookie = cookie;
        responder.set_cookie(0xc5);
    }
    ClientPeer start(std::optional<IdentityKey> pinned = std::nullopt) {
        return ClientPeer::start(link.sink, loopback_v4(27777), client_identity, pinned, now, random).value();
    }
    // Handshake through to the confirmation.
    ClientPeer established() {
        ClientPeer client = start(server_identity->identity_key());
        link.exchange(client, now);
        EXPECT_TRUE(client.is_established());
        return client;
    }
    Bytes data_from_server(std::string_view text) {
        return responder.seal(SealedChannel::Data, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    os::MonotonicTime now{};
    std::shared_ptr<const LocalIdentity> client_identity, server_identity;
    ResponderCore responder;
    MemoryLink link;
    FixedRandom random;
};

// The connection id the client's handshake datagram carries on the wire.
ConnectionId id_on_wire(const ClientPeer& client) {
    const auto header = read_transport_header(client.handshake_datagram());
    EXPECT_TRUE(header.has_value());
    return header ? header->id : ConnectionId{};
}

TEST(ClientHandshake, CookieExchangeHandshakeAndConfirmation) {
    for (const bool cookie : {true, false}) {
        SCOPED_TRACE(cookie ? "with cookie" : "without cookie");
        Fixture f(0x10, cookie);
        ClientPeer client = f.start();
        ASSERT_EQ(f.link.sink.sent.front().size(), hello_size);
        const Bytes hello = f.link.sink.sent.front();
        f.link.exchange(client, f.now);
        EXPECT_TRUE(client.is_established());
        EXPECT_TRUE(client.handshake_datagram().empty());
        const std::vector<std::uint8_t> expected_types =
            cookie ? std::vector<std::uint8_t>{1, 8, 3} : std::vector<std::uint8_t>{1, 3};
        EXPECT_EQ(f.responder.seen_types(), expected_types);
        if (cookie) {
            const Bytes& retried = f.responder.last_retried_hello();
            ASSERT_EQ(retried.size(), retried_hello_size);
            EXPECT_TRUE(std::equal(retried.begin() + 62, retried.end(), hello.begin() + 22));
        }
        // The confirmation is an empty data payload, delivered as length 0.
        EXPECT_EQ(f.link.delivered.back(), 0u);
        EXPECT_EQ(client.connection().current()->peer_identity, f.server_identity->identity_key());
        EXPECT_EQ(f.responder.client_identity(), f.client_identity->identity_key());
    }
}

TEST(ClientHandshake, SecondCookieReplacesTheFirstAndLateCookieIsIgnored) {
    Fixture f;
    f.responder.silent = true;
    ClientPeer client = f.start();
    const Bytes hello = f.link.sink.sent.front();
    f.link.sink.sent.clear();
    for (const std::uint8_t fill : {0x11, 0x22}) {
        CookieBlock cookie;
        cookie.fill(fill);
        Bytes reply(cookie_reply_size);
        write_cookie_reply(reply, id_on_wire(client), cookie);
        f.link.deliver(client, reply, f.now);
        ASSERT_EQ(f.link.sink.sent.size(), 1u);
        const Bytes retried = f.link.sink.sent.front();
        f.link.sink.sent.clear();
        ASSERT_EQ(retried.size(), retried_hello_size);
        EXPECT_EQ(retried[22], fill);
        EXPECT_TRUE(std::equal(retried.begin() + 62, retried.end(), hello.begin() + 22));
    }
    // 61 and 63 bytes, or another id: ignored.
    Bytes short_reply(cookie_reply_size);
    write_cookie_reply(short_reply, id_on_wire(client), CookieBlock{});
    f.link.deliver(client, std::span(short_reply).first(61), f.now);
    Bytes long_reply = short_reply;
    long_reply.push_back(0);
    f.link.deliver(client, long_reply, f.now);
    ConnectionId other = id_on_wire(client);
    other[0] ^= 1;
    write_cookie_reply(short_reply, other, CookieBlock{});
    f.link.deliver(client, short_reply, f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());
}

TEST(ClientHandshake, PinnedKeyMismatchRecordsFailureAndSendsNoFinish) {
    Fixture f;
    const auto other = build_noise(seed_of(9)).value();
    ClientPeer client = f.start(other->identity_key());
    f.link.exchange(client, f.now);
    ASSERT_TRUE(client.failure().has_value());
    EXPECT_EQ(client.failure()->kind(), core::ErrorKind::PermissionDenied);
    EXPECT_EQ(client.failure()->text(),
              "server identity changed (received " + f.server_identity->identity_key().to_hex() +
                  "); connection refused");
    EXPECT_EQ(f.responder.seen_types(), (std::vector<std::uint8_t>{1, 8}));
    // Nothing more is sent, even when its timers run.
    f.now += 1s;
    ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
    EXPECT_TRUE(f.link.sink.sent.empty());
}

TEST(ClientHandshake, RetransmitsEvery250msAndTimesOutAt5s) {
    Fixture f;
    f.responder.silent = true;
    ClientPeer client = f.start();
    int sends = 0;
    for (auto t = 0ms; t <= 6000ms; t += 10ms) {
        f.now = os::MonotonicTime{} + t;
        ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
        if (t == 4900ms) {
            // A cookie at 4.9 s still yields a retried hello.
            Bytes reply(cookie_reply_size);
            write_cookie_reply(reply, id_on_wire(client), CookieBlock{});
            f.link.deliver(client, reply, f.now);
        }
        sends += static_cast<int>(f.link.sink.sent.size());
        f.link.sink.sent.clear();
        if (t < 5000ms) {
            EXPECT_FALSE(client.failure().has_value()) << t.count();
        }
    }
    // 0 ms (the start), 250 ... 4750 ms, and the retried hello at 4.9 s.
    EXPECT_EQ(sends, 21);
    ASSERT_TRUE(client.failure().has_value());
    EXPECT_EQ(client.failure()->kind(), core::ErrorKind::TimedOut);
    EXPECT_EQ(client.failure()->text(), "secure connection timed out");
    EXPECT_EQ(client.connection().current(), nullptr);
}

TEST(ClientHandshake, RepeatedResponseResendsFinishOnlyAfter250ms) {
    Fixture f(0x10, false);
    f.responder.confirm = false;
    ClientPeer client = f.start();
    const Bytes hello = f.link.sink.sent.front();
    f.link.exchange(client, f.now);
    ASSERT_NE(client.connection().current(), nullptr);
    ASSERT_FALSE(client.confirmed());
    // The response again, as a server that missed the finish sends it.
    Bytes response(handshake_response_size, 0);
    write_header(response, DatagramType::HandshakeResponse, id_on_wire(client));
    f.now += 100ms;
    f.link.deliver(client, response, f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());
    f.now += 200ms;
    f.link.deliver(client, response, f.now);
    ASSERT_EQ(f.link.sink.sent.size(), 1u);
    EXPECT_EQ(f.link.sink.sent.front().size(), handshake_finish_size);
    // Counted from that resend: not at 249 ms, again at 250 ms.
    f.link.sink.sent.clear();
    f.now += 249ms;
    f.link.deliver(client, response, f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());
    f.now += 1ms;
    f.link.deliver(client, response, f.now);
    EXPECT_EQ(f.link.sink.sent.size(), 1u);
    // A sealed datagram with the right id that does not open confirms nothing.
    Bytes forged = f.responder.seal(SealedChannel::Data, {});
    forged.back() ^= 1;
    f.link.deliver(client, forged, f.now);
    EXPECT_FALSE(client.confirmed());
    EXPECT_EQ(client.connection().traffic().auth_rejected, 1u);
}

// Handshake datagrams, ignored ones and everything after a failure give the
// caller no bytes: a length above 0 would hand it a payload that never came.
TEST(ClientHandshake, DatagramsThatCarryNothingForTheCallerDeliverNoBytes) {
    Fixture f(0x10, false);
    f.responder.confirm = false;
    ClientPeer client = f.start();
    const auto nothing = [&](ClientPeer& peer, std::span<const std::uint8_t> datagram, const char* why) {
        f.link.deliver(peer, datagram, f.now);
        EXPECT_EQ(f.link.delivered.back(), 0u) << why;
    };
    Bytes cookie(cookie_reply_size);
    write_cookie_reply(cookie, id_on_wire(client), CookieBlock{});
    Bytes other_id = cookie;
    other_id[6] ^= 1;
    Bytes other_magic = cookie;
    other_magic[0] = 'X';
    Bytes unknown_type = cookie;
    unknown_type[5] = 9;
    nothing(client, std::span(cookie).first(61), "61-byte cookie reply");
    nothing(client, other_id, "another connection id");
    nothing(client, other_magic, "not a transport datagram");
    nothing(client, unknown_type, "unknown type");
    nothing(client, cookie, "cookie reply");
    ASSERT_EQ(f.link.sink.sent.size(), 2u);  // the hello and the retried hello
    f.link.sink.sent.pop_back();

    // The finish is out and unconfirmed: a cookie reply changes nothing.
    f.link.exchange(client, f.now);
    ASSERT_EQ(client.handshake_datagram().size(), handshake_finish_size);
    nothing(client, cookie, "cookie reply after the finish");
    EXPECT_TRUE(f.link.sink.sent.empty());
    EXPECT_EQ(client.handshake_datagram().size(), handshake_finish_size);

    // A failed attempt takes nothing at all.
    Fixture g;
    ClientPeer refused = g.start(build_noise(seed_of(9)).value()->identity_key());
    g.link.exchange(refused, g.now);
    ASSERT_TRUE(refused.failure().has_value());
    Bytes late(cookie_reply_size);
    write_cookie_reply(late, id_on_wire(refused), CookieBlock{});
    g.link.deliver(refused, late, g.now);
    EXPECT_EQ(g.link.delivered.back(), 0u);
    EXPECT_TRUE(g.link.sink.sent.empty());
}

TEST(ClientHandshake, RandomSourceFailureAndNonUnicastPeerRefuseTheStart) {
    Fixture f;
    f.random.fail = true;
    auto failed = ClientPeer::start(f.link.sink, loopback_v4(1), f.client_identity, std::nullopt, f.now, f.random);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "unexpected situation");
    f.random.fail = false;
    auto zero_port = ClientPeer::start(f.link.sink, loopback_v4(0), f.client_identity, std::nullopt, f.now, f.random);
    ASSERT_FALSE(zero_port.ok());
    EXPECT_EQ(zero_port.error().text(), "unicast address and port required");
}

TEST(Connection, ReplayedTamperedAndOversizedDataAreRefused) {
    Fixture f;
    ClientPeer client = f.established();
    const Bytes data = f.data_from_server("hello");
    Bytes tampered = data;
    tampered[35] ^= 0x40;
    f.link.deliver(client, tampered, f.now);
    EXPECT_EQ(f.link.delivered.back(), 0u);
    f.link.deliver(client, data, f.now);
    EXPECT_EQ(f.link.last_payload, (Bytes{'h', 'e', 'l', 'l', 'o'}));
    f.link.deliver(client, data, f.now);
    EXPECT_EQ(f.link.delivered.back(), 0u);
    const auto traffic = client.connection().traffic();
    EXPECT_EQ(traffic.auth_rejected, 2u);
    EXPECT_EQ(traffic.authenticated_packets, 2u);  // the confirmation and "hello"

    // A payload larger than the caller's buffer is dropped but authenticated.
    const Bytes big = f.data_from_server(std::string(100, 'x'));
    std::array<std::uint8_t, 10> small{};
    EXPECT_EQ(client.receive(f.link.sink, big, small, f.now).value(), 0u);
    EXPECT_EQ(client.connection().traffic().authenticated_packets, 3u);
}

// New keys seal from nonce counter 0 upwards, and a payload that exactly
// fills the caller's buffer is delivered whole.
TEST(Connection, FreshKeysSealFromCounterZeroAndAFullBufferIsDelivered) {
    Fixture f;
    ClientPeer client = f.established();
    Connection& connection = client.connection();
    for (std::uint64_t expected = 0; expected < 2; ++expected) {
        ASSERT_TRUE(connection.seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, {}).value());
        EXPECT_EQ(load_u64_le(f.link.sink.sent.back().data() + header_size), expected);
    }
    const Bytes data = f.data_from_server("hello");
    std::array<std::uint8_t, 5> exact{};
    EXPECT_EQ(client.receive(f.link.sink, data, exact, f.now).value(), 5u);
    EXPECT_EQ(Bytes(exact.begin(), exact.end()), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST(Connection, SealRefusesOversizedPayloadAndReportsWouldBlock) {
    Fixture f;
    ClientPeer client = f.established();
    Connection& connection = client.connection();
    const Bytes too_big(max_payload_size + 1, 0);
    auto refused = connection.seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, too_big);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().text(), "datagram payload too large");
    const std::uint64_t counter = connection.current()->send_counter;
    f.link.sink.fail_with = core::Error(core::ErrorKind::WouldBlock, "would block");
    EXPECT_EQ(connection.seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, {}).value(), false);
    f.link.sink.fail_with = core::Error::with_code(core::ErrorKind::ConnectionRefused, 111, "refused");
    EXPECT_EQ(connection.seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, {}).value(), true);
    f.link.sink.fail_with.reset();
    const Bytes full(max_payload_size, 7);
    EXPECT_EQ(connection.seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, full).value(), true);
    EXPECT_EQ(f.link.sink.sent.back().size(), max_datagram_size);
    EXPECT_EQ(connection.current()->send_counter, counter + 3);
}

TEST(Connection, LastCounterIsSpentOnceThenSealingStops) {
    auto run = run_handshake();
    KeySet keys = KeySet::from_handshake(*run.initiator, run.id, run.server->identity_key(), {}).value();
    keys.send_counter = ~std::uint64_t{0} - 1;
    Connection connection(run.client, {});
    connection.install(std::move(keys), {});
    MemorySink sink;
    EXPECT_TRUE(connection.seal_datagram(sink, loopback_v4(1), SealedChannel::Data, {}).value());
    auto exhausted = connection.seal_datagram(sink, loopback_v4(1), SealedChannel::Data, {});
    ASSERT_FALSE(exhausted.ok());
    EXPECT_EQ(exhausted.error().kind(), core::ErrorKind::Other);
    EXPECT_EQ(exhausted.error().text(), "encrypted connection nonce exhausted");
    EXPECT_EQ(connection.current()->send_counter, ~std::uint64_t{0});
    EXPECT_EQ(sink.sent.size(), 1u);
}

TEST(KeyRefresh, FallsDueWithJitterAndCompletesWithPreviousKeysFor2s) {
    for (const auto& [id_byte, due] : {std::pair{std::uint8_t{255}, 540s}, std::pair{std::uint8_t{0}, 600s}}) {
        SCOPED_TRACE(int(id_byte));
        Fixture f(id_byte);
        ClientPeer client = f.established();
        ASSERT_EQ(client.connection().current()->id[0], id_byte);
        const Bytes old_late1 = f.data_from_server("late1");
        const Bytes old_late2 = f.data_from_server("late2");
        const os::MonotonicTime keyed = f.now;

        f.now = keyed + due - 1ms;
        ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
        EXPECT_TRUE(f.link.sink.sent.empty());
        f.now = keyed + due;
        ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
        ASSERT_EQ(f.link.sink.sent.size(), 1u);
        EXPECT_EQ(f.link.sink.sent.front().size(), 48u + sealed_overhead);
        const ConnectionId old_id = client.connection().current()->id;
        f.link.exchange(client, f.now);

        const auto stats = client.connection().stats(f.now);
        EXPECT_EQ(stats.traffic.rekeys_started, 1u);
        EXPECT_EQ(stats.traffic.rekeys_completed, 1u);
        EXPECT_TRUE(stats.previous_key);
        EXPECT_FALSE(stats.refreshing);
        EXPECT_NE(client.connection().current()->id, old_id);
        EXPECT_EQ(f.responder.confirm_acks(), 1);

        // Data under the new keys both ways.
        f.link.deliver(client, f.data_from_server("new"), f.now);
        EXPECT_EQ(f.link.last_payload, (Bytes{'n', 'e', 'w'}));
        const Bytes ping{'p'};
        ASSERT_TRUE(client.connection().seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, ping).value());
        f.link.exchange(client, f.now);
        EXPECT_EQ(f.responder.received_data().back(), ping);

        // The previous keys still open for just under 2 s.
        f.now += 1900ms;
        f.link.deliver(client, old_late1, f.now);
        EXPECT_EQ(f.link.last_payload, (Bytes{'l', 'a', 't', 'e', '1'}));
        f.now += 100ms;
        f.link.deliver(client, old_late2, f.now);
        EXPECT_EQ(f.link.delivered.back(), 0u);
        // The timers let the previous set go at that same moment.
        ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
        EXPECT_FALSE(client.connection().stats(f.now).previous_key);
    }
}

TEST(KeyRefresh, IsDueAfterTheByteLimitOnceKeysAre2sOld) {
    Fixture f;
    ClientPeer client = f.established();
    // Full datagrams until the keys have sealed 256 MiB: due after the one
    // that reaches the limit, not before.
    const Bytes payload(max_payload_size, 1);
    std::uint64_t sealed = 0;
    while (!client.connection().refresh_due(f.now)) {
        ASSERT_LT(sealed, refresh_byte_limit_default);
        ASSERT_TRUE(client.connection().seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, payload).value());
        sealed += f.link.sink.sent.back().size();
        f.link.sink.sent.clear();
    }
    EXPECT_GE(sealed, refresh_byte_limit_default);
    f.now += 1999ms;
    ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
    EXPECT_TRUE(f.link.sink.sent.empty());
    f.now += 1ms;
    ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
    EXPECT_EQ(f.link.sink.sent.size(), 1u);
}

// The byte limit counts whole datagrams and is met at exactly 256 MiB; the
// count stops at its largest value instead of wrapping to a small one.
TEST(KeyRefresh, ByteLimitIsMetExactlyAndTheCountSaturates) {
    constexpr std::uint64_t most = ~std::uint64_t{0};
    struct Row {
        const char* name;
        std::uint64_t before;
        std::size_t payload;
        std::uint64_t after;
        bool due;
    };
    const Row rows[] = {
        {"one byte short", refresh_byte_limit_default - 257, 209, refresh_byte_limit_default - 1, false},
        {"exactly the limit", refresh_byte_limit_default - 256, 209, refresh_byte_limit_default, true},
        {"saturated", most - 10, 0, most, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto run = run_handshake();
        KeySet keys = KeySet::from_handshake(*run.initiator, run.id, run.server->identity_key(), {}).value();
        keys.byte_count = r.before;
        Connection connection(run.client, {});
        connection.install(std::move(keys), {});
        MemorySink sink;
        ASSERT_TRUE(connection.seal_datagram(sink, loopback_v4(1), SealedChannel::Data, Bytes(r.payload, 1)).value());
        EXPECT_EQ(connection.current()->byte_count, r.after);
        EXPECT_EQ(connection.refresh_due({}), r.due);
    }
}

TEST(KeyRefresh, ConfirmationAcknowledgementsAreThrottled) {
    Fixture f;
    ClientPeer client = f.established();
    f.now += 3s;
    f.link.deliver(client, f.responder.request_refresh(), f.now);
    f.link.exchange(client, f.now);
    ASSERT_EQ(client.connection().traffic().rekeys_completed, 1u);
    // The server repeats its confirmation under the now current keys.
    f.now += 100ms;
    f.link.deliver(client, f.responder.seal(SealedChannel::RefreshConfirm, {}), f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());
    f.now += 200ms;
    f.link.deliver(client, f.responder.seal(SealedChannel::RefreshConfirm, {}), f.now);
    EXPECT_EQ(f.link.sink.sent.size(), 1u);
    // Counted from that answer: not at 249 ms, again at 250 ms.
    f.now += 249ms;
    f.link.deliver(client, f.responder.seal(SealedChannel::RefreshConfirm, {}), f.now);
    EXPECT_EQ(f.link.sink.sent.size(), 1u);
    f.now += 1ms;
    f.link.deliver(client, f.responder.seal(SealedChannel::RefreshConfirm, {}), f.now);
    EXPECT_EQ(f.link.sink.sent.size(), 2u);
    // A request while the previous keys are held starts nothing.
    f.link.sink.sent.clear();
    f.link.deliver(client, f.responder.request_refresh(), f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());
    EXPECT_EQ(client.connection().traffic().rekeys_started, 1u);
}

// The server may ask for a refresh at any time; the client starts one only
// for an empty request, once its keys are 2 s old, and never while one runs.
TEST(KeyRefresh, RequestsStartARefreshOnlyWhenIdleAndKeysAre2sOld) {
    Fixture f;
    ClientPeer client = f.established();
    const os::MonotonicTime keyed = f.now;
    const auto request = [&](os::MonotonicTime at, std::span<const std::uint8_t> payload = {}) {
        f.link.sink.sent.clear();
        f.link.deliver(client, f.responder.seal(SealedChannel::RefreshRequest, payload), at);
        return f.link.sink.sent.size();
    };

    EXPECT_EQ(request(keyed + 1999ms), 0u);
    const Bytes not_empty{0};
    EXPECT_EQ(request(keyed + 2s, not_empty), 0u);
    EXPECT_EQ(client.connection().traffic().rekeys_started, 0u);

    ASSERT_EQ(request(keyed + 2s), 1u);
    EXPECT_EQ(f.link.sink.sent.front().size(), 48u + sealed_overhead);
    ASSERT_NE(client.connection().refresh(), nullptr);
    const ConnectionId running = client.connection().refresh()->refresh_id;
    EXPECT_EQ(request(keyed + 3s), 0u);
    EXPECT_EQ(client.connection().traffic().rekeys_started, 1u);
    EXPECT_EQ(client.connection().refresh()->refresh_id, running);
}

TEST(KeyRefresh, StrayResponsesAndEarlyNewKeyDataAreIgnored) {
    Fixture f;
    ClientPeer client = f.established();
    f.responder.confirm_refresh = false;
    f.now += 3s;
    f.link.deliver(client, f.responder.request_refresh(), f.now);
    ASSERT_EQ(f.link.sink.sent.size(), 1u);  // the refresh hello
    const Bytes hello = f.link.sink.sent.front();
    f.link.sink.sent.clear();
    const auto answers = f.responder.handle(hello, f.now);
    ASSERT_EQ(answers.size(), 1u);

    // A response naming another refresh id is ignored.
    Bytes other = f.responder.last_refresh_response();
    other[0] ^= 1;
    f.link.deliver(client, f.responder.seal(SealedChannel::RefreshResponse, other), f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());
    // The genuine one is answered with the finish; a repeat of it is not.
    f.link.deliver(client, answers[0], f.now);
    ASSERT_EQ(f.link.sink.sent.size(), 1u);
    EXPECT_EQ(f.link.sink.sent.front().size(), 176u + sealed_overhead);
    const Bytes again = f.responder.seal(SealedChannel::RefreshResponse, f.responder.last_refresh_response());
    f.link.exchange(client, f.now);  // the responder takes the finish
    ASSERT_TRUE(f.responder.has_new_keys());
    f.link.deliver(client, again, f.now);
    EXPECT_TRUE(f.link.sink.sent.empty());

    // Data under the new keys before the confirmation is not delivered.
    const Bytes early{'e'};
    f.link.deliver(client, f.responder.seal_new(SealedChannel::Data, early), f.now);
    EXPECT_EQ(f.link.delivered.back(), 0u);
    EXPECT_EQ(client.connection().traffic().rekeys_completed, 0u);
    f.link.deliver(client, f.responder.seal_new(SealedChannel::RefreshConfirm, {}), f.now);
    EXPECT_EQ(client.connection().traffic().rekeys_completed, 1u);
    EXPECT_EQ(f.link.sink.sent.size(), 1u);  // the acknowledgement
}

// The accepting side of the tests, as the client relies on it: with its
// confirmation lost it confirms again on its own after 250 ms and at once
// for a repeated finish, opens the client's data under the previous keys
// meanwhile and for 2 s after hearing it under the new ones, and stops
// confirming once heard.
TEST(KeyRefresh, TheTestServerConfirmsUntilHeardAndOpensOldKeyDataMeanwhile) {
    Fixture f;
    ClientPeer client = f.established();
    f.now += 3s;
    const auto send_data = [&](std::string_view text) {
        const Bytes payload(text.begin(), text.end());
        EXPECT_TRUE(client.connection().seal_datagram(f.link.sink, loopback_v4(1), SealedChannel::Data, payload).value());
        Bytes sent = std::move(f.link.sink.sent.back());
        f.link.sink.sent.pop_back();
        return sent;
    };
    const auto received_last = [&] {
        const auto& data = f.responder.received_data();
        return data.empty() ? std::string() : std::string(data.back().begin(), data.back().end());
    };
    f.link.deliver(client, f.responder.request_refresh(), f.now);
    ASSERT_EQ(f.link.sink.sent.size(), 1u);
    const auto response = f.responder.handle(f.link.sink.sent.front(), f.now);
    f.link.sink.sent.clear();
    ASSERT_EQ(response.size(), 1u);
    f.link.deliver(client, response[0], f.now);
    ASSERT_EQ(f.link.sink.sent.size(), 1u);
    const Bytes finish = f.link.sink.sent.front();
    f.link.sink.sent.clear();
    // Data the client seals before it hears the confirmation: under the old keys.
    const Bytes early = send_data("early");
    const Bytes late1 = send_data("late1");
    const Bytes late2 = send_data("late2");

    ASSERT_EQ(f.responder.handle(finish, f.now).size(), 1u);  // the confirmation, lost
    EXPECT_TRUE(f.responder.handle(early, f.now).empty());
    EXPECT_EQ(received_last(), "early");
    EXPECT_TRUE(f.responder.service(f.now + 249ms).empty());
    ASSERT_EQ(f.responder.service(f.now + 250ms).size(), 1u);  // also lost
    // The client repeats its finish: confirmed again at once.
    ASSERT_TRUE(client.service(f.link.sink, f.now + 260ms).ok());
    ASSERT_EQ(f.link.sink.sent.size(), 1u);
    const auto again = f.responder.handle(f.link.sink.sent.front(), f.now + 260ms);
    f.link.sink.sent.clear();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(f.responder.confirms_sent(), 3);
    f.now += 260ms;
    f.link.deliver(client, again[0], f.now);
    EXPECT_EQ(client.connection().traffic().rekeys_completed, 1u);
    ASSERT_EQ(f.link.sink.sent.size(), 1u);  // the acknowledgement
    f.link.exchange(client, f.now);
    EXPECT_EQ(f.responder.confirm_acks(), 1);

    // Heard under the new keys: no more confirmations; old-key data that
    // was on its way still opens for just under 2 s.
    EXPECT_TRUE(f.responder.service(f.now + 1s).empty());
    EXPECT_EQ(f.responder.confirms_sent(), 3);
    const Bytes latest = send_data("new");
    EXPECT_TRUE(f.responder.handle(latest, f.now + 1s).empty());
    EXPECT_EQ(received_last(), "new");
    EXPECT_TRUE(f.responder.handle(late1, f.now + 1999ms).empty());
    EXPECT_EQ(received_last(), "late1");
    EXPECT_TRUE(f.responder.handle(late2, f.now + 2s).empty());
    EXPECT_EQ(received_last(), "late1");
}

TEST(KeyRefresh, TimeOutAndIdentityChangeFailTheConnection) {
    struct Case {
        const char* name;
        bool confirm;
        bool other_identity;
        std::string text;
    };
    for (const Case& c : {Case{"unconfirmed", false, false, "secure key refresh timed out"},
                          Case{"other identity", true, true, "peer identity changed during secure key refresh"}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ClientPeer client = f.established();
        f.responder.confirm_refresh = c.confirm;
        if (c.other_identity) f.responder.refresh_identity = build_noise(seed_of(9)).value();
        const Bytes later = f.data_from_server("x");
        f.now += 3s;
        f.link.deliver(client, f.responder.request_refresh(), f.now);
        f.link.exchange(client, f.now);
        if (!c.other_identity) {
            // The finish is resent every 250 ms until 10 s have passed.
            int resends = 0;
            for (auto t = 250ms; t < 10s; t += 250ms) {
                ASSERT_TRUE(client.service(f.link.sink, f.now + t).ok());
                resends += static_cast<int>(f.link.sink.sent.size());
                f.link.sink.sent.clear();
            }
            EXPECT_EQ(resends, 39);
            EXPECT_FALSE(client.connection().failure_text().has_value());
            f.now += 10s;
            ASSERT_TRUE(client.service(f.link.sink, f.now).ok());
        }
        ASSERT_TRUE(client.connection().failure_text().has_value());
        EXPECT_EQ(*client.connection().failure_text(), c.text);
        EXPECT_EQ(client.connection().traffic().rekeys_failed, 1u);
        EXPECT_FALSE(client.is_established());
        // Nothing opens any more.
        f.link.deliver(client, later, f.now);
        EXPECT_EQ(f.link.delivered.back(), 0u);
    }
}

}  // namespace
