/*
 * Spells digest bytes through one digit table; the string form sizes its buffer and shares the raw
 * writer.
 */
#include "platform/crypto/hash_hex.hpp"

namespace tovek::crypto {

void write_hash_hex(const Sha256Digest& digest, char* out) noexcept {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Byte 0xA3 at i = 1 puts 'a' in out[2] and '3' in out[3]; no terminator follows.
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
}

std::string hash_hex(const Sha256Digest& digest) {
    std::string text(2 * digest.size(), '0');
    write_hash_hex(digest, text.data());
    return text;
}

}  // namespace tovek::crypto
