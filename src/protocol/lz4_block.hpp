#pragma once
// The raw LZ4 block format, without frame or size prefix: the expanded size
// is always known from the record that carries the block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovek::protocol {

// Expands a block into exactly out.size() bytes. False for an empty or
// malformed block, or one that expands to fewer or more bytes; never writes
// past `out`.
bool lz4_expand_exact(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) noexcept;

// Expands a block into the front of `out` and gives how many bytes it wrote,
// which may be fewer than out.size(). Nothing for an empty or malformed block,
// or one that would write past `out`.
std::optional<std::size_t> lz4_expand_into(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) noexcept;

// One block holding `input`; empty when the input is too large for LZ4.
std::vector<std::uint8_t> lz4_compress_block(std::span<const std::uint8_t> input);

}  // namespace tovek::protocol
