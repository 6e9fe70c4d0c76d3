/*
 * Carries the running state of a handshake: h_ hashes what has been exchanged, ck_ gathers the
 * shared secrets, and cipher_ holds the key last derived from them. The encrypt and decrypt steps
 * authenticate against h_ and then mix the ciphertext into it, so both sides must make matching
 * calls in the same order or the next keyed decryption fails.
 */
#include "transport/noise/symmetric_state.hpp"

#include <algorithm>

#include "platform/crypto/hmac.hpp"

namespace tovek::transport {

void noise_hkdf2(const ChainingKey& ck, std::span<const std::uint8_t> ikm, crypto::SecretBytes<32>& out1,
                 crypto::SecretBytes<32>& out2) noexcept {
    // The key temp_key = HMAC(ck, ikm) makes both outputs: out1 = HMAC(temp_key, 0x01), then out2
    // = HMAC(temp_key, out1 followed by 0x02). The second reads the first, so out1 must be
    // complete by then.
    crypto::SecretBytes<32> temp_key;
    {
        crypto::HmacSha256 mac(ck.span());
        mac.update(ikm);
        mac.finish(temp_key.span());
    }
    const std::uint8_t one = 1, two = 2;
    {
        crypto::HmacSha256 mac(temp_key.span());
        mac.update(std::span(&one, 1));
        mac.finish(out1.span());
    }
    {
        crypto::HmacSha256 mac(temp_key.span());
        mac.update(out1.span());
        mac.update(std::span(&two, 1));
        mac.finish(out2.span());
    }
}

SymmetricState::SymmetricState(std::string_view protocol_name) noexcept {
    const auto* name = reinterpret_cast<const std::uint8_t*>(protocol_name.data());
    // A short name leaves zeros after it, from h_'s initialiser. noise_protocol_name has exactly
    // 32 bytes, so it is copied as it is and not hashed.
    if (protocol_name.size() <= h_.size()) {
        std::copy_n(name, protocol_name.size(), h_.begin());
    } else {
        h_ = crypto::sha256(std::span(name, protocol_name.size()));
    }
    std::copy(h_.begin(), h_.end(), ck_.bytes.begin());
}

void SymmetricState::mix_hash(std::span<const std::uint8_t> data) noexcept {
    crypto::Sha256 hash;
    hash.update(h_);
    hash.update(data);
    h_ = hash.finish();
}

void SymmetricState::mix_key(std::span<const std::uint8_t> input_key_material) noexcept {
    ChainingKey next_ck;
    crypto::SecretBytes<32> key;
    noise_hkdf2(ck_, input_key_material, next_ck, key);
    ck_ = next_ck;
    cipher_ = CipherState(crypto::AeadKey(key.span()));
}

bool SymmetricState::encrypt_and_hash(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out,
                                      std::size_t& written) noexcept {
    if (!cipher_.encrypt_with_ad(h_, plain, out, written)) return false;
    mix_hash(out.first(written));
    return true;
}

bool SymmetricState::decrypt_and_hash(std::span<const std::uint8_t> cipher, std::span<std::uint8_t> out,
                                      std::size_t& written) noexcept {
    if (!cipher_.decrypt_with_ad(h_, cipher, out, written)) return false;
    // Hashes the received bytes after decryption, so out must not overlap cipher. A failed
    // decryption returns earlier and leaves h_ unchanged.
    mix_hash(cipher);
    return true;
}

std::pair<CipherState, CipherState> SymmetricState::split() const noexcept {
    crypto::SecretBytes<32> k1, k2;
    noise_hkdf2(ck_, {}, k1, k2);
    return {CipherState(crypto::AeadKey(k1.span())), CipherState(crypto::AeadKey(k2.span()))};
}

}  // namespace tovek::transport
