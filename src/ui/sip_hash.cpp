/*
 * Hashes a byte stream in words of eight bytes. The write method gathers bytes, lowest first, and
 * mixes each full word into the four state words with one round; finish adds the leftover bytes
 * and the length, then runs three more rounds. How the input is split between calls does not
 * change the result.
 */
#include "ui/sip_hash.hpp"

#include <bit>

namespace tovek::ui {
namespace {

void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

}  // namespace

void SipHash13::compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
}

void SipHash13::write(std::span<const std::uint8_t> bytes) noexcept {
    for (const std::uint8_t b : bytes) {
        tail_ |= static_cast<std::uint64_t>(b) << (8 * tail_bytes_);
        if (++tail_bytes_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_bytes_ = 0;
        }
    }
    length_ += bytes.size();
}

void SipHash13::write_u64_le(std::uint64_t value) noexcept {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    write(b);
}

std::uint64_t SipHash13::finish() const noexcept {
    // Works on copies, so more bytes can still be written after a digest is taken.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // At most seven bytes wait in the tail, so its top byte is free for the length modulo 256.
    const std::uint64_t m = tail_ | (length_ << 56);
    v3 ^= m;
    round(v0, v1, v2, v3);
    v0 ^= m;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t overview_digest(std::span<const std::uint8_t> pixels) noexcept {
    SipHash13 h;
    h.write_u64_le(pixels.size());
    h.write(pixels);
    return h.finish();
}

}  // namespace tovek::ui
