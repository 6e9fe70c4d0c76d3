#pragma once
// An in-process accepting side for one client, enough to drive the client
// through the cookie exchange, the Noise XX handshake, sealed traffic and
// key refreshes. handle() takes one datagram and returns the datagrams it
// answers with, service() the ones its timers send; LoopbackResponder
// carries them over a UDP socket on 127.0.0.1.
//
// A refresh is completed as an initiator relies on: a repeated refresh
// hello gets the same response, the confirmation goes out under the new
// keys and again every 250 ms (and at once for a repeated finish) until the
// client is heard under the new keys; until then it keeps sealing under the
// old keys, and they still open the client's data until 2 s after the
// client was heard under the new ones.

#include <functional>
#include <memory>
#include <optional>
#include <span>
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
    // Confirm a refresh once its finish arrives; without, the negotiated keys
    // are only held (seal_new) and the refresh is never completed.
    bool confirm_refresh = true;
    bool keep_data = true;  // record received data payloads
    bool echo = false;      // answer each data payload with the same payload
    // The next this many refresh confirmations are made but never handed
    // out, as if lost on the way.
    int confirmations_lost = 0;
    // Identity presented in refresh responses (defaults to the handshake's).
    std::shared_ptr<const transport::LocalIdentity> refresh_identity;

    std::vector<Bytes> handle(std::span<const std::uint8_t> datagram, os::MonotonicTime now);
    // The timer work: the repeated refresh confirmation (for at most the
    // 10 s an initiator waits for it) and the end of the previous keys.
    std::vector<Bytes> service(os::MonotonicTime now);

    // Seals under the keys it sends with: after a refresh's confirmation,
    // the new ones once the client has been heard under them.
    Bytes seal(transport::SealedChannel channel, std::span<const std::uint8_t> payload);
    Bytes request_refresh() { return seal(transport::SealedChannel::RefreshRequest, {}); }
    // Seals under the keys a refresh negotiated but this side did not
    // confirm (confirm_refresh off).
    Bytes seal_new(transport::SealedChannel channel, std::span<const std::uint8_t> payload) {
        return seal_with(*new_keys_, channel, payload);
    }
    bool has_new_keys() const { return new_keys_.has_value(); }
    // Whether datagrams under this connection id are this client's: the id
    // of the keys it sends with, of the previous ones or of unconfirmed
    // ones. A server that files clients by connection id follows a refresh
    // with it.
    bool knows(const transport::ConnectionId& id) const;
    // The channel of a sealed datagram that one of its key sets opens, read
    // without taking the datagram; test seams pick what to lose with it.
    std::optional<transport::SealedChannel> peek_channel(std::span<const std::uint8_t> datagram) const;
    int confirms_sent() const { return confirms_sent_; }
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
    enum class Which { Current, Unconfirmed, Previous };
    Bytes respond_to_hello(std::span<const std::uint8_t> body, const transport::ConnectionId& id);
    Bytes last_hello_;
    Bytes last_response_;
    std::vector<Bytes> handle_sealed(std::span<const std::uint8_t> datagram, os::MonotonicTime now);
    std::vector<Bytes> handle_current(transport::SealedChannel channel, std::span<const std::uint8_t> payload,
                                      os::MonotonicTime now);
    // The key set a datagram's id names, if it may open it now.
    transport::KeySet* keys_for(const transport::ConnectionId& id, os::MonotonicTime now, Which* which);
    // The client was heard under the keys this side sends with.
    void heard_on_current(os::MonotonicTime now);
    // Seals a confirmation under the new keys into `out`, unless it is one
    // to lose.
    void send_confirmation(std::vector<Bytes>& out);
    Bytes seal_with(transport::KeySet& keys, transport::SealedChannel channel, std::span<const std::uint8_t> payload);

    std::shared_ptr<const transport::LocalIdentity> identity_;
    transport::CookieBlock cookie_{};
    transport::ConnectionId id_{};
    std::optional<transport::HandshakeState> handshake_;
    std::optional<transport::KeySet> keys_;      // seals with these
    std::optional<transport::KeySet> previous_;  // before the last confirmed refresh
    // Until when the previous keys open data: none while the client has not
    // been heard under the new ones.
    std::optional<os::MonotonicTime> previous_until_;
    std::optional<transport::KeySet> new_keys_;  // negotiated, not confirmed
    std::optional<transport::HandshakeState> refresh_handshake_;
    transport::ConnectionId refresh_id_{};
    Bytes last_refresh_hello_;  // the refresh hello answered, to know a repeat
    Bytes last_finish_;         // the finish of the confirmed refresh, likewise
    // A confirmation awaiting the client's word under the new keys: when it
    // first and last went.
    struct Confirming {
        os::MonotonicTime first;
        os::MonotonicTime last;
    };
    std::optional<Confirming> confirming_;
    int confirms_sent_ = 0;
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
    // Answers every datagram waiting, then runs the core's timers; returns
    // how many it read.
    int step(os::MonotonicTime now);
    // Seams: a datagram for which one says true is lost on its way in (it
    // never reaches the core) or out (it is recorded in `sent` but never
    // leaves).
    std::function<bool(std::span<const std::uint8_t>)> drop_arriving;
    std::function<bool(std::span<const std::uint8_t>)> drop_leaving;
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
