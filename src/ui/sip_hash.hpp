#pragma once
// SipHash-1-3 with both keys 0: the digest the map diagnostics print of the
// terrain overview's pixels, so that two runs can be compared by one number.

#include <cstdint>
#include <span>

namespace tovek::ui {

class SipHash13 {
public:
    void write(std::span<const std::uint8_t> bytes) noexcept;
    void write_u64_le(std::uint64_t value) noexcept;
    std::uint64_t finish() const noexcept;

private:
    void compress(std::uint64_t m) noexcept;

    std::uint64_t v0_ = 0x736f6d6570736575ull;
    std::uint64_t v1_ = 0x646f72616e646f6dull;
    std::uint64_t v2_ = 0x6c7967656e657261ull;
    std::uint64_t v3_ = 0x7465646279746573ull;
    std::uint64_t tail_ = 0;
    std::uint32_t tail_bytes_ = 0;
    std::uint64_t length_ = 0;
};

// The overview's digest: its byte length as a little-endian 64-bit number,
// then the bytes.
std::uint64_t overview_digest(std::span<const std::uint8_t> pixels) noexcept;

}  // namespace tovek::ui
