#pragma once
// Sealing and opening one sealed datagram under a transport cipher. The key
// set's counters, anti-replay window and refresh live with the connection;
// these two steps only lay out and encrypt, with no allocation.

#include <cstdint>
#include <optional>
#include <span>

#include "core/result.hpp"
#include "transport/datagram.hpp"
#include "transport/noise/cipher_state.hpp"

namespace tovek::transport {

// Lays out a sealed datagram in out (at least payload.size() + 47 bytes):
// header type 4 with the id, the counter, then channel byte and payload
// encrypted under the counter as nonce with empty associated data. Returns
// the datagram's length. Fails with "datagram payload too large" for a
// payload over 1153 bytes and with a Noise error for a cipher without a key
// or the reserved counter.
core::Result<std::size_t> seal_datagram_bytes(const CipherState& send, const ConnectionId& id, std::uint64_t counter,
                                              SealedChannel channel, std::span<const std::uint8_t> payload,
                                              std::span<std::uint8_t> out);

// The plaintext of an opened sealed datagram: channel byte and payload.
struct OpenedSealed {
    std::uint8_t channel = 0;
    std::size_t payload_size = 0;  // the payload is in the buffer after the channel byte
};

// Decrypts a sealed datagram into plain (at least its ciphertext length minus
// 16 bytes). Nothing when it does not authenticate.
std::optional<OpenedSealed> open_sealed_bytes(const CipherState& receive, const SealedView& sealed,
                                              std::span<std::uint8_t> plain) noexcept;

}  // namespace tovek::transport
