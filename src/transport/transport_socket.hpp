#pragma once
// The UDP endpoint of one encrypted client connection: a bound non-blocking
// socket with its route table, and behind the socket lock the one client
// connection it may carry. Nothing runs by itself: the owner calls service
// and socket_poll from its loop and sends with socket_send.

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "transport/client_peer.hpp"
#include "transport/routes.hpp"

namespace tovek::transport {

inline constexpr std::size_t socket_receive_buffer_bytes = 1'048'576;
inline constexpr std::size_t poll_receive_area = max_relay_datagram_size + 1;  // 1220
inline constexpr std::size_t poll_buffer_size = max_payload_size + 1;          // what callers pass: 1154
inline constexpr std::size_t probe_size = 37;
inline constexpr std::array<std::uint8_t, 5> probe_magic = {'T', 'K', 'N', 'P', 1};
inline constexpr std::chrono::microseconds advance_handshake_budget{250};

struct PollEvent {
    enum class Kind : std::uint8_t { Probe, Datagram, Relayed };
    Kind kind = Kind::Datagram;
    SocketAddress source;
    std::size_t len = 0;                   // Datagram, Relayed: bytes written into the caller's buffer
    RelayId relay_id{};                    // Relayed
    std::array<std::uint8_t, 32> probe{};  // Probe: the bytes after the probe header
};

class TransportSocket {
public:
    // A socket bound to the local address (the IPv6 unspecified address
    // serves IPv4 too), with a 1 MiB receive buffer, non-blocking, Idle.
    static core::Result<TransportSocket> bind(const SocketAddress& local, const os::Clock& clock = os::system_clock(),
                                              crypto::RandomSource& random = crypto::system_random());
    // Binds to the unspecified address of the destination's family and
    // starts a connection to it.
    static core::Result<TransportSocket> connect(const SocketAddress& destination,
                                                 std::shared_ptr<const LocalIdentity> identity,
                                                 std::optional<IdentityKey> pinned,
                                                 const os::Clock& clock = os::system_clock(),
                                                 crypto::RandomSource& random = crypto::system_random());

    TransportSocket(TransportSocket&&) noexcept;
    TransportSocket& operator=(TransportSocket&&) noexcept;
    ~TransportSocket();

    // Route sweep, then the connection's retransmission, deadline and key
    // timers.
    core::Status<> service();
    static constexpr std::chrono::nanoseconds poll_interval() noexcept { return std::chrono::milliseconds(2); }

    bool is_established() const;
    std::optional<core::Error> failure() const;
    std::optional<std::string> failure_text() const;
    std::optional<SocketAddress> peer_address() const;
    // The peer's authenticated identity key (and Noise static key) once
    // current keys exist, for the peer's exact address.
    std::optional<std::array<std::uint8_t, 32>> peer_key(const SocketAddress& address) const;
    std::optional<std::array<std::uint8_t, 32>> peer_second_key(const SocketAddress& address) const;
    std::optional<ConnectionStats> connection_stats(const SocketAddress& address) const;

    // One service step, then at most 250 µs of receiving until established.
    core::Result<bool> advance_handshake();
    core::Status<> use_relay(const SocketAddress& relay, const SocketAddress& peer, const RelayId& relay_id);
    core::Status<> send_punch(const SocketAddress& peer);
    // Unencrypted bytes straight to the destination, outside any connection
    // (an endpoint probe); transient send errors count as sent.
    core::Status<> send_raw(std::span<const std::uint8_t> bytes, const SocketAddress& destination);
    std::optional<SocketAddress> relay_of(const SocketAddress& peer) const;

    // The address the system gave the socket.
    const SocketAddress& local_address() const;

private:
    struct State;
    explicit TransportSocket(std::unique_ptr<State> state) noexcept;

    friend core::Result<TransportSocket> socket_connect(TransportSocket, const SocketAddress&,
                                                        std::shared_ptr<const LocalIdentity>,
                                                        std::optional<IdentityKey>);
    friend core::Result<PollEvent> socket_poll(TransportSocket&, std::span<std::uint8_t>);
    friend core::Result<std::size_t> socket_send(TransportSocket&, std::span<const std::uint8_t>,
                                                 const SocketAddress&);

    std::unique_ptr<State> state_;
};

// Starts a connection on an Idle socket; the socket is dropped on failure.
core::Result<TransportSocket> socket_connect(TransportSocket socket, const SocketAddress& destination,
                                             std::shared_ptr<const LocalIdentity> identity,
                                             std::optional<IdentityKey> pinned);
// Receives and dispatches at most one datagram. WouldBlock when none waits.
core::Result<PollEvent> socket_poll(TransportSocket& socket, std::span<std::uint8_t> buffer);
// Seals and sends a payload to the connection's peer; before the connection
// is established the payload is dropped and its length returned.
core::Result<std::size_t> socket_send(TransportSocket& socket, std::span<const std::uint8_t> payload,
                                      const SocketAddress& destination);

}  // namespace tovek::transport
