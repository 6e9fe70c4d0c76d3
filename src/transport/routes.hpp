#pragma once
// The route layer of a transport socket: its bound UDP sockets (listeners),
// and for each relayed peer the relay that carries its datagrams wrapped in
// TR1. Outgoing datagrams to a relayed peer are wrapped and sent to the
// relay; wrapped datagrams arriving from a live route are unwrapped so they
// appear to come from the peer.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "platform/os/clock.hpp"
#include "transport/address.hpp"
#include "transport/datagram_sink.hpp"
#include "transport/net/udp_socket.hpp"
#include "transport/relay_wrap.hpp"

namespace tovek::transport {

inline constexpr std::chrono::seconds relay_idle_limit{30};
inline constexpr std::chrono::seconds route_sweep_interval{1};

struct Listener {
    UdpSocket socket;
    SocketAddress local;  // as the system reports it after binding
};

struct RelayRoute {
    SocketAddress relay;  // as granted, not normalised
    RelayId relay_id{};
    std::size_t listener = 0;
    os::MonotonicTime last_active{};
};

struct RouteReceived {
    SocketAddress from;  // normalised; the peer for an unwrapped datagram
    std::size_t size = 0;
    std::size_t listener = 0;
};

class RouteTable final : public DatagramSink {
public:
    // Listeners from bound sockets; "no UDP listeners" for none.
    static core::Result<std::unique_ptr<RouteTable>> build_listeners(std::vector<UdpSocket> sockets,
                                                                     const os::Clock& clock);

    // The first listener that reaches the destination's family.
    core::Result<std::size_t> select_listener(const SocketAddress& destination) const;
    // One datagram from the listeners, round robin from the receive cursor;
    // relayed datagrams of live routes come back unwrapped at the buffer's
    // start. WouldBlock when no listener had one.
    core::Result<RouteReceived> route_receive_datagram(std::span<std::uint8_t> buffer);
    // Direct, or wrapped through the peer's relay; the inner length.
    core::Result<std::size_t> route_send_datagram(std::span<const std::uint8_t> bytes, const SocketAddress& destination);
    core::Result<std::size_t> send_datagram(std::span<const std::uint8_t> bytes, const SocketAddress& to) override {
        return route_send_datagram(bytes, to);
    }
    // Connects the listener that serves the destination (or its relay).
    core::Status<> connect_route(const SocketAddress& destination);
    core::Status<> install_relay_route(const SocketAddress& peer, const SocketAddress& relay, const RelayId& relay_id,
                                       std::size_t budget);
    std::optional<SocketAddress> relay_of(const SocketAddress& peer) const;
    void sweep_routes();
    // Straight to the destination, ignoring routes; transient errors count
    // as sent.
    core::Status<> send_raw(std::span<const std::uint8_t> bytes, const SocketAddress& destination);

    const SocketAddress& listener_address(std::size_t index) const { return listeners_.at(index).local; }

private:
    RouteTable(std::vector<Listener> listeners, const os::Clock& clock);
    void sweep_locked(os::MonotonicTime now);
    std::size_t select_locked(const SocketAddress& destination) const;  // listeners_.size() when none

    using IndexKey = std::pair<SocketAddress, RelayId>;

    std::vector<Listener> listeners_;
    std::size_t receive_cursor_ = 0;
    const os::Clock* clock_;
    mutable std::mutex route_lock_;
    mutable std::mutex listener_lock_;
    std::map<SocketAddress, RelayRoute> routes_;
    std::map<IndexKey, SocketAddress> relay_index_;
    os::MonotonicTime last_sweep_{};
};

}  // namespace tovek::transport
