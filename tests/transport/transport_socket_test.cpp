// The transport socket over real UDP on 127.0.0.1 against an in-process
// responder: the whole client handshake with its cookie exchange, sealed
// traffic both ways, a key refresh, refused datagrams, foreign sources,
// oversized datagrams, and the socket's rules before establishment.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "eventually.hpp"
#include "handshake_fixture.hpp"
#include "transport/support/test_responder.hpp"
#include "transport/errors.hpp"
#include "transport/transport_socket.hpp"
#include "platform/crypto/x25519.hpp"

using namespace tovek;
using namespace tovek::transport;
using namespace tovek::test;
using namespace std::chrono_literals;

namespace {

struct Loop {
    Loop()
        : client_identity(build_noise(seed_of(1)).value()),
          server_identity(build_noise(seed_of(2)).value()),
          server(server_identity) {
        server.core.set_cookie(0x3c);
    }

    TransportSocket connect(std::optional<IdentityKey> pinned) {
        return TransportSocket::connect(server.address(), client_identity, pinned, clock).value();
    }

    // Service, drain the client, let the server answer, until done() holds
    // (by default: established).
    template <class Done>
    bool pump(TransportSocket& socket, Done done) {
        return eventually([&] {
            EXPECT_TRUE(socket.service().ok());
            drain(socket);
            server.step(clock.now_monotonic());
            drain(socket);
            return done();
        });
    }
    bool pump(TransportSocket& socket) {
        return pump(socket, [&] { return socket.is_established(); });
    }
    // Drains until the client has delivered n payloads in all.
    bool await_payloads(TransportSocket& socket, std::size_t n) {
        return eventually([&] {
            drain(socket);
            return payloads.size() >= n;
        });
    }
    // Until the client has seen n more events.
    bool await_events(TransportSocket& socket, std::size_t n) {
        const std::size_t target = events.size() + n;
        return eventually([&] {
            drain(socket);
            return events.size() >= target;
        });
    }
    // Steps the server until it holds n data payloads.
    bool await_server_data(std::size_t n) {
        return eventually([&] {
            server.step(clock.now_monotonic());
            return server.core.received_data().size() >= n;
        });
    }
    // The next poll result other than WouldBlock.
    core::Result<PollEvent> poll_one(TransportSocket& socket) {
        core::Result<PollEvent> result = core::fail(core::Error(core::ErrorKind::WouldBlock, "none"));
        eventually([&] {
            result = socket_poll(socket, buffer);
            return result.ok() || !is_would_block(result.error());
        });
        return result;
    }
    void drain(TransportSocket& socket) {
        for (int i = 0; i < 64; ++i) {
            auto event = socket_poll(socket, buffer);
            if (!event.ok()) {
                ASSERT_TRUE(is_would_block(event.error())) << event.error().text();
                return;
            }
            events.push_back(*event);
            if (event->len) payloads.emplace_back(buffer.begin(), buffer.begin() + event->len);
        }
    }

    os::ManualClock clock;
    std::shared_ptr<const LocalIdentity> client_identity, server_identity;
    LoopbackResponder server;
    std::array<std::uint8_t, poll_buffer_size> buffer{};
    std::vector<PollEvent> events;
    std::vector<Bytes> payloads;
};

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(TransportSocket, HandshakeSealedTrafficAndKeyRefreshOverLoopback) {
    Loop loop;
    TransportSocket socket = loop.connect(loop.server_identity->identity_key());
    EXPECT_FALSE(socket.is_established());
    EXPECT_EQ(socket.peer_key(loop.server.address()), std::nullopt);
    EXPECT_EQ(socket.peer_address(), loop.server.address());

    // Before establishment a payload is dropped and its length returned.
    const Bytes early = text_bytes("early");
    EXPECT_EQ(socket_send(socket, early, loop.server.address()).value(), early.size());

    ASSERT_TRUE(loop.pump(socket)) << socket.failure_text().value_or("");
    EXPECT_EQ(loop.server.core.seen_types(), (std::vector<std::uint8_t>{1, 8, 3}));
    EXPECT_EQ(loop.server.core.cookies_sent(), 1);
    EXPECT_EQ(socket.peer_key(loop.server.address()), loop.server_identity->identity_key().bytes());
    EXPECT_EQ(socket.peer_second_key(loop.server.address()), crypto::x25519_public_key(loop.server_identity->static_private()));
    EXPECT_TRUE(loop.server.core.received_data().empty());

    // Sealed traffic both ways.
    const Bytes ping = text_bytes("ping");
    EXPECT_EQ(socket_send(socket, ping, loop.server.address()).value(), ping.size());
    ASSERT_TRUE(loop.await_server_data(1));
    ASSERT_EQ(loop.server.core.received_data().size(), 1u);
    EXPECT_EQ(loop.server.core.received_data()[0], ping);
    loop.server.send(loop.server.core.seal(SealedChannel::Data, text_bytes("pong")));
    ASSERT_TRUE(loop.await_payloads(socket, 1));
    EXPECT_EQ(loop.payloads.back(), text_bytes("pong"));
    EXPECT_EQ(loop.events.back().kind, PollEvent::Kind::Datagram);
    EXPECT_EQ(loop.events.back().source, loop.server.address());

    // Ten minutes on, the keys are refreshed and traffic goes on.
    loop.clock.advance(600s);
    ASSERT_TRUE(loop.pump(socket, [&] { return loop.server.core.confirm_acks() == 1; }));
    const auto stats = socket.connection_stats(loop.server.address()).value();
    EXPECT_EQ(stats.traffic.rekeys_completed, 1u);
    EXPECT_TRUE(stats.previous_key);
    EXPECT_TRUE(socket.is_established());
    EXPECT_EQ(socket_send(socket, ping, loop.server.address()).value(), ping.size());
    EXPECT_TRUE(loop.await_server_data(2));
    loop.server.send(loop.server.core.seal(SealedChannel::Data, text_bytes("after")));
    ASSERT_TRUE(loop.await_payloads(socket, 2));
    EXPECT_EQ(loop.payloads.back(), text_bytes("after"));

    // 1153 bytes go; 1154 are refused.
    EXPECT_TRUE(socket_send(socket, Bytes(max_payload_size, 1), loop.server.address()).ok());
    auto too_large = socket_send(socket, Bytes(max_payload_size + 1, 1), loop.server.address());
    ASSERT_FALSE(too_large.ok());
    EXPECT_EQ(too_large.error().text(), "datagram payload too large");
}

// A refresh over real UDP with a datagram lost or late around it: the
// refresh completes, and after it, with the client quiet for longer than
// it keeps its previous keys, data still goes both ways and the client
// refuses nothing.
TEST(TransportSocket, AKeyRefreshSurvivesLossAndDelayAroundIt) {
    struct Row {
        const char* name;
        // Sets the seams that lose a datagram.
        std::function<void(LoopbackResponder&)> lose;
        // How long after the refresh starts the server reads nothing.
        std::chrono::milliseconds server_late{0};
    };
    const Row rows[] = {
        {"the first acknowledgement lost",
         [](LoopbackResponder& server) {
             server.drop_arriving = [&server, lost = false](std::span<const std::uint8_t> d) mutable {
                 if (lost || server.core.peek_channel(d) != SealedChannel::RefreshConfirmAck) return false;
                 return lost = true;
             };
         }},
        {"the first confirmation lost",
         [](LoopbackResponder& server) {
             // The only empty sealed datagram the server sends here.
             server.drop_leaving = [lost = false](std::span<const std::uint8_t> d) mutable {
                 if (lost || d.size() != sealed_overhead) return false;
                 return lost = true;
             };
         }},
        {"the hello repeated before the server answers", {}, 300ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Loop loop;
        TransportSocket socket = loop.connect(loop.server_identity->identity_key());
        ASSERT_TRUE(loop.pump(socket));
        if (row.lose) row.lose(loop.server);

        // Both sides take what is on its way, until a round finds nothing.
        const auto settle = [&](bool server_reads) {
            for (int quiet = 0; quiet < 2;) {
                EXPECT_TRUE(socket.service().ok());
                const std::size_t before = loop.events.size();
                loop.drain(socket);
                const int read = server_reads ? loop.server.step(loop.clock.now_monotonic()) : 0;
                loop.drain(socket);
                if (read == 0 && loop.events.size() == before) {
                    ++quiet;
                    std::this_thread::sleep_for(200us);
                } else {
                    quiet = 0;
                }
            }
        };
        // The refresh falls due; the client sends nothing but its refresh
        // for five seconds, well past the 2 s it keeps the previous keys.
        loop.clock.advance(600s);
        for (auto t = 0ms; t < 5s; t += 50ms) {
            settle(t >= row.server_late);
            loop.clock.advance(50ms);
        }
        const auto stats = socket.connection_stats(loop.server.address()).value();
        EXPECT_EQ(stats.traffic.rekeys_completed, 1u);
        EXPECT_EQ(stats.traffic.rekeys_failed, 0u);
        EXPECT_FALSE(stats.previous_key);
        EXPECT_GE(loop.server.core.confirm_acks(), 1);

        loop.server.send(loop.server.core.seal(SealedChannel::Data, text_bytes("down")));
        ASSERT_TRUE(loop.await_payloads(socket, 1));
        EXPECT_EQ(loop.payloads.back(), text_bytes("down"));
        ASSERT_TRUE(socket_send(socket, text_bytes("up"), loop.server.address()).ok());
        ASSERT_TRUE(loop.await_server_data(1));
        EXPECT_EQ(loop.server.core.received_data().back(), text_bytes("up"));
        EXPECT_EQ(socket.connection_stats(loop.server.address())->traffic.auth_rejected, 0u);

        // Heard under the new keys, the server confirms no more.
        const int confirms = loop.server.core.confirms_sent();
        for (auto t = 0ms; t < 1s; t += 50ms) {
            settle(true);
            loop.clock.advance(50ms);
        }
        EXPECT_EQ(loop.server.core.confirms_sent(), confirms);
    }
}

TEST(TransportSocket, ReplayedTamperedAndForeignDatagramsAreDropped) {
    Loop loop;
    TransportSocket socket = loop.connect(std::nullopt);
    ASSERT_TRUE(loop.pump(socket));
    const auto before = socket.connection_stats(loop.server.address())->traffic;

    const Bytes data = loop.server.core.seal(SealedChannel::Data, text_bytes("one"));
    Bytes tampered = data;
    tampered[31] ^= 0x01;
    loop.server.send(tampered);
    loop.server.send(data);
    loop.server.send(data);  // replayed
    ASSERT_TRUE(loop.await_events(socket, 3));
    EXPECT_EQ(loop.payloads, (std::vector<Bytes>{text_bytes("one")}));
    auto after = socket.connection_stats(loop.server.address())->traffic;
    EXPECT_EQ(after.auth_rejected - before.auth_rejected, 2u);
    EXPECT_EQ(after.authenticated_packets - before.authenticated_packets, 1u);

    // A genuine datagram from another port of the same host is not even
    // looked at (the client's socket is connected, so the kernel may also
    // drop it first); the peer's own copy is then accepted.
    const Bytes two = loop.server.core.seal(SealedChannel::Data, text_bytes("two"));
    auto stranger = UdpSocket::bind(loopback_v4()).value();
    SocketAddress client_address = socket.local_address();
    client_address.ip = IpAddress::v4(127, 0, 0, 1);
    (void)stranger.send_to(two, client_address);
    loop.drain(socket);
    EXPECT_EQ(loop.payloads.size(), 1u);
    loop.server.send(two);
    ASSERT_TRUE(loop.await_payloads(socket, 2));
    EXPECT_EQ(loop.payloads.back(), text_bytes("two"));
}

TEST(TransportSocket, TooLongDatagramIsReportedAndOtherFormsAreDropped) {
    Loop loop;
    TransportSocket socket = loop.connect(std::nullopt);
    ASSERT_TRUE(loop.pump(socket));
    loop.events.clear();

    // 1220 bytes fill the receive area exactly and are dropped as unknown;
    // 1221 bytes do not fit and come back as the too-long error.
    loop.server.send(Bytes(poll_receive_area, 0x55));
    auto fits = loop.poll_one(socket);
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits->kind, PollEvent::Kind::Datagram);
    EXPECT_EQ(fits->len, 0u);
    loop.server.send(Bytes(poll_receive_area + 1, 0x55));
    auto too_long = loop.poll_one(socket);
    ASSERT_FALSE(too_long.ok());
    EXPECT_TRUE(is_message_too_long(too_long.error()));
    // The datagram is gone; the next one is read normally.
    loop.server.send(loop.server.core.seal(SealedChannel::Data, text_bytes("next")));
    EXPECT_EQ(loop.poll_one(socket).value().len, 4u);

    // A probe of 37 bytes is handed up; 38 bytes are dropped.
    Bytes probe(probe_size, 0x77);
    std::copy(probe_magic.begin(), probe_magic.end(), probe.begin());
    loop.server.send(probe);
    probe.push_back(0);
    loop.server.send(probe);
    auto first = loop.poll_one(socket).value();
    EXPECT_EQ(first.kind, PollEvent::Kind::Probe);
    EXPECT_EQ(first.probe[0], 0x77);
    auto second = loop.poll_one(socket).value();
    EXPECT_EQ(second.kind, PollEvent::Kind::Datagram);
    EXPECT_EQ(second.len, 0u);

    // Transport datagrams of 21 and 1201 bytes are not transport datagrams.
    for (const std::size_t size : {std::size_t{21}, std::size_t{1201}}) {
        Bytes d(std::max<std::size_t>(size, header_size), 0);
        write_header(d, DatagramType::Sealed, ConnectionId{});
        d.resize(size);
        loop.server.send(d);
        auto event = loop.poll_one(socket).value();
        EXPECT_EQ(event.len, 0u);
    }
}

TEST(TransportSocket, AdvanceHandshakeSkipsTooLongDatagrams) {
    Loop loop;
    loop.server.core.silent = true;
    TransportSocket socket = loop.connect(std::nullopt);
    ASSERT_TRUE(eventually([&] { return loop.server.step(loop.clock.now_monotonic()) > 0; }));
    loop.server.send(Bytes(1500, 0x55));
    std::this_thread::sleep_for(5ms);
    const auto advanced = socket.advance_handshake();
    ASSERT_TRUE(advanced.ok()) << advanced.error().text();
    EXPECT_FALSE(*advanced);
    auto next = socket_poll(socket, loop.buffer);
    ASSERT_FALSE(next.ok());
    EXPECT_TRUE(is_would_block(next.error()));
}

TEST(TransportSocket, SilentServerTimesOutAfter5sWithHelloEvery250ms) {
    Loop loop;
    loop.server.core.silent = true;
    TransportSocket socket = loop.connect(std::nullopt);
    for (int step = 0; step <= 240; ++step) {  // 25 ms steps to 6 s
        ASSERT_TRUE(socket.service().ok());
        loop.server.step(loop.clock.now_monotonic());
        if (step * 25 < 5000) {
            EXPECT_FALSE(socket.failure().has_value());
        }
        loop.clock.advance(25ms);
    }
    // 0, 250, ..., 4750 ms
    EXPECT_TRUE(eventually([&] {
        loop.server.step(loop.clock.now_monotonic());
        return loop.server.core.seen_types().size() >= 20;
    }));
    EXPECT_EQ(loop.server.core.seen_types().size(), 20u);
    const auto failure = socket.failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), core::ErrorKind::TimedOut);
    EXPECT_EQ(socket.failure_text(), "secure connection timed out");
    EXPECT_EQ(socket.peer_address(), loop.server.address());
    EXPECT_FALSE(socket.advance_handshake().ok());
}

// A key refresh that the server never confirms ends the connection: the
// socket reports it as kind Other with the connection's text and is no
// longer established.
TEST(TransportSocket, AnUnconfirmedRefreshIsReportedAsTheSocketsFailure) {
    Loop loop;
    TransportSocket socket = loop.connect(loop.server_identity->identity_key());
    ASSERT_TRUE(loop.pump(socket));
    loop.server.core.confirm_refresh = false;
    loop.clock.advance(600s);
    ASSERT_TRUE(loop.pump(socket, [&] { return loop.server.core.has_new_keys(); }));
    EXPECT_EQ(socket.failure(), std::nullopt);

    loop.clock.advance(10s);
    ASSERT_TRUE(socket.service().ok());
    const auto failure = socket.failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), core::ErrorKind::Other);
    EXPECT_EQ(failure->text(), "secure key refresh timed out");
    EXPECT_EQ(socket.failure_text(), "secure key refresh timed out");
    EXPECT_FALSE(socket.is_established());
    EXPECT_FALSE(socket.advance_handshake().ok());
}

TEST(TransportSocket, ConnectRefusesBusySocketAndNonUnicastDestinations) {
    Loop loop;
    auto bound = TransportSocket::bind(loopback_v4(), loop.clock).value();
    EXPECT_EQ(bound.failure(), std::nullopt);
    EXPECT_EQ(bound.peer_address(), std::nullopt);
    EXPECT_EQ(TransportSocket::poll_interval(), 2ms);
    // An idle socket refuses oversized payloads first and drops the rest.
    EXPECT_FALSE(socket_send(bound, Bytes(max_payload_size + 1, 0), loop.server.address()).ok());
    EXPECT_EQ(socket_send(bound, Bytes(max_payload_size, 0), loop.server.address()).value(), max_payload_size);
    auto busy = socket_connect(std::move(bound), loop.server.address(), loop.client_identity, std::nullopt).value();
    auto again = socket_connect(std::move(busy), loop.server.address(), loop.client_identity, std::nullopt);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "only an idle socket can start a connection");

    SocketAddress zero_port = loop.server.address();
    zero_port.port = 0;
    auto refused = TransportSocket::connect(zero_port, loop.client_identity, std::nullopt, loop.clock);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "unicast address and port required");
}

TEST(TransportSocket, MappedDestinationIsKeptInIpv4Form) {
    Loop loop;
    // An IPv6 dual-stack socket connecting to ::ffff:127.0.0.1 still hears
    // the server, whose datagrams arrive with an IPv4 source.
    SocketAddress any6;
    any6.ip.family = IpAddress::Family::V6;
    auto socket = TransportSocket::bind(any6, loop.clock);
    if (!socket.ok()) GTEST_SKIP() << "no IPv6: " << socket.error().text();
    SocketAddress mapped = loop.server.address();
    mapped.ip = *IpAddress::parse("::ffff:127.0.0.1");
    auto connected = socket_connect(std::move(socket).value(), mapped, loop.client_identity, std::nullopt).value();
    EXPECT_EQ(connected.peer_address(), loop.server.address());
    EXPECT_TRUE(loop.pump(connected));
}

}  // namespace

namespace {

// A relay between the client and the server: it unwraps what the client
// sends and forwards it, and wraps what the server sends back.
struct TestRelay {
    TestRelay() : socket(UdpSocket::bind(loopback_v4()).value()), address(socket.local_address().value()) {
        socket.set_nonblocking().value();
        id.fill(0x5a);
    }
    void step(const SocketAddress& client, const SocketAddress& server) {
        std::array<std::uint8_t, 2048> buffer;
        for (;;) {
            auto got = socket.receive_from(buffer);
            if (!got.ok()) return;
            const std::span<const std::uint8_t> datagram(buffer.data(), got->size);
            if (got->from == server) {
                Bytes wrapped(got->size + relay_header_size);
                write_relay_wrap(wrapped, id, datagram);
                (void)socket.send_to(wrapped, client);
                ++to_client;
            } else if (const auto inner = read_relay_wrap(datagram); inner && inner->relay_id == id) {
                (void)socket.send_to(inner->inner, server);
                ++to_server;
            }
        }
    }
    UdpSocket socket;
    SocketAddress address;
    RelayId id{};
    int to_client = 0, to_server = 0;
};

TEST(TransportSocket, ARelayForAnIpv4MappedPeerRoutesItsIpv4Sends) {
    // A coordinator may name the peer in IPv4-mapped form; the connection
    // sends to it normalised, so the route must be found under that form.
    Loop loop;
    TestRelay relay;
    auto bound = TransportSocket::bind(loopback_v4(), loop.clock).value();
    SocketAddress mapped = loop.server.address();
    mapped.ip = *IpAddress::parse("::ffff:127.0.0.1");
    ASSERT_TRUE(bound.use_relay(relay.address, mapped, relay.id).ok());
    EXPECT_EQ(bound.relay_of(loop.server.address()), relay.address);
}

TEST(TransportSocket, HandshakeAndTrafficThroughARelay) {
    Loop loop;
    TestRelay relay;
    auto bound = TransportSocket::bind(loopback_v4(), loop.clock).value();
    ASSERT_TRUE(bound.use_relay(relay.address, loop.server.address(), relay.id).ok());
    EXPECT_EQ(bound.relay_of(loop.server.address()), relay.address);
    TransportSocket socket =
        socket_connect(std::move(bound), loop.server.address(), loop.client_identity, std::nullopt).value();
    const auto relay_step = [&] { relay.step(socket.local_address(), loop.server.address()); };
    ASSERT_TRUE(eventually([&] {
        EXPECT_TRUE(socket.service().ok());
        relay_step();
        loop.server.step(loop.clock.now_monotonic());
        relay_step();
        loop.drain(socket);
        return socket.is_established();
    }));
    EXPECT_EQ(loop.server.client, relay.address);  // the server only ever saw the relay
    EXPECT_GE(relay.to_server, 3);
    EXPECT_GE(relay.to_client, 3);

    EXPECT_TRUE(socket_send(socket, text_bytes("via"), loop.server.address()).ok());
    ASSERT_TRUE(eventually([&] {
        relay_step();
        loop.server.step(loop.clock.now_monotonic());
        return !loop.server.core.received_data().empty();
    }));
    EXPECT_EQ(loop.server.core.received_data().back(), text_bytes("via"));
    loop.server.send(loop.server.core.seal(SealedChannel::Data, text_bytes("back")));
    const std::size_t before = loop.payloads.size();
    ASSERT_TRUE(eventually([&] {
        relay_step();
        loop.drain(socket);
        return loop.payloads.size() > before;
    }));
    EXPECT_EQ(loop.payloads.back(), text_bytes("back"));
    EXPECT_EQ(loop.events.back().source, loop.server.address());
}

}  // namespace
