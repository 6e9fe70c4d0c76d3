/*
 * Seals and opens datagrams in the caller's buffers. Sealing makes its checks before writing the
 * first byte, then leaves header and counter readable and encrypts the channel byte and payload
 * where they lie. Neither function remembers counters, so the caller must never seal twice with
 * the same key and counter.
 */
#include "transport/sealed.hpp"

#include <cstring>

#include "transport/errors.hpp"
#include "transport/noise/noise_error.hpp"

namespace tovek::transport {

core::Result<std::size_t> seal_datagram_bytes(const CipherState& send, const ConnectionId& id, std::uint64_t counter,
                                              SealedChannel channel, std::span<const std::uint8_t> payload,
                                              std::span<std::uint8_t> out) {
    if (payload.size() > max_payload_size) return core::fail(transport_error(TransportError::PayloadTooLarge));
    // A payload of 100 bytes takes 147; the largest, 1153, takes 1200, which is just what a relay
    // wrap can carry.
    const std::size_t total = payload.size() + sealed_overhead;
    if (out.size() < total) return core::fail(noise_error(NoiseFailure::BufferTooSmall));
    if (!send.has_key()) return core::fail(noise_error(NoiseFailure::MissingKey));
    if (counter == noise_reserved_nonce) return core::fail(noise_error(NoiseFailure::NonceExhausted));

    write_header(out, DatagramType::Sealed, id);
    store_u64_le(out.data() + header_size, counter);
    const std::size_t body = header_size + sealed_counter_size;
    out[body] = static_cast<std::uint8_t>(channel);
    // The payload may already lie in out, but only from body + 1 on, because the bytes before that
    // have been overwritten by now.
    if (!payload.empty()) std::memmove(out.data() + body + 1, payload.data(), payload.size());
    // Encrypt the channel byte and payload in place; the tag follows them.
    const auto plain = std::span<const std::uint8_t>(out.data() + body, payload.size() + 1);
    send.encrypt_with_nonce(counter, {}, plain, out.subspan(body, total - body));
    return total;
}

std::optional<OpenedSealed> open_sealed_bytes(const CipherState& receive, const SealedView& sealed,
                                              std::span<std::uint8_t> plain) noexcept {
    // At least 17 bytes, one for the channel and 16 for the tag; fewer would make the payload size
    // below wrap around. Exactly 17 gives an empty payload.
    if (sealed.ciphertext.size() < 1 + sealed_tag_size) return std::nullopt;
    if (!receive.decrypt_with_nonce(sealed.counter, {}, sealed.ciphertext, plain)) return std::nullopt;
    OpenedSealed opened;
    // The raw byte, not checked against SealedChannel, so the caller has to handle unknown values.
    opened.channel = plain[0];
    opened.payload_size = sealed.ciphertext.size() - sealed_tag_size - 1;
    return opened;
}

}  // namespace tovek::transport
