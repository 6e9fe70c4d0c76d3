/*
 * Converts an identity's 32 key bytes to and from hex. Both factories return a key only if
 * ed25519_public_key_valid accepts the bytes, since from_hex ends in from_bytes.
 */
#include "transport/identity_key.hpp"

#include <algorithm>

#include "platform/crypto/ed25519.hpp"

namespace tovek::transport {

namespace {

// The -1 for a character that is no hex digit must be tested before the halves are combined, as
// from_hex does.
int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<IdentityKey> IdentityKey::from_bytes(std::span<const std::uint8_t, 32> bytes) noexcept {
    if (!crypto::ed25519_public_key_valid(bytes)) return std::nullopt;
    std::array<std::uint8_t, 32> copy{};
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return IdentityKey(copy);
}

std::optional<IdentityKey> IdentityKey::from_hex(std::string_view text) noexcept {
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit is the high half: "A7" gives 10 * 16 + 7 = 167, which to_hex writes back
        // in lower case as "a7".
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return from_bytes(bytes);
}

std::string IdentityKey::to_hex() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t b : bytes_) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

}  // namespace tovek::transport
