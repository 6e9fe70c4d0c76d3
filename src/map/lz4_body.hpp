#pragma once
// One LZ4 block (no frame, no checksum) decoded to exactly a known length,
// and the writer's rule of keeping a block only when it is shorter.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovek::map {

enum class Lz4Outcome : std::uint8_t {
    Ok,
    Malformed,   // a bad block, or one that would write past the buffer
    WrongSize,   // a valid block of another decoded length
};

// Decodes the block into out, which must hold exactly the expected decoded
// length. Blocks beyond the library's 2 GiB input or output reach are
// malformed: no writer of this format can produce them.
Lz4Outcome decode_lz4_block(std::span<const std::uint8_t> block, std::span<std::uint8_t> out) noexcept;

// The LZ4 block of the bytes when it is strictly shorter than they are, else
// none (the caller stores them raw).
std::optional<std::vector<std::uint8_t>> compress_if_shorter(std::span<const std::uint8_t> raw);
// The same through a caller's work area, kept between calls so that a
// stream of chunks allocates only each block's exact bytes.
std::optional<std::vector<std::uint8_t>> compress_if_shorter(std::span<const std::uint8_t> raw,
                                                             std::vector<std::uint8_t>& work);

}  // namespace tovek::map
