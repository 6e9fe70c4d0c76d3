/*
 * Encodes and decodes the server status, path probe and route messages, and holds the rules their
 * contents must meet. The read_payload and write_payload overloads handle one message type each
 * and pass nested records to the server status and route hint functions. Those records use one
 * validity function for both directions: readers call it once the record is complete, writers
 * before its first byte. A value that can be written therefore also satisfies the check on
 * reading.
 */
#include "protocol/status_messages.hpp"

#include <algorithm>
#include <string_view>

#include "protocol/text.hpp"

namespace tovek::protocol {
namespace {

// Sizes are in bytes, and the scheme must match in lower case exactly.
bool directory_valid(const route::Directory& d) noexcept {
    constexpr std::string_view scheme = "https://";
    if (d.url.size() < ROUTE_URL_MIN || d.url.size() > ROUTE_URL_MAX) return false;
    if (std::string_view(d.url).substr(0, scheme.size()) != scheme) return false;
    if (!is_utf8(d.url) || contains_white_space(d.url) || contains_control(d.url)) return false;
    return std::any_of(d.key.begin(), d.key.end(), [](std::uint8_t b) { return b != 0; });
}

// Refuses addresses that cannot name one remote host: unspecified, the whole 127 block, multicast
// (first byte 224 to 239) and broadcast. Private ranges pass.
bool ipv4_valid(const route::Ipv4& a) noexcept {
    if (a.port == 0) return false;
    const auto& b = a.address;
    const bool unspecified = b == std::array<std::uint8_t, 4>{0, 0, 0, 0};
    const bool loopback = b[0] == 127;
    const bool multicast = b[0] >= 224 && b[0] <= 239;
    const bool broadcast = b == std::array<std::uint8_t, 4>{255, 255, 255, 255};
    return !unspecified && !loopback && !multicast && !broadcast;
}

bool ipv6_valid(const route::Ipv6& a) noexcept {
    if (a.port == 0) return false;
    const auto& b = a.address;
    // Covers the first 15 bytes only; the last one then tells the unspecified address (0) from
    // loopback (1).
    const bool leading_zero = std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; });
    const bool unspecified = leading_zero && b[15] == 0;
    const bool loopback = leading_zero && b[15] == 1;
    const bool multicast = b[0] == 0xFF;
    // Link-local is a 10-bit prefix, so the mask keeps just the top two bits of the second byte:
    // 0x80 to 0xBF match, 0xC0 does not. Such an address also needs an interface to be usable, and
    // the hint carries none.
    const bool link_local = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    return !unspecified && !loopback && !multicast && !link_local;
}

// No length is sent, because the route tag already fixes N at 4 or 16. The bytes keep their wire
// order.
template <std::size_t N>
DecodeResult<std::array<std::uint8_t, N>> read_address(ReadCursor& in) {
    std::array<std::uint8_t, N> address{};
    for (auto& b : address) {
        TOVEK_TRY(b, in.read_u8());
    }
    return address;
}

}  // namespace

// The test for zero capacity is needed because 0 players of 0 would pass the comparison. A full
// server, with players equal to capacity, is valid.
bool server_status_valid(const ServerStatus& s) noexcept {
    if (s.capacity == 0 || s.capacity < s.players) return false;
    if (s.map.empty() || s.map.size() > STATUS_MAP_MAX) return false;
    return is_utf8(s.map) && !contains_control(s.map);
}

DecodeResult<ServerStatus> read_server_status(ReadCursor& in) {
    ServerStatus s;
    TOVEK_TRY(s.players, in.read_u16());
    TOVEK_TRY(s.capacity, in.read_u16());
    TOVEK_TRY(s.accepting, in.read_bool());
    TOVEK_TRY(const std::uint8_t n, in.read_u8());
    TOVEK_TRY(s.map, in.read_text_bytes(n));
    // The record's rules are checked once it is whole, so a reply cut short
    // is a length fault whatever it announced.
    if (!server_status_valid(s)) return core::fail(DecodeError::Invalid);
    return s;
}

EncodeStatus write_server_status(ByteWriter& out, const ServerStatus& s) {
    if (!server_status_valid(s)) return core::fail(EncodeError::Invalid);
    out.put_u16(s.players);
    out.put_u16(s.capacity);
    out.put_bool(s.accepting);
    // The check above limits the map name to 128 bytes, so its size fits in one byte.
    out.put_u8(static_cast<std::uint8_t>(s.map.size()));
    out.put_text_bytes(s.map);
    return core::ok_unit;
}

// The visitor has one overload per kind of route, so a new alternative does not compile until it
// gets a rule here.
bool route_hint_valid(const RouteHint& hint) noexcept {
    struct {
        bool operator()(const route::Directory& d) const noexcept { return directory_valid(d); }
        bool operator()(const route::Ipv4& a) const noexcept { return ipv4_valid(a); }
        bool operator()(const route::Ipv6& a) const noexcept { return ipv6_valid(a); }
    } check;
    return std::visit(check, hint);
}

// The tags are 1, 4 and 6, not variant indexes, so the order of the alternatives does not affect
// the format. Each case only fills in its record; the shared check after the switch judges it.
DecodeResult<RouteHint> read_route_hint(ReadCursor& in) {
    RouteHint hint;
    TOVEK_TRY(const std::uint8_t tag, in.read_u8());
    switch (tag) {
    case ROUTE_TAG_DIRECTORY: {
        route::Directory d;
        TOVEK_TRY(const std::uint16_t n, in.read_u16());
        // Refuses an excessive length before reading the text. The minimum is left to the final
        // check.
        if (n > ROUTE_URL_MAX) return core::fail(DecodeError::Invalid);
        TOVEK_TRY(d.url, in.read_text_bytes(n));
        TOVEK_TRY(d.key, in.read_hash());
        hint = std::move(d);
        break;
    }
    case ROUTE_TAG_IPV4: {
        route::Ipv4 a;
        TOVEK_TRY(a.address, read_address<4>(in));
        TOVEK_TRY(a.port, in.read_u16());
        hint = a;
        break;
    }
    case ROUTE_TAG_IPV6: {
        route::Ipv6 a;
        TOVEK_TRY(a.address, read_address<16>(in));
        TOVEK_TRY(a.port, in.read_u16());
        hint = a;
        break;
    }
    default:
        return core::fail(DecodeError::Invalid);
    }
    if (!route_hint_valid(hint)) return core::fail(DecodeError::Invalid);
    return hint;
}

EncodeStatus write_route_hint(ByteWriter& out, const RouteHint& hint) {
    if (!route_hint_valid(hint)) return core::fail(EncodeError::Invalid);
    if (const auto* d = std::get_if<route::Directory>(&hint)) {
        out.put_u8(ROUTE_TAG_DIRECTORY);
        out.put_u16(static_cast<std::uint16_t>(d->url.size()));
        out.put_text_bytes(d->url);
        out.put_hash(d->key);
    } else if (const auto* a4 = std::get_if<route::Ipv4>(&hint)) {
        out.put_u8(ROUTE_TAG_IPV4);
        out.put_bytes(a4->address);
        out.put_u16(a4->port);
    } else {
        // This branch takes whatever is neither Directory nor Ipv4, so a fourth kind of route
        // needs its own branch before it, or std::get throws.
        const auto& a6 = std::get<route::Ipv6>(hint);
        out.put_u8(ROUTE_TAG_IPV6);
        out.put_bytes(a6.address);
        out.put_u16(a6.port);
    }
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, StatusRequest& m) {
    TOVEK_TRY(m.nonce, in.read_u64());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const StatusRequest& m) {
    out.put_u64(m.nonce);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, StatusReply& m) {
    TOVEK_TRY(m.nonce, in.read_u64());
    TOVEK_TRY(m.status, read_server_status(in));
    return core::ok_unit;
}

// The nonce is already in the buffer when the status is checked, so a refusal leaves 8 bytes
// behind.
EncodeStatus write_payload(ByteWriter& out, const StatusReply& m) {
    out.put_u64(m.nonce);
    return write_server_status(out, m.status);
}

namespace {

// Serves PathProbe and PathProbeReply, which share a layout and differ only in message kind.
template <class Probe>
DecodeStatus read_probe(ReadCursor& in, Probe& m) {
    TOVEK_TRY(m.session, in.read_u64());
    TOVEK_TRY(m.probe, in.read_u64());
    return core::ok_unit;
}

template <class Probe>
EncodeStatus write_probe(ByteWriter& out, const Probe& m) {
    out.put_u64(m.session);
    out.put_u64(m.probe);
    return core::ok_unit;
}

// The rules that tie the hint to its index and count.
bool route_hints_frame_valid(const RouteHints& m) noexcept {
    if (m.count > ROUTE_HINT_COUNT_MAX) return false;
    // With a count of 0 no index could be below it, so the empty answer gets its own case with
    // index 0. With a count of 3, indexes 0 to 2 pass.
    if (m.count == 0) return m.index == 0;
    return m.index < m.count;
}

}  // namespace

DecodeStatus read_payload(ReadCursor& in, PathProbe& m) { return read_probe(in, m); }
DecodeStatus read_payload(ReadCursor& in, PathProbeReply& m) { return read_probe(in, m); }
EncodeStatus write_payload(ByteWriter& out, const PathProbe& m) { return write_probe(out, m); }
EncodeStatus write_payload(ByteWriter& out, const PathProbeReply& m) { return write_probe(out, m); }

// Any values are accepted. The mask covers 32 hints from first on: first 10 with mask 5 (bits 0
// and 2) asks for hints 10 and 12.
DecodeStatus read_payload(ReadCursor& in, RouteQuery& m) {
    TOVEK_TRY(m.query, in.read_u64());
    TOVEK_TRY(m.first, in.read_u16());
    TOVEK_TRY(m.mask, in.read_u32());
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const RouteQuery& m) {
    out.put_u64(m.query);
    out.put_u16(m.first);
    out.put_u32(m.mask);
    return core::ok_unit;
}

DecodeStatus read_payload(ReadCursor& in, RouteHints& m) {
    TOVEK_TRY(m.query, in.read_u64());
    TOVEK_TRY(m.index, in.read_u16());
    TOVEK_TRY(m.count, in.read_u16());
    // m may hold a hint from earlier use. Without the reset it would survive a message whose count
    // is 0 and break the rule that ties hint to count.
    m.hint.reset();
    if (!route_hints_frame_valid(m)) return core::fail(DecodeError::Invalid);
    if (m.count != 0) {
        TOVEK_TRY(m.hint, read_route_hint(in));
    }
    return core::ok_unit;
}

EncodeStatus write_payload(ByteWriter& out, const RouteHints& m) {
    // The comparison works both ways: a hint with count 0 is refused, and so is a nonzero count
    // without a hint.
    if (!route_hints_frame_valid(m) || m.hint.has_value() != (m.count != 0)) {
        return core::fail(EncodeError::Invalid);
    }
    out.put_u64(m.query);
    out.put_u16(m.index);
    out.put_u16(m.count);
    // The hint's contents are checked only here, after the 12 bytes of query, index and count, so
    // a failed call leaves those in the buffer.
    if (m.hint) return write_route_hint(out, *m.hint);
    return core::ok_unit;
}

}  // namespace tovek::protocol
