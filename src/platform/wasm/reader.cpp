/*
 * Reads module bytes from front to back, with each read checking what remains before it touches
 * memory. The integer readers share leb_groups(), which collects the 7-bit groups, and then apply
 * their own check of the last byte and, for signed numbers, the sign extension. Names and counts
 * build on u32(). A failed read may leave the cursor past bytes already consumed, so it isn't a
 * way to probe and retry.
 */
#include "platform/wasm/reader.hpp"

#include <cstring>

namespace tovek::wasm {

core::Error malformed(std::string text) { return core::invalid_data(std::move(text)); }

namespace {
core::Error unexpected_end() { return malformed("unexpected end"); }

// The 7-bit groups of one LEB128 number of at most `bits` bits, before its
// signedness is known: the groups put together, and the last byte with its
// position when it is the last byte the width allows (its unused high bits
// are then checked by the caller).
struct LebGroups {
    std::uint64_t value = 0;
    std::uint8_t last = 0;
    unsigned shift = 0;  // of the last byte's group
    bool at_limit = false;
};

Result<LebGroups> leb_groups(std::span<const std::uint8_t> bytes, std::size_t& pos, unsigned bits) {
    // Rounds up to whole groups: 32 and 33 bits allow 5 bytes, 64 bits allow 10.
    const unsigned max_bytes = (bits + 6) / 7;
    LebGroups g;
    for (unsigned i = 0; i < max_bytes; ++i) {
        if (pos >= bytes.size()) return core::fail(unexpected_end());
        const std::uint8_t b = bytes[pos++];
        g.shift = 7 * i;
        g.last = b;
        g.at_limit = i + 1 == max_bytes;
        // The last permitted byte still asks for another one, so the number is too long whatever
        // its value. Shorter padded forms such as 0x80 0x00 for zero are accepted.
        if (g.at_limit && (b & 0x80)) break;
        g.value |= std::uint64_t(b & 0x7F) << g.shift;
        if (!(b & 0x80)) return g;
    }
    return core::fail(malformed("integer representation too long"));
}
}  // namespace

Result<std::uint8_t> Reader::byte() {
    if (pos_ >= bytes_.size()) return core::fail(unexpected_end());
    return bytes_[pos_++];
}

Result<std::uint64_t> Reader::leb_unsigned(unsigned bits) {
    TOVEK_TRY(const LebGroups g, leb_groups(bytes_, pos_, bits));
    if (g.at_limit) {
        const unsigned used = bits - g.shift;  // bits the last byte may carry
        // For 32 bits the fifth byte has shift 28 and may carry 4 bits: 0x0F passes, while 0x10
        // leaves 1 after the shift and is refused.
        if (used < 7 && (g.last >> used) != 0) return core::fail(malformed("integer too large"));
    }
    return g.value;
}

Result<std::int64_t> Reader::leb_signed(unsigned bits) {
    TOVEK_TRY(LebGroups g, leb_groups(bytes_, pos_, bits));
    if (g.at_limit) {
        // The unused high bits of the last byte must repeat the sign bit.
        const unsigned used = bits - g.shift;
        if (used < 7) {
            // Keeps the sign bit and the unused bits above it. For 32 bits, used is 4 and all is
            // 0x0F: a last byte of 0x07 gives 0 and 0x78 gives 0x0F, both accepted, but 0x08 gives
            // 1 and is refused.
            const std::uint8_t rest = std::uint8_t(g.last >> (used - 1)) & 0x7F;
            const std::uint8_t all = std::uint8_t(0x7F >> (used - 1));
            if (rest != 0 && rest != all) return core::fail(malformed("integer too large"));
        }
    }
    const unsigned total = g.shift + 7;
    // Bit 0x40 of the last byte is the sign. The single byte 0x7F has total 7, so the bits from 7
    // up are filled and the result is -1. A tenth byte makes total 70, where shifting would be
    // undefined and no bits are left to fill.
    if (total < 64 && (g.last & 0x40)) g.value |= ~std::uint64_t(0) << total;
    return static_cast<std::int64_t>(g.value);
}

Result<std::uint32_t> Reader::u32() {
    TOVEK_TRY(const auto v, leb_unsigned(32));
    return static_cast<std::uint32_t>(v);
}
Result<std::int32_t> Reader::s32() {
    TOVEK_TRY(const auto v, leb_signed(32));
    return static_cast<std::int32_t>(v);
}
// A 33-bit signed number can hold any u32 index as a non-negative value and still leave negative
// values distinct.
Result<std::int64_t> Reader::s33() { return leb_signed(33); }
Result<std::int64_t> Reader::s64() { return leb_signed(64); }

Result<std::uint32_t> Reader::fixed32() {
    TOVEK_TRY(const auto b, bytes(4));
    std::uint32_t v = 0;
    // Starting from the highest byte assembles the little-endian value the same way on any host.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[std::size_t(i)];
    return v;
}
Result<std::uint64_t> Reader::fixed64() {
    TOVEK_TRY(const auto b, bytes(8));
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[std::size_t(i)];
    return v;
}

Result<std::span<const std::uint8_t>> Reader::bytes(std::size_t n) {
    if (n > remaining()) return core::fail(unexpected_end());
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    // The span is a view of the reader's input, not a copy, so it lasts only as long as those
    // bytes.
    return s;
}

Result<core::Unit> Reader::skip(std::size_t n) {
    TOVEK_TRY(const auto s, bytes(n));
    (void)s;
    return core::ok_unit;
}

Result<std::string> Reader::name() {
    TOVEK_TRY(const std::uint32_t n, u32());
    // Checked ahead of bytes() so that a bad length gets its own message rather than "unexpected
    // end".
    if (n > remaining()) return core::fail(malformed("length out of bounds"));
    TOVEK_TRY(const auto s, bytes(n));
    if (!is_valid_utf8(s)) return core::fail(malformed("malformed UTF-8 encoding"));
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

Result<std::uint32_t> Reader::count(std::size_t min_size) {
    TOVEK_TRY(const std::uint32_t n, u32());
    // Dividing avoids the overflow a product could have. With 10 bytes left and min_size 4, at
    // most 2 elements fit, so a count of 3 is refused. A min_size of 0 turns the check off.
    if (min_size != 0 && n > remaining() / min_size) return core::fail(malformed("length out of bounds"));
    return n;
}

bool is_valid_utf8(std::span<const std::uint8_t> s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t c = s[i];
        if (c < 0x80) { ++i; continue; }
        std::size_t len;
        std::uint32_t cp;
        // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of
        // ASCII, which is why the later overlong test covers just lengths 3 and 4.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        // Keeps the loop below inside the span when a sequence is cut off at the end.
        if (s.size() - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const std::uint8_t cc = s[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        // The bytes ED A0 80 decode to 0xD800 and stop here.
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        if (cp > 0x10FFFF) return false;
        i += len;
    }
    return true;
}

}  // namespace tovek::wasm
