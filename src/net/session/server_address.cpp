/*
 * Turns typed text into a canonical address with a port, or refuses it with a fixed message. The
 * text is trimmed and then read in turn as an address with a port, as a bare IP address and as a
 * hostname with an optional port; the first reading that fits decides the outcome. Both IP
 * readings pass through one unicast check, while hostnames are lowercased and checked label by
 * label without being looked up.
 */
#include "net/session/server_address.hpp"

#include <algorithm>

#include "protocol/text.hpp"
#include "transport/address_text.hpp"

namespace tovek::net {

namespace {

constexpr const char* text_malformed = "enter a hostname or IP address, optionally followed by :port";
constexpr const char* text_bad_port = "invalid server port";
constexpr const char* text_bad_host = "invalid server hostname or port";
constexpr const char* text_not_unicast = "enter a unicast server address and nonzero port";

core::Unexpected<core::Error> refuse(const char* text) { return core::fail(core::other_error(text)); }

// Trims Unicode white space from both ends of valid UTF-8.
std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        std::size_t pos = 0;
        if (!protocol::is_white_space(protocol::next_char(s, pos))) break;
        s.remove_prefix(pos);
    }
    while (!s.empty()) {
        // Steps back over continuation bytes to the start of the last character: for U+3000,
        // stored as E3 80 80, start moves back two and all three bytes go. This relies on valid
        // UTF-8, which the caller checks first.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
        std::size_t pos = start;
        if (!protocol::is_white_space(protocol::next_char(s, pos))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

bool unicast(const transport::IpAddress& ip) {
    if (ip.family == transport::IpAddress::Family::V4) {
        const auto& b = ip.bytes;
        const bool unspecified = b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
        const bool broadcast = b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255;
        // Covers first bytes 224 to 239; 240 masks to 240 and passes this test.
        const bool multicast = (b[0] & 0xf0) == 224;
        return !unspecified && !broadcast && !multicast;
    }
    // A mapped IPv4 address is judged as the IPv6 address it is.
    const bool unspecified = std::all_of(ip.bytes.begin(), ip.bytes.end(), [](std::uint8_t b) { return b == 0; });
    return !unspecified && ip.bytes[0] != 0xff;
}

core::Result<std::string> canonical_address(const transport::SocketAddress& address) {
    if (address.port == 0 || !unicast(address.ip)) return refuse(text_not_unicast);
    return transport::format_socket_address(address);
}

// Accepts letters in lower case only, so the host must be lowercased before it gets here.
bool valid_label(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Decimal with an optional leading plus sign, within 16 bits.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Empty text or a lone plus sign is no port, so a trailing colon is refused rather than given
    // the default port.
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after every digit keeps the value from wrapping: it never exceeds 65535 * 10 +
        // 9. Leading zeros pass, so 00080 is 80.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

core::Result<std::string> parse_server_address(std::string_view raw, std::uint16_t default_port) {
    // Text that is not UTF-8 holds a byte above 0x7f that no trimming removes.
    if (!protocol::is_utf8(raw)) return refuse(text_malformed);
    const std::string_view text = trim(raw);
    const bool ascii_without_space = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && c != ' ' && !(c >= '\t' && c <= '\r');
    });
    if (text.empty() || text.size() > 320 || !ascii_without_space) return refuse(text_malformed);

    if (const auto address = transport::parse_socket_address(text)) return canonical_address(*address);

    // Tried before the split at the last colon, which would take the 1 of ::1 for a port. Brackets
    // are stripped, so [::1] gets the default port as well.
    std::string_view bare = text;
    while (!bare.empty() && (bare.front() == '[' || bare.front() == ']')) bare.remove_prefix(1);
    while (!bare.empty() && (bare.back() == '[' || bare.back() == ']')) bare.remove_suffix(1);
    if (const auto ip = transport::IpAddress::parse(bare)) {
        return canonical_address(transport::SocketAddress{*ip, default_port});
    }

    std::string_view host = text;
    std::uint16_t port = default_port;
    if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        const auto parsed = parse_port(text.substr(colon + 1));
        if (!parsed) return refuse(text_bad_port);
        port = *parsed;
        host = text.substr(0, colon);
    }
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    // Trailing dots are gone by now and do not count toward 253. A typed port of 0 parses above
    // and is refused here.
    if (port == 0 || lower.empty() || lower.size() > 253) return refuse(text_bad_host);
    for (std::size_t start = 0;;) {
        const auto dot = lower.find('.', start);
        // A length of npos takes the rest of the text as the last label. Two dots in a row give an
        // empty label, which valid_label refuses.
        const auto label = std::string_view(lower).substr(start, dot == std::string::npos ? dot : dot - start);
        if (!valid_label(label)) return refuse(text_bad_host);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return lower + ":" + std::to_string(port);
}

}  // namespace tovek::net
