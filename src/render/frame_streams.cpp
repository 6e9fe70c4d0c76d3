/*
 * Turns 64-bit world cells into float positions relative to the eye's cell and writes them to
 * vectors the caller owns, emptying each first. The outline needs only the selection, while the
 * origins come from three passes over the chunk records: terrain, boundary masks, then water, all
 * into one stream. Each origin's byte offset is stored twice, in the record and in the slot list
 * at the same index, and both are reset every frame.
 */
#include "render/frame_streams.hpp"

#include "mesh/compact_terrain.hpp"
#include "render/chunk_distance.hpp"

namespace tovek::render {

namespace {

// The difference is taken on integers before the cast: a float holds whole numbers exactly only up
// to 2^24, so casting far coordinates first would lose cells.
float rel(std::int64_t a, std::int64_t b) { return static_cast<float>(cell_difference(a, b)); }

struct OutlineStyle {
    float offset;
    float size;
    std::array<std::uint8_t, 4> colour;
};

void push_box(const glm::vec3& low, float size, const std::array<std::uint8_t, 4>& colour,
              std::vector<mesh::MeshVertex>& out) {
    // Bits 0, 1 and 2 of `i` pick the far side in x, y and z: corner 5 (binary 101) is `low` plus
    // (size, 0, size).
    auto corner = [&](int i) {
        return mesh::MeshVertex{{low.x + size * float(i & 1), low.y + size * float((i >> 1) & 1),
                                 low.z + size * float((i >> 2) & 1)},
                                colour};
    };
    // The twelve edges join corners that differ in one bit.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((a & bit) == 0) {
                out.push_back(corner(a));
                out.push_back(corner(a | bit));
            }
}

}  // namespace

void build_selection_outline(const FrameSelection& selection, const world::Cell3& eye_cell,
                             std::vector<mesh::MeshVertex>& out) {
    out.clear();
    // Spans -0.002 to 1.002 of the cell; the preview's box below spans 0.004 to 0.996.
    OutlineStyle style{-0.002f, 1.004f, {255, 204, 64, 255}};
    if (selection.preview) {
        style = {0.004f, 0.992f, selection.valid ? std::array<std::uint8_t, 4>{110, 226, 154, 255}
                                                 : std::array<std::uint8_t, 4>{255, 100, 90, 255}};
    }
    // Without a preview only the first cell is outlined, and an empty selection gives no vertices.
    const std::size_t cells = selection.preview ? selection.cells.size() : std::min<std::size_t>(selection.cells.size(), 1);
    for (std::size_t i = 0; i < cells; ++i) {
        const world::Cell3& c = selection.cells[i];
        const glm::vec3 low(rel(c[0], eye_cell[0]) + style.offset, rel(c[1], eye_cell[1]) + style.offset,
                            rel(c[2], eye_cell[2]) + style.offset);
        push_box(low, style.size, style.colour, out);
    }
}

void build_chunk_origins(ChunkStore& store, const glm::mat4& vp, const world::Position& eye,
                         std::vector<ChunkOrigin>& out, ChunkOriginSlots& slots) {
    out.clear();
    const std::size_t n = store.records.size();
    slots.terrain.assign(n, std::nullopt);
    slots.water.assign(n, std::nullopt);
    for (ChunkRecord& r : store.records) {
        // A record skipped below must not keep an offset into last frame's stream.
        r.terrain_draw_slot.reset();
        r.water_draw_slot.reset();
    }
    std::array<std::array<float, 4>, 4> columns;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) columns[c][r] = vp[c][r];
    for (std::size_t i = 0; i < n; ++i) {
        ChunkRecord& r = store.records[i];
        if (!r.terrain_buffers || r.terrain_buffers->index_count == 0) continue;
        if (!mesh::cell_box_in_view(columns, eye.cell, r.origin, {16, 32, 16})) continue;
        // Read before the push, so it is the offset of the entry about to be added.
        r.terrain_draw_slot = out.size() * sizeof(ChunkOrigin);
        slots.terrain[i] = r.terrain_draw_slot;
        out.push_back({{rel(r.origin[0], eye.cell[0]), rel(r.origin[1], eye.cell[1]), rel(r.origin[2], eye.cell[2]),
                        0.0f}});
    }
    // Who draws a shared boundary depends on which neighbours are drawn in
    // this frame, so the masks follow once every terrain slot is known.
    for (std::size_t i = 0; i < n; ++i) {
        if (!slots.terrain[i]) continue;
        out[*slots.terrain[i] / sizeof(ChunkOrigin)].origin_and_mask[3] = float(store.boundary_ownership(i));
    }
    // A chunk with both meshes gets a second origin here, whose fourth component stays 0.
    for (std::size_t i = 0; i < n; ++i) {
        ChunkRecord& r = store.records[i];
        if (!r.water_buffers || r.water_buffers->index_count == 0) continue;
        if (!chunk_water_visible(vp, eye, r)) continue;
        r.water_draw_slot = out.size() * sizeof(ChunkOrigin);
        slots.water[i] = r.water_draw_slot;
        out.push_back({{rel(r.water_frame[0], eye.cell[0]), rel(r.water_frame[1], eye.cell[1]),
                        rel(r.water_frame[2], eye.cell[2]), 0.0f}});
    }
}

}  // namespace tovek::render
