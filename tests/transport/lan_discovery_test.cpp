// LAN discovery: the request and reply layouts, the reply checks, the sends
// of one scan over a stand-in platform that lets only loopback traffic
// leave, and replies from a responder on 127.0.0.1.

#include <gtest/gtest.h>

#include <thread>

#include "eventually.hpp"
#include "memory_link.hpp"
#include "transport/support/test_responder.hpp"
#include "transport/lan_discovery.hpp"

using namespace tovek;
using namespace tovek::transport;
using namespace tovek::test;
using namespace std::chrono_literals;

namespace {

ScanNonce nonce_of(std::uint8_t fill) {
    ScanNonce n;
    n.fill(fill);
    return n;
}

Bytes reply(const ScanNonce& nonce, std::size_t size, std::uint8_t type = 6) {
    Bytes d(std::max(size, header_size), 0x61);
    write_header(d, static_cast<DatagramType>(type), nonce);
    d.resize(size);
    return d;
}

SocketAddress at(std::string_view ip, std::uint16_t port = 27777) {
    SocketAddress a;
    a.ip = *IpAddress::parse(ip);
    a.port = port;
    return a;
}

TEST(LanDiscovery, RequestLayout) {
    const auto request = build_discovery_request(nonce_of(9));
    EXPECT_EQ(request.size(), 512u);
    const auto header = read_transport_header(request);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->type, 5);
    EXPECT_EQ(header->id, nonce_of(9));
    EXPECT_TRUE(std::all_of(request.begin() + 22, request.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(LanDiscovery, RepliesAreCheckedForLayoutNonceAndSource) {
    const ScanNonce nonce = nonce_of(1);
    struct Case {
        const char* name;
        Bytes datagram;
        const char* source;
        std::optional<std::size_t> advertisement;
    };
    Bytes version1 = reply(nonce, 30);
    version1[4] = 1;
    const Case cases[] = {
        {"22 bytes", reply(nonce, 22), "192.168.1.4", 0},
        {"512 bytes", reply(nonce, 512), "10.1.2.3", 490},
        {"513 bytes", reply(nonce, 513), "10.1.2.3", std::nullopt},
        {"21 bytes", reply(nonce, 21), "10.1.2.3", std::nullopt},
        {"stale nonce", reply(nonce_of(2), 40), "10.1.2.3", std::nullopt},
        {"a request", reply(nonce, 40, 5), "10.1.2.3", std::nullopt},
        {"version 1", version1, "10.1.2.3", std::nullopt},
        {"public source", reply(nonce, 40), "203.0.113.7", std::nullopt},
        {"172.16/12", reply(nonce, 40), "172.31.0.1", 18},
        {"169.254/16", reply(nonce, 40), "169.254.9.9", 18},
        {"127/8", reply(nonce, 40), "127.0.0.2", 18},
        {"fe80::/10", reply(nonce, 40), "fe80::1", 18},
        {"fc00::/7", reply(nonce, 40), "fd12::1", 18},
        {"global IPv6", reply(nonce, 40), "2001:db8::1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto accepted = accept_discovery_reply(c.datagram, at(c.source), nonce);
        ASSERT_EQ(accepted.has_value(), c.advertisement.has_value());
        if (accepted) {
            EXPECT_EQ(accepted->advertisement.size(), *c.advertisement);
            EXPECT_EQ(accepted->source, at(c.source));
        }
    }
}

// Binds every socket on loopback and lets only loopback sends out; the rest
// are recorded.
class LoopbackOnlyPlatform final : public LanPlatform {
public:
    std::vector<InterfaceAddress> list;
    std::vector<SocketAddress> sends;
    std::vector<SocketAddress> binds;
    core::Result<std::vector<InterfaceAddress>> interfaces() override { return list; }
    core::Result<UdpSocket> bind(const SocketAddress& local) override {
        binds.push_back(local);
        if (local.ip.family == IpAddress::Family::V6) return UdpSocket::bind(at("::1", 0));
        return UdpSocket::bind(loopback_v4());
    }
    core::Result<std::size_t> send(UdpSocket& socket, std::span<const std::uint8_t> bytes,
                                   const SocketAddress& to) override {
        sends.push_back(to);
        if (to.ip == IpAddress::v4(127, 0, 0, 1)) return socket.send_to(bytes, to);
        return bytes.size();
    }
};

TEST(LanDiscovery, OneScanSendsToEveryTarget) {
    if (!UdpSocket::bind(at("::1", 0)).ok()) GTEST_SKIP() << "no IPv6 loopback";
    LoopbackOnlyPlatform platform;
    InterfaceAddress eth{*IpAddress::parse("192.0.2.2"), true, 2, *IpAddress::parse("192.0.2.255")};
    InterfaceAddress ll1{*IpAddress::parse("fe80::1"), true, 2, std::nullopt};
    InterfaceAddress ll2{*IpAddress::parse("fe80::2"), true, 2, std::nullopt};
    InterfaceAddress lo{*IpAddress::parse("127.0.0.1"), true, 1, std::nullopt};
    InterfaceAddress lo6{*IpAddress::parse("::1"), true, 1, std::nullopt};
    InterfaceAddress down{*IpAddress::parse("10.0.0.5"), false, 3, *IpAddress::parse("10.0.0.255")};
    InterfaceAddress global6{*IpAddress::parse("fd00::2"), true, 2, std::nullopt};
    InterfaceAddress unspecified{*IpAddress::parse("0.0.0.0"), true, 5, *IpAddress::parse("0.0.0.255")};
    InterfaceAddress unspecified6{*IpAddress::parse("::"), true, 6, std::nullopt};
    platform.list = {eth, ll1, ll2, lo, lo6, down, global6, unspecified, unspecified6};
    os::ManualClock clock;
    FixedRandom random(0x33);
    const std::uint16_t port = 40999;
    auto scan = discover_lan(port, platform, clock, random).value();
    // The wildcard socket, one per usable IPv4 interface, one per link-local
    // IPv6 interface index.
    EXPECT_EQ(platform.binds, (std::vector<SocketAddress>{at("0.0.0.0", 0), at("192.0.2.2", 0), [] {
                  SocketAddress ll = at("fe80::1", 0);
                  ll.scope_id = 2;
                  return ll;
              }()}));
    SocketAddress group6 = at("ff12::746f:7665:6b", port);
    group6.scope_id = 2;
    EXPECT_EQ(platform.sends, (std::vector<SocketAddress>{at("127.0.0.1", port), at("255.255.255.255", port),
                                                          at("192.0.2.255", port), at("239.255.77.77", port),
                                                          group6}));
}

TEST(LanDiscovery, RepliesFromALoopbackServerWithinTwoSeconds) {
    LoopbackOnlyPlatform platform;
    os::ManualClock clock;
    auto server = UdpSocket::bind(loopback_v4()).value();
    server.set_nonblocking().value();
    const SocketAddress server_address = server.local_address().value();
    auto scan = discover_lan(server_address.port, platform, clock).value();

    std::array<std::uint8_t, 1024> buffer;
    core::Result<UdpSocket::Received> request = core::fail(core::Error(core::ErrorKind::WouldBlock, "none"));
    ASSERT_TRUE(eventually([&] { return (request = server.receive_from(buffer)).ok(); }));
    ASSERT_EQ(request->size, 512u);
    const auto header = read_transport_header(std::span(buffer).first(request->size));
    ASSERT_TRUE(header && header->type == 5);
    EXPECT_EQ(header->id, scan.nonce());

    Bytes good = reply(scan.nonce(), 22 + 5);
    std::copy_n("hello", 5, good.begin() + 22);
    const SocketAddress to = request->from;
    (void)server.send_to(reply(nonce_of(0xee), 30), to);  // another scan's
    (void)server.send_to(good, to);
    (void)server.send_to(Bytes(600, 1), to);  // too long for the receive area
    (void)server.send_to(reply(scan.nonce(), 30), to);

    // Of the four, the reply to this scan and the one after the oversized
    // datagram are handed out, one per call.
    std::vector<LanReply> replies;
    eventually([&] {
        if (auto r = scan.next_reply().value()) replies.push_back(std::move(*r));
        return replies.size() >= 2;
    }, 300ms);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].source, server_address);
    EXPECT_EQ(replies[0].advertisement, (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(replies[1].advertisement.size(), 8u);

    // At 2 s nothing more is handed out, though a reply is waiting.
    (void)server.send_to(good, to);
    clock.advance(2s);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(scan.next_reply().value(), std::nullopt);
}

TEST(LanDiscovery, SystemInterfacesIncludeLoopback) {
    const auto list = system_lan_platform().interfaces().value();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const InterfaceAddress& i) {
        return i.address == IpAddress::v4(127, 0, 0, 1) && i.up;
    }));
}

}  // namespace
