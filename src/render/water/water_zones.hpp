#pragma once
// Zones of the water optics atlas's sloped chunks: heights where every cell
// of a chunk is known without reading it, so that the camera-ray walk
// crosses them in one step instead of cell by cell. Under `below` a ray is
// below every layer's bottom and meets nothing; between `from` and `to`
// every column holds one layer, all of one dye, and the ray is above its
// bottom and below its top; over `above` it is above every top and meets
// nothing. Each zone ends a margin short of the nearest bottom or top, far
// more than the rounding of a cell's clips, so a cell inside it gathers
// exactly its whole length or nothing.
//
// They ride in the otherwise unused last word of the chunk's first six
// column records: the four bounds as f32 bits, the dye, and 1 to say they
// were written. A flat chunk's records stay all equal and carry none.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovek::render {

// Writes the zones of every sloped chunk among the first `chunks`
// descriptors of `columns`, from the layers they name in `intervals`.
void write_chunk_zones(std::span<std::array<std::uint32_t, 4>> columns,
                       std::span<const std::array<std::uint32_t, 4>> intervals, std::size_t chunks) noexcept;

}  // namespace tovek::render
