/*
 * Lays out a container in memory from plain fields: an 80-byte header, one 56-byte directory entry
 * per section, the bodies in the same order and last the trailer. A test fills or alters the
 * fields and then calls build(), which computes offsets and lengths from the bodies and applies
 * the overrides without checking them.
 */
#pragma once
// Test-side writer of native map containers with arbitrary, also invalid,
// fields: independent of the encoder so that fixtures check the reader
// against the byte layout itself.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "map/le_bytes.hpp"

namespace tovek::map::test {

// Tests fill this by position as name, body, decoded, codec, required, so the order of the fields
// matters.
struct BuiltSection {
    std::string name;         // written into the 24-byte identifier
    std::vector<std::uint8_t> body;
    std::uint64_t decoded = 0;  // 0: body size
    std::uint8_t codec = 0;
    std::uint8_t required = 1;
    // Overrides of the computed layout.
    std::int64_t offset_shift = 0;
    // Added with unsigned wrap-around: -3 on a 2-byte body writes 2^64 - 1.
    std::int64_t stored_shift = 0;
    std::uint8_t reserved_byte = 0;
    bool full_identifier = false;  // 24 non-NUL bytes
};

struct ContainerBuilder {
    std::string magic = "TMAP";
    std::uint16_t version = 12;
    std::uint16_t flags = 0;
    std::int64_t min[3] = {0, 0, 0};
    std::int64_t max[3] = {64, 64, 64};
    std::uint16_t chunk[3] = {32, 32, 32};
    std::uint16_t reserved16 = 0;
    std::uint64_t reserved64 = 0;
    // A value of 0 or more replaces the written count alone; the directory keeps its real entries.
    std::int64_t count_override = -1;
    std::vector<BuiltSection> sections;
    std::vector<std::uint8_t> trailer;

    std::vector<std::uint8_t> build() const {
        const std::uint64_t n = sections.size();
        // The zero fill supplies the NUL padding after short names and the entry bytes 51 to 55,
        // which nothing below writes.
        std::vector<std::uint8_t> out(80 + 56 * n);
        std::memcpy(out.data(), magic.data(), 4);
        store_u16(&out[4], version);
        store_u16(&out[6], flags);
        for (int a = 0; a < 3; ++a) {
            store_u64(&out[8 + 8 * a], static_cast<std::uint64_t>(min[a]));
            store_u64(&out[32 + 8 * a], static_cast<std::uint64_t>(max[a]));
            store_u16(&out[56 + 2 * a], chunk[a]);
        }
        store_u16(&out[62], reserved16);
        store_u64(&out[64], count_override >= 0 ? static_cast<std::uint64_t>(count_override) : n);
        store_u64(&out[72], reserved64);
        std::uint64_t offset = out.size();
        for (std::uint64_t i = 0; i < n; ++i) {
            const BuiltSection& s = sections[i];
            std::uint8_t* e = &out[80 + 56 * i];
            if (s.full_identifier)
                std::memset(e, 'a', 24);
            else
                std::memcpy(e, s.name.data(), std::min<std::size_t>(s.name.size(), 24));
            store_u64(e + 24, offset + static_cast<std::uint64_t>(s.offset_shift));
            store_u64(e + 32, s.body.size() + static_cast<std::uint64_t>(s.stored_shift));
            store_u64(e + 40, s.decoded ? s.decoded : s.body.size());
            e[48] = s.codec;
            e[49] = s.required;
            e[50] = s.reserved_byte;
            // Advances by the true body size, so a shifted entry does not move the ones after it.
            offset += s.body.size();
        }
        for (const auto& s : sections) out.insert(out.end(), s.body.begin(), s.body.end());
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

}  // namespace tovek::map::test
