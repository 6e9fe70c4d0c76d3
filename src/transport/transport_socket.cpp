/*
 * Implements one encrypted UDP client endpoint on top of a route table and at most one ClientPeer,
 * both kept in a heap-allocated State. bind makes an idle socket and socket_connect adds the
 * client, once. After that the owner drives it: service runs the timers, socket_poll takes in one
 * datagram and passes those from the peer to the client, and socket_send seals payloads through
 * the client's connection. The socket lock guards the client and is not recursive, so code holding
 * it must not call a public method that locks it again.
 */
#include "transport/transport_socket.hpp"

#include <algorithm>

#include "transport/errors.hpp"

namespace tovek::transport {

// Kept behind a pointer because a mutex cannot be moved: moving a TransportSocket hands over the
// pointer, while the mutex and the client stay at the same address.
struct TransportSocket::State {
    std::unique_ptr<RouteTable> routes;
    mutable std::mutex socket_lock;
    // Empty while the socket is idle. socket_connect fills it and nothing here empties it again,
    // so a failed client stays in place for failure() to report.
    std::optional<ClientPeer> client;
    // Borrowed, like random below: bind stores only their addresses, so both must outlive the
    // socket.
    const os::Clock* clock;
    crypto::RandomSource* random;
};

TransportSocket::TransportSocket(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
// A moved-from socket holds a null state_, which the other methods dereference; it may only be
// destroyed or assigned to.
TransportSocket::TransportSocket(TransportSocket&&) noexcept = default;
TransportSocket& TransportSocket::operator=(TransportSocket&&) noexcept = default;
// Defaulted here because State is incomplete in the header, where unique_ptr could not delete it.
TransportSocket::~TransportSocket() = default;

core::Result<TransportSocket> TransportSocket::bind(const SocketAddress& local, const os::Clock& clock,
                                                    crypto::RandomSource& random) {
    TOVEK_TRY(UdpSocket socket, UdpSocket::bind(local));
    // Linux caps the size at its own maximum; that is not a failure.
    TOVEK_TRY_STATUS(socket.set_receive_buffer(static_cast<int>(socket_receive_buffer_bytes)));
    TOVEK_TRY_STATUS(socket.set_nonblocking());
    // The table takes a list of listeners. Exactly one goes in, which is why local_address can
    // read listener 0.
    std::vector<UdpSocket> sockets;
    sockets.push_back(std::move(socket));
    TOVEK_TRY(std::unique_ptr<RouteTable> routes, RouteTable::build_listeners(std::move(sockets), clock));
    auto state = std::make_unique<State>();
    state->routes = std::move(routes);
    state->clock = &clock;
    state->random = &random;
    return TransportSocket(std::move(state));
}

core::Result<TransportSocket> TransportSocket::connect(const SocketAddress& destination,
                                                       std::shared_ptr<const LocalIdentity> identity,
                                                       std::optional<IdentityKey> pinned, const os::Clock& clock,
                                                       crypto::RandomSource& random) {
    SocketAddress local;
    local.ip.family = destination.ip.family;
    TOVEK_TRY(TransportSocket socket, bind(local, clock, random));
    return socket_connect(std::move(socket), destination, std::move(identity), std::move(pinned));
}

// Owns the socket for the length of the call, so an error return destroys it together with any
// route already added. The guard is a local and unlocks before the parameter, and with it the
// mutex, is destroyed. On success the State moves into the result and the guard still refers to
// the same heap object.
core::Result<TransportSocket> socket_connect(TransportSocket socket, const SocketAddress& destination,
                                             std::shared_ptr<const LocalIdentity> identity,
                                             std::optional<IdentityKey> pinned) {
    TransportSocket::State& state = *socket.state_;
    std::lock_guard socket_guard(state.socket_lock);
    // One connection per socket: a second attempt fails even after the first connection has
    // failed.
    if (state.client) return core::fail(transport_error(TransportError::SocketNotIdle));
    TOVEK_TRY_STATUS(require_unicast_address(destination));
    // Sources arrive normalised to IPv4, so a peer kept in IPv4-mapped form
    // would never match them and the connection would time out unheard.
    const SocketAddress peer = normalise_v4_mapped(destination);
    TOVEK_TRY_STATUS(state.routes->connect_route(peer));
    TOVEK_TRY(ClientPeer client, ClientPeer::start(*state.routes, peer, std::move(identity), std::move(pinned),
                                                   state.clock->now_monotonic(), *state.random));
    state.client.emplace(std::move(client));
    return socket;
}

// Sorts one datagram by form in a fixed order: relay wrap, probe, then transport header. A
// datagram that matches none of them, or comes from an address other than the client's peer, is
// not an error. It yields an event of kind Datagram with len 0 and the source filled in, so
// callers must check len before reading the buffer.
core::Result<PollEvent> socket_poll(TransportSocket& socket, std::span<std::uint8_t> buffer) {
    TransportSocket::State& state = *socket.state_;
    std::array<std::uint8_t, poll_receive_area> area{};
    auto received = state.routes->route_receive_datagram(area);
    if (!received.ok()) {
        // An error left over from an earlier send can surface on a receive. Tolerated ones are
        // reported as WouldBlock, so a polling loop ends its turn instead of giving up the socket.
        if (is_tolerated_send_error(received.error()) || is_would_block(received.error()))
            return core::fail(core::Error(core::ErrorKind::WouldBlock, "no datagram waiting"));
        return core::fail(std::move(received).error());
    }
    const std::span<const std::uint8_t> datagram(area.data(), received->size);
    PollEvent event;
    event.source = received->from;

    if (const auto wrapped = read_relay_wrap(datagram)) {
        // The wrapped bytes are handed over as they are, without passing through the client. Ones
        // that do not fit are dropped whole, not cut short: 101 inner bytes for a 100-byte buffer
        // leave it untouched and len at 0.
        if (wrapped->inner.size() > buffer.size()) return event;
        std::copy(wrapped->inner.begin(), wrapped->inner.end(), buffer.begin());
        event.kind = PollEvent::Kind::Relayed;
        event.relay_id = wrapped->relay_id;
        event.len = wrapped->inner.size();
        return event;
    }
    // The exact size check bounds both the comparison and the copy: 37 bytes less the 5 of
    // probe_magic leave the 32 that event.probe holds.
    if (datagram.size() == probe_size && std::equal(probe_magic.begin(), probe_magic.end(), datagram.begin())) {
        event.kind = PollEvent::Kind::Probe;
        std::copy(datagram.begin() + probe_magic.size(), datagram.end(), event.probe.begin());
        return event;
    }
    if (!read_transport_header(datagram)) return event;

    std::lock_guard socket_guard(state.socket_lock);
    if (!state.client || received->from != state.client->peer_address()) return event;
    TOVEK_TRY(event.len, state.client->receive(*state.routes, datagram, buffer, state.clock->now_monotonic()));
    return event;
}

core::Result<std::size_t> socket_send(TransportSocket& socket, std::span<const std::uint8_t> payload,
                                      const SocketAddress& destination) {
    if (payload.size() > max_payload_size) return core::fail(transport_error(TransportError::PayloadTooLarge));
    TransportSocket::State& state = *socket.state_;
    std::lock_guard socket_guard(state.socket_lock);
    ClientPeer* client = state.client ? &*state.client : nullptr;
    // Each of these cases drops the payload yet reports its full length, so a caller sees no error
    // and learns of a failed connection through failure() instead. The null test must stay first,
    // since the later ones dereference client.
    if (!client || destination != client->peer_address() || !client->confirmed() || !client->connection().current() ||
        client->connection().failure_text())
        return payload.size();
    TOVEK_TRY(bool sent, client->connection().seal_datagram(*state.routes, destination, SealedChannel::Data, payload));
    // Unlike the drops above, this tells the caller that the payload did not go out and may be
    // offered again.
    if (!sent) return core::fail(core::Error(core::ErrorKind::WouldBlock, "send would block"));
    return payload.size();
}

// Routes are swept on an idle socket too; without a client that is the whole step, and it
// succeeds.
core::Status<> TransportSocket::service() {
    state_->routes->sweep_routes();
    std::lock_guard socket_guard(state_->socket_lock);
    if (!state_->client) return core::ok_unit;
    return state_->client->service(*state_->routes, state_->clock->now_monotonic());
}

bool TransportSocket::is_established() const {
    std::lock_guard socket_guard(state_->socket_lock);
    return state_->client && state_->client->is_established();
}

std::optional<core::Error> TransportSocket::failure() const {
    std::lock_guard socket_guard(state_->socket_lock);
    if (!state_->client) return std::nullopt;
    // The client's own failure takes precedence. The connection's failure text counts only while
    // there are current keys. Either way a new error is built under the lock, so the caller holds
    // nothing that belongs to the client.
    if (const auto& recorded = state_->client->failure()) return text_error(recorded->kind(), recorded->text());
    const Connection& connection = state_->client->connection();
    if (connection.current() && connection.failure_text())
        return text_error(core::ErrorKind::Other, std::string(*connection.failure_text()));
    return std::nullopt;
}

std::optional<std::string> TransportSocket::failure_text() const {
    // failure() takes the lock itself, so it must not be held here.
    const auto error = failure();
    if (!error) return std::nullopt;
    return error->text();
}

std::optional<SocketAddress> TransportSocket::peer_address() const {
    std::lock_guard socket_guard(state_->socket_lock);
    if (!state_->client) return std::nullopt;
    return state_->client->peer_address();
}

std::optional<std::array<std::uint8_t, 32>> TransportSocket::peer_key(const SocketAddress& address) const {
    std::lock_guard socket_guard(state_->socket_lock);
    if (!state_->client || state_->client->peer_address() != address) return std::nullopt;
    // The key set belongs to the connection, so the bytes are copied out before the lock is
    // released. Null means no current keys yet, which callers see as no value.
    const KeySet* keys = state_->client->connection().current();
    if (!keys) return std::nullopt;
    return keys->peer_identity.bytes();
}

std::optional<std::array<std::uint8_t, 32>> TransportSocket::peer_second_key(const SocketAddress& address) const {
    std::lock_guard socket_guard(state_->socket_lock);
    if (!state_->client || state_->client->peer_address() != address) return std::nullopt;
    const KeySet* keys = state_->client->connection().current();
    if (!keys) return std::nullopt;
    return keys->peer_static;
}

std::optional<ConnectionStats> TransportSocket::connection_stats(const SocketAddress& address) const {
    std::lock_guard socket_guard(state_->socket_lock);
    if (!state_->client || state_->client->peer_address() != address) return std::nullopt;
    const Connection& connection = state_->client->connection();
    if (!connection.current()) return std::nullopt;
    return connection.stats(state_->clock->now_monotonic());
}

// Holds no lock of its own, because every step it calls takes it. A result of false is not a
// failure: the handshake is still under way and the caller should call again.
core::Result<bool> TransportSocket::advance_handshake() {
    TOVEK_TRY_STATUS(service());
    const auto start = state_->clock->now_monotonic();
    std::array<std::uint8_t, poll_buffer_size> buffer;
    // The budget is tested between datagrams and excludes the service step: at 249 µs another poll
    // starts, at 250 µs none does.
    while (!is_established() && state_->clock->now_monotonic() - start < advance_handshake_budget) {
        if (auto error = failure()) return core::fail(std::move(*error));
        auto event = socket_poll(*this, buffer);
        if (event.ok()) continue;
        if (is_would_block(event.error())) break;
        // One overlong datagram must not end the handshake, so it is skipped and the next one is
        // read.
        if (is_message_too_long(event.error())) continue;
        return core::fail(std::move(event).error());
    }
    // Repeated after the loop because the last poll may have recorded a failure just before the
    // time ran out or the socket ran dry.
    if (auto error = failure()) return core::fail(std::move(*error));
    return is_established();
}

core::Status<> TransportSocket::use_relay(const SocketAddress& relay, const SocketAddress& peer,
                                          const RelayId& relay_id) {
    // Both addresses are checked before the table is touched, so a refused one leaves no route
    // behind.
    TOVEK_TRY_STATUS(require_unicast_address(relay));
    TOVEK_TRY_STATUS(require_unicast_address(peer));
    // The peer is kept as connections keep theirs, normalised to IPv4: a
    // route under the IPv4-mapped form would never match the sends to it,
    // which would then bypass the relay. The relay stays as granted.
    return state_->routes->install_relay_route(normalise_v4_mapped(peer), relay, relay_id, 1);
}

core::Status<> TransportSocket::send_punch(const SocketAddress& peer) {
    TOVEK_TRY_STATUS(require_unicast_address(peer));
    const std::array<std::uint8_t, 1> punch{0};
    return state_->routes->send_raw(punch, peer);
}

core::Status<> TransportSocket::send_raw(std::span<const std::uint8_t> bytes, const SocketAddress& destination) {
    return state_->routes->send_raw(bytes, destination);
}

std::optional<SocketAddress> TransportSocket::relay_of(const SocketAddress& peer) const {
    return state_->routes->relay_of(peer);
}

const SocketAddress& TransportSocket::local_address() const { return state_->routes->listener_address(0); }

}  // namespace tovek::transport
