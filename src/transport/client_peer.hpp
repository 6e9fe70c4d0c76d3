#pragma once
// The client side of one encrypted connection to one server address: the
// hello, the answer to a cookie reply, the server certificate and pinned-key
// check, the handshake finish, waiting for the server's first sealed
// datagram while repeating the latest handshake datagram every 250 ms, and
// giving up after 5 s. Once confirmed, the connection runs its own timers.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "transport/connection.hpp"
#include "transport/datagram_sink.hpp"

namespace tovek::transport {

inline constexpr std::chrono::milliseconds handshake_resend_interval{250};
inline constexpr std::chrono::seconds handshake_time_limit{5};

class ClientPeer {
public:
    // Checks the address, draws the connection id, starts the handshake and
    // sends the hello.
    static core::Result<ClientPeer> start(DatagramSink& route, const SocketAddress& peer,
                                          std::shared_ptr<const LocalIdentity> identity,
                                          std::optional<IdentityKey> pinned, os::MonotonicTime now,
                                          crypto::RandomSource& random = crypto::system_random());

    // One transport datagram from the peer's address; the length of a
    // delivered payload written into buffer (0 for none).
    core::Result<std::size_t> receive(DatagramSink& route, std::span<const std::uint8_t> datagram,
                                      std::span<std::uint8_t> buffer, os::MonotonicTime now);
    // Retransmission, the deadline and, once confirmed, the key timers.
    core::Status<> service(DatagramSink& route, os::MonotonicTime now);

    bool confirmed() const noexcept { return confirmed_; }
    const std::optional<core::Error>& failure() const noexcept { return failure_; }
    // Confirmed, nothing failed, current keys held.
    bool is_established() const noexcept;
    const Connection& connection() const noexcept { return connection_; }
    Connection& connection() noexcept { return connection_; }
    const SocketAddress& peer_address() const noexcept { return peer_; }
    // The stored handshake datagram (empty once confirmed).
    std::span<const std::uint8_t> handshake_datagram() const noexcept {
        return std::span(datagram_).first(datagram_size_);
    }

private:
    ClientPeer(Connection connection, const SocketAddress& peer, std::shared_ptr<const LocalIdentity> identity,
               std::optional<IdentityKey> pinned, const ConnectionId& id, os::MonotonicTime now);
    core::Status<> send_stored(DatagramSink& route, os::MonotonicTime now);
    core::Status<> take_response(DatagramSink& route, std::span<const std::uint8_t> datagram, os::MonotonicTime now);

    Connection connection_;
    std::array<std::uint8_t, max_datagram_size> datagram_{};
    std::size_t datagram_size_ = 0;
    std::optional<HandshakeState> handshake_;
    os::MonotonicTime started_;
    os::MonotonicTime last_sent_;
    SocketAddress peer_;
    std::shared_ptr<const LocalIdentity> identity_;
    ConnectionId id_{};
    std::optional<core::Error> failure_;
    std::optional<IdentityKey> pinned_;
    bool confirmed_ = false;
};

}  // namespace tovek::transport
