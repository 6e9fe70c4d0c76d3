#pragma once
// LAN discovery: one discovery request to loopback, the IPv4 limited
// broadcast, every IPv4 interface's broadcast address and multicast group,
// and an IPv6 link-local group on every IPv6 interface; then, for two
// seconds, the replies of servers on the local network, one per call. The
// reply's advertisement is opaque here.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "transport/address.hpp"
#include "transport/datagram.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::transport {

inline constexpr std::uint16_t lan_default_port = 27777;
inline constexpr std::chrono::seconds lan_reply_window{2};
inline constexpr std::size_t max_advertisement_size = max_discovery_reply_size - header_size;  // 490
inline constexpr std::array<std::uint8_t, 4> lan_group_v4 = {239, 255, 77, 77};
// ff12::746f:7665:6b: link-local scope, then "tove", a zero and "k".
inline constexpr std::array<std::uint8_t, 16> lan_group_v6 = {0xff, 0x12, 0, 0,   0,   0,   0, 0,
                                                              0,    0,    't', 'o', 'v', 'e', 0, 'k'};

using ScanNonce = ConnectionId;

// The 512-byte request: header type 5 with the scan nonce, then zeros.
std::array<std::uint8_t, discovery_request_size> build_discovery_request(const ScanNonce& nonce) noexcept;

// The advertisement of a reply to this scan: 22 to 512 bytes, header type 6
// with the scan's nonce; nothing for anything else.
std::optional<std::span<const std::uint8_t>> read_discovery_reply(std::span<const std::uint8_t> datagram,
                                                                  const ScanNonce& nonce) noexcept;

struct LanReply {
    SocketAddress source;
    std::vector<std::uint8_t> advertisement;  // 0 to 490 bytes
};

// A reply accepted from a source: the datagram must be a reply to this scan
// and the source a local address.
std::optional<LanReply> accept_discovery_reply(std::span<const std::uint8_t> datagram, const SocketAddress& source,
                                               const ScanNonce& nonce);

struct InterfaceAddress {
    IpAddress address;
    bool up = false;  // up and running
    std::uint32_t index = 0;
    std::optional<IpAddress> broadcast;  // IPv4 interfaces that have one
};

// What discovery needs of the system, replaceable in tests so that nothing
// leaves the machine.
class LanPlatform {
public:
    virtual ~LanPlatform() = default;
    virtual core::Result<std::vector<InterfaceAddress>> interfaces() = 0;
    virtual core::Result<UdpSocket> bind(const SocketAddress& local) { return UdpSocket::bind(local); }
    virtual core::Result<std::size_t> send(UdpSocket& socket, std::span<const std::uint8_t> bytes,
                                           const SocketAddress& to) {
        return socket.send_to(bytes, to);
    }
};

// getifaddrs and real sockets.
LanPlatform& system_lan_platform() noexcept;

class LanScan {
public:
    // The next reply within the first two seconds, or nothing.
    core::Result<std::optional<LanReply>> next_reply();

    const ScanNonce& nonce() const noexcept { return nonce_; }

private:
    friend core::Result<LanScan> discover_lan(std::uint16_t, LanPlatform&, const os::Clock&, crypto::RandomSource&);
    LanScan(std::vector<UdpSocket> sockets, os::MonotonicTime start, const ScanNonce& nonce, const os::Clock& clock)
        : sockets_(std::move(sockets)), start_(start), nonce_(nonce), clock_(&clock) {}

    std::vector<UdpSocket> sockets_;
    os::MonotonicTime start_;
    std::size_t receive_cursor_ = 0;
    ScanNonce nonce_;
    const os::Clock* clock_;
};

core::Result<LanScan> discover_lan(std::uint16_t port, LanPlatform& platform = system_lan_platform(),
                                   const os::Clock& clock = os::system_clock(),
                                   crypto::RandomSource& random = crypto::system_random());

}  // namespace tovek::transport
