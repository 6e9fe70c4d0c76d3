/*
 * Multi-byte numbers go through one template that emits the least significant byte first, whatever
 * the byte order of the host.
 */
#pragma once
// Appends fields in wire order to a caller's buffer, which is reused across
// messages so that steady sending does not allocate. Writers never check
// values: each payload encoder checks its fields first.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

// Holds a reference, so the vector must outlive the writer. Writing starts after whatever the
// vector already contains, and size() counts those bytes too.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& buffer) noexcept : buffer_(buffer) {}

    std::size_t size() const noexcept { return buffer_.size(); }

    void put_u8(std::uint8_t v) { buffer_.push_back(v); }
    void put_u16(std::uint16_t v) { put_le(v); }
    void put_u32(std::uint32_t v) { put_le(v); }
    void put_u64(std::uint64_t v) { put_le(v); }
    void put_i64(std::int64_t v) { put_le(v); }
    // Sends the exact bit pattern, so negative zero and NaN bits are kept.
    void put_f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put_le(bits);
    }
    void put_bool(bool v) { buffer_.push_back(v ? 1 : 0); }
    void put_hash(const Hash& h) { put_bytes(h); }
    void put_cell(const CellTriple& c) {
        put_i64(c.x);
        put_i64(c.y);
        put_i64(c.z);
    }
    // Adds no length; the caller writes one where the format needs it. The span must not point
    // into the target buffer, since insert may move it.
    void put_bytes(std::span<const std::uint8_t> bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }
    void put_text_bytes(std::string_view text) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        buffer_.insert(buffer_.end(), p, p + text.size());
    }

    // The value is copied to an unsigned type so that the shifts work on plain bits. 0x1234 as 16
    // bits becomes 34 12, and -2 as 64 bits becomes FE followed by seven FF.
    template <class T>
    void put_le(T value) {
        using U = std::make_unsigned_t<T>;
        U bits;
        std::memcpy(&bits, &value, sizeof bits);
        std::uint8_t bytes[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        buffer_.insert(buffer_.end(), bytes, bytes + sizeof(T));
    }

private:
    std::vector<std::uint8_t>& buffer_;
};

}  // namespace tovek::protocol
