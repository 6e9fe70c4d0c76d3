#pragma once
// Small water optics atlases written by hand: chunk descriptors, column
// records and layers in the layout the water shaders read.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/shader_mirror.hpp"
#include "render/water/water_zones.hpp"

namespace tovek::render::testing {

using mirror::uvec4;

struct AtlasLayer {
    std::int32_t bottom = 0;
    std::int32_t top = 0;  // integer top reference
    std::uint8_t r = 0, g = 0, b = 0, opacity = 0;
    float corners[4] = {0, 0, 0, 0};  // x0z0, x0z1, x1z1, x1z0 above the top reference
};

struct AtlasChunk {
    std::int32_t x = 0;  // atlas-local chunk origin, a multiple of 16
    std::int32_t z = 0;
    bool flat = false;
    // The layers of each column, index (z − chunk z)·16 + (x − chunk x);
    // with flat, only the first is read.
    std::vector<std::vector<AtlasLayer>> columns = std::vector<std::vector<AtlasLayer>>(256);
};

inline std::uint32_t packed_colour(const AtlasLayer& l) {
    return std::uint32_t(l.r) | std::uint32_t(l.g) << 8 | std::uint32_t(l.b) << 16 | std::uint32_t(l.opacity) << 24;
}

// Near-square atlases like the field textures hold, width ≥ height.
inline mirror::WordAtlas word_atlas(std::vector<uvec4> words) {
    mirror::WordAtlas atlas;
    std::uint32_t width = 1;
    while (std::uint64_t(width) * width < words.size()) ++width;
    std::uint32_t height = std::uint32_t((words.size() + width - 1) / width);
    if (height == 0) height = 1;
    words.resize(std::size_t(width) * height, uvec4(0u));
    atlas.width = width;
    atlas.height = height;
    atlas.texels = std::move(words);
    return atlas;
}

struct Atlas {
    mirror::WordAtlas columns;
    mirror::WordAtlas layers;
    std::uint32_t chunk_count = 0;
    // Lowest and highest water rows as the view carries them: a row below
    // every bottom, a row above every layer's reference plus its highest
    // corner rounded up.
    std::int32_t low = 1, high = 0;
    uvec4 counts() const { return uvec4(chunk_count, 1u, std::uint32_t(low), std::uint32_t(high)); }
};

// Chunks must come sorted by x, then z.
inline Atlas build_atlas(const std::vector<AtlasChunk>& chunks) {
    std::vector<uvec4> columns(chunks.size());
    std::vector<uvec4> layers;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const auto& chunk = chunks[c];
        columns[c] = uvec4(std::uint32_t(chunk.x), std::uint32_t(chunk.z), std::uint32_t(columns.size()),
                           chunk.flat ? 1u : 0u);
        for (std::size_t i = 0; i < 256; ++i) {
            const auto& stack = chunk.columns[chunk.flat ? 0 : i];
            columns.push_back(uvec4(std::uint32_t(layers.size()), std::uint32_t(stack.size()), 0u, 0u));
            for (const auto& l : stack) {
                layers.push_back(uvec4(std::uint32_t(l.bottom), std::uint32_t(l.top), 0u, packed_colour(l)));
                layers.push_back(uvec4(std::bit_cast<std::uint32_t>(l.corners[0]), std::bit_cast<std::uint32_t>(l.corners[1]),
                                       std::bit_cast<std::uint32_t>(l.corners[2]), std::bit_cast<std::uint32_t>(l.corners[3])));
            }
        }
    }
    // The tables write the zones of the sloped chunks: so does the fixture.
    std::vector<std::array<std::uint32_t, 4>> column_texels(columns.size()), layer_texels(layers.size());
    for (std::size_t i = 0; i < columns.size(); ++i) column_texels[i] = {columns[i].x, columns[i].y, columns[i].z, columns[i].w};
    for (std::size_t i = 0; i < layers.size(); ++i) layer_texels[i] = {layers[i].x, layers[i].y, layers[i].z, layers[i].w};
    write_chunk_zones(column_texels, layer_texels, chunks.size());
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i].w = column_texels[i][3];
    Atlas atlas{word_atlas(std::move(columns)), word_atlas(std::move(layers)), std::uint32_t(chunks.size())};
    bool any = false;
    for (const auto& chunk : chunks)
        for (const auto& stack : chunk.columns)
            for (const auto& l : stack) {
                float above = 0.0f;
                for (float c : l.corners) above = std::max(above, c);
                const std::int32_t top = l.top + std::int32_t(std::ceil(above)) + 1;
                atlas.low = any ? std::min(atlas.low, l.bottom - 1) : l.bottom - 1;
                atlas.high = any ? std::max(atlas.high, top) : top;
                any = true;
            }
    return atlas;
}

inline void install_atlas(mirror::ShaderMirror& m, const Atlas& atlas) {
    m.columns = atlas.columns;
    m.layers = atlas.layers;
    m.water_optics_view.counts = atlas.counts();
}

}  // namespace tovek::render::testing
