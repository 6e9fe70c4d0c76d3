/*
 * Turns a voxel function into the bytes of a geometry section in two steps. make_chunks samples
 * the function chunk by chunk, and geometry_section lays the result out as a count, 56-byte
 * directory entries and then the payloads in the same order. Between the two steps a test can edit
 * a chunk, because geometry_section writes what it is given without checking it.
 */
#pragma once
// Test-side writer of geometry sections from a voxel function, with hooks to
// damage single entries, independent of the encoder.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"
#include "world/voxel.hpp"

namespace tovek::map::test {

using VoxelFn = std::function<world::Voxel(std::uint64_t x, std::uint64_t y, std::uint64_t z)>;

// The entry's decoded length is held apart from the payload, so changing stored afterwards leaves
// the two in disagreement.
struct BuiltChunk {
    std::array<std::uint64_t, 3> index{};
    std::vector<std::uint8_t> stored;
    std::uint64_t decoded = 0;
    std::uint8_t codec = 0;
    std::uint8_t channels = 0;
    std::uint8_t reserved = 0;
    // Added to the offset written in this chunk's entry; the payload itself does not move.
    std::int64_t offset_shift = 0;
};

// Chunks of a relative world, directory order, all-air chunks left out.
inline std::vector<BuiltChunk> make_chunks(const std::array<std::uint64_t, 3>& extent,
                                           const std::array<std::uint16_t, 3>& chunk, const VoxelFn& voxel,
                                           bool compress = false) {
    std::vector<BuiltChunk> out;
    std::array<std::uint64_t, 3> grid;
    // Rounds up so a partial chunk at the far face counts: extent 100 with chunk 64 gives 163 / 64
    // = 2.
    for (int a = 0; a < 3; ++a) grid[a] = (extent[a] + chunk[a] - 1) / chunk[a];
    for (std::uint64_t k = 0; k < grid[2]; ++k)
        for (std::uint64_t j = 0; j < grid[1]; ++j)
            for (std::uint64_t i = 0; i < grid[0]; ++i) {
                const std::uint64_t o[3] = {i * chunk[0], j * chunk[1], k * chunk[2]};
                std::uint64_t s[3];
                // Clips the last chunk: with extent 100 and chunk 64, the chunk at 64 is 36 cells
                // wide.
                for (int a = 0; a < 3; ++a) s[a] = std::min<std::uint64_t>(chunk[a], extent[a] - o[a]);
                const std::uint64_t n = s[0] * s[1] * s[2];
                std::vector<std::uint8_t> colour(4 * n), material(2 * n);
                bool solid = false, materials = false;
                std::uint64_t v = 0;
                for (std::uint64_t z = 0; z < s[2]; ++z)
                    for (std::uint64_t y = 0; y < s[1]; ++y)
                        for (std::uint64_t x = 0; x < s[0]; ++x, ++v) {
                            const world::Voxel w = voxel(o[0] + x, o[1] + y, o[2] + z);
                            store_u32(&colour[4 * v], w.value);
                            store_u16(&material[2 * v], w.material);
                            solid = solid || (w.value >> 24) != 0;
                            materials = materials || w.material != 0;
                        }
                // A chunk whose voxels carry materials but are all air is dropped too, since
                // solidity alone is tested.
                if (!solid) continue;
                BuiltChunk c;
                c.index = {i, j, k};
                c.stored = colour;
                // Materials follow all the colours, 4n bytes and then 2n, and are left out when no
                // voxel has one.
                if (materials) {
                    c.stored.insert(c.stored.end(), material.begin(), material.end());
                    c.channels = 1;
                }
                // Taken before compression, so it stays the raw length.
                c.decoded = c.stored.size();
                if (compress) {
                    if (auto packed = compress_if_shorter(c.stored)) {
                        c.stored = *packed;
                        c.codec = 1;
                    }
                }
                out.push_back(std::move(c));
            }
    return out;
}

// A given count replaces the number in the header alone; the entries and payloads still follow
// chunks.
inline std::vector<std::uint8_t> geometry_section(const std::vector<BuiltChunk>& chunks,
                                                  std::optional<std::uint64_t> count = std::nullopt) {
    std::vector<std::uint8_t> out(8 + 56 * chunks.size());
    store_u64(out.data(), count.value_or(chunks.size()));
    // Payloads start right after the directory, at 8 + 112 = 120 for two chunks.
    std::uint64_t offset = out.size();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const BuiltChunk& c = chunks[i];
        std::uint8_t* e = &out[8 + 56 * i];
        for (int a = 0; a < 3; ++a) store_u64(e + 8 * a, c.index[a]);
        store_u64(e + 24, offset + static_cast<std::uint64_t>(c.offset_shift));
        store_u64(e + 32, c.stored.size());
        store_u64(e + 40, c.decoded);
        e[48] = c.codec;
        e[49] = c.channels;
        e[55] = c.reserved;
        // Advances by the real size without the shift, so a shifted entry leaves later offsets
        // alone.
        offset += c.stored.size();
    }
    for (const auto& c : chunks) out.insert(out.end(), c.stored.begin(), c.stored.end());
    return out;
}

}  // namespace tovek::map::test
