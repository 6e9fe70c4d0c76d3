#pragma once
// A non-blocking UDP socket over POSIX sockets. Errors carry the errno value
// as their code so callers can tell the transient network failures that the
// transport tolerates, and a datagram longer than the receive buffer is
// reported as an error instead of being cut short silently.

#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "platform/os/unique_fd.hpp"
#include "transport/address.hpp"

namespace tovek::transport {

// The error of a failed socket call: its kind follows errno, its code is
// errno and its text names the call.
core::Error socket_error(int err, const char* action);

// Refused, reset, host unreachable or network unreachable: failures that a
// datagram send counts as done.
bool is_tolerated_send_error(const core::Error& error) noexcept;
// A received datagram that did not fit the receive buffer.
bool is_message_too_long(const core::Error& error) noexcept;
inline bool is_would_block(const core::Error& error) noexcept {
    return error.kind() == core::ErrorKind::WouldBlock;
}

// The normalised form of an IPv4-mapped IPv6 address (::ffff:a.b.c.d becomes
// a.b.c.d with the same port); other addresses unchanged.
SocketAddress normalise_v4_mapped(const SocketAddress& address) noexcept;

class UdpSocket {
public:
    struct Received {
        std::size_t size = 0;
        SocketAddress from;
    };

    // A socket of the address's family bound to it; for the IPv6 unspecified
    // address the socket also serves IPv4 (IPv6-only off).
    static core::Result<UdpSocket> bind(const SocketAddress& local);

    core::Status<> set_nonblocking();
    core::Status<> set_receive_buffer(int bytes);
    core::Status<> set_broadcast();
    core::Status<> set_multicast_ttl_v4(int ttl);
    core::Status<> set_multicast_hops_v6(int hops);
    // The egress interface of IPv4 multicast sends.
    core::Status<> set_multicast_interface_v4(const IpAddress& interface_address);

    core::Result<SocketAddress> local_address() const;
    // An IPv4 target on an IPv6 socket is given in IPv4-mapped form.
    core::Status<> connect(const SocketAddress& target);
    core::Result<std::size_t> send_to(std::span<const std::uint8_t> bytes, const SocketAddress& to);
    // One datagram; EMSGSIZE (is_message_too_long) when it did not fit.
    core::Result<Received> receive_from(std::span<std::uint8_t> buffer);

    IpAddress::Family family() const noexcept { return family_; }
    int fd() const noexcept { return fd_.get(); }

private:
    UdpSocket(os::UniqueFd fd, IpAddress::Family family) noexcept : fd_(std::move(fd)), family_(family) {}
    os::UniqueFd fd_;
    IpAddress::Family family_;
};

}  // namespace tovek::transport
