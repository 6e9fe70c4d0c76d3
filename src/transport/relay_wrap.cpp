/*
 * Adds and removes the relay header in memory the caller owns: reading returns a view into the
 * datagram, and writing fills the given buffer.
 */
#include "transport/relay_wrap.hpp"

#include <algorithm>
#include <cstring>

#include "core/assert.hpp"

namespace tovek::transport {

std::optional<RelayWrapped> read_relay_wrap(std::span<const std::uint8_t> datagram) noexcept {
    if (datagram.size() < relay_header_size || datagram.size() > max_relay_datagram_size) return std::nullopt;
    if (!std::equal(relay_tag.begin(), relay_tag.end(), datagram.begin())) return std::nullopt;
    RelayWrapped wrapped;
    std::copy_n(datagram.begin() + relay_tag.size(), relay_id_size, wrapped.relay_id.begin());
    // Valid only while the datagram's bytes stay in place and unchanged; a 19-byte datagram gives
    // an empty inner.
    wrapped.inner = datagram.subspan(relay_header_size);
    return wrapped;
}

std::size_t write_relay_wrap(std::span<std::uint8_t> out, const RelayId& relay_id,
                             std::span<const std::uint8_t> inner) noexcept {
    TOVEK_ASSERT(inner.size() <= max_relay_datagram_size - relay_header_size, "relay inner size");
    TOVEK_ASSERT(out.size() >= inner.size() + relay_header_size, "relay buffer");
    // Moved before the header is written, so inner may already lie in out: if it began at out's
    // start, writing the header first would destroy its first 19 bytes.
    if (!inner.empty()) std::memmove(out.data() + relay_header_size, inner.data(), inner.size());
    std::copy(relay_tag.begin(), relay_tag.end(), out.begin());
    std::copy(relay_id.begin(), relay_id.end(), out.begin() + relay_tag.size());
    return inner.size() + relay_header_size;
}

}  // namespace tovek::transport
