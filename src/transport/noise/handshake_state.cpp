/*
 * Runs the three-message Noise XX handshake for either side. build creates both key pairs, after
 * which write_message and read_message alternate, each walking the token list of the current
 * message and feeding the shared symmetric state. The two sides stay in step because they mix the
 * same keys and bytes in the same order; any difference makes the next decryption fail. Once the
 * last message is done, split turns the symmetric state into the two transport ciphers.
 */
#include "transport/noise/handshake_state.hpp"

#include <algorithm>

#include "transport/noise/noise_error.hpp"

namespace tovek::transport {

namespace {

enum class Token : std::uint8_t { E, S, EE, ES, SE };

struct MessagePattern {
    // Only the first count entries are meaningful; the remaining ones are zero, which reads as
    // Token::E.
    std::array<Token, 4> tokens;
    std::size_t count;
};

// Indexed by index_, with the initiator sending rows 0 and 2. The order of tokens is part of the
// protocol: in row 1, EE comes before S so that the responder's static key is already encrypted.
constexpr MessagePattern xx_messages[3] = {
    {{Token::E}, 1},
    {{Token::E, Token::EE, Token::S, Token::ES}, 4},
    {{Token::S, Token::SE}, 2},
};

constexpr std::size_t tag = crypto::aead_tag_size;

// Which keys a DH token combines, from one side's view. The token's first
// letter names the initiator's key, the second the responder's; 'e' is the
// ephemeral key and 's' the static one.
struct DhKeys {
    bool local_ephemeral;
    bool remote_ephemeral;
};

// Each side needs its own half of the same pair. For ES the initiator gets {true, false}, its
// ephemeral with the remote static, and the responder gets {false, true}, its static with the
// remote ephemeral.
DhKeys dh_keys(Token token, NoiseRole role) noexcept {
    const bool initiator_ephemeral = token == Token::EE || token == Token::ES;
    const bool responder_ephemeral = token == Token::EE || token == Token::SE;
    if (role == NoiseRole::Initiator) return {initiator_ephemeral, responder_ephemeral};
    return {responder_ephemeral, initiator_ephemeral};
}

}  // namespace

HandshakeState::HandshakeState(NoiseRole role, std::span<const std::uint8_t> prologue)
    : role_(role), symmetric_(noise_protocol_name) {
    // The prologue is not sent, only hashed, so both sides must supply identical bytes or the
    // first encrypted field will not open.
    symmetric_.mix_hash(prologue);
}

core::Result<HandshakeState> HandshakeState::build(NoiseRole role, const crypto::X25519Private& static_private,
                                                   std::span<const std::uint8_t> prologue,
                                                   crypto::RandomSource& random,
                                                   const crypto::X25519Private* ephemeral_private) {
    HandshakeState state(role, prologue);
    state.s_ = crypto::x25519_key_pair(static_private);
    // A given ephemeral key makes the handshake repeatable. It must not be reused across real
    // sessions, since their separation rests on a fresh one.
    if (ephemeral_private != nullptr) {
        state.e_ = crypto::x25519_key_pair(*ephemeral_private);
    } else {
        auto ephemeral = crypto::x25519_generate(random);
        if (!ephemeral.ok()) return core::fail(noise_error(NoiseFailure::KeyGeneration));
        state.e_ = std::move(ephemeral).value();
    }
    return state;
}

bool HandshakeState::is_write_turn() const noexcept {
    // The initiator writes messages 0 and 2, the responder message 1.
    return (index_ % 2 == 0) == (role_ == NoiseRole::Initiator);
}

// Counts the bytes a message needs besides its payload, with 32-byte keys and 16-byte tags: 32 for
// message 0, which has no key yet and so no tag, 96 for message 1 and 64 for message 2.
std::size_t HandshakeState::message_overhead(int index) noexcept {
    switch (index) {
    case 0: return noise_key_size;
    case 1: return noise_key_size + noise_key_size + tag + tag;
    case 2: return noise_key_size + tag + tag;
    default: return 0;
    }
}

bool HandshakeState::mix_dh(bool local_ephemeral, bool remote_ephemeral) noexcept {
    const crypto::X25519Private& local = local_ephemeral ? e_.private_key : s_.private_key;
    const std::optional<crypto::X25519Public>& remote = remote_ephemeral ? re_ : rs_;
    crypto::SecretBytes<32> shared;
    // Fails without mixing anything if the remote key has not arrived yet or the exchange is
    // rejected; the callers report both as an invalid public key.
    if (!remote || !crypto::x25519(local, *remote, shared)) return false;
    symmetric_.mix_key(shared.span());
    return true;
}

core::Result<std::size_t> HandshakeState::write_message(std::span<const std::uint8_t> payload,
                                                        std::span<std::uint8_t> out) {
    if (is_finished()) return core::fail(noise_error(NoiseFailure::HandshakeFinished));
    if (!is_write_turn()) return core::fail(noise_error(NoiseFailure::NotOurTurn));
    // The step runs on a copy because it changes the hash, the key and the index as it goes. A
    // failure drops the copy and this state can try again, although out may already hold part of a
    // message.
    HandshakeState trial = *this;
    auto written = trial.write_step(payload, out);
    if (written.ok()) *this = std::move(trial);
    return written;
}

core::Result<std::size_t> HandshakeState::read_message(std::span<const std::uint8_t> message,
                                                       std::span<std::uint8_t> payload_out) {
    if (is_finished()) return core::fail(noise_error(NoiseFailure::HandshakeFinished));
    if (is_write_turn()) return core::fail(noise_error(NoiseFailure::NotOurTurn));
    // A damaged or forged message spoils only the copy, so the genuine one can still be read
    // afterwards.
    HandshakeState trial = *this;
    auto read = trial.read_step(message, payload_out);
    if (read.ok()) *this = std::move(trial);
    return read;
}

core::Result<std::size_t> HandshakeState::write_step(std::span<const std::uint8_t> payload,
                                                     std::span<std::uint8_t> out) {
    // index_ must be 0 to 2 here, which is why write_message tests is_finished() first.
    const MessagePattern& pattern = xx_messages[index_];
    const std::size_t total = message_overhead(index_) + payload.size();
    if (total > noise_max_message) return core::fail(noise_error(NoiseFailure::MessageTooLong));
    // Checking the whole size once lets the writes below proceed without tests of their own, and
    // leaves a spent nonce as the reported cause when encryption fails.
    if (out.size() < total) return core::fail(noise_error(NoiseFailure::BufferTooSmall));

    std::size_t at = 0;
    for (std::size_t t = 0; t < pattern.count; ++t) {
        switch (pattern.tokens[t]) {
        case Token::E:
            std::copy(e_.public_key.begin(), e_.public_key.end(), out.begin() + at);
            symmetric_.mix_hash(e_.public_key);
            at += noise_key_size;
            break;
        case Token::S: {
            std::size_t n = 0;
            if (!symmetric_.encrypt_and_hash(s_.public_key, out.subspan(at), n))
                return core::fail(noise_error(NoiseFailure::NonceExhausted));
            at += n;
            break;
        }
        case Token::EE:
        case Token::ES:
        case Token::SE:
            // These tokens put no bytes in the message, but they change the key for whatever
            // follows.
            if (const DhKeys k = dh_keys(pattern.tokens[t], role_); !mix_dh(k.local_ephemeral, k.remote_ephemeral))
                return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        }
    }
    std::size_t n = 0;
    // An empty payload is processed too; with a key set it still yields a tag, which lets the peer
    // verify the handshake so far.
    if (!symmetric_.encrypt_and_hash(payload, out.subspan(at), n))
        return core::fail(noise_error(NoiseFailure::NonceExhausted));
    at += n;
    ++index_;
    return at;
}

core::Result<std::size_t> HandshakeState::read_step(std::span<const std::uint8_t> message,
                                                    std::span<std::uint8_t> payload_out) {
    const MessagePattern& pattern = xx_messages[index_];
    if (message.size() > noise_max_message) return core::fail(noise_error(NoiseFailure::MessageTooLong));
    // This minimum keeps the reads and subtractions below in range. A 96-byte message 1 splits
    // into 32 bytes of ephemeral key, 48 of encrypted static key and a 16-byte tag for an empty
    // payload.
    if (message.size() < message_overhead(index_))
        return core::fail(noise_error(NoiseFailure::MessageTooShort));

    std::size_t at = 0;
    for (std::size_t t = 0; t < pattern.count; ++t) {
        switch (pattern.tokens[t]) {
        case Token::E: {
            crypto::X25519Public re{};
            std::copy_n(message.begin() + at, noise_key_size, re.begin());
            re_ = re;
            symmetric_.mix_hash(re);
            at += noise_key_size;
            break;
        }
        case Token::S: {
            const std::size_t len = noise_key_size + (symmetric_.has_key() ? tag : 0);
            crypto::X25519Public rs{};
            std::size_t n = 0;
            if (!symmetric_.decrypt_and_hash(message.subspan(at, len), rs, n))
                return core::fail(noise_error(NoiseFailure::DecryptFailed));
            // Decryption alone does not prove that the peer owns this key. The DH token after it
            // and the payload's tag do, and read_message keeps the key only once both have passed.
            rs_ = rs;
            at += len;
            break;
        }
        case Token::EE:
        case Token::ES:
        case Token::SE:
            if (const DhKeys k = dh_keys(pattern.tokens[t], role_); !mix_dh(k.local_ephemeral, k.remote_ephemeral))
                return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        }
    }
    const auto rest = message.subspan(at);
    // Message 0 travels without a key, so its payload has no tag: 40 bytes leave 8 of payload
    // after the ephemeral key.
    const std::size_t plain = rest.size() - (symmetric_.has_key() ? tag : 0);
    if (payload_out.size() < plain) return core::fail(noise_error(NoiseFailure::BufferTooSmall));
    std::size_t n = 0;
    if (!symmetric_.decrypt_and_hash(rest, payload_out, n)) return core::fail(noise_error(NoiseFailure::DecryptFailed));
    ++index_;
    return n;
}

core::Result<TransportCiphers> HandshakeState::split() const {
    if (!is_finished()) return core::fail(noise_error(NoiseFailure::HandshakeFinished));
    // In Noise the first cipher protects the initiator's messages and the second the responder's.
    // The responder swaps them, so that one side's sending cipher is the other's receiving one.
    auto [c1, c2] = symmetric_.split();
    if (role_ == NoiseRole::Initiator) return TransportCiphers{std::move(c1), std::move(c2)};
    return TransportCiphers{std::move(c2), std::move(c1)};
}

}  // namespace tovek::transport
