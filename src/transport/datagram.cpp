/*
 * Lays out and parses transport datagrams as plain bytes, without any cryptography or stored
 * state. Writers share write_header and assert that the caller's buffer is large enough; readers
 * go through read_transport_header and return nothing for malformed input, since received bytes
 * may hold anything. The spans returned by stored_hello_body and read_sealed point into the
 * datagram passed in, so it must outlive them.
 */
#include "transport/datagram.hpp"

#include <algorithm>

#include "core/assert.hpp"

namespace tovek::transport {

void write_header(std::span<std::uint8_t> out, DatagramType type, const ConnectionId& id) noexcept {
    TOVEK_ASSERT(out.size() >= header_size, "header buffer");
    std::copy(transport_magic.begin(), transport_magic.end(), out.begin());
    out[4] = transport_version;
    out[5] = static_cast<std::uint8_t>(type);
    // The magic fills bytes 0 to 3, then come version and type, so the id occupies 6 to 21 and the
    // body starts at 22.
    std::copy(id.begin(), id.end(), out.begin() + 6);
}

std::optional<TransportHeader> read_transport_header(std::span<const std::uint8_t> datagram) noexcept {
    // Has to come first, as the fixed offsets read below rely on at least 22 bytes.
    if (datagram.size() < header_size || datagram.size() > max_datagram_size) return std::nullopt;
    if (!std::equal(transport_magic.begin(), transport_magic.end(), datagram.begin())) return std::nullopt;
    if (datagram[4] != transport_version) return std::nullopt;
    TransportHeader header;
    header.type = datagram[5];
    std::copy_n(datagram.begin() + 6, connection_id_size, header.id.begin());
    return header;
}

std::size_t write_hello(std::span<std::uint8_t> out, const ConnectionId& id,
                        std::span<const std::uint8_t, hello_body_size> body) noexcept {
    TOVEK_ASSERT(out.size() >= hello_size, "hello buffer");
    write_header(out, DatagramType::Hello, id);
    std::copy(body.begin(), body.end(), out.begin() + header_size);
    return hello_size;
}

std::size_t write_retried_hello(std::span<std::uint8_t> out, const ConnectionId& id, const CookieBlock& cookie,
                                std::span<const std::uint8_t, hello_body_size> body) noexcept {
    TOVEK_ASSERT(out.size() >= retried_hello_size, "retried hello buffer");
    // The body may live in out itself (a retried hello rebuilt in place), so
    // move it before the cookie is written over the old one.
    std::copy_backward(body.begin(), body.end(), out.begin() + retried_hello_size);
    write_header(out, DatagramType::RetriedHello, id);
    std::copy(cookie.begin(), cookie.end(), out.begin() + header_size);
    return retried_hello_size;
}

// Lets a stored hello be rebuilt with a cookie, whichever form it has. The body starts at 22 in a
// plain hello and at 22 + 40 = 62 in a retried one, and the exact length must match the type.
std::optional<std::span<const std::uint8_t, hello_body_size>> stored_hello_body(
    std::span<const std::uint8_t> datagram) noexcept {
    const auto header = read_transport_header(datagram);
    if (!header) return std::nullopt;
    if (header->type == static_cast<std::uint8_t>(DatagramType::Hello) && datagram.size() == hello_size)
        return datagram.subspan<header_size, hello_body_size>();
    if (header->type == static_cast<std::uint8_t>(DatagramType::RetriedHello) && datagram.size() == retried_hello_size)
        return datagram.subspan<header_size + cookie_block_size, hello_body_size>();
    return std::nullopt;
}

std::optional<CookieBlock> read_cookie_reply(std::span<const std::uint8_t> datagram,
                                             const ConnectionId& expected) noexcept {
    if (datagram.size() != cookie_reply_size) return std::nullopt;
    const auto header = read_transport_header(datagram);
    // Comparing the id drops replies that belong to another connection attempt.
    if (!header || header->type != static_cast<std::uint8_t>(DatagramType::CookieReply) || header->id != expected)
        return std::nullopt;
    CookieBlock cookie{};
    std::copy_n(datagram.begin() + header_size, cookie_block_size, cookie.begin());
    return cookie;
}

std::size_t write_cookie_reply(std::span<std::uint8_t> out, const ConnectionId& id, const CookieBlock& cookie) noexcept {
    TOVEK_ASSERT(out.size() >= cookie_reply_size, "cookie reply buffer");
    write_header(out, DatagramType::CookieReply, id);
    std::copy(cookie.begin(), cookie.end(), out.begin() + header_size);
    return cookie_reply_size;
}

std::optional<SealedView> read_sealed(std::span<const std::uint8_t> datagram) noexcept {
    // The 47 bytes are header 22, counter 8, channel byte 1 and tag 16, so even an empty payload
    // leaves 17 bytes of ciphertext.
    if (datagram.size() < sealed_overhead) return std::nullopt;
    const auto header = read_transport_header(datagram);
    if (!header || header->type != static_cast<std::uint8_t>(DatagramType::Sealed)) return std::nullopt;
    SealedView view;
    view.id = header->id;
    view.counter = load_u64_le(datagram.data() + header_size);
    // The all-ones counter is the nonce Noise reserves, so it is refused before any decryption.
    if (view.counter == ~std::uint64_t{0}) return std::nullopt;
    // Starts at byte 30, after the header and the counter, which travels unencrypted because the
    // receiver needs it as the nonce.
    view.ciphertext = datagram.subspan(header_size + sealed_counter_size);
    return view;
}

}  // namespace tovek::transport
