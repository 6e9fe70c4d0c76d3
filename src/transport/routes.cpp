/*
 * Decides which socket carries a datagram and whether it travels through a relay. routes_ leads
 * from a peer to its relay, and relay_index_ leads from the relay's normalised address and relay
 * id back to the peer, so installing and sweeping must keep the two in step. Sending wraps by the
 * first map, receiving unwraps by the second, and both renew the route's last_active. Where both
 * locks are held, route_lock_ is taken before listener_lock_; the opposite order could deadlock.
 */
#include "transport/routes.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "transport/errors.hpp"

namespace tovek::transport {

namespace {

bool is_unspecified(const IpAddress& ip) {
    return std::all_of(ip.bytes.begin(), ip.bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool all_zero(const RelayId& id) {
    return std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

RouteTable::RouteTable(std::vector<Listener> listeners, const os::Clock& clock)
    : listeners_(std::move(listeners)), clock_(&clock), last_sweep_(clock.now_monotonic()) {}

core::Result<std::unique_ptr<RouteTable>> RouteTable::build_listeners(std::vector<UdpSocket> sockets,
                                                                      const os::Clock& clock) {
    if (sockets.empty()) return core::fail(transport_error(TransportError::NoListeners));
    std::vector<Listener> listeners;
    listeners.reserve(sockets.size());
    for (auto& socket : sockets) {
        // On failure the sockets still in the list close as it goes.
        TOVEK_TRY(SocketAddress local, socket.local_address());
        listeners.push_back(Listener{std::move(socket), local});
    }
    return std::unique_ptr<RouteTable>(new RouteTable(std::move(listeners), clock));
}

std::size_t RouteTable::select_locked(const SocketAddress& destination) const {
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        const IpAddress& local = listeners_[i].local.ip;
        if (destination.ip.family == IpAddress::Family::V4) {
            if (local.family == IpAddress::Family::V4 || is_unspecified(local)) return i;
        } else if (local.family == IpAddress::Family::V6) {
            return i;
        }
    }
    return listeners_.size();
}

core::Result<std::size_t> RouteTable::select_listener(const SocketAddress& destination) const {
    std::lock_guard listener_guard(listener_lock_);
    const std::size_t index = select_locked(destination);
    if (index == listeners_.size()) return core::fail(transport_error(TransportError::NoListenerForFamily));
    return index;
}

core::Result<RouteReceived> RouteTable::route_receive_datagram(std::span<std::uint8_t> buffer) {
    const std::size_t count = listeners_.size();
    for (std::size_t step = 0; step < count; ++step) {
        // Starts after the listener that last gave a datagram, so a busy one cannot starve the
        // rest: with three listeners and the cursor at 2, the order is 2, 0, 1. The cursor is not
        // under a lock, so calls must not overlap.
        const std::size_t index = (receive_cursor_ + step) % count;
        auto received = listeners_[index].socket.receive_from(buffer);
        if (!received.ok()) {
            if (is_would_block(received.error())) continue;
            return core::fail(std::move(received).error());
        }
        receive_cursor_ = (index + 1) % count;
        RouteReceived out{normalise_v4_mapped(received->from), received->size, index};

        const auto wrapped = read_relay_wrap(buffer.first(out.size));
        // The tag alone does not make a datagram relayed. Without a live route for this sender and
        // relay id, the bytes go back unchanged, header included, with the sender's own address.
        if (wrapped) {
            std::lock_guard route_guard(route_lock_);
            const auto entry = relay_index_.find(IndexKey{out.from, wrapped->relay_id});
            if (entry != relay_index_.end()) {
                const auto route = routes_.find(entry->second);
                const auto now = clock_->now_monotonic();
                // Age is tested here as well because sweeping is periodic and an expired route may
                // still be in the map. At exactly 30 seconds it is expired, the same limit as in
                // sweep_locked.
                if (route != routes_.end() && now - route->second.last_active < relay_idle_limit) {
                    route->second.last_active = now;
                    // Source and target overlap, hence memmove: of 119 bytes received, the last
                    // 100 move to the front. The view in wrapped no longer shows the inner
                    // datagram after this.
                    std::memmove(buffer.data(), buffer.data() + relay_header_size, out.size - relay_header_size);
                    return RouteReceived{entry->second, out.size - relay_header_size, index};
                }
            }
        }
        return out;
    }
    return core::fail(core::Error(core::ErrorKind::WouldBlock, "no datagram waiting"));
}

core::Result<std::size_t> RouteTable::route_send_datagram(std::span<const std::uint8_t> bytes,
                                                          const SocketAddress& destination) {
    // Held through the send, because route points into routes_ and a sweep or a new grant on
    // another thread could erase that entry.
    std::lock_guard route_guard(route_lock_);
    const auto route = routes_.find(destination);
    if (route == routes_.end()) {
        std::size_t index;
        {
            std::lock_guard listener_guard(listener_lock_);
            index = select_locked(destination);
        }
        if (index == listeners_.size()) return core::fail(transport_error(TransportError::NoListenerForFamily));
        return listeners_[index].socket.send_to(bytes, destination);
    }
    // Refuses more than 1200 bytes here, before write_relay_wrap would assert on them and overrun
    // the fixed array.
    if (bytes.size() > max_relay_datagram_size - relay_header_size)
        return core::fail(core::invalid_input("relayed datagram too large"));
    std::array<std::uint8_t, max_relay_datagram_size> wrapped;
    const std::size_t length = write_relay_wrap(wrapped, route->second.relay_id, bytes);
    auto sent = listeners_[route->second.listener].socket.send_to(std::span(wrapped).first(length),
                                                                   route->second.relay);
    // A tolerated error counts as sent: the route is renewed and the full length returned. That
    // length excludes the header, so 100 bytes report 100 although 119 went to the relay.
    if (!sent.ok() && !is_tolerated_send_error(sent.error())) return core::fail(std::move(sent).error());
    route->second.last_active = clock_->now_monotonic();
    return bytes.size();
}

core::Status<> RouteTable::connect_route(const SocketAddress& destination) {
    std::lock_guard route_guard(route_lock_);
    const auto route = routes_.find(destination);
    if (route != routes_.end()) return listeners_[route->second.listener].socket.connect(route->second.relay);
    std::size_t index;
    {
        std::lock_guard listener_guard(listener_lock_);
        index = select_locked(destination);
    }
    if (index == listeners_.size()) return core::fail(transport_error(TransportError::NoListenerForFamily));
    return listeners_[index].socket.connect(destination);
}

core::Status<> RouteTable::install_relay_route(const SocketAddress& peer, const SocketAddress& relay,
                                               const RelayId& relay_id, std::size_t budget) {
    // Chosen for the relay's address family, not the peer's, since the relay is where the wrapped
    // datagrams go. It also releases listener_lock_ before route_lock_ is taken.
    TOVEK_TRY(std::size_t listener, select_listener(relay));
    std::lock_guard route_guard(route_lock_);
    const auto now = clock_->now_monotonic();
    sweep_locked(now);
    const bool has_route = routes_.count(peer) != 0;
    // Replacing a peer's route adds none, so it passes at a full budget: with a budget of 4 and 4
    // routes, a known peer is accepted and a fifth is refused. The refusals here and below come
    // before the peer's old route is touched.
    if (all_zero(relay_id) || (!has_route && routes_.size() >= budget))
        return core::fail(transport_error(TransportError::InvalidRelayGrant));
    const IndexKey key{normalise_v4_mapped(relay), relay_id};
    const auto taken = relay_index_.find(key);
    // One relay address and id may stand for one peer only, or an arriving datagram could not be
    // attributed. The same peer may install the same pair again.
    if (taken != relay_index_.end() && taken->second != peer)
        return core::fail(transport_error(TransportError::InvalidRelayGrant));
    if (has_route) {
        const RelayRoute& old = routes_.at(peer);
        // Must precede the erase from routes_, which leaves old dangling. Both old entries have to
        // go before the emplace calls, since emplace does not overwrite an existing key.
        relay_index_.erase(IndexKey{normalise_v4_mapped(old.relay), old.relay_id});
        routes_.erase(peer);
    }
    routes_.emplace(peer, RelayRoute{relay, relay_id, listener, now});
    relay_index_.emplace(key, peer);
    return core::ok_unit;
}

std::optional<SocketAddress> RouteTable::relay_of(const SocketAddress& peer) const {
    std::lock_guard route_guard(route_lock_);
    const auto route = routes_.find(peer);
    if (route == routes_.end()) return std::nullopt;
    return route->second.relay;
}

void RouteTable::sweep_routes() {
    std::lock_guard route_guard(route_lock_);
    sweep_locked(clock_->now_monotonic());
}

void RouteTable::sweep_locked(os::MonotonicTime now) {
    if (now - last_sweep_ < route_sweep_interval) return;
    std::erase_if(routes_, [&](const auto& entry) { return now - entry.second.last_active >= relay_idle_limit; });
    // Runs after the routes are erased, as it finds stale index entries by their missing peer. One
    // left behind would block its relay id for other peers.
    std::erase_if(relay_index_, [&](const auto& entry) { return routes_.count(entry.second) == 0; });
    last_sweep_ = now;
}

core::Status<> RouteTable::send_raw(std::span<const std::uint8_t> bytes, const SocketAddress& destination) {
    TOVEK_TRY(std::size_t index, select_listener(destination));
    auto sent = listeners_[index].socket.send_to(bytes, destination);
    // A socket that would block also counts as success, so the datagram is dropped and the caller
    // gets no sign of it.
    if (sent.ok() || is_tolerated_send_error(sent.error()) || is_would_block(sent.error())) return core::ok_unit;
    return core::fail(std::move(sent).error());
}

}  // namespace tovek::transport
