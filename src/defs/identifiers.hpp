#pragma once
// The shared text rules for machine names, display labels, map keys, dotted
// role names, versioned identities and SHA-256 identities. All are pure
// functions; the predicates never allocate.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::defs {

// 1 to 64 bytes of a-z, 0-9, '.', '_', '-', with no empty part between dots.
bool is_valid_content_id(std::string_view text) noexcept;

// Unicode general category Cc: below U+0020 or U+007F..U+009F.
constexpr bool is_control_character(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// 1 to 64 bytes of printable text. Text that is not well-formed UTF-8 is
// refused as well: a label is shown to players and must decode.
bool is_valid_label(std::string_view text) noexcept;

// At least one byte, every byte one of a-z, 0-9, '.', '_', '-'.
bool is_key_token(std::string_view key) noexcept;

// True when every key of the ordered map is a key token (an empty map too).
template <class Map>
bool all_keys_are_tokens(const Map& map) noexcept {
    for (const auto& entry : map) {
        if (!is_key_token(entry.first)) return false;
    }
    return true;
}

// 1 to 128 bytes; parts split at '.' are "*" or 1 to 64 bytes of a-z, 0-9,
// '_', '-'; the first part is not one of the artifact-key namespaces and the
// whole is not "map.current".
bool is_valid_dotted_identifier(std::string_view text) noexcept;

// A dotted identifier naming one asset as it stands: no "*" part.
bool is_concrete_role(std::string_view text) noexcept;

// "<content id with a dot>/<canonical decimal u32 above zero>".
bool is_valid_versioned_identity(std::string_view text) noexcept;

using Sha256Digest = std::array<std::uint8_t, 32>;  // same as crypto::Sha256Digest

inline constexpr std::string_view kInvalidSha256Identity = "invalid SHA-256 identity";

// "sha256:" and 64 lower-case hex digits, 71 bytes in all.
core::Result<Sha256Digest> parse_sha256_identity(std::string_view text);

// The identity text of a digest held in memory.
std::string sha256_identity_of_digest(const Sha256Digest& digest);
// The same text held in place, for writers that keep no string.
struct Sha256IdentityText {
    std::array<char, 71> bytes;
    std::string_view view() const noexcept { return {bytes.data(), bytes.size()}; }
};
Sha256IdentityText sha256_identity_text(const Sha256Digest& digest) noexcept;

// The identity text of the SHA-256 digest of `data`.
std::string sha256_identity(std::span<const std::uint8_t> data);
std::string sha256_identity(std::string_view data);

}  // namespace tovek::defs
