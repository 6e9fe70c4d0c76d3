// Listeners, relay routes and the TR1 wrapping over real UDP on 127.0.0.1,
// with a manual clock for the 30 s idle rule.

#include <gtest/gtest.h>
#include <poll.h>

#include "eventually.hpp"
#include "transport/support/test_responder.hpp"
#include "transport/address_text.hpp"
#include "transport/errors.hpp"
#include "transport/routes.hpp"
#include "transport/transport_socket.hpp"

using namespace tovek;
using namespace tovek::transport;
using namespace tovek::test;
using namespace std::chrono_literals;

namespace {

UdpSocket bound(const SocketAddress& at) {
    auto socket = UdpSocket::bind(at).value();
    socket.set_nonblocking().value();
    return socket;
}

struct Relay {
    Relay() : socket(bound(loopback_v4())), address(socket.local_address().value()) {}
    Bytes receive() {
        std::array<std::uint8_t, 2048> buffer;
        Bytes out;
        eventually([&] {
            auto got = socket.receive_from(buffer);
            if (got.ok()) out.assign(buffer.begin(), buffer.begin() + got->size);
            return got.ok();
        });
        return out;
    }
    UdpSocket socket;
    SocketAddress address;
};

struct Table {
    explicit Table(const SocketAddress& local = loopback_v4()) {
        std::vector<UdpSocket> sockets;
        sockets.push_back(bound(local));
        routes = RouteTable::build_listeners(std::move(sockets), clock).value();
        address = routes->listener_address(0);
        address.ip = IpAddress::v4(127, 0, 0, 1);
    }
    std::optional<RouteReceived> receive(Bytes& into) {
        std::optional<RouteReceived> out;
        eventually([&] {
            into.assign(poll_receive_area, 0);
            auto got = routes->route_receive_datagram(into);
            if (!got.ok()) return false;
            into.resize(got->size);
            out = *got;
            return true;
        });
        return out;
    }
    os::ManualClock clock;
    std::unique_ptr<RouteTable> routes;
    SocketAddress address;
};

Bytes wrap(const RelayId& id, const Bytes& inner) {
    Bytes out(inner.size() + relay_header_size);
    write_relay_wrap(out, id, inner);
    return out;
}

RelayId relay_id(std::uint8_t fill) {
    RelayId id;
    id.fill(fill);
    return id;
}

const SocketAddress peer = loopback_v4(9);

TEST(Routes, RelayedSendWrapsUpTo1200InnerBytes) {
    Table t;
    Relay relay;
    ASSERT_TRUE(t.routes->install_relay_route(peer, relay.address, relay_id(7), 1).ok());
    EXPECT_EQ(t.routes->relay_of(peer), relay.address);
    EXPECT_EQ(t.routes->relay_of(loopback_v4(10)), std::nullopt);

    const Bytes inner(1200, 0xab);
    EXPECT_EQ(t.routes->route_send_datagram(inner, peer).value(), 1200u);
    const Bytes got = relay.receive();
    ASSERT_EQ(got.size(), 1219u);
    const auto read = read_relay_wrap(got);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->relay_id, relay_id(7));
    EXPECT_TRUE(std::equal(inner.begin(), inner.end(), read->inner.begin()));

    auto too_big = t.routes->route_send_datagram(Bytes(1201, 0), peer);
    ASSERT_FALSE(too_big.ok());
    EXPECT_EQ(too_big.error().kind(), core::ErrorKind::InvalidInput);
}

TEST(Routes, WrappedDatagramsFromLiveRoutesUnwrapUntil30sIdle) {
    Table t;
    Relay relay;
    ASSERT_TRUE(t.routes->install_relay_route(peer, relay.address, relay_id(7), 1).ok());
    Bytes buffer;

    (void)relay.socket.send_to(wrap(relay_id(7), Bytes{1, 2, 3}), t.address);
    auto got = t.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->from, peer);
    EXPECT_EQ(buffer, (Bytes{1, 2, 3}));

    // A bare 19-byte wrap is an empty datagram from the peer.
    (void)relay.socket.send_to(wrap(relay_id(7), {}), t.address);
    got = t.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->from, peer);
    EXPECT_EQ(got->size, 0u);

    // Another relay id stays wrapped and comes from the relay.
    (void)relay.socket.send_to(wrap(relay_id(8), Bytes{4}), t.address);
    got = t.receive(buffer);
    EXPECT_EQ(got->from, relay.address);
    EXPECT_EQ(got->size, 20u);

    t.clock.advance(29s);  // still live; unwrapping refreshes the route
    (void)relay.socket.send_to(wrap(relay_id(7), Bytes{5}), t.address);
    EXPECT_EQ(t.receive(buffer)->from, peer);
    t.clock.advance(30s);  // idle, even before a sweep removed it
    (void)relay.socket.send_to(wrap(relay_id(7), Bytes{6}), t.address);
    EXPECT_EQ(t.receive(buffer)->from, relay.address);
    EXPECT_EQ(t.routes->relay_of(peer), relay.address);
    t.routes->sweep_routes();
    EXPECT_EQ(t.routes->relay_of(peer), std::nullopt);
}

TEST(Routes, GrantsAreBudgetedAndChecked) {
    Table t;
    Relay relay;
    const auto grant = [&](const SocketAddress& p, std::uint8_t id, std::size_t budget) {
        return t.routes->install_relay_route(p, relay.address, relay_id(id), budget);
    };
    ASSERT_TRUE(grant(peer, 1, 1).ok());
    auto second = grant(loopback_v4(10), 2, 1);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text(), "invalid or over-budget relay grant");
    EXPECT_TRUE(grant(peer, 3, 1).ok());  // the same peer again replaces its route
    EXPECT_FALSE(grant(loopback_v4(10), 0, 2).ok());  // all-zero id
    auto taken = grant(loopback_v4(10), 3, 2);  // (relay, id) already serves another peer
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().kind(), core::ErrorKind::Other);
    EXPECT_TRUE(grant(loopback_v4(10), 4, 2).ok());
}

TEST(Routes, MappedRelayMatchesIpv4SourcesOnADualStackListener) {
    SocketAddress any6;
    any6.ip.family = IpAddress::Family::V6;
    if (!UdpSocket::bind(any6).ok()) GTEST_SKIP() << "no IPv6";
    Table t(any6);
    Relay relay;
    SocketAddress mapped = relay.address;
    mapped.ip = *IpAddress::parse("::ffff:127.0.0.1");
    ASSERT_TRUE(t.routes->install_relay_route(peer, mapped, relay_id(5), 1).ok());
    EXPECT_EQ(t.routes->relay_of(peer), mapped);  // kept as granted
    (void)relay.socket.send_to(wrap(relay_id(5), Bytes{9}), t.address);
    Bytes buffer;
    const auto got = t.receive(buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->from, peer);
    EXPECT_EQ(buffer, Bytes{9});
    // Sending reaches the relay through the mapped form.
    EXPECT_TRUE(t.routes->route_send_datagram(Bytes{1}, peer).ok());
    EXPECT_EQ(relay.receive().size(), 20u);
}

TEST(Routes, ListenersAndFamilies) {
    os::ManualClock clock;
    auto none = RouteTable::build_listeners({}, clock);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(), "no UDP listeners");
    Table t;
    SocketAddress v6;
    v6.ip = *IpAddress::parse("::1");
    v6.port = 5;
    auto family = t.routes->select_listener(v6);
    ASSERT_FALSE(family.ok());
    EXPECT_EQ(family.error().kind(), core::ErrorKind::AddrNotAvailable);
    EXPECT_EQ(family.error().text(), "no listener for the destination family");

    // An IPv6 listener serves IPv4 destinations only when it is the
    // dual-stack one bound to the unspecified address.
    SocketAddress any6;
    any6.ip.family = IpAddress::Family::V6;
    SocketAddress loopback6;
    loopback6.ip = *IpAddress::parse("::1");
    if (!UdpSocket::bind(any6).ok() || !UdpSocket::bind(loopback6).ok()) GTEST_SKIP() << "no IPv6";
    Table dual(any6);
    for (const SocketAddress& destination : {loopback_v4(5), v6}) {
        const auto chosen = dual.routes->select_listener(destination);
        ASSERT_TRUE(chosen.ok()) << transport::format_socket_address(destination);
        EXPECT_EQ(*chosen, 0u);
    }
    Table v6_only(loopback6);
    auto v4_on_v6 = v6_only.routes->select_listener(loopback_v4(5));
    ASSERT_FALSE(v4_on_v6.ok());
    EXPECT_EQ(v4_on_v6.error().kind(), core::ErrorKind::AddrNotAvailable);
}

// Receives go round the listeners: after a datagram from one, the next
// receive starts at the one after it, so a busy listener cannot starve the
// others.
TEST(Routes, ReceivesTakeTheListenersInTurn) {
    os::ManualClock clock;
    std::vector<UdpSocket> sockets;
    sockets.push_back(bound(loopback_v4()));
    sockets.push_back(bound(loopback_v4()));
    const int second = sockets[1].fd();
    auto routes = RouteTable::build_listeners(std::move(sockets), clock).value();
    std::array<SocketAddress, 2> at{routes->listener_address(0), routes->listener_address(1)};
    for (auto& a : at) a.ip = IpAddress::v4(127, 0, 0, 1);
    Relay sender;
    (void)sender.socket.send_to(Bytes{1}, at[0]);
    (void)sender.socket.send_to(Bytes{2}, at[0]);
    (void)sender.socket.send_to(Bytes{3}, at[1]);
    std::vector<std::pair<std::size_t, std::uint8_t>> got;
    std::array<std::uint8_t, poll_receive_area> buffer{};
    // The last one sent has arrived: each receive now has a choice.
    ASSERT_TRUE(eventually([&] {
        pollfd waiting{second, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }));
    eventually([&] {
        auto r = routes->route_receive_datagram(buffer);
        if (r.ok()) got.emplace_back(r->listener, buffer[0]);
        return got.size() == 3;
    });
    EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::uint8_t>>{{0, 1}, {1, 3}, {0, 2}}));
}

TEST(Routes, SocketHandsUpWrappedDatagramsWithoutARoute) {
    os::ManualClock clock;
    auto socket = TransportSocket::bind(loopback_v4(), clock).value();
    Relay relay;
    (void)relay.socket.send_to(wrap(relay_id(2), Bytes(40, 3)), socket.local_address());
    std::array<std::uint8_t, poll_buffer_size> buffer{};
    const auto poll_one = [&](std::span<std::uint8_t> into) {
        core::Result<PollEvent> result = core::fail(core::Error(core::ErrorKind::WouldBlock, "none"));
        eventually([&] {
            result = socket_poll(socket, into);
            return result.ok();
        });
        return result;
    };
    auto event = poll_one(buffer).value();
    EXPECT_EQ(event.kind, PollEvent::Kind::Relayed);
    EXPECT_EQ(event.relay_id, relay_id(2));
    EXPECT_EQ(event.len, 40u);
    EXPECT_EQ(event.source, relay.address);
    // Inner bytes beyond the caller's capacity: nothing for the caller.
    (void)relay.socket.send_to(wrap(relay_id(2), Bytes(40, 3)), socket.local_address());
    std::array<std::uint8_t, 39> small{};
    event = poll_one(small).value();
    EXPECT_EQ(event.kind, PollEvent::Kind::Datagram);
    EXPECT_EQ(event.len, 0u);
    // A punch is one zero byte straight to the peer.
    ASSERT_TRUE(socket.send_punch(relay.address).ok());
    EXPECT_EQ(relay.receive(), Bytes{0});
    EXPECT_FALSE(socket.send_punch(loopback_v4(0)).ok());
}

}  // namespace
