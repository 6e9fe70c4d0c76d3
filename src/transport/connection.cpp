/*
 * Keeps a connection's keys fresh while it seals and opens datagrams. Outgoing datagrams pass
 * through seal_with under current_; open_sealed picks the key set by the connection id in the
 * header and routes refresh messages by channel. A refresh moves refresh_ from RefreshHello to
 * RefreshFinish, and the peer's RefreshConfirm under the new keys makes promote turn them into
 * current_ and the old ones into previous_. service_keys must be called regularly, since it does
 * the resending, expiry and timeouts. A failed refresh sets failure_, after which open_sealed and
 * service_keys do nothing until install clears it.
 */
#include "transport/connection.hpp"

#include <algorithm>
#include <array>

#include "core/assert.hpp"
#include "transport/errors.hpp"
#include "transport/net/udp_socket.hpp"
#include "transport/sealed.hpp"

namespace tovek::transport {

namespace {

// failure_ holds only a view of these texts, so whatever is passed to fail_refresh needs static
// storage like this.
constexpr std::string_view refresh_timed_out_text = "secure key refresh timed out";
constexpr std::string_view refresh_identity_text = "peer identity changed during secure key refresh";

// Clamped at zero, so a now earlier than since counts as no time passed instead of a negative age.
nanoseconds elapsed(os::MonotonicTime now, os::MonotonicTime since) noexcept {
    return std::max(nanoseconds{0}, now - since);
}

}  // namespace

// The braces fill KeySet in declaration order, so a field added or moved there must be matched
// here. Both counters start at 0 with an empty replay window, as fresh ciphers have sealed and
// opened nothing yet.
core::Result<KeySet> KeySet::from_handshake(const HandshakeState& handshake, const ConnectionId& id,
                                            const IdentityKey& peer_identity, os::MonotonicTime now) {
    const auto& remote_static = handshake.remote_static();
    if (!remote_static) return core::fail(transport_error(TransportError::MissingProcessKey));
    TOVEK_TRY(TransportCiphers ciphers, handshake.split());
    return KeySet{AntiReplayWindow{}, now, std::move(ciphers), id, peer_identity, *remote_static, 0, 0};
}

void KeySet::count_bytes(std::size_t n) noexcept {
    const std::uint64_t add = n;
    // The comparison is made by subtraction because adding first could wrap. A wrapped count would
    // fall back under the refresh byte limit.
    byte_count = byte_count > ~std::uint64_t{0} - add ? ~std::uint64_t{0} : byte_count + add;
}

// Starts without keys, so install has to come before seal_datagram. The random source is kept as a
// plain pointer and must outlive the connection.
Connection::Connection(std::shared_ptr<const LocalIdentity> identity, os::MonotonicTime now,
                       crypto::RandomSource& random)
    : last_received_(now), identity_(std::move(identity)), random_(&random) {}

void Connection::install(KeySet current, os::MonotonicTime now) {
    current_.emplace(std::move(current));
    previous_.reset();
    refresh_.reset();
    last_received_ = now;
    last_acknowledgement_.reset();
    failure_.reset();
    traffic_ = Stats{};
}

// All three go together because a pending refresh relies on current_: service_keys and
// handle_refresh_message dereference it without a check. The counters and failure_ stay as they
// were.
void Connection::drop_keys() noexcept {
    current_.reset();
    previous_.reset();
    refresh_.reset();
}

core::Result<bool> Connection::seal_datagram(DatagramSink& sink, const SocketAddress& peer, SealedChannel channel,
                                             std::span<const std::uint8_t> payload) {
    if (payload.size() > max_payload_size) return core::fail(transport_error(TransportError::PayloadTooLarge));
    // An oversized payload is an error the caller can handle, but sealing before install is a
    // programming mistake.
    TOVEK_ASSERT(current_.has_value(), "sealing without keys");
    return seal_with(*current_, sink, peer, channel, payload);
}

core::Result<bool> Connection::seal_with(KeySet& keys, DatagramSink& sink, const SocketAddress& peer,
                                         SealedChannel channel, std::span<const std::uint8_t> payload) {
    if (payload.size() > max_payload_size) return core::fail(transport_error(TransportError::PayloadTooLarge));
    const std::uint64_t counter = keys.send_counter;
    if (counter == noise_reserved_nonce) return core::fail(transport_error(TransportError::NonceExhausted));
    // Spent before sealing and sending, so no failure further down can lead to the same nonce
    // being used twice under one key.
    keys.send_counter = counter + 1;
    std::array<std::uint8_t, max_datagram_size> out;
    TOVEK_TRY(std::size_t length, seal_datagram_bytes(keys.transport.send, keys.id, counter, channel, payload, out));
    // Counts the whole datagram, header and tag included, even if the send then blocks.
    keys.count_bytes(length);
    auto sent = sink.send_datagram(std::span(out).first(length), peer);
    // A tolerated send error is reported as sent: to the caller it is the same as a datagram lost
    // on the way.
    if (sent.ok() || is_tolerated_send_error(sent.error())) return true;
    if (is_would_block(sent.error())) return false;
    return core::fail(std::move(sent).error());
}

core::Result<std::optional<std::size_t>> Connection::open_sealed(DatagramSink& sink, const SocketAddress& peer,
                                                                 std::span<const std::uint8_t> datagram,
                                                                 std::span<std::uint8_t> buffer,
                                                                 os::MonotonicTime now) {
    using Delivered = std::optional<std::size_t>;
    if (failure_) return Delivered{};
    const auto header = read_transport_header(datagram);
    if (!header) return Delivered{};

    enum class Which { Current, New, Previous };
    KeySet* keys = nullptr;
    Which which = Which::Current;
    // The new set is looked up by the refresh id, which becomes its connection id. The previous
    // set is tested against its expiry here too, since service_keys may not have removed it yet.
    if (current_ && current_->id == header->id) {
        keys = &*current_;
    } else if (refresh_ && refresh_->new_keys && refresh_->new_keys->id == header->id) {
        keys = &*refresh_->new_keys;
        which = Which::New;
    } else if (previous_ && previous_->id == header->id && now < previous_expiry_) {
        keys = &*previous_;
        which = Which::Previous;
    }

    std::array<std::uint8_t, max_datagram_size> plain;
    std::optional<OpenedSealed> opened;
    const auto sealed = keys ? read_sealed(datagram) : std::nullopt;
    // The window is only consulted here and updated after decryption succeeds. Otherwise a forged
    // datagram with a high counter could make genuine ones look like replays.
    if (sealed && keys->window.check(sealed->counter)) opened = open_sealed_bytes(keys->transport.receive, *sealed, plain);
    if (!opened) {
        // Also counts unknown ids, replayed counters and datagrams that are not of the sealed
        // type.
        ++traffic_.auth_rejected;
        return Delivered{};
    }
    // This bookkeeping has to precede the switch: for the new set, keys points into refresh_,
    // which promote destroys.
    keys->window.accept(sealed->counter);
    keys->count_bytes(datagram.size());
    last_received_ = now;
    ++traffic_.authenticated_packets;

    const auto channel = static_cast<SealedChannel>(opened->channel);
    // The first plaintext byte is the channel, so the payload begins at offset 1.
    const std::span<const std::uint8_t> payload(plain.data() + 1, opened->payload_size);
    const auto deliver = [&]() -> Delivered {
        // A payload larger than the buffer is dropped whole, not truncated. An empty payload
        // yields 0, which differs from nothing delivered.
        if (payload.size() > buffer.size()) return std::nullopt;
        std::copy(payload.begin(), payload.end(), buffer.begin());
        return payload.size();
    };

    switch (which) {
    case Which::New:
        // An empty confirm that opens under the new keys shows the peer holds them, so switching
        // is now possible. Anything else under these keys is discarded, Data included.
        if (channel == SealedChannel::RefreshConfirm && payload.empty()) {
            promote(now);
            TOVEK_TRY_STATUS(seal_with(*current_, sink, peer, SealedChannel::RefreshConfirmAck, {}));
            last_acknowledgement_ = now;
        }
        return Delivered{};
    case Which::Previous:
        // Late data is still delivered, but control messages under the old keys are ignored so
        // they can't disturb the state after a switch.
        if (channel == SealedChannel::Data) return deliver();
        return Delivered{};
    case Which::Current: break;
    }

    switch (channel) {
    case SealedChannel::Data: return deliver();
    case SealedChannel::RefreshConfirm:
        // After promotion a repeated confirm arrives under the current keys, meaning the
        // acknowledgement may have been lost. It is answered again, at most once per 250 ms.
        if (payload.empty() && (!last_acknowledgement_ || now - *last_acknowledgement_ >= confirm_ack_interval)) {
            TOVEK_TRY_STATUS(seal_with(*current_, sink, peer, SealedChannel::RefreshConfirmAck, {}));
            last_acknowledgement_ = now;
        }
        return Delivered{};
    case SealedChannel::RefreshRequest:
        if (payload.empty()) TOVEK_TRY_STATUS(start_refresh(sink, peer, now));
        return Delivered{};
    case SealedChannel::RefreshHello:
    case SealedChannel::RefreshResponse:
    case SealedChannel::RefreshFinish:
        // handle_refresh_message compares and strips a 16-byte refresh id without checking the
        // length itself.
        if (payload.size() >= refresh_id_size) TOVEK_TRY_STATUS(handle_refresh_message(sink, peer, channel, payload, now));
        return Delivered{};
    default: return Delivered{};
    }
}

bool Connection::refresh_due(os::MonotonicTime now) const {
    if (!current_) return false;
    const nanoseconds interval = refresh_interval_default;
    // Shortens the interval by up to a tenth, depending on the id, so connections don't all
    // refresh at the same moment. With id[0] = 51 the jitter is 600 s * 51 / 2550 = 12 s, making
    // the refresh due at 588 s; 255 gives 540 s.
    const auto jitter = interval * current_->id[0] / 2550;
    return elapsed(now, current_->created) >= interval - jitter || current_->byte_count >= refresh_byte_limit_default;
}

core::Status<> Connection::start_refresh(DatagramSink& sink, const SocketAddress& peer, os::MonotonicTime now) {
    // Does nothing while a refresh runs, while the previous set is kept, or when the keys are
    // younger than 2 s, so the peer's requests can't pile up refreshes.
    if (!current_ || refresh_ || previous_ || elapsed(now, current_->created) < minimum_key_age_for_refresh)
        return core::ok_unit;
    KeyRefresh refresh;
    TOVEK_TRY_STATUS(random_->fill(refresh.refresh_id));
    TOVEK_TRY(HandshakeState handshake, build_handshake(identity_->static_private(), refresh.refresh_id, current_->id,
                                                        NoiseRole::Initiator, *random_));
    std::array<std::uint8_t, max_payload_size> message;
    std::copy(refresh.refresh_id.begin(), refresh.refresh_id.end(), message.begin());
    TOVEK_TRY(std::size_t written, handshake.write_message({}, std::span(message).subspan(refresh_id_size)));
    refresh.message.assign(message.begin(), message.begin() + refresh_id_size + written);
    // refresh_ is set only after this succeeds, so a hard error leaves no half-started refresh. A
    // send that would block is no error: service_keys repeats the stored message.
    TOVEK_TRY_STATUS(seal_with(*current_, sink, peer, SealedChannel::RefreshHello, refresh.message));
    refresh.handshake.emplace(std::move(handshake));
    refresh.started = refresh.last_sent = now;
    refresh.phase = SealedChannel::RefreshHello;
    refresh_.emplace(std::move(refresh));
    ++traffic_.rekeys_started;
    return core::ok_unit;
}

core::Status<> Connection::handle_refresh_message(DatagramSink& sink, const SocketAddress& peer,
                                                  SealedChannel channel, std::span<const std::uint8_t> body,
                                                  os::MonotonicTime now) {
    // A repeated response finds the phase already at RefreshFinish and is ignored; a lost finish
    // is repeated by the timer instead.
    if (!refresh_ || channel != SealedChannel::RefreshResponse || refresh_->phase != SealedChannel::RefreshHello)
        return core::ok_unit;
    if (!std::equal(refresh_->refresh_id.begin(), refresh_->refresh_id.end(), body.begin())) return core::ok_unit;
    TOVEK_ASSERT(refresh_->handshake.has_value(), "incomplete exchange");
    HandshakeState& handshake = *refresh_->handshake;

    std::array<std::uint8_t, max_datagram_size> payload;
    const auto read = handshake.read_message(body.subspan(refresh_id_size), payload);
    if (!read.ok()) return core::ok_unit;  // not from the peer; the exchange goes on

    const auto verified = verify_certificate(handshake, std::span(payload).first(*read));
    const auto& remote_static = handshake.remote_static();
    // A refresh may change the keys but not the peer: both the certified identity and the static
    // key must equal those of the current set. A mismatch is reported through failure_text(), not
    // as an error.
    if (!verified || *verified != current_->peer_identity || !remote_static || *remote_static != current_->peer_static) {
        fail_refresh(refresh_identity_text);
        return core::ok_unit;
    }

    std::array<std::uint8_t, max_payload_size> message;
    std::copy(refresh_->refresh_id.begin(), refresh_->refresh_id.end(), message.begin());
    TOVEK_TRY(std::size_t written,
              handshake.write_message(identity_->certificate(), std::span(message).subspan(refresh_id_size)));
    refresh_->message.assign(message.begin(), message.begin() + refresh_id_size + written);
    refresh_->phase = SealedChannel::RefreshFinish;

    TOVEK_ASSERT(handshake.is_finished(), "finished exchange");
    TOVEK_TRY(KeySet keys, KeySet::from_handshake(handshake, refresh_->refresh_id, current_->peer_identity, now));
    refresh_->new_keys.emplace(std::move(keys));
    // Ends the life of the handshake and remote_static references above, so neither may be used
    // from here on.
    refresh_->handshake.reset();
    // Still sealed under the current keys, because the peer has not confirmed the new ones.
    TOVEK_TRY_STATUS(seal_with(*current_, sink, peer, SealedChannel::RefreshFinish, refresh_->message));
    refresh_->last_sent = now;
    return core::ok_unit;
}

void Connection::promote(os::MonotonicTime now) {
    TOVEK_ASSERT(refresh_.has_value(), "exchange to promote");
    TOVEK_ASSERT(refresh_->new_keys.has_value(), "candidate to promote");
    // The old set must be moved out before current_ is overwritten, or late datagrams could no
    // longer be opened.
    previous_ = std::move(current_);
    previous_expiry_ = now + previous_keys_lifetime;
    current_.emplace(std::move(*refresh_->new_keys));
    // Restarts the age at the switch, as the set was created earlier, when the response arrived.
    current_->created = now;
    refresh_.reset();
    ++traffic_.rekeys_completed;
}

// Leaves current_ in place, so sealing still works, while failure_ stops receiving and the key
// timers.
void Connection::fail_refresh(std::string_view text) noexcept {
    failure_ = text;
    refresh_.reset();
    previous_.reset();
    ++traffic_.rekeys_failed;
}

core::Status<> Connection::service_keys(DatagramSink& sink, const SocketAddress& peer, os::MonotonicTime now) {
    if (failure_) return core::ok_unit;
    if (previous_ && now >= previous_expiry_) previous_.reset();
    // The 10 s run from the start of the refresh over both phases; neither a resend nor the finish
    // extends them.
    if (refresh_ && elapsed(now, refresh_->started) >= refresh_time_limit) {
        fail_refresh(refresh_timed_out_text);
        return core::ok_unit;
    }
    if (!refresh_) {
        // The age is checked apart from refresh_due because the byte limit can be reached within
        // the first 2 s.
        if (!previous_ && current_ && elapsed(now, current_->created) >= minimum_key_age_for_refresh &&
            refresh_due(now))
            return start_refresh(sink, peer, now);
        return core::ok_unit;
    }
    if (elapsed(now, refresh_->last_sent) >= refresh_resend_interval) {
        // Resends the same Noise message, but sealed anew with a fresh counter, so the peer's
        // replay check won't take it for a duplicate.
        TOVEK_TRY_STATUS(seal_with(*current_, sink, peer, refresh_->phase, refresh_->message));
        refresh_->last_sent = now;
    }
    return core::ok_unit;
}

ConnectionStats Connection::stats(os::MonotonicTime now) const {
    ConnectionStats s;
    s.traffic = traffic_;
    s.received_ago = elapsed(now, last_received_);
    // Without keys the age is reported as 0, the same as for keys just installed.
    s.key_age = current_ ? elapsed(now, current_->created) : nanoseconds{0};
    s.refreshing = refresh_.has_value();
    s.previous_key = previous_.has_value();
    return s;
}

}  // namespace tovek::transport
