/*
 * Reads a binary map payload from front to back and refuses it at the first broken rule. The
 * header yields the section count, the count fixes where the directory ends, and the cursor then
 * takes entries one at a time. It carries the end of the last body and the last identifier between
 * calls, so order, duplicates and gaps are caught in a single walk. Once the walk is done, the end
 * of the last body must be the end of the payload. Bodies are decoded separately, from stored
 * bytes the caller passes in.
 */
#include "map/container.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/numeric.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"
#include "map/utf8_check.hpp"

namespace tovek::map {

namespace {

constexpr std::string_view kReservedPrefix = "tovek.";

// Must stay in the order of TypedSection: typed_of turns an index here into the enum value, and
// typed_section_name indexes with that value.
constexpr std::array<std::string_view, 9> kTypedNames = {
    "tovek.generator", "tovek.hydrology", "tovek.info",  "tovek.materials", "tovek.mod_data",
    "tovek.placement", "tovek.requirements", "tovek.scene", "tovek.sites",
};

// s & (s - 1) clears the lowest set bit, so it is zero for a power of two: 32 & 31 is 0 and
// passes, 48 & 47 is 32 and fails.
bool valid_chunk_size(std::uint16_t s) noexcept { return s >= 8 && s <= 64 && (s & (s - 1)) == 0; }

bool name_byte_allowed(std::uint8_t c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::optional<TypedSection> typed_of(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kTypedNames.size(); ++i)
        if (kTypedNames[i] == name) return static_cast<TypedSection>(i);
    return std::nullopt;
}

}  // namespace

std::string_view payload_magic(PayloadKind kind) noexcept {
    switch (kind) {
        case PayloadKind::DiskMap: return "TMAP";
        case PayloadKind::MapDescription: return "TCTX";
        case PayloadKind::WorldState: return "TSTA";
    }
    return "";
}

std::string_view typed_section_name(TypedSection section) noexcept {
    return kTypedNames[static_cast<std::size_t>(section)];
}

// The view points into this entry's own array, so it must not outlive the entry.
std::string_view SectionDirectoryEntry::name() const noexcept {
    const auto* p = reinterpret_cast<const char*>(identifier.data());
    return {p, strnlen(p, kIdentifierBytes)};
}

MapResult<NativeMapHeader> read_native_map_header(std::span<const std::uint8_t> payload, PayloadKind expected) {
    // Comes first because the loads below use fixed offsets; the furthest, eight bytes at 72, ends
    // exactly at 80.
    if (payload.size() < kHeaderBytes) return map_fail("invalid map length");
    const std::uint8_t* p = payload.data();
    const std::string_view magic = payload_magic(expected);
    // Besides magic and version, bytes 6-7, 62-63 and 72-79 must be zero.
    if (std::memcmp(p, magic.data(), 4) != 0 || load_u16(p + 4) != kContainerVersion || load_u16(p + 6) != 0 ||
        load_u16(p + 62) != 0 || load_u64(p + 72) != 0)
        return map_fail("unsupported native map magic/version/flags");
    NativeMapHeader h;
    for (int a = 0; a < 3; ++a) {
        h.bounds.min[a] = load_i64(p + 8 + 8 * a);
        h.bounds.max[a] = load_i64(p + 32 + 8 * a);
        if (h.bounds.min[a] >= h.bounds.max[a]) return map_fail("invalid world bounds");
    }
    // Each side is at most 64, so the product is at most 262144 and cannot overflow. The cap after
    // the loop still matters: 64 x 32 x 32 is 65536 and passes, 64 x 64 x 32 is refused.
    std::uint32_t product = 1;
    for (int a = 0; a < 3; ++a) {
        h.chunk_size[a] = load_u16(p + 56 + 2 * a);
        if (!valid_chunk_size(h.chunk_size[a])) return map_fail("invalid native chunk dimensions");
        product *= h.chunk_size[a];
    }
    if (product > 65536) return map_fail("invalid native chunk dimensions");
    h.section_count = load_u64(p + 64);
    return h;
}

MapResult<SectionCursor> read_section_directory(const NativeMapHeader& header, std::uint64_t payload_length,
                                                PayloadKind kind) {
    const std::uint64_t least = kind == PayloadKind::DiskMap ? 2 : 1;
    // The length test guards the subtraction from wrapping, and dividing the remainder avoids
    // multiplying an unchecked count. A payload of 200 bytes has room for (200 - 80) / 56 = 2
    // entries.
    if (payload_length < kHeaderBytes || header.section_count < least ||
        header.section_count > (payload_length - kHeaderBytes) / kEntryBytes)
        return map_fail("invalid map section directory");
    SectionCursor c;
    c.count_ = header.section_count;
    c.next_ = 0;
    // The first body starts right behind the directory: with two entries, at 80 + 112 = 192.
    c.expected_ = kHeaderBytes + kEntryBytes * header.section_count;  // fits: bounded by the length
    c.previous_ = {};
    c.kind_ = kind;
    return c;
}

MapResult<SectionDirectoryEntry> SectionCursor::next_entry(std::span<const std::uint8_t> payload) {
    const std::uint64_t length = payload.size();
    // next_ < count_ <= (length - 80) / 56 held when the directory was read.
    if (next_ >= count_ || kHeaderBytes + kEntryBytes * (next_ + 1) > length)
        return map_fail("native input changed during decode");
    const std::uint8_t* p = payload.data() + kHeaderBytes + kEntryBytes * next_;

    SectionDirectoryEntry e;
    std::memcpy(e.identifier.data(), p, kIdentifierBytes);
    const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(p, 0, kIdentifierBytes));
    if (!nul) return map_fail("invalid map section identifier");
    const std::size_t name_length = static_cast<std::size_t>(nul - p);
    if (!is_valid_utf8({p, name_length})) return map_fail("invalid map section identifier");

    // Strictly greater over all 24 bytes refuses duplicates as well as disorder. The first entry
    // is compared with zeros, which a non-empty name exceeds.
    bool ok = name_length >= 1 && name_length <= 23 &&
              std::memcmp(e.identifier.data(), previous_.data(), kIdentifierBytes) > 0;
    for (std::size_t i = 0; ok && i < name_length; ++i) ok = name_byte_allowed(p[i]);
    // Bytes behind the name must be zero, so a name has just one stored form and the 24-byte
    // comparison orders by name alone.
    for (std::size_t i = name_length; ok && i < kIdentifierBytes; ++i) ok = p[i] == 0;
    for (std::size_t i = 50; ok && i < 56; ++i) ok = p[i] == 0;
    if (ok) ok = p[49] <= 1;
    if (!ok) return map_fail("invalid/duplicate map section identifier or flags");

    e.offset = load_u64(p + 24);
    e.stored_length = load_u64(p + 32);
    e.decoded_length = load_u64(p + 40);
    e.codec = p[48];
    e.required = p[49] == 1;
    // The checked sum keeps a huge offset from wrapping to a small end. Since the offset must
    // equal expected_, bodies neither overlap nor leave gaps: after one at 192 of 100 bytes, the
    // next must start at 292.
    const auto end = core::checked_add(e.offset, e.stored_length);
    if (!end || e.decoded_length == 0 || e.stored_length == 0 || *end > length || e.offset != expected_)
        return map_fail("noncontiguous map sections");
    // The cursor moves on before the kind and role checks, so an error from those leaves it past
    // this entry.
    expected_ = *end;
    previous_ = e.identifier;
    ++next_;

    const std::string_view name = e.name();
    const bool geometry = name == "tovek.geometry";
    const bool water = name == "tovek.water";
    // A map description holds neither geometry nor water, a world state holds nothing else, and a
    // disk map may hold both kinds of section.
    if (((geometry || water) && kind_ == PayloadKind::MapDescription) ||
        (!geometry && !water && kind_ == PayloadKind::WorldState))
        return map_fail("map section belongs to a different payload kind");
    if (geometry || water) {
        if (!e.required || e.stored_length != e.decoded_length || e.codec != kCodecRaw)
            return map_fail(water ? "invalid water section" : "invalid geometry section");
        e.role = geometry ? SectionRole::Geometry : SectionRole::Water;
        return e;
    }
    const bool reserved = name.starts_with(kReservedPrefix);
    if (reserved && !e.required) return map_fail("unsupported required map section");
    // What falls through to Editorial is optional and outside the reserved prefix; a required
    // section with an unknown name is refused, not skipped.
    if (e.required || reserved) {
        const auto typed = typed_of(name);
        if (!typed) return map_fail("unsupported required map section");
        e.role = SectionRole::Typed;
        e.typed = *typed;
        return e;
    }
    e.role = SectionRole::Editorial;
    return e;
}

MapStatus SectionCursor::finish(std::uint64_t payload_length) const {
    // Means something only after the last entry was taken, because expected_ is then the end of
    // the last body.
    if (expected_ != payload_length) return map_fail("trailing native map data");
    return core::ok_unit;
}

bool codec_lengths_valid(std::uint64_t stored, std::uint64_t decoded, std::uint8_t codec) noexcept {
    if (codec == kCodecRaw) return stored == decoded;
    // The product is taken in 128 bits so that a large stored length cannot overflow. Four stored
    // bytes allow up to 1020 decoded ones.
    if (codec == kCodecLz4)
        return stored != 0 && stored < decoded && core::u128{decoded} <= core::u128{stored} * 255;
    return false;
}

MapResult<SectionBody> decode_section_payload(std::span<const std::uint8_t> stored, std::uint64_t decoded_length,
                                              std::uint8_t codec) {
    if (!codec_lengths_valid(stored.size(), decoded_length, codec)) return map_fail("invalid map section codec/length");
    // Nothing is copied for a raw body, so the caller must keep the stored bytes alive as long as
    // the result.
    if (codec == kCodecRaw) return SectionBody::borrowed(stored);
    if (decoded_length > SIZE_MAX) return map_fail("not enough memory to decode map section");
    // The non-throwing allocation lets a large declared length end in a map error instead of an
    // exception.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(decoded_length)]);
    if (!buffer) return map_fail("not enough memory to decode map section");
    const std::span<std::uint8_t> out(buffer.get(), static_cast<std::size_t>(decoded_length));
    switch (decode_lz4_block(stored, out)) {
        case Lz4Outcome::Malformed: return map_fail("invalid LZ4 map section");
        case Lz4Outcome::WrongSize: return map_fail("incorrect map decoded size");
        case Lz4Outcome::Ok: break;
    }
    return SectionBody::owned(std::move(buffer), out.size());
}

}  // namespace tovek::map
