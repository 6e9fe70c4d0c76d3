/*
 * Keeps the accepting side's state for one client and turns each arriving datagram into the
 * replies it calls for. handle() sorts by header type: hellos lead to respond_to_hello(), a finish
 * creates keys_, and sealed datagrams go to handle_sealed(), which picks the key set by connection
 * id, opens the datagram and usually passes it on to handle_current(). A refresh moves key sets
 * between new_keys_, keys_ and previous_, while confirming_ decides which of them seal() uses.
 * Time comes only from the caller, so service() has to be called repeatedly for confirmations to
 * be repeated and old keys dropped; LoopbackResponder::step() does that after reading its socket.
 */
#include "transport/support/test_responder.hpp"

#include <algorithm>
#include <array>

#include "transport/sealed.hpp"

namespace tovek::test {

using namespace transport;

namespace {

// Frames an unsealed handshake message: the header goes first and the body follows at header_size.
Bytes datagram_of(DatagramType type, const ConnectionId& id, std::span<const std::uint8_t> body) {
    Bytes out(header_size + body.size());
    write_header(out, type, id);
    std::copy(body.begin(), body.end(), out.begin() + header_size);
    return out;
}

}  // namespace

SocketAddress loopback_v4(std::uint16_t port) {
    SocketAddress a;
    a.ip = IpAddress::v4(127, 0, 0, 1);
    a.port = port;
    return a;
}

// Returns an empty result when the hello cannot be read, which callers take as "send nothing". The
// stored answer is reused only while handshake_ is pending; once a finish has consumed it, the
// same hello starts a new handshake.
Bytes ResponderCore::respond_to_hello(std::span<const std::uint8_t> body, const ConnectionId& id) {
    // A retransmitted hello (the client did not hear the answer in time)
    // gets the same answer, so the handshake it finishes is this one.
    if (handshake_ && id == id_ && std::equal(body.begin(), body.end(), last_hello_.begin(), last_hello_.end())) {
        return last_response_;
    }
    const ConnectionId zero{};
    handshake_.emplace(build_handshake(identity_->static_private(), id, zero, NoiseRole::Responder).value());
    std::array<std::uint8_t, max_datagram_size> payload;
    if (!handshake_->read_message(body, payload).ok()) {
        handshake_.reset();
        return {};
    }
    // Set only after the hello was read, because a finish is matched against this id.
    id_ = id;
    std::array<std::uint8_t, max_datagram_size> message;
    const std::size_t n = handshake_->write_message(identity_->certificate(), message).value();
    last_hello_.assign(body.begin(), body.end());
    last_response_ = datagram_of(DatagramType::HandshakeResponse, id, std::span(message).first(n));
    return last_response_;
}

std::vector<Bytes> ResponderCore::handle(std::span<const std::uint8_t> datagram, os::MonotonicTime now) {
    std::vector<Bytes> out;
    const auto header = read_transport_header(datagram);
    if (!header) return out;
    // Recorded before the silent check, so a test can count what a silent responder was sent.
    seen_types_.push_back(header->type);
    if (silent) return out;
    switch (static_cast<DatagramType>(header->type)) {
    case DatagramType::Hello:
        if (datagram.size() != hello_size) break;
        if (use_cookie) {
            // This path keeps no handshake state: the client has to come back with a RetriedHello
            // carrying the cookie.
            Bytes reply(cookie_reply_size);
            write_cookie_reply(reply, header->id, cookie_);
            ++cookies_sent_;
            out.push_back(std::move(reply));
        } else if (auto r = respond_to_hello(datagram.subspan(header_size), header->id); !r.empty()) {
            out.push_back(std::move(r));
        }
        break;
    case DatagramType::RetriedHello:
        if (datagram.size() != retried_hello_size) break;
        // Stored before the cookie is compared, so a retry with a wrong cookie can be inspected
        // too.
        last_retried_.assign(datagram.begin(), datagram.end());
        if (!std::equal(cookie_.begin(), cookie_.end(), datagram.begin() + header_size)) break;
        if (auto r = respond_to_hello(datagram.subspan(header_size + cookie_block_size), header->id); !r.empty())
            out.push_back(std::move(r));
        break;
    case DatagramType::HandshakeFinish: {
        if (!handshake_ || header->id != id_) break;
        std::array<std::uint8_t, max_datagram_size> payload;
        const auto read = handshake_->read_message(datagram.subspan(header_size), payload);
        if (!read.ok()) break;
        // A certificate that does not verify leaves client_identity_ empty, and no keys are made.
        client_identity_ = verify_certificate(*handshake_, std::span(payload).first(*read));
        if (!client_identity_) break;
        // The keys are derived from handshake_, so it is cleared only afterwards. From then on a
        // repeated finish finds no handshake and is ignored.
        keys_.emplace(KeySet::from_handshake(*handshake_, id_, *client_identity_, now).value());
        handshake_.reset();
        if (confirm) out.push_back(seal(SealedChannel::Data, {}));
        break;
    }
    case DatagramType::Sealed: return handle_sealed(datagram, now);
    default: break;
    }
    return out;
}

// Leaves *which untouched when it returns null. Previous keys without a deadline are accepted for
// as long as they exist; with one, they are refused from the exact moment it is reached, matching
// the >= in service().
KeySet* ResponderCore::keys_for(const ConnectionId& id, os::MonotonicTime now, Which* which) {
    if (keys_ && keys_->id == id) {
        *which = Which::Current;
        return &*keys_;
    }
    if (new_keys_ && new_keys_->id == id) {
        *which = Which::Unconfirmed;
        return &*new_keys_;
    }
    if (previous_ && previous_->id == id && (!previous_until_ || now < *previous_until_)) {
        *which = Which::Previous;
        return &*previous_;
    }
    return nullptr;
}

// Ignores the deadline of the previous keys: their id stays known until service() drops them.
bool ResponderCore::knows(const ConnectionId& id) const {
    return (keys_ && keys_->id == id) || (new_keys_ && new_keys_->id == id) || (previous_ && previous_->id == id);
}

// Neither consults nor updates the replay window, so handle() can still accept the same datagram
// afterwards.
std::optional<SealedChannel> ResponderCore::peek_channel(std::span<const std::uint8_t> datagram) const {
    const auto sealed = read_sealed(datagram);
    if (!sealed) return std::nullopt;
    for (const auto* keys : {keys_ ? &*keys_ : nullptr, new_keys_ ? &*new_keys_ : nullptr,
                             previous_ ? &*previous_ : nullptr}) {
        if (keys == nullptr || keys->id != sealed->id) continue;
        std::array<std::uint8_t, max_datagram_size> plain;
        if (const auto opened = open_sealed_bytes(keys->transport.receive, *sealed, plain)) {
            return static_cast<SealedChannel>(opened->channel);
        }
    }
    return std::nullopt;
}

void ResponderCore::heard_on_current(os::MonotonicTime now) {
    // The client has switched: no more confirmations, and what it sent under
    // the previous keys just before may still arrive for 2 s.
    if (!confirming_) return;
    confirming_.reset();
    previous_until_ = now + previous_keys_lifetime;
}

void ResponderCore::send_confirmation(std::vector<Bytes>& out) {
    ++confirms_sent_;
    // Calls seal_with() on keys_ directly, since seal() would pick the previous keys while
    // confirming_ is set. A confirmation to be lost is still sealed and counted: with
    // confirmations_lost at 1, two calls hand out one datagram but raise confirms_sent_ by 2.
    auto sealed = seal_with(*keys_, SealedChannel::RefreshConfirm, {});
    if (confirmations_lost > 0) {
        --confirmations_lost;
        return;
    }
    out.push_back(std::move(sealed));
}

std::vector<Bytes> ResponderCore::handle_sealed(std::span<const std::uint8_t> datagram, os::MonotonicTime now) {
    std::vector<Bytes> out;
    const auto sealed = read_sealed(datagram);
    if (!sealed) return out;
    Which which = Which::Current;
    KeySet* keys = keys_for(sealed->id, now, &which);
    // The window is checked before opening but updated only after it succeeds, so a datagram that
    // fails to open does not use up its counter.
    if (!keys || !keys->window.check(sealed->counter)) return out;
    std::array<std::uint8_t, max_datagram_size> plain;
    const auto opened = open_sealed_bytes(keys->transport.receive, *sealed, plain);
    if (!opened) return out;
    keys->window.accept(sealed->counter);
    const std::span<const std::uint8_t> payload(plain.data() + 1, opened->payload_size);
    const auto channel = static_cast<SealedChannel>(opened->channel);

    switch (which) {
    case Which::Unconfirmed:
        // Keys this side never confirmed, yet the client uses them: take
        // them as the keys to send with.
        previous_ = std::move(keys_);
        previous_until_ = now + previous_keys_lifetime;
        keys_ = std::move(new_keys_);
        // A moved-from optional still holds a value, so without this reset has_new_keys() would
        // stay true.
        new_keys_.reset();
        return handle_current(channel, payload, now);
    case Which::Previous:
        // The client has not switched yet: its data still counts, and a
        // repeated finish means the confirmation was lost.
        if (channel == SealedChannel::Data) {
            if (keep_data) received_.emplace_back(payload.begin(), payload.end());
            if (echo) out.push_back(seal(SealedChannel::Data, payload));
        } else if (channel == SealedChannel::RefreshFinish && confirming_ &&
                   std::equal(payload.begin(), payload.end(), last_finish_.begin(), last_finish_.end())) {
            // Restarts the resend interval, so service() does not send another confirmation right
            // after this one.
            confirming_->last = now;
            send_confirmation(out);
        }
        return out;
    case Which::Current: break;
    }
    // Comes before the payload is handled, so an echo to this very datagram is already sealed
    // under the new keys.
    heard_on_current(now);
    return handle_current(channel, payload, now);
}

// Expects keys_ to be the set that opened the datagram.
std::vector<Bytes> ResponderCore::handle_current(SealedChannel channel, std::span<const std::uint8_t> payload,
                                                 os::MonotonicTime now) {
    std::vector<Bytes> out;
    switch (channel) {
    case SealedChannel::Data:
        if (keep_data) received_.emplace_back(payload.begin(), payload.end());
        if (echo) out.push_back(seal(SealedChannel::Data, payload));
        break;
    case SealedChannel::RefreshConfirmAck: ++confirm_acks_; break;
    case SealedChannel::RefreshHello: {
        // The first 16 bytes are the refresh id and the rest is the handshake message, so a
        // 10-byte payload is ignored.
        if (payload.size() < 16) break;
        // The client repeats its hello until a response reaches it: the
        // same response again, so that the finish it sends is for the
        // handshake this side holds.
        if (refresh_handshake_ && std::equal(payload.begin(), payload.end(), last_refresh_hello_.begin(),
                                             last_refresh_hello_.end())) {
            // The response is kept as plaintext and sealed again, so the repeat goes out with a
            // fresh counter.
            out.push_back(seal(SealedChannel::RefreshResponse, last_refresh_response_));
            break;
        }
        std::copy_n(payload.begin(), 16, refresh_id_.begin());
        // The private key and the certificate must come from the same identity, so both are taken
        // through this one choice.
        const auto& presenter = refresh_identity ? refresh_identity : identity_;
        refresh_handshake_.emplace(
            build_handshake(presenter->static_private(), refresh_id_, keys_->id, NoiseRole::Responder).value());
        std::array<std::uint8_t, max_datagram_size> scratch;
        if (!refresh_handshake_->read_message(payload.subspan(16), scratch).ok()) {
            refresh_handshake_.reset();
            break;
        }
        Bytes message(refresh_id_.begin(), refresh_id_.end());
        std::array<std::uint8_t, max_datagram_size> m2;
        const std::size_t n = refresh_handshake_->write_message(presenter->certificate(), m2).value();
        message.insert(message.end(), m2.begin(), m2.begin() + n);
        last_refresh_hello_.assign(payload.begin(), payload.end());
        last_refresh_response_ = message;
        out.push_back(seal(SealedChannel::RefreshResponse, message));
        break;
    }
    case SealedChannel::RefreshFinish: {
        // The finish must name the refresh id of the pending hello. After a confirmed refresh
        // refresh_handshake_ is empty, so a repeated finish is answered from the Previous case in
        // handle_sealed() instead.
        if (payload.size() < 16 || !refresh_handshake_ ||
            !std::equal(refresh_id_.begin(), refresh_id_.end(), payload.begin()))
            break;
        std::array<std::uint8_t, max_datagram_size> scratch;
        if (!refresh_handshake_->read_message(payload.subspan(16), scratch).ok()) break;
        auto made = KeySet::from_handshake(*refresh_handshake_, refresh_id_, *client_identity_, now).value();
        refresh_handshake_.reset();
        if (!confirm_refresh) {
            // Held until the client seals something under them; handle_sealed() then promotes them
            // to keys_.
            new_keys_.emplace(std::move(made));
            break;
        }
        // Confirmed: from now on this side seals under the new keys.
        previous_ = std::move(keys_);
        // A deadline left by an earlier refresh would end these keys too soon; without one they
        // last until the client is heard or the refresh times out.
        previous_until_.reset();
        keys_.emplace(std::move(made));
        last_finish_.assign(payload.begin(), payload.end());
        // first stays fixed and bounds the whole wait, while last moves with each confirmation and
        // paces the repeats.
        confirming_ = Confirming{now, now};
        send_confirmation(out);
        break;
    }
    default: break;
    }
    return out;
}

// Sends at most one confirmation per call and does not catch up: with a 250 ms interval, a first
// call 600 ms after the finish sends one, and the next is due at 850 ms.
std::vector<Bytes> ResponderCore::service(os::MonotonicTime now) {
    std::vector<Bytes> out;
    if (previous_ && previous_until_ && now >= *previous_until_) {
        previous_.reset();
        previous_until_.reset();
    }
    if (confirming_) {
        if (now - confirming_->first >= refresh_time_limit) {
            // The client has given the refresh up by now.
            confirming_.reset();
            // The new keys stay in use, and with confirming_ cleared seal() switches to them.
            previous_until_ = now + previous_keys_lifetime;
        } else if (now - confirming_->last >= refresh_resend_interval) {
            confirming_->last = now;
            send_confirmation(out);
        }
    }
    return out;
}

Bytes ResponderCore::seal_with(KeySet& keys, SealedChannel channel, std::span<const std::uint8_t> payload) {
    Bytes out(max_datagram_size);
    const std::size_t n =
        seal_datagram_bytes(keys.transport.send, keys.id, keys.send_counter++, channel, payload, out).value();
    out.resize(n);
    return out;
}

// Needs keys_ to be set, so callers wait until keyed() is true.
Bytes ResponderCore::seal(SealedChannel channel, std::span<const std::uint8_t> payload) {
    // The client may not have the new keys yet (its confirmation can be
    // lost on the way) and drops what they seal until it has: until it is
    // heard under them, the old ones, which it opens for 2 s after its own
    // switch.
    if (confirming_ && previous_) return seal_with(*previous_, channel, payload);
    return seal_with(*keys_, channel, payload);
}

LoopbackResponder::LoopbackResponder(std::shared_ptr<const LocalIdentity> identity) : core(std::move(identity)) {
    // Binding to port 0 lets the system choose a free port, which is why the address is read back
    // below.
    socket_.emplace(UdpSocket::bind(loopback_v4()).value());
    // step() reads until a receive fails, so a blocking socket would hang it once the queue is
    // empty.
    socket_->set_nonblocking().value();
    address_ = socket_->local_address().value();
}

int LoopbackResponder::step(os::MonotonicTime now) {
    int count = 0;
    std::array<std::uint8_t, 2048> buffer;
    for (;;) {
        auto received = socket_->receive_from(buffer);
        if (!received.ok()) break;
        ++count;
        // Replies go to whoever sent last, and the sender is noted even if the datagram is then
        // dropped.
        client = received->from;
        const auto datagram = std::span(buffer).first(received->size);
        if (drop_arriving && drop_arriving(datagram)) continue;
        for (const auto& reply : core.handle(datagram, now)) send(reply);
    }
    // Timers run after reading, so a datagram showing that the client has switched keys cancels a
    // confirmation that was due in this step.
    for (const auto& timed : core.service(now)) send(timed);
    return count;
}

void LoopbackResponder::send(std::span<const std::uint8_t> bytes) {
    // Before any datagram has arrived there is nowhere to send, and nothing is recorded in sent.
    if (client) send_to(bytes, *client);
}

void LoopbackResponder::send_to(std::span<const std::uint8_t> bytes, const SocketAddress& to) {
    sent.emplace_back(bytes.begin(), bytes.end());
    if (drop_leaving && drop_leaving(bytes)) return;
    (void)socket_->send_to(bytes, to);
}

}  // namespace tovek::test
