/*
 * Out-of-line reads of ReadCursor, all sharing pos_. The fixed-size ones go through read_le, while
 * the byte runs test remaining() themselves, copy, and then move pos_, so the results outlive the
 * input.
 */
#include "protocol/read_cursor.hpp"

#include <algorithm>

namespace tovek::protocol {

// NaN and infinities pass through. The bytes 00 00 80 3F become 0x3F800000 and so 1.0f.
DecodeResult<float> ReadCursor::read_f32() noexcept {
    TOVEK_TRY(const std::uint32_t bits, read_u32());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

DecodeResult<bool> ReadCursor::read_bool() noexcept {
    TOVEK_TRY(const std::uint8_t byte, read_u8());
    if (byte > 1) return core::fail(DecodeError::Invalid);
    return byte == 1;
}

DecodeResult<Hash> ReadCursor::read_hash() noexcept {
    // The test comes before the copy, so a short input leaves pos_ where it was.
    if (remaining() < 32) return core::fail(DecodeError::Length);
    Hash hash;
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(pos_), 32, hash.begin());
    pos_ += 32;
    return hash;
}

// A failure at y or z leaves the cursor past the axes already read.
DecodeResult<CellTriple> ReadCursor::read_cell() noexcept {
    CellTriple cell;
    TOVEK_TRY(cell.x, read_i64());
    TOVEK_TRY(cell.y, read_i64());
    TOVEK_TRY(cell.z, read_i64());
    return cell;
}

DecodeResult<std::vector<std::uint8_t>> ReadCursor::read_bytes(std::size_t n) {
    // Checked before allocating, so a length field cannot reserve more than
    // the input holds.
    if (remaining() < n) return core::fail(DecodeError::Length);
    const auto* start = input_.data() + pos_;
    pos_ += n;
    return std::vector<std::uint8_t>(start, start + n);
}

DecodeResult<std::string> ReadCursor::read_text_bytes(std::size_t n) {
    if (remaining() < n) return core::fail(DecodeError::Length);
    const auto* start = reinterpret_cast<const char*>(input_.data() + pos_);
    pos_ += n;
    return std::string(start, n);
}

// Cannot fail: at the end of the input it returns an empty vector.
std::vector<std::uint8_t> ReadCursor::read_rest() {
    const auto* start = input_.data() + pos_;
    const std::size_t n = remaining();
    pos_ = input_.size();
    return std::vector<std::uint8_t>(start, start + n);
}

}  // namespace tovek::protocol
