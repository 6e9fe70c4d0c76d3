#pragma once
// An in-process accepting side for one client, enough to drive the client
// through the cookie exchange, the Noise XX handshake, sealed traffic and
// key refreshes. handle() takes one datagram and returns the datagrams it
// answers with; LoopbackResponder carries them over a UDP socket on
// 127.0.0.1.

#include <memory>
#include <optional>
#include <vector>

#include "transport/connection.hpp"
#include "transport/datagram.hpp"
#include "transport/identity.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::test {

using Bytes = std::vector<std::uint8_t>;

class ResponderCore {
public:
    explicit ResponderCore(std::shared_ptr<const transport::LocalIdentity> identity) : identity_(std::move(identity)) {}

    // Knobs.
    bool use_cookie = true;  // answer a first hello with a cookie reply
    bool silent = false;     // answer nothing at all
    bool confirm = true;     // send the empty sealed confirmation after the finish
    bool confirm_refresh = true;
    bool keep_data = true;  // record received data payloads
    bool echo = false;      // answer each data payload with the same payload
    // Identity presented in refresh responses (defaults to the handshake's).
    std::shared_ptr<const transport::LocalIdentity> refresh_identity;

    std::vector<Bytes> handle(std::span<const std::uint8_t> datagram, os::MonotonicTime now);

    // Seals a datagram under the current keys (the old ones while a refresh
    // has not switched yet).
    Bytes seal(transport::SealedChannel channel, std::span<const std::uint8_t> payload);
    Bytes request_refresh() { return seal(transport::SealedChannel::RefreshRequest, {}); }
    // Seals under the keys a refresh negotiated before the client switched.
    Bytes seal_new(transport::SealedChannel channel, std::span<const std::uint8_t> payload) {
        return seal_with(*new_keys_, channel, payload);
    }
    bool has_new_keys() const { return new_keys_.has_value(); }
    // The plaintext of the last refresh response (refresh id, message 2).
    const Bytes& last_refresh_response() const { return last_refresh_response_; }

    bool keyed() const { return keys_.has_value(); }
    const std::vector<Bytes>& received_data() const { return received_; }
    const std::vector<std::uint8_t>& seen_types() const { return seen_types_; }
    const Bytes& last_retried_hello() const { return last_retried_; }
    int cookies_sent() const { return cookies_sent_; }
    int confirm_acks() const { return confirm_acks_; }
    std::optional<transport::IdentityKey> client_identity() const { return client_identity_; }
    const transport::CookieBlock& cookie() const { return cookie_; }
    void set_cookie(std::uint8_t fill) { cookie_.fill(fill); }

private:
    Bytes respond_to_hello(std::span<const std::uint8_t> body, const transport::ConnectionId& id);
    Bytes last_hello_;
    Bytes last_response_;
    std::vector<Bytes> handle_sealed(std::span<const std::uint8_t> datagram, os::MonotonicTime now);
    Bytes seal_with(transport::KeySet& keys, transport::SealedChannel channel, std::span<const std::uint8_t> payload);

    std::shared_ptr<const transport::LocalIdentity> identity_;
    transport::CookieBlock cookie_{};
    transport::ConnectionId id_{};
    std::optional<transport::HandshakeState> handshake_;
    std::optional<transport::KeySet> keys_;
    std::optional<transport::KeySet> new_keys_;
    std::optional<transport::HandshakeState> refresh_handshake_;
    transport::ConnectionId refresh_id_{};
    std::optional<transport::IdentityKey> client_identity_;
    std::vector<Bytes> received_;
    std::vector<std::uint8_t> seen_types_;
    Bytes last_retried_;
    Bytes last_refresh_response_;
    int cookies_sent_ = 0;
    int confirm_acks_ = 0;
};

// The core over a UDP socket on 127.0.0.1.
class LoopbackResponder {
public:
    explicit LoopbackResponder(std::shared_ptr<const transport::LocalIdentity> identity);
    const transport::SocketAddress& address() const { return address_; }
    // Answers every datagram waiting; returns how many it read.
    int step(os::MonotonicTime now);
    void send(std::span<const std::uint8_t> bytes);
    void send_to(std::span<const std::uint8_t> bytes, const transport::SocketAddress& to);
    ResponderCore core;
    std::optional<transport::SocketAddress> client;
    std::vector<Bytes> sent;  // everything sent, in order

private:
    std::optional<transport::UdpSocket> socket_;
    transport::SocketAddress address_;
};

transport::SocketAddress loopback_v4(std::uint16_t port = 0);

}  // namespace tovek::test
