/*
 * Walks the sections of a WASM module held in memory and hands back the body of one named custom
 * section as a view, so the package bytes must outlive the result. One cursor moves through the
 * whole walk: the length reader advances it past each number, and the section loop then sets it to
 * the section's end. Failures come back as InvalidData errors, and the first one ends the walk.
 */
#include "defs/wasm_sections.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "defs/utf8.hpp"

namespace tovek::defs {
namespace {

constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};

core::Error invalid(std::string text) { return core::Error(core::ErrorKind::InvalidData, std::move(text)); }

// The name as text, a byte that does not decode shown as U+FFFD.
std::string shown_name(std::string_view name) {
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const utf8::Decoded d = utf8::decode(name, at);
        out.append(d.valid ? name.substr(at, d.size) : std::string_view("\xEF\xBF\xBD"));
        at += d.size;
    }
    return out;
}

}  // namespace

core::Result<std::uint32_t> read_wasm_u32(std::span<const std::uint8_t> bytes, std::size_t limit,
                                          std::size_t& cursor) {
    limit = std::min(limit, bytes.size());
    std::uint32_t value = 0;
    for (unsigned k = 0; k < 4; ++k) {
        if (cursor >= limit) return core::fail(invalid("truncated WASM length"));
        const std::uint8_t b = bytes[cursor++];
        // Seven bits a byte, lowest group first: E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14)
        // = 101 + 1792 + 622592 = 624485.
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
        if ((b & 0x80) == 0) return value;
    }
    if (cursor >= limit) return core::fail(invalid("truncated WASM length"));
    const std::uint8_t last = bytes[cursor++];
    // The continuation bit, or bits that do not fit in 32.
    if (last > 15) return core::fail(invalid("overflowing WASM length"));
    // The last byte is at most 15 here, so its four bits fill exactly bits 28 to 31.
    return value | (static_cast<std::uint32_t>(last) << 28);
}

core::Result<std::span<const std::uint8_t>> find_wasm_custom_section(std::span<const std::uint8_t> package,
                                                                     std::string_view name) {
    // The size test must come first: the comparison reads eight bytes of the package without a
    // bound of its own.
    if (package.size() < kHeader.size() || package.size() > kMaxPackageBytes ||
        !std::equal(kHeader.begin(), kHeader.end(), package.begin())) {
        return core::fail(invalid("invalid WASM header or artifact size"));
    }
    const std::size_t length = package.size();
    std::size_t cursor = kHeader.size();
    bool found = false;
    std::span<const std::uint8_t> content;
    while (cursor < length) {
        const std::uint8_t id = package[cursor++];
        auto size = read_wasm_u32(package, length, cursor);
        if (!size.ok()) return core::fail(std::move(size).error());
        // The package is at most 1 MiB, so the sum cannot overflow.
        const std::size_t end = cursor + *size;
        if (end > length) return core::fail(invalid("truncated WASM section"));
        if (id == 0) {
            // Bounded by the section's end, not the package's, so a name length cannot be read out
            // of the following section.
            auto name_length = read_wasm_u32(package, end, cursor);
            if (!name_length.ok()) return core::fail(std::move(name_length).error());
            const std::size_t name_end = cursor + *name_length;
            if (name_end > end) return core::fail(invalid("truncated WASM custom section"));
            // Equal lengths are required first, which keeps memcmp inside the name already checked
            // against the section's end.
            if (*name_length == name.size() && std::memcmp(package.data() + cursor, name.data(), name.size()) == 0) {
                if (found) return core::fail(invalid("duplicate mod metadata section"));
                // A flag of its own, since a section with an empty body is a valid find and an
                // empty span could not tell it from none.
                found = true;
                content = package.subspan(name_end, end - name_end);
            }
        }
        // Jumps to the declared end whatever was read inside, so sections with other ids are
        // skipped unopened.
        cursor = end;
    }
    if (!found) return core::fail(invalid("missing " + shown_name(name) + " metadata custom section"));
    return content;
}

}  // namespace tovek::defs
