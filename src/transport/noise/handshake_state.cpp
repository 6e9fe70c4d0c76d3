#include "transport/noise/handshake_state.hpp"

#include <algorithm>

#include "transport/noise/noise_error.hpp"

namespace tovek::transport {

namespace {

enum class Token : std::uint8_t { E, S, EE, ES, SE };

struct MessagePattern {
    std::array<Token, 4> tokens;
    std::size_t count;
};

constexpr MessagePattern xx_messages[3] = {
    {{Token::E}, 1},
    {{Token::E, Token::EE, Token::S, Token::ES}, 4},
    {{Token::S, Token::SE}, 2},
};

constexpr std::size_t tag = crypto::aead_tag_size;

}  // namespace

HandshakeState::HandshakeState(NoiseRole role, std::span<const std::uint8_t> prologue)
    : role_(role), symmetric_(noise_protocol_name) {
    symmetric_.mix_hash(prologue);
}

core::Result<HandshakeState> HandshakeState::build(NoiseRole role, const crypto::X25519Private& static_private,
                                                   std::span<const std::uint8_t> prologue,
                                                   crypto::RandomSource& random,
                                                   const crypto::X25519Private* ephemeral_private) {
    HandshakeState state(role, prologue);
    state.s_ = crypto::x25519_key_pair(static_private);
    if (ephemeral_private != nullptr) {
        state.e_ = crypto::x25519_key_pair(*ephemeral_private);
    } else {
        TOVEK_TRY(state.e_, crypto::x25519_generate(random));
    }
    return state;
}

bool HandshakeState::is_write_turn() const noexcept {
    // The initiator writes messages 0 and 2, the responder message 1.
    return (index_ % 2 == 0) == (role_ == NoiseRole::Initiator);
}

std::size_t HandshakeState::message_overhead(int index) noexcept {
    switch (index) {
    case 0: return noise_key_size;
    case 1: return noise_key_size + noise_key_size + tag + tag;
    case 2: return noise_key_size + tag + tag;
    default: return 0;
    }
}

bool HandshakeState::mix_dh(const crypto::X25519Private& local, const crypto::X25519Public& remote) noexcept {
    crypto::SecretBytes<32> shared;
    if (!crypto::x25519(local, remote, shared)) return false;
    symmetric_.mix_key(shared.span());
    return true;
}

core::Result<std::size_t> HandshakeState::write_message(std::span<const std::uint8_t> payload,
                                                        std::span<std::uint8_t> out) {
    if (is_finished()) return core::fail(noise_error(NoiseFailure::HandshakeFinished));
    if (!is_write_turn()) return core::fail(noise_error(NoiseFailure::NotOurTurn));
    HandshakeState trial = *this;
    auto written = trial.write_step(payload, out);
    if (written.ok()) *this = std::move(trial);
    return written;
}

core::Result<std::size_t> HandshakeState::read_message(std::span<const std::uint8_t> message,
                                                       std::span<std::uint8_t> payload_out) {
    if (is_finished()) return core::fail(noise_error(NoiseFailure::HandshakeFinished));
    if (is_write_turn()) return core::fail(noise_error(NoiseFailure::NotOurTurn));
    HandshakeState trial = *this;
    auto read = trial.read_step(message, payload_out);
    if (read.ok()) *this = std::move(trial);
    return read;
}

core::Result<std::size_t> HandshakeState::write_step(std::span<const std::uint8_t> payload,
                                                     std::span<std::uint8_t> out) {
    const MessagePattern& pattern = xx_messages[index_];
    const bool initiator = role_ == NoiseRole::Initiator;
    const std::size_t total = message_overhead(index_) + payload.size();
    if (total > noise_max_message) return core::fail(noise_error(NoiseFailure::MessageTooLong));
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
            if (!mix_dh(e_.private_key, *re_)) return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        case Token::ES:
            if (!(initiator ? mix_dh(e_.private_key, *rs_) : mix_dh(s_.private_key, *re_)))
                return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        case Token::SE:
            if (!(initiator ? mix_dh(s_.private_key, *re_) : mix_dh(e_.private_key, *rs_)))
                return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        }
    }
    std::size_t n = 0;
    if (!symmetric_.encrypt_and_hash(payload, out.subspan(at), n))
        return core::fail(noise_error(NoiseFailure::NonceExhausted));
    at += n;
    ++index_;
    return at;
}

core::Result<std::size_t> HandshakeState::read_step(std::span<const std::uint8_t> message,
                                                    std::span<std::uint8_t> payload_out) {
    const MessagePattern& pattern = xx_messages[index_];
    const bool initiator = role_ == NoiseRole::Initiator;
    if (message.size() > noise_max_message) return core::fail(noise_error(NoiseFailure::MessageTooLong));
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
            rs_ = rs;
            at += len;
            break;
        }
        case Token::EE:
            if (!mix_dh(e_.private_key, *re_)) return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        case Token::ES:
            if (!(initiator ? mix_dh(e_.private_key, *rs_) : mix_dh(s_.private_key, *re_)))
                return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        case Token::SE:
            if (!(initiator ? mix_dh(s_.private_key, *re_) : mix_dh(e_.private_key, *rs_)))
                return core::fail(noise_error(NoiseFailure::InvalidPublicKey));
            break;
        }
    }
    const auto rest = message.subspan(at);
    const std::size_t plain = rest.size() - (symmetric_.has_key() ? tag : 0);
    if (payload_out.size() < plain) return core::fail(noise_error(NoiseFailure::BufferTooSmall));
    std::size_t n = 0;
    if (!symmetric_.decrypt_and_hash(rest, payload_out, n)) return core::fail(noise_error(NoiseFailure::DecryptFailed));
    ++index_;
    return n;
}

core::Result<TransportCiphers> HandshakeState::split() const {
    if (!is_finished()) return core::fail(noise_error(NoiseFailure::HandshakeFinished));
    auto [c1, c2] = symmetric_.split();
    if (role_ == NoiseRole::Initiator) return TransportCiphers{std::move(c1), std::move(c2)};
    return TransportCiphers{std::move(c2), std::move(c1)};
}

}  // namespace tovek::transport
