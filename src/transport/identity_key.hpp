#pragma once
// An identity key: a 32-byte Ed25519 public key that decodes to a point not
// of small order. It names a server or a player; compared byte for byte.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovek::transport {

class IdentityKey {
public:
    // The key when the bytes are an acceptable Ed25519 public key.
    static std::optional<IdentityKey> from_bytes(std::span<const std::uint8_t, 32> bytes) noexcept;
    // 64 hexadecimal digits (either case) naming an acceptable key.
    static std::optional<IdentityKey> from_hex(std::string_view text) noexcept;

    // 64 lowercase hexadecimal digits.
    std::string to_hex() const;
    const std::array<std::uint8_t, 32>& bytes() const noexcept { return bytes_; }

    friend bool operator==(const IdentityKey&, const IdentityKey&) = default;

private:
    explicit IdentityKey(const std::array<std::uint8_t, 32>& bytes) noexcept : bytes_(bytes) {}
    std::array<std::uint8_t, 32> bytes_;
};

}  // namespace tovek::transport
