#pragma once
// A cursor over module bytes: fixed bytes and LEB128 integers with the exact
// refusals of the binary format (too many bytes, unused bits set), names that
// must be UTF-8, and vector counts checked against the bytes that remain.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace tovek::wasm {

template <class T>
using Result = core::Result<T>;

core::Error malformed(std::string text);

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes, std::size_t base = 0) noexcept
        : bytes_(bytes), base_(base) {}

    std::size_t pos() const noexcept { return pos_; }
    // Position in the whole module, for ranges kept in Module::bytes.
    std::size_t offset() const noexcept { return base_ + pos_; }
    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    bool at_end() const noexcept { return pos_ == bytes_.size(); }

    Result<std::uint8_t> byte();
    Result<std::uint32_t> u32();
    Result<std::int32_t> s32();
    Result<std::int64_t> s33();
    Result<std::int64_t> s64();
    Result<std::uint32_t> fixed32();
    Result<std::uint64_t> fixed64();
    Result<std::span<const std::uint8_t>> bytes(std::size_t n);
    Result<std::string> name();
    // A vector's element count; each element takes at least min_size bytes,
    // so a count the remaining bytes cannot hold is refused before anything
    // is allocated for it.
    Result<std::uint32_t> count(std::size_t min_size = 1);
    Result<core::Unit> skip(std::size_t n);

private:
    Result<std::uint64_t> leb_unsigned(unsigned bits);
    Result<std::int64_t> leb_signed(unsigned bits);

    std::span<const std::uint8_t> bytes_;
    std::size_t base_ = 0;
    std::size_t pos_ = 0;
};

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace tovek::wasm
