#pragma once
// The Noise symmetric state over SHA-256: chaining key, handshake hash and
// the handshake cipher.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/crypto/secure.hpp"
#include "platform/crypto/sha256.hpp"
#include "transport/noise/cipher_state.hpp"

namespace tovek::transport {

using ChainingKey = crypto::SecretBytes<32>;

// HKDF of the Noise framework with HMAC-SHA256, two outputs.
void noise_hkdf2(const ChainingKey& ck, std::span<const std::uint8_t> ikm, crypto::SecretBytes<32>& out1,
                 crypto::SecretBytes<32>& out2) noexcept;

class SymmetricState {
public:
    explicit SymmetricState(std::string_view protocol_name) noexcept;

    void mix_hash(std::span<const std::uint8_t> data) noexcept;
    void mix_key(std::span<const std::uint8_t> input_key_material) noexcept;
    bool encrypt_and_hash(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out,
                          std::size_t& written) noexcept;
    bool decrypt_and_hash(std::span<const std::uint8_t> cipher, std::span<std::uint8_t> out,
                          std::size_t& written) noexcept;
    bool has_key() const noexcept { return cipher_.has_key(); }
    // The two transport ciphers: the initiator's sending one first.
    std::pair<CipherState, CipherState> split() const noexcept;

    const crypto::Sha256Digest& handshake_hash() const noexcept { return h_; }

private:
    ChainingKey ck_;
    crypto::Sha256Digest h_{};
    CipherState cipher_;
};

}  // namespace tovek::transport
