#pragma once
// The transport datagram: a 22-byte header (magic, version, type, connection
// id) and a body that the type selects. All integers are little-endian.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovek::transport {

inline constexpr std::array<std::uint8_t, 4> transport_magic = {'T', 'K', 'T', 'S'};
inline constexpr std::uint8_t transport_version = 2;

inline constexpr std::size_t header_size = 22;
inline constexpr std::size_t max_datagram_size = 1200;
inline constexpr std::size_t max_payload_size = 1153;
inline constexpr std::size_t sealed_counter_size = 8;
inline constexpr std::size_t sealed_tag_size = 16;
inline constexpr std::size_t sealed_overhead = header_size + sealed_counter_size + 1 + sealed_tag_size;  // 47
inline constexpr std::size_t hello_body_size = 234;
inline constexpr std::size_t hello_zero_payload_size = 202;
inline constexpr std::size_t cookie_block_size = 40;
inline constexpr std::size_t certificate_size = 96;
inline constexpr std::size_t connection_id_size = 16;

inline constexpr std::size_t hello_size = header_size + hello_body_size;                           // 256
inline constexpr std::size_t cookie_reply_size = header_size + cookie_block_size;                  // 62
inline constexpr std::size_t retried_hello_size = header_size + cookie_block_size + hello_body_size;  // 296
inline constexpr std::size_t handshake_response_message_size = 32 + 32 + 16 + certificate_size + 16;  // 192
inline constexpr std::size_t handshake_finish_message_size = 32 + 16 + certificate_size + 16;         // 160
inline constexpr std::size_t handshake_response_size = header_size + handshake_response_message_size;  // 214
inline constexpr std::size_t handshake_finish_size = header_size + handshake_finish_message_size;      // 182
inline constexpr std::size_t discovery_request_size = 512;
inline constexpr std::size_t max_discovery_reply_size = 512;

using ConnectionId = std::array<std::uint8_t, connection_id_size>;
using CookieBlock = std::array<std::uint8_t, cookie_block_size>;

enum class DatagramType : std::uint8_t {
    Hello = 1,
    HandshakeResponse = 2,
    HandshakeFinish = 3,
    Sealed = 4,
    DiscoveryRequest = 5,
    DiscoveryReply = 6,
    CookieReply = 7,
    RetriedHello = 8,
};

enum class SealedChannel : std::uint8_t {
    Data = 0,
    RefreshRequest = 1,
    RefreshHello = 2,
    RefreshResponse = 3,
    RefreshFinish = 4,
    RefreshConfirm = 5,
    RefreshConfirmAck = 6,
};

// Writes magic, version, type and connection id into bytes 0 to 21.
void write_header(std::span<std::uint8_t> out, DatagramType type, const ConnectionId& id) noexcept;

// The header of a received datagram. The type byte is kept as received:
// values outside DatagramType are for the caller to ignore.
struct TransportHeader {
    std::uint8_t type = 0;
    ConnectionId id{};
};

// A transport datagram is 22 to 1200 bytes starting with the magic and
// version 2; anything else gives nothing.
std::optional<TransportHeader> read_transport_header(std::span<const std::uint8_t> datagram) noexcept;

// Hello: header type 1, then the hello body (Noise message 1). out must hold
// 256 bytes; returns the length.
std::size_t write_hello(std::span<std::uint8_t> out, const ConnectionId& id,
                        std::span<const std::uint8_t, hello_body_size> body) noexcept;

// Retried hello: header type 8, the cookie block, then the hello body. out
// must hold 296 bytes; returns the length.
std::size_t write_retried_hello(std::span<std::uint8_t> out, const ConnectionId& id, const CookieBlock& cookie,
                                std::span<const std::uint8_t, hello_body_size> body) noexcept;

// The hello body held by a stored hello (bytes 22..255) or retried hello
// (bytes 62..295); nothing for any other datagram.
std::optional<std::span<const std::uint8_t, hello_body_size>> stored_hello_body(
    std::span<const std::uint8_t> datagram) noexcept;

// The cookie block of a cookie reply: exactly 62 bytes, a transport
// datagram of type 7 carrying the expected connection id.
std::optional<CookieBlock> read_cookie_reply(std::span<const std::uint8_t> datagram,
                                             const ConnectionId& expected) noexcept;

// A cookie reply (for responders and tests). out must hold 62 bytes.
std::size_t write_cookie_reply(std::span<std::uint8_t> out, const ConnectionId& id, const CookieBlock& cookie) noexcept;

// The parts of a sealed datagram: at least 47 bytes, a transport datagram of
// type 4, counter not all ones. The ciphertext includes the tag.
struct SealedView {
    ConnectionId id{};
    std::uint64_t counter = 0;
    std::span<const std::uint8_t> ciphertext;
};
std::optional<SealedView> read_sealed(std::span<const std::uint8_t> datagram) noexcept;

inline std::uint64_t load_u64_le(const std::uint8_t* p) noexcept {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void store_u64_le(std::uint8_t* p, std::uint64_t v) noexcept {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace tovek::transport
