#pragma once
// A view of received bytes with a position. Every payload reader takes its
// fields from here in wire order; a read past the end is `Length`, so the
// first short field of a message decides the error.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <span>
#include <string>
#include <vector>

#include "protocol/decode_error.hpp"

namespace tovek::protocol {

using Hash = std::array<std::uint8_t, 32>;

struct CellTriple {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t z = 0;
    friend bool operator==(const CellTriple&, const CellTriple&) = default;
};

class ReadCursor {
public:
    explicit ReadCursor(std::span<const std::uint8_t> input) noexcept : input_(input) {}

    std::size_t position() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return input_.size() - pos_; }
    bool at_end() const noexcept { return pos_ == input_.size(); }

    DecodeResult<std::uint8_t> read_u8() noexcept { return read_le<std::uint8_t>(); }
    DecodeResult<std::uint16_t> read_u16() noexcept { return read_le<std::uint16_t>(); }
    DecodeResult<std::uint32_t> read_u32() noexcept { return read_le<std::uint32_t>(); }
    DecodeResult<std::uint64_t> read_u64() noexcept { return read_le<std::uint64_t>(); }
    DecodeResult<std::int64_t> read_i64() noexcept { return read_le<std::int64_t>(); }
    // The raw value: range rules belong to the field.
    DecodeResult<float> read_f32() noexcept;
    // 0 or 1; any other byte is `Invalid`.
    DecodeResult<bool> read_bool() noexcept;
    DecodeResult<Hash> read_hash() noexcept;
    // Three signed 64-bit integers x, y, z.
    DecodeResult<CellTriple> read_cell() noexcept;
    // Copies of the next n bytes, or of everything that is left.
    DecodeResult<std::vector<std::uint8_t>> read_bytes(std::size_t n);
    DecodeResult<std::string> read_text_bytes(std::size_t n);
    std::vector<std::uint8_t> read_rest();
    // The next n bytes, or everything that is left when fewer, in place.
    std::span<const std::uint8_t> take_up_to(std::size_t n) noexcept {
        const std::span<const std::uint8_t> taken = input_.subspan(pos_, std::min(n, remaining()));
        pos_ += taken.size();
        return taken;
    }

    // Fixed-width little-endian read without allocation.
    template <class T>
    DecodeResult<T> read_le() noexcept {
        if (remaining() < sizeof(T)) return core::fail(DecodeError::Length);
        T value{};
        // Byte-wise assembly keeps the result independent of host order.
        using U = std::make_unsigned_t<T>;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<U>(static_cast<U>(input_[pos_ + i]) << (8 * i));
        std::memcpy(&value, &bits, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }

private:
    std::span<const std::uint8_t> input_;
    std::size_t pos_ = 0;
};

}  // namespace tovek::protocol
