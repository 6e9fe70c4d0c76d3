/*
 * Drives one attempt to get a game connection with the help of a coordinator, a step per call and
 * without a thread of its own. A step takes in one message, then repeats the bind and probe until
 * the game socket's address is observed, and from then on repeats the connect request. Both
 * requests share one random binding, and their nonces are n and n + 1, so each answer finds its
 * request. A path answer ends the attempt: `take_path` checks it, gives up the game socket and
 * starts the handshake on it. The clock and random source are held by pointer and must outlive the
 * `Rendezvous`.
 */
#include "coordinator/rendezvous.hpp"

#include <algorithm>

#include "coordinator/relay_catalogue.hpp"
#include "coordinator/randomness.hpp"
#include "coordinator/wire.hpp"

namespace tovek::coordinator {

namespace {

using namespace std::chrono_literals;
// Covers the whole attempt, resolving and dialling included. The observation's clock starts at the
// same moment, so in a rendezvous this limit is normally met before the 30 s one.
constexpr auto kRendezvousLimit = 20s;
constexpr auto kObservationLimit = 30s;
constexpr auto kUnobservedRepeat = 300ms;
constexpr auto kObservedRepeat = 5s;
constexpr auto kConnectRepeat = 300ms;

// For the punch family test an IPv4-mapped IPv6 address counts as IPv6.
bool same_family(const SocketAddress& a, const SocketAddress& b) { return a.ip.family == b.ip.family; }

// The wildcard address of a family, for binding the game socket. The port is left at its default.
transport::SocketAddress unspecified_of(transport::IpAddress::Family family) {
    transport::SocketAddress a;
    a.ip = family == transport::IpAddress::Family::V4 ? transport::IpAddress::v4(0, 0, 0, 0)
                                                      : transport::IpAddress::v6({});
    return a;
}

// The answer a rendezvous of its kind waits for: `path` for a punch,
// `relay_path` (with the relay's token) for a relay.
struct PathAnswer {
    std::uint64_t nonce = 0;
    // Points into the message that was examined, as does `token`, so a `PathAnswer` must not
    // outlive that message.
    const SocketAddress* address = nullptr;
    const Bytes16* token = nullptr;
};

// An answer of the other kind gives nothing: a `relay_path` that reaches a punch rendezvous is
// passed over, not treated as an error.
std::optional<PathAnswer> path_answer(const Message& message, GamePathKind kind) {
    if (kind == GamePathKind::Punch) {
        if (const auto* path = std::get_if<msg::Path>(&message)) {
            return PathAnswer{path->nonce, &path->address, nullptr};
        }
    } else if (const auto* path = std::get_if<msg::RelayPath>(&message)) {
        return PathAnswer{path->nonce, &path->address, &path->token};
    }
    return std::nullopt;
}

// The request a rendezvous of its kind repeats once its endpoint is observed.
Message path_request(GamePathKind kind, std::uint64_t nonce, const Bytes32& server, const Bytes32& binding) {
    if (kind == GamePathKind::Punch) return msg::Connect{nonce, server, binding};
    return msg::RelayConnect{nonce, server, binding};
}

}  // namespace

std::string_view game_path_kind_name(GamePathKind kind) noexcept {
    return kind == GamePathKind::Punch ? "punch" : "relay";
}

std::array<std::uint8_t, kEndpointProbeBytes> endpoint_probe(const Bytes32& binding) noexcept {
    std::array<std::uint8_t, kEndpointProbeBytes> probe{'T', 'K', 'N', 'P', 1};
    // The 5 leading bytes and the 32 of the binding fill the 37 exactly; a longer prefix needs a
    // new offset and a larger `kEndpointProbeBytes`.
    std::copy(binding.begin(), binding.end(), probe.begin() + 5);
    return probe;
}

core::Result<Rendezvous> start_rendezvous(Endpoint endpoint, transport::IpAddress::Family game_family,
                                          const transport::IdentityKey& server_key,
                                          std::shared_ptr<const transport::LocalIdentity> identity, GamePathKind kind,
                                          const os::Clock& clock, crypto::RandomSource& random,
                                          CoordinatorResolver& resolver) {
    Rendezvous r;
    TOVEK_TRY(CoordinatorConnection connection,
              CoordinatorConnection::create(std::move(endpoint), identity, clock, random, resolver));
    // Set before the first poll. A punch leaves from a game socket of the coordinator's family, so
    // the coordinator has to be reached in the family the game will use.
    if (kind == GamePathKind::Punch) {
        connection.family = game_family == transport::IpAddress::Family::V4 ? AddressFamilyFilter::V4Only
                                                                            : AddressFamilyFilter::V6Only;
    }
    r.connection_.emplace(std::move(connection));
    if (!random.fill(r.observation_.binding).ok()) return core::fail(random_source_error());
    // The nonce is the start of the binding, low byte first: a binding that begins with 5 and
    // seven zeros gives nonce 5 for the bind and 6 for the connect request.
    for (std::size_t i = 0; i < 8; ++i) r.observation_.nonce |= std::uint64_t{r.observation_.binding[i]} << (8 * i);
    r.started_ = r.observation_.started = clock.now_monotonic();
    // The coordinator connection was given a copy of the pointer; this one is kept for the game
    // handshake, so both run under the same identity.
    r.identity_ = std::move(identity);
    r.server_key_ = server_key;
    r.kind_ = kind;
    r.clock_ = &clock;
    r.random_ = &random;
    return r;
}

// Sends the binding two ways: in a `Bind` over the coordinator connection and in a raw probe from
// the game socket. The shared binding lets the coordinator match the probe's source address to
// this client. Before the connection is up it only checks the time limit.
core::Status<> observe_game_endpoint(EndpointObservation& o, CoordinatorConnection& connection,
                                     transport::TransportSocket& game_socket, os::MonotonicTime now) {
    if (!o.observed && now - o.started > kObservationLimit) {
        return core::fail(core::Error(core::ErrorKind::TimedOut, "game UDP endpoint observation timed out"));
    }
    if (!connection.connected()) return core::ok_unit;
    // Once observed, the probe goes on at the slower pace, as NAT mappings lapse when no traffic
    // passes.
    const auto interval = o.observed ? std::chrono::nanoseconds(kObservedRepeat) : std::chrono::nanoseconds(kUnobservedRepeat);
    if (o.probe_sent && now - *o.probe_sent < interval) return core::ok_unit;
    TOVEK_TRY_STATUS(connection.send(msg::Bind{o.nonce, o.binding}));
    const SocketAddress coordinator = *connection.peer_address();
    if (!is_usable_endpoint_address(coordinator)) {
        return core::fail(core::invalid_input("unicast address and port required"));
    }
    TOVEK_TRY_STATUS(game_socket.send_raw(endpoint_probe(o.binding), coordinator));
    // Noted only after both sends succeeded, so the interval runs from a complete pair.
    o.probe_sent = now;
    return core::ok_unit;
}

// Ends the search with an answer from the coordinator: a null `token` means punch, any other means
// relay. The coordinator connection must be up, since its peer address is read without a check.
core::Result<std::optional<StartedGamePath>> Rendezvous::take_path(const SocketAddress& path, const Bytes16* token) {
    const SocketAddress coordinator = *connection_->peer_address();
    // A punch path must share the coordinator's family, because the game socket was bound in it; a
    // relay path need not. A coordinator at a public address may not name a local one, while a
    // coordinator at a local address may name either.
    const bool valid = (kind_ == GamePathKind::Relay || same_family(path, coordinator)) &&
                       is_usable_endpoint_address(path) &&
                       !(!transport::is_local_address(coordinator.ip) && transport::is_local_address(path.ip));
    if (!valid) return core::fail(core::invalid_data("coordinator supplied an invalid game path"));
    if (!game_socket_) return core::fail(core::invalid_data("game path was already consumed"));
    transport::TransportSocket socket = std::move(*game_socket_);
    // A moved-from optional still holds a value, so it has to be emptied by hand. From here the
    // socket belongs to this call, and a failure below destroys it.
    game_socket_.reset();
    if (token) {
        TOVEK_TRY_STATUS(socket.use_relay(coordinator, path, *token));
    } else {
        // Goes out ahead of the handshake, so that a NAT on this side already has a mapping toward
        // the server when its packets come.
        TOVEK_TRY_STATUS(socket.send_punch(path));
    }
    TOVEK_TRY(transport::TransportSocket connection,
              transport::socket_connect(std::move(socket), path, identity_, server_key_));
    return std::optional<StartedGamePath>{StartedGamePath{std::move(connection), path}};
}

core::Result<std::optional<StartedGamePath>> rendezvous_game_path(Rendezvous& r) {
    using Nothing = std::optional<StartedGamePath>;
    if (r.clock_->now_monotonic() - r.started_ > kRendezvousLimit) {
        return core::fail(core::Error(core::ErrorKind::TimedOut, "UDP rendezvous timed out"));
    }
    TOVEK_TRY(std::optional<Message> message, poll_coordinator_connection(*r.connection_));
    const std::uint64_t n = r.observation_.nonce;
    if (message) {
        if (const auto* bound = std::get_if<msg::Bound>(&*message); bound && bound->nonce == n) {
            // Later answers overwrite the address, so it follows a mapping that changes. The first
            // one lets the connect request leave in this same step.
            r.observation_.observed = bound->address;
        } else if (const auto answer = path_answer(*message, r.kind_);
                   answer && answer->nonce == n + 1 && r.connect_sent_) {
            return r.take_path(*answer->address, answer->token);
        } else if (const auto* ack = std::get_if<msg::Ack>(&*message); ack && ack->nonce == n + 1) {
            const bool waits = ack->state == RegistrationState::Pending ||
                               ack->state == RegistrationState::Unavailable || ack->state == RegistrationState::Busy;
            // A relay may not have the server ready yet, so Busy, for example, just ends this step
            // and the request is repeated later. For a punch the same Busy is final and gives
            // "rendezvous unavailable: Busy".
            if (r.kind_ == GamePathKind::Relay && waits) return Nothing{};
            return core::fail(core::other_error("rendezvous unavailable: " +
                                                std::string(registration_state_name(ack->state))));
        }
    }
    if (r.connection_->connected()) {
        const SocketAddress coordinator = *r.connection_->peer_address();
        // Bound only now, because the coordinator's address, and with it the family to bind, is
        // known once the connection is up. The same socket then serves for the probes and the
        // game, so the observed address is the one the game uses.
        if (!r.game_socket_) {
            TOVEK_TRY(transport::TransportSocket socket,
                      transport::TransportSocket::bind(unspecified_of(coordinator.ip.family), *r.clock_, *r.random_));
            r.game_socket_.emplace(std::move(socket));
        }
        const os::MonotonicTime now = r.clock_->now_monotonic();
        TOVEK_TRY_STATUS(observe_game_endpoint(r.observation_, *r.connection_, *r.game_socket_, now));
        // Repeats every 300 ms until an answer ends the rendezvous, independent of the probe,
        // which has slowed to 5 s by then.
        if (r.observation_.observed && (!r.connect_sent_ || now - *r.connect_sent_ >= kConnectRepeat)) {
            const Bytes32& server = r.server_key_->bytes();
            TOVEK_TRY_STATUS(r.connection_->send(path_request(r.kind_, n + 1, server, r.observation_.binding)));
            r.connect_sent_ = now;
        }
    }
    return Nothing{};
}

}  // namespace tovek::coordinator
