/*
 * Wraps the POSIX datagram calls so that addresses go in and out as SocketAddress and failures
 * come back as errors built by socket_error. UdpSocket::bind opens the descriptor and records its
 * family; connect and send_to later pass that family to to_raw, because the kernel expects an
 * address in the socket's own form, whatever form the caller used. from_raw makes the return trip
 * for received datagrams and the local address. A socket starts out blocking, so set_nonblocking
 * must be called before receive_from is used for polling.
 */
#include "transport/net/udp_socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/os_error.hpp"

namespace tovek::transport {

namespace {

struct RawAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

RawAddress to_raw(const SocketAddress& address, IpAddress::Family socket_family) {
    RawAddress raw;
    if (socket_family == IpAddress::Family::V4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&raw.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(address.port);
        const auto v4 = address.ip.ipv4();
        if (v4) std::memcpy(&in->sin_addr, v4->data(), 4);
        raw.length = sizeof(sockaddr_in);
        return raw;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&raw.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    if (address.ip.family == IpAddress::Family::V4) {
        std::uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        std::memcpy(mapped + 12, address.ip.bytes.data(), 4);
        std::memcpy(&in6->sin6_addr, mapped, 16);
    } else {
        std::memcpy(&in6->sin6_addr, address.ip.bytes.data(), 16);
        in6->sin6_flowinfo = htonl(address.flow_info);
        in6->sin6_scope_id = address.scope_id;
    }
    raw.length = sizeof(sockaddr_in6);
    return raw;
}

// A mapped IPv4 sender on a dual-stack socket comes out as an IPv6 address; normalise_v4_mapped
// turns it into plain IPv4. A family other than the two handled leaves the address at its
// defaults.
SocketAddress from_raw(const sockaddr_storage& storage) {
    SocketAddress address;
    if (storage.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
        address.ip.family = IpAddress::Family::V4;
        std::memcpy(address.ip.bytes.data(), &in->sin_addr, 4);
        address.port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        address.ip.family = IpAddress::Family::V6;
        std::memcpy(address.ip.bytes.data(), &in6->sin6_addr, 16);
        address.port = ntohs(in6->sin6_port);
        address.flow_info = ntohl(in6->sin6_flowinfo);
        // The scope is kept because an answer to a link-local sender needs the interface it came
        // from.
        address.scope_id = in6->sin6_scope_id;
    }
    return address;
}

core::Status<> set_option(int fd, int level, int name, int value, const char* action) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return core::fail(socket_error(errno, action));
    return core::ok_unit;
}

bool all_zero(const IpAddress& ip) {
    for (auto b : ip.bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

// Takes errno as an argument, so it is read right after the failed call and before the string work
// here can change it. The text reads like "cannot bind UDP socket: " followed by the system's
// description.
core::Error socket_error(int err, const char* action) {
    std::string message(action);
    message += ": ";
    message += os::errno_text(err);
    return core::Error::with_code(os::error_kind_from_errno(err), static_cast<std::uint32_t>(err), std::move(message));
}

bool is_tolerated_send_error(const core::Error& error) noexcept {
    switch (error.kind()) {
    case core::ErrorKind::ConnectionRefused:
    case core::ErrorKind::ConnectionReset:
    case core::ErrorKind::HostUnreachable:
    case core::ErrorKind::NetworkUnreachable: return true;
    default: return false;
    }
}

bool is_message_too_long(const core::Error& error) noexcept {
    const auto code = error.code();
    // EMSGSIZE has no kind of its own and falls under Other, so the code must be compared as well.
    return error.kind() == core::ErrorKind::Other && code && *code == static_cast<std::uint32_t>(EMSGSIZE);
}

SocketAddress normalise_v4_mapped(const SocketAddress& address) noexcept {
    if (address.ip.family != IpAddress::Family::V6) return address;
    // The value is empty for an IPv6 address that is not a mapped one, and such an address passes
    // through with its scope and flow intact.
    const auto v4 = address.ip.ipv4();
    if (!v4) return address;
    SocketAddress out;
    out.ip = IpAddress::v4((*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
    out.port = address.port;
    return out;
}

core::Result<UdpSocket> UdpSocket::bind(const SocketAddress& local) {
    const auto family = local.ip.family;
    const int fd = ::socket(family == IpAddress::Family::V4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return core::fail(socket_error(errno, "cannot open UDP socket"));
    // The descriptor gets its owner before anything else can fail, so the error returns below
    // close it.
    UdpSocket socket(os::UniqueFd(fd), family);
    // The option has to be set before the bind to take effect. A socket for a specific IPv6
    // address keeps the system's setting.
    if (family == IpAddress::Family::V6 && all_zero(local.ip))
        TOVEK_TRY_STATUS(set_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 0, "cannot make UDP socket dual-stack"));
    const RawAddress raw = to_raw(local, family);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&raw.storage), raw.length) != 0)
        return core::fail(socket_error(errno, "cannot bind UDP socket"));
    return socket;
}

core::Status<> UdpSocket::set_nonblocking() {
    // The current flags are read first so that adding O_NONBLOCK does not clear the others.
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return core::fail(socket_error(errno, "cannot make UDP socket non-blocking"));
    return core::ok_unit;
}

core::Status<> UdpSocket::set_receive_buffer(int bytes) {
    return set_option(fd_.get(), SOL_SOCKET, SO_RCVBUF, bytes, "cannot set UDP receive buffer");
}

core::Status<> UdpSocket::set_broadcast() {
    // Without this option the kernel refuses a send to a broadcast address.
    return set_option(fd_.get(), SOL_SOCKET, SO_BROADCAST, 1, "cannot allow broadcast");
}

core::Status<> UdpSocket::set_multicast_ttl_v4(int ttl) {
    return set_option(fd_.get(), IPPROTO_IP, IP_MULTICAST_TTL, ttl, "cannot set multicast time-to-live");
}

core::Status<> UdpSocket::set_multicast_hops_v6(int hops) {
    return set_option(fd_.get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops, "cannot set multicast hop limit");
}

core::Status<> UdpSocket::set_multicast_interface_v4(const IpAddress& interface_address) {
    // This option takes an address rather than an int, so it cannot go through set_option.
    in_addr addr{};
    std::memcpy(&addr, interface_address.bytes.data(), 4);
    if (::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) != 0)
        return core::fail(socket_error(errno, "cannot choose multicast interface"));
    return core::ok_unit;
}

// After a bind to port 0 this tells which port the system chose.
core::Result<SocketAddress> UdpSocket::local_address() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return core::fail(socket_error(errno, "cannot read UDP socket address"));
    return from_raw(storage);
}

// On a datagram socket this sends nothing; it fixes the peer, and the kernel then drops datagrams
// from other sources.
core::Status<> UdpSocket::connect(const SocketAddress& target) {
    const RawAddress raw = to_raw(target, family_);
    if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&raw.storage), raw.length) != 0)
        return core::fail(socket_error(errno, "cannot connect UDP socket"));
    return core::ok_unit;
}

core::Result<std::size_t> UdpSocket::send_to(std::span<const std::uint8_t> bytes, const SocketAddress& to) {
    // An IPv4 socket can still reach a mapped IPv6 target, as to_raw extracts the IPv4 part. Other
    // IPv6 targets get the error a system call would give, without making one.
    if (family_ == IpAddress::Family::V4 && to.ip.family == IpAddress::Family::V6 && !to.ip.ipv4())
        return core::fail(socket_error(EAFNOSUPPORT, "cannot send UDP datagram"));
    const RawAddress raw = to_raw(to, family_);
    const ssize_t sent = ::sendto(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&raw.storage), raw.length);
    if (sent < 0) return core::fail(socket_error(errno, "cannot send UDP datagram"));
    return static_cast<std::size_t>(sent);
}

core::Result<UdpSocket::Received> UdpSocket::receive_from(std::span<std::uint8_t> buffer) {
    sockaddr_storage storage{};
    iovec io{buffer.data(), buffer.size()};
    // recvmsg is used because it reports the message flags, which carry the truncation mark tested
    // below.
    msghdr message{};
    message.msg_name = &storage;
    message.msg_namelen = sizeof storage;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    ssize_t got;
    do {
        got = ::recvmsg(fd_.get(), &message, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return core::fail(socket_error(errno, "cannot receive UDP datagram"));
    // Linux cuts an oversized datagram to the buffer and flags it; the
    // datagram is gone either way, and a cut one must never be read.
    if (message.msg_flags & MSG_TRUNC) return core::fail(socket_error(EMSGSIZE, "cannot receive UDP datagram"));
    // A size of zero is a valid empty datagram, not the end of a stream.
    return Received{static_cast<std::size_t>(got), from_raw(storage)};
}

}  // namespace tovek::transport
