/*
 * Runs the client's side of a secure connection from the first hello to established traffic. start
 * sends the hello; receive then answers a cookie reply with a retried hello and a handshake
 * response with the finish. datagram_ holds the latest of these, which service repeats until the
 * first authenticated sealed packet confirms that the server has the keys. A recorded failure_ is
 * final: receive and service do nothing after it. The caller has to keep calling service, since
 * resends and the time limit depend on it.
 */
#include "transport/client_peer.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "transport/errors.hpp"

namespace tovek::transport {

ClientPeer::ClientPeer(Connection connection, const SocketAddress& peer, std::shared_ptr<const LocalIdentity> identity,
                       std::optional<IdentityKey> pinned, const ConnectionId& id, os::MonotonicTime now)
    : connection_(std::move(connection)),
      started_(now),
      last_sent_(now),
      peer_(peer),
      identity_(std::move(identity)),
      id_(id),
      pinned_(std::move(pinned)) {}

// Nothing is returned unless every step succeeds, the first send included. identity is
// dereferenced here and must not be null.
core::Result<ClientPeer> ClientPeer::start(DatagramSink& route, const SocketAddress& peer,
                                           std::shared_ptr<const LocalIdentity> identity,
                                           std::optional<IdentityKey> pinned, os::MonotonicTime now,
                                           crypto::RandomSource& random) {
    TOVEK_TRY_STATUS(require_unicast_address(peer));
    ConnectionId id{};
    TOVEK_TRY_STATUS(random.fill(id));
    const ConnectionId zero{};
    TOVEK_TRY(HandshakeState handshake,
              build_handshake(identity->static_private(), id, zero, NoiseRole::Initiator, random));

    // The constructor sets last_sent_ to now, so the resend interval already runs from the hello
    // sent below without send_stored.
    ClientPeer client(Connection(identity, now, random), peer, identity, std::move(pinned), id, now);
    const std::array<std::uint8_t, hello_zero_payload_size> zeros{};
    std::array<std::uint8_t, hello_body_size> body{};
    TOVEK_TRY(std::size_t written, handshake.write_message(zeros, body));
    TOVEK_ASSERT(written == hello_body_size, "hello body");
    client.datagram_size_ = write_hello(client.datagram_, id, body);
    TOVEK_TRY_STATUS(send_tolerant(route, client.handshake_datagram(), peer));
    client.handshake_.emplace(std::move(handshake));
    return client;
}

// Holding keys is not enough: they are installed when the finish is sent, before the server is
// known to have received it.
bool ClientPeer::is_established() const noexcept {
    return confirmed_ && !failure_ && connection_.current() && !connection_.failure_text();
}

core::Status<> ClientPeer::send_stored(DatagramSink& route, os::MonotonicTime now) {
    TOVEK_TRY_STATUS(send_tolerant(route, handshake_datagram(), peer_));
    // Reached only when the send reports no error, so after a failed one the resend stays due.
    last_sent_ = now;
    return core::ok_unit;
}

core::Result<std::size_t> ClientPeer::receive(DatagramSink& route, std::span<const std::uint8_t> datagram,
                                              std::span<std::uint8_t> buffer, os::MonotonicTime now) {
    if (failure_) return std::size_t{0};
    const auto header = read_transport_header(datagram);
    if (!header) return std::size_t{0};

    // Sealed datagrams are left to open_sealed and skip the id comparison below. Before keys exist
    // they fall through and are ignored.
    if (header->type == static_cast<std::uint8_t>(DatagramType::Sealed) && connection_.current()) {
        const auto before = connection_.traffic().authenticated_packets;
        TOVEK_TRY(std::optional<std::size_t> delivered, connection_.open_sealed(route, peer_, datagram, buffer, now));
        // The packet counter decides, not delivered, because a packet can authenticate without
        // giving the caller any bytes.
        if (connection_.traffic().authenticated_packets != before && !confirmed_) {
            confirmed_ = true;
            // The stored finish has done its work; a size of 0 marks that nothing is left to
            // resend.
            datagram_size_ = 0;
        }
        return delivered.value_or(0);
    }
    if (header->id != id_) return std::size_t{0};

    switch (static_cast<DatagramType>(header->type)) {
    case DatagramType::CookieReply: {
        // Once the response is taken, datagram_ holds the finish, and a late cookie reply must not
        // replace it with a hello.
        if (!handshake_) return std::size_t{0};
        const auto cookie = read_cookie_reply(datagram, id_);
        // The body of the stored hello is reused because handshake_ has already advanced past
        // writing it; a newly written message would not belong to the same exchange.
        const auto body = stored_hello_body(handshake_datagram());
        if (!cookie || !body) return std::size_t{0};
        datagram_size_ = write_retried_hello(datagram_, id_, *cookie, *body);
        TOVEK_TRY_STATUS(send_stored(route, now));
        return std::size_t{0};
    }
    case DatagramType::HandshakeResponse:
        if (handshake_) {
            // A repeated response arrives here with handshake_ already reset, and brings the
            // finish out again at most once per resend interval.
            TOVEK_TRY_STATUS(take_response(route, datagram, now));
        } else if (!confirmed_ && connection_.current() && now - last_sent_ >= handshake_resend_interval) {
            // The server did not see the finish.
            TOVEK_TRY_STATUS(send_stored(route, now));
        }
        return std::size_t{0};
    default: return std::size_t{0};
    }
}

core::Status<> ClientPeer::take_response(DatagramSink& route, std::span<const std::uint8_t> datagram,
                                         os::MonotonicTime now) {
    std::array<std::uint8_t, max_datagram_size> payload;
    const auto read = handshake_->read_message(datagram.subspan(header_size), payload);
    if (!read.ok()) return core::ok_unit;  // not the server's; keep waiting

    const auto verified = verify_certificate(*handshake_, std::span(payload).first(*read));
    auto accepted = verify_server_identity(pinned_, verified);
    if (!accepted.ok()) {
        // The refusal is kept in failure_ while the call itself reports success, so the caller
        // must look at the client's state to learn of it.
        failure_ = std::move(accepted).error();
        handshake_.reset();
        return core::ok_unit;
    }

    std::array<std::uint8_t, max_datagram_size> finish;
    write_header(finish, DatagramType::HandshakeFinish, id_);
    TOVEK_TRY(std::size_t message,
              handshake_->write_message(identity_->certificate(), std::span(finish).subspan(header_size)));
    // The finish is the last handshake message and has to be written before the keys are derived.
    // Dereferencing verified relies on the identity check above having refused a failed
    // verification.
    TOVEK_TRY(KeySet keys, KeySet::from_handshake(*handshake_, id_, *verified, now));
    connection_.install(std::move(keys), now);
    handshake_.reset();

    // The finish was built in a local buffer, so datagram_ keeps the hello until every step that
    // can fail before sending has passed.
    std::copy_n(finish.begin(), header_size + message, datagram_.begin());
    datagram_size_ = header_size + message;
    return send_stored(route, now);
}

core::Status<> ClientPeer::service(DatagramSink& route, os::MonotonicTime now) {
    if (failure_) return core::ok_unit;
    if (!confirmed_) {
        // The limit counts from started_, so resends do not extend it. It also covers a client
        // that has keys but no confirmation, which is why the keys are dropped too.
        if (now - started_ >= handshake_time_limit) {
            failure_ = transport_error(TransportError::SecureConnectionTimedOut);
            handshake_.reset();
            connection_.drop_keys();
            return core::ok_unit;
        }
        if (now - last_sent_ >= handshake_resend_interval && datagram_size_ != 0) return send_stored(route, now);
        return core::ok_unit;
    }
    // Key upkeep starts only after confirmation; until then the branch above handles resending and
    // the time limit.
    if (connection_.current()) return connection_.service_keys(route, peer_, now);
    return core::ok_unit;
}

}  // namespace tovek::transport
