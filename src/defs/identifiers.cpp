/*
 * Checks names, labels, role identifiers and versioned identities by scanning their bytes, and
 * converts SHA-256 digests to and from identity text. The versioned check builds on the content-id
 * check and the concrete-role check on the dotted one, so a change to either base rule also
 * changes the rule above it. The sha256_identity overloads hash their input and get their text
 * from sha256_identity_text. No state is kept between calls.
 */
#include "defs/identifiers.hpp"

#include <array>

#include "defs/utf8.hpp"
#include "platform/crypto/hash_hex.hpp"
#include "platform/crypto/sha256.hpp"

namespace tovek::defs {
namespace {

constexpr bool is_name_byte(unsigned char b) noexcept {
    return (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-';
}

// Content ids are checked for every name of every record: one table look-up
// per byte. Bit 0: a name byte; bit 1: a name byte or '.'.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    // Bytes not set below stay 0 and are refused. A name byte gets both bits, 3, and '.' gets only
    // bit 1, 2.
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        if (is_name_byte(static_cast<unsigned char>(b))) t[b] = 3;
    }
    t['.'] = 2;
    return t;
}();

// Upper-case hex digits give -1 too, so a digest has a single accepted spelling.
constexpr int hex_value(unsigned char b) noexcept {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

constexpr std::string_view kSha256Prefix = "sha256:";

}  // namespace

bool is_valid_content_id(std::string_view text) noexcept {
    if (text.empty() || text.size() > 64) return false;
    // No empty part: no leading or trailing dot and no two dots in a row,
    // that is, every dot follows a name byte and the text ends in one.
    bool after_name = false;
    // For "a..b" the first dot follows 'a' and clears after_name, so the second dot is refused.
    for (unsigned char b : text) {
        const std::uint8_t c = kByteClass[b];
        if (c == 0 || (c == 2 && !after_name)) return false;
        after_name = c == 3;
    }
    return after_name;
}

bool is_valid_label(std::string_view text) noexcept {
    if (text.empty() || text.size() > 64) return false;
    // The limit of 64 counts bytes, not characters. Each step advances by the decoded size, so the
    // next decode starts on the following character.
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode(text, at);
        if (!d.valid || is_control_character(d.cp)) return false;
        at += d.size;
    }
    return true;
}

// Looser than a content id: there is no length limit and dots may stand anywhere, so "a..b" passes
// here.
bool is_key_token(std::string_view key) noexcept {
    if (key.empty()) return false;
    for (unsigned char b : key) {
        if (!is_name_byte(b) && b != '.') return false;
    }
    return true;
}

bool is_valid_dotted_identifier(std::string_view text) noexcept {
    if (text.empty() || text.size() > 128) return false;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // A trailing dot leaves start at text.size(), where substr still works and gives an empty
        // part, which is then refused.
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part != "*") {
            if (part.empty() || part.size() > 64) return false;
            for (unsigned char b : part) {
                if (!is_name_byte(b)) return false;
            }
        }
        // Only the first part is held against these names: "mod.icon" is refused, "icon.mod"
        // passes.
        if (first && (part == "mod" || part == "server" || part == "client" || part == "client-declaration")) {
            return false;
        }
        first = false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return text != "map.current";
}

bool is_concrete_role(std::string_view text) noexcept {
    return is_valid_dotted_identifier(text) && text.find('*') == std::string_view::npos;
}

bool is_valid_versioned_identity(std::string_view text) noexcept {
    // Splitting at the first slash leaves a second one in the version, where the digit check
    // refuses it.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view id = text.substr(0, slash);
    const std::string_view version = text.substr(slash + 1);
    if (!is_valid_content_id(id) || id.find('.') == std::string_view::npos) return false;
    // The version must be the canonical decimal text of a u32 above zero:
    // digits only, no sign, no leading zero, at most 4294967295.
    if (version.empty() || version.size() > 10 || version.front() == '0') return false;
    // Ten digits make at most 9999999999, so the 64-bit sum cannot overflow before the final
    // comparison refuses 4294967296 and above.
    std::uint64_t value = 0;
    for (unsigned char b : version) {
        if (b < '0' || b > '9') return false;
        value = value * 10 + (b - '0');
    }
    return value <= 0xFFFFFFFFull;
}

core::Result<Sha256Digest> parse_sha256_identity(std::string_view text) {
    const auto refuse = [] { return core::fail(core::invalid_data(std::string(kInvalidSha256Identity))); };
    if (text.size() != kSha256Prefix.size() + 64 || !text.starts_with(kSha256Prefix)) return refuse();
    const std::string_view digits = text.substr(kSha256Prefix.size());
    // One pass through a table: a byte that is no lower-case hex digit
    // reads as -1, which leaves the sign bit set in `invalid`.
    static constexpr auto kDigit = [] {
        std::array<std::int8_t, 256> t{};
        for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<std::int8_t>(hex_value(static_cast<unsigned char>(b)));
        return t;
    }();
    Sha256Digest digest{};
    int invalid = 0;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = kDigit[static_cast<unsigned char>(digits[2 * i])];
        const int low = kDigit[static_cast<unsigned char>(digits[2 * i + 1])];
        // A -1 from either digit makes `invalid` negative, and later ORs cannot clear the sign
        // bit. The digest byte built from it is meaningless, but the refusal after the loop drops
        // the whole digest.
        invalid |= high | low;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid < 0) return refuse();
    return digest;
}

Sha256IdentityText sha256_identity_text(const Sha256Digest& digest) noexcept {
    // Ties the prefix length to the 71-byte array of Sha256IdentityText, so a longer prefix fails
    // to compile rather than overrunning it.
    static_assert(kSha256Prefix.size() + 64 == 71);
    Sha256IdentityText text{};
    kSha256Prefix.copy(text.bytes.data(), kSha256Prefix.size());
    crypto::write_hash_hex(digest, text.bytes.data() + kSha256Prefix.size());
    return text;
}

std::string sha256_identity_of_digest(const Sha256Digest& digest) {
    // The temporary text lives until the end of this full expression, so its view is still valid
    // while the string copies it.
    return std::string(sha256_identity_text(digest).view());
}

std::string sha256_identity(std::span<const std::uint8_t> data) {
    return sha256_identity_of_digest(crypto::sha256(data));
}

std::string sha256_identity(std::string_view data) {
    return sha256_identity(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace tovek::defs
