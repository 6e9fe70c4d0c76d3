#include "transport/support/test_responder.hpp"

#include <algorithm>
#include <array>

#include "transport/sealed.hpp"

namespace tovek::test {

using namespace transport;

namespace {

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
    seen_types_.push_back(header->type);
    if (silent) return out;
    switch (static_cast<DatagramType>(header->type)) {
    case DatagramType::Hello:
        if (datagram.size() != hello_size) break;
        if (use_cookie) {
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
        client_identity_ = verify_certificate(*handshake_, std::span(payload).first(*read));
        if (!client_identity_) break;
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

std::vector<Bytes> ResponderCore::handle_sealed(std::span<const std::uint8_t> datagram, os::MonotonicTime now) {
    std::vector<Bytes> out;
    const auto sealed = read_sealed(datagram);
    if (!sealed) return out;
    KeySet* keys = nullptr;
    if (keys_ && keys_->id == sealed->id) keys = &*keys_;
    else if (new_keys_ && new_keys_->id == sealed->id) keys = &*new_keys_;
    if (!keys || !keys->window.check(sealed->counter)) return out;
    std::array<std::uint8_t, max_datagram_size> plain;
    const auto opened = open_sealed_bytes(keys->transport.receive, *sealed, plain);
    if (!opened) return out;
    keys->window.accept(sealed->counter);
    const std::span<const std::uint8_t> payload(plain.data() + 1, opened->payload_size);
    const auto channel = static_cast<SealedChannel>(opened->channel);

    if (new_keys_ && keys == &*new_keys_) {
        // Anything under the new keys shows the client switched.
        if (channel == SealedChannel::RefreshConfirmAck) ++confirm_acks_;
        keys_ = std::move(new_keys_);
        new_keys_.reset();
        if (channel == SealedChannel::Data) received_.emplace_back(payload.begin(), payload.end());
        return out;
    }
    switch (channel) {
    case SealedChannel::Data:
        if (keep_data) received_.emplace_back(payload.begin(), payload.end());
        if (echo) out.push_back(seal(SealedChannel::Data, payload));
        break;
    case SealedChannel::RefreshConfirmAck: ++confirm_acks_; break;
    case SealedChannel::RefreshHello: {
        if (payload.size() < 16) break;
        std::copy_n(payload.begin(), 16, refresh_id_.begin());
        const auto& presenter = refresh_identity ? refresh_identity : identity_;
        refresh_handshake_.emplace(
            build_handshake(presenter->static_private(), refresh_id_, keys_->id, NoiseRole::Responder).value());
        std::array<std::uint8_t, max_datagram_size> scratch;
        if (!refresh_handshake_->read_message(payload.subspan(16), scratch).ok()) break;
        Bytes message(refresh_id_.begin(), refresh_id_.end());
        std::array<std::uint8_t, max_datagram_size> m2;
        const std::size_t n = refresh_handshake_->write_message(presenter->certificate(), m2).value();
        message.insert(message.end(), m2.begin(), m2.begin() + n);
        last_refresh_response_ = message;
        out.push_back(seal(SealedChannel::RefreshResponse, message));
        break;
    }
    case SealedChannel::RefreshFinish: {
        if (payload.size() < 16 || !refresh_handshake_ ||
            !std::equal(refresh_id_.begin(), refresh_id_.end(), payload.begin()))
            break;
        std::array<std::uint8_t, max_datagram_size> scratch;
        if (!refresh_handshake_->read_message(payload.subspan(16), scratch).ok()) break;
        new_keys_.emplace(KeySet::from_handshake(*refresh_handshake_, refresh_id_, *client_identity_, now).value());
        refresh_handshake_.reset();
        if (confirm_refresh) out.push_back(seal_with(*new_keys_, SealedChannel::RefreshConfirm, {}));
        break;
    }
    default: break;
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

Bytes ResponderCore::seal(SealedChannel channel, std::span<const std::uint8_t> payload) {
    return seal_with(*keys_, channel, payload);
}

LoopbackResponder::LoopbackResponder(std::shared_ptr<const LocalIdentity> identity) : core(std::move(identity)) {
    socket_.emplace(UdpSocket::bind(loopback_v4()).value());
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
        client = received->from;
        for (const auto& reply : core.handle(std::span(buffer).first(received->size), now)) send(reply);
    }
    return count;
}

void LoopbackResponder::send(std::span<const std::uint8_t> bytes) {
    if (client) send_to(bytes, *client);
}

void LoopbackResponder::send_to(std::span<const std::uint8_t> bytes, const SocketAddress& to) {
    sent.emplace_back(bytes.begin(), bytes.end());
    (void)socket_->send_to(bytes, to);
}

}  // namespace tovek::test
