#pragma once
// The Noise handshake "Noise_XX_25519_ChaChaPoly_SHA256" for both roles:
//   -> e
//   <- e, ee, s, es
//   -> s, se
// Writing and reading are all-or-nothing: a message that fails (most often
// one that does not authenticate) leaves the state exactly as it was, so the
// handshake can go on with the genuine message that follows.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/x25519.hpp"
#include "transport/noise/cipher_state.hpp"
#include "transport/noise/symmetric_state.hpp"

namespace tovek::transport {

inline constexpr std::string_view noise_protocol_name = "Noise_XX_25519_ChaChaPoly_SHA256";
inline constexpr std::size_t noise_max_message = 65535;
inline constexpr std::size_t noise_key_size = 32;

enum class NoiseRole : std::uint8_t { Initiator, Responder };

// The two transport ciphers of a finished handshake, from this side's view.
struct TransportCiphers {
    CipherState send;
    CipherState receive;
};

class HandshakeState {
public:
    // A handshake with the given static private key and prologue. The
    // ephemeral key is drawn from the random source unless one is given
    // (tests use fixed keys).
    static core::Result<HandshakeState> build(NoiseRole role, const crypto::X25519Private& static_private,
                                              std::span<const std::uint8_t> prologue, crypto::RandomSource& random,
                                              const crypto::X25519Private* ephemeral_private = nullptr);

    // Writes the next message with the payload into out; returns its length.
    core::Result<std::size_t> write_message(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
    // Reads the next message; writes its payload into payload_out and
    // returns the payload's length.
    core::Result<std::size_t> read_message(std::span<const std::uint8_t> message,
                                           std::span<std::uint8_t> payload_out);

    NoiseRole role() const noexcept { return role_; }
    bool is_finished() const noexcept { return index_ >= 3; }
    // True when the next step is a write.
    bool is_write_turn() const noexcept;
    // The peer's static key once the message carrying it was read.
    const std::optional<crypto::X25519Public>& remote_static() const noexcept { return rs_; }
    const crypto::Sha256Digest& handshake_hash() const noexcept { return symmetric_.handshake_hash(); }

    // The transport ciphers of a finished handshake.
    core::Result<TransportCiphers> split() const;

    // Bytes a message of the given index holds besides its payload (keys and tags).
    static std::size_t message_overhead(int index) noexcept;

private:
    HandshakeState(NoiseRole role, std::span<const std::uint8_t> prologue);

    core::Result<std::size_t> write_step(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
    core::Result<std::size_t> read_step(std::span<const std::uint8_t> message, std::span<std::uint8_t> payload_out);
    // Mixes the shared secret of one local and one remote key (ephemeral or
    // static each); false when the remote key is missing or of small order.
    bool mix_dh(bool local_ephemeral, bool remote_ephemeral) noexcept;

    NoiseRole role_;
    int index_ = 0;  // the message to be written or read next, 0 to 2
    SymmetricState symmetric_;
    crypto::X25519KeyPair s_;
    crypto::X25519KeyPair e_;
    std::optional<crypto::X25519Public> rs_;
    std::optional<crypto::X25519Public> re_;
};

}  // namespace tovek::transport
