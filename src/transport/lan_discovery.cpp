/*
 * Sends one discovery request out of several sockets, then collects the answers by polling those
 * same sockets. discover_lan lists the interface addresses through a LanPlatform, opens a wildcard
 * socket plus one for each usable address, and moves them into a LanScan with the nonce and the
 * start time. LanScan::next_reply delivers at most one datagram per call and hands it to
 * accept_discovery_reply, which leaves the size, type and nonce checks to read_discovery_reply.
 * The nonce ties a reply to its scan, so the request and the checks must use the same one.
 */
#include "transport/lan_discovery.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace tovek::transport {

namespace {

// Any family other than AF_INET is read as IPv6, so the caller must filter first, as interfaces()
// does.
IpAddress ip_of(const sockaddr* address) {
    IpAddress ip;
    if (address->sa_family == AF_INET) {
        ip.family = IpAddress::Family::V4;
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    } else {
        ip.family = IpAddress::Family::V6;
        std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    }
    return ip;
}

class SystemLanPlatform final : public LanPlatform {
public:
    core::Result<std::vector<InterfaceAddress>> interfaces() override {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return core::fail(socket_error(errno, "cannot list network interfaces"));
        std::vector<InterfaceAddress> out;
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            // getifaddrs may list an interface without an address, so the null test must come
            // before the family is read.
            if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
            InterfaceAddress entry;
            entry.address = ip_of(i->ifa_addr);
            entry.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
            entry.index = ::if_nametoindex(i->ifa_name);
            // The broadcast field shares its storage with the peer address of a point-to-point
            // link; IFF_BROADCAST tells which of the two it holds.
            if (i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
                entry.broadcast = ip_of(i->ifa_broadaddr);
            out.push_back(entry);
        }
        ::freeifaddrs(list);
        return out;
    }
};

bool excluded(const IpAddress& ip) {
    const auto& b = ip.bytes;
    if (ip.family == IpAddress::Family::V4) return (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) || b[0] == 127;
    const bool zero_prefix = std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; });
    return zero_prefix && (b[15] == 0 || b[15] == 1);
}

bool link_local_v6(const IpAddress& ip) {
    // Tests for fe80::/10, whose last two prefix bits sit at the top of the second byte: fe80 and
    // febf match, while fec0 gives 0xc0 after the mask and does not.
    return ip.family == IpAddress::Family::V6 && ip.bytes[0] == 0xfe && (ip.bytes[1] & 0xc0) == 0x80;
}

SocketAddress at(const IpAddress& ip, std::uint16_t port, std::uint32_t scope = 0) {
    SocketAddress a;
    a.ip = ip;
    a.port = port;
    a.scope_id = scope;
    return a;
}

}  // namespace

LanPlatform& system_lan_platform() noexcept {
    static SystemLanPlatform platform;
    return platform;
}

std::array<std::uint8_t, discovery_request_size> build_discovery_request(const ScanNonce& nonce) noexcept {
    std::array<std::uint8_t, discovery_request_size> request{};
    write_header(request, DatagramType::DiscoveryRequest, nonce);
    return request;
}

std::optional<std::span<const std::uint8_t>> read_discovery_reply(std::span<const std::uint8_t> datagram,
                                                                  const ScanNonce& nonce) noexcept {
    if (datagram.size() > max_discovery_reply_size) return std::nullopt;
    const auto header = read_transport_header(datagram);
    if (!header || header->type != static_cast<std::uint8_t>(DatagramType::DiscoveryReply) || header->id != nonce)
        return std::nullopt;
    // This is a view into the datagram, valid only as long as the caller's buffer. A reply that is
    // all header yields an empty advertisement, which still counts as a reply.
    return datagram.subspan(header_size);
}

std::optional<LanReply> accept_discovery_reply(std::span<const std::uint8_t> datagram, const SocketAddress& source,
                                               const ScanNonce& nonce) {
    const auto advertisement = read_discovery_reply(datagram, nonce);
    if (!advertisement || !is_local_address(source.ip)) return std::nullopt;
    // The advertisement is copied because next_reply receives into a buffer on its own stack.
    return LanReply{source, std::vector<std::uint8_t>(advertisement->begin(), advertisement->end())};
}

core::Result<LanScan> discover_lan(std::uint16_t port, LanPlatform& platform, const os::Clock& clock,
                                   crypto::RandomSource& random) {
    std::vector<UdpSocket> sockets;
    TOVEK_TRY(UdpSocket first, platform.bind(at(IpAddress::v4(0, 0, 0, 0), 0)));
    TOVEK_TRY_STATUS(first.set_nonblocking());
    TOVEK_TRY_STATUS(first.set_broadcast());
    sockets.push_back(std::move(first));

    ScanNonce nonce{};
    TOVEK_TRY_STATUS(random.fill(nonce));
    const auto request = build_discovery_request(nonce);
    // The loopback send must succeed or the scan fails; the broadcast and multicast sends may
    // fail, since a network can lack a route for them.
    TOVEK_TRY_STATUS(platform.send(sockets[0], request, at(IpAddress::v4(127, 0, 0, 1), port)));
    (void)platform.send(sockets[0], request, at(IpAddress::v4(255, 255, 255, 255), port));

    TOVEK_TRY(std::vector<InterfaceAddress> interfaces, platform.interfaces());
    std::set<std::uint32_t> v6_indexes;
    for (const InterfaceAddress& entry : interfaces) {
        if (!entry.up || excluded(entry.address)) continue;
        if (entry.address.family == IpAddress::Family::V4) {
            auto bound = platform.bind(at(entry.address, 0));
            // An address that cannot be bound is skipped and the others go on, but a failure to
            // set an option on a bound socket ends the whole scan.
            if (!bound.ok()) continue;
            UdpSocket socket = std::move(bound).value();
            TOVEK_TRY_STATUS(socket.set_nonblocking());
            TOVEK_TRY_STATUS(socket.set_broadcast());
            TOVEK_TRY_STATUS(socket.set_multicast_ttl_v4(1));
            // Binding does not choose the multicast egress on Linux; this
            // does. Where it cannot, the system's choice stands.
            (void)socket.set_multicast_interface_v4(entry.address);
            if (entry.broadcast) (void)platform.send(socket, request, at(*entry.broadcast, port));
            (void)platform.send(socket, request,
                                at(IpAddress::v4(lan_group_v4[0], lan_group_v4[1], lan_group_v4[2], lan_group_v4[3]),
                                   port));
            sockets.push_back(std::move(socket));
            continue;
        }
        // A link-local address means nothing without its interface, so index 0 is refused. The
        // insert comes last so that only usable entries claim an index, which gives one request
        // per interface even when it has several link-local addresses.
        if (!link_local_v6(entry.address) || entry.index == 0 || !v6_indexes.insert(entry.index).second) continue;
        auto bound = platform.bind(at(entry.address, 0, entry.index));
        if (!bound.ok()) continue;
        UdpSocket socket = std::move(bound).value();
        TOVEK_TRY_STATUS(socket.set_nonblocking());
        TOVEK_TRY_STATUS(socket.set_multicast_hops_v6(1));
        (void)platform.send(socket, request, at(IpAddress::v6(lan_group_v6), port, entry.index));
        sockets.push_back(std::move(socket));
    }
    // The window starts here, after the sends, so time spent opening sockets does not shorten it.
    // The scan keeps a pointer to the clock, which must outlive it.
    return LanScan(std::move(sockets), clock.now_monotonic(), nonce, clock);
}

// An empty result can mean that the window is over, that no socket has a datagram waiting, or that
// the datagram just read was not acceptable. It is therefore no sign that the queues are empty.
core::Result<std::optional<LanReply>> LanScan::next_reply() {
    using Reply = std::optional<LanReply>;
    if (clock_->now_monotonic() - start_ >= lan_reply_window) return Reply{};
    // The spare byte lets a datagram one byte over the limit arrive whole and be refused by its
    // size; a longer one comes back as a message-too-long error.
    std::array<std::uint8_t, max_discovery_reply_size + 1> area;
    const std::size_t count = sockets_.size();
    for (std::size_t step = 0; step < count; ++step) {
        // Starts after the socket that delivered last, so a busy one cannot starve the rest. With
        // three sockets and the cursor at 2 the order is 2, 0, 1; a datagram from socket 0 moves
        // the cursor to 1.
        const std::size_t index = (receive_cursor_ + step) % count;
        auto received = sockets_[index].receive_from(area);
        if (!received.ok()) {
            const core::Error& e = received.error();
            if (is_tolerated_send_error(e) || is_would_block(e) || is_message_too_long(e)) continue;
            return core::fail(std::move(received).error());
        }
        receive_cursor_ = (index + 1) % count;
        return accept_discovery_reply(std::span(area).first(received->size), received->from, nonce_);
    }
    return Reply{};
}

}  // namespace tovek::transport
