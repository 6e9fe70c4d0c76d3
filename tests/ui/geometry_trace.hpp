/*
 * Walks the vertex list once from the front and takes at each position the largest pattern that
 * fits: a shadowed glyph (12 vertices), a quad (6) or a lone triangle (3), so items come out in
 * draw order. Glyphs are turned back into characters through the geometry's own glyph cache and
 * joined into runs. trace must therefore run while the geometry still holds the frame; the items
 * it returns own their data, and texts and find_text only filter them.
 */
#pragma once
// Reads a frame's interface vertices back as the calls that made them: solid
// quads with their rectangles, runs of glyphs as text with the point they
// start at (shadows folded away), and any other triangles. Tests of whole
// screens compare these instead of raw vertices.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "draw2d/interface_geometry.hpp"

namespace tovek::ui::testing {

struct TraceItem {
    enum class Kind { Quad, Text, Triangle, Image };
    Kind kind = Kind::Quad;
    std::array<float, 4> rect{};  // quads and images; text: x, y, width, height
    draw2d::Rgba color{};
    std::string text;  // UTF-8
};

// Encodes one code point, which must be a valid one as no check is made, into the bytes a UTF-8
// literal holds, so texts can be compared with ==. U+00B7 gives 0xC0 | 2 and 0x80 | 0x37, that is
// C2 B7.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::vector<TraceItem> trace(const draw2d::InterfaceGeometry& g) {
    using draw2d::HudVertex;
    std::map<std::uint32_t, char32_t> cell_to_cp;
    for (const auto& [cp, slot] : g.glyph_cache) cell_to_cp.emplace(slot.cell, static_cast<char32_t>(cp));
    const auto& v = g.vertices;
    const auto is_quad = [&](std::size_t i) {
        // Tested before any vertex is read; a tail of fewer than six vertices is then taken as
        // triangles.
        if (i + 6 > v.size()) return false;
        const auto& a = v[i];
        return a.position == v[i + 3].position && v[i + 2].position == v[i + 4].position &&
               v[i + 1].position[1] == a.position[1] && v[i + 5].position[0] == a.position[0] &&
               v[i + 1].position[0] == v[i + 2].position[0] && v[i + 5].position[1] == v[i + 2].position[1] &&
               a.color == v[i + 1].color && a.color == v[i + 2].color && a.color == v[i + 5].color;
    };
    const auto rect_of = [&](std::size_t i) {
        return std::array<float, 4>{v[i].position[0], v[i].position[1], v[i + 2].position[0] - v[i].position[0],
                                    v[i + 2].position[1] - v[i].position[1]};
    };
    const auto is_glyph = [&](std::size_t i) {
        // Half a texel of slack absorbs the rounding of uv times height.
        return v[i].image == draw2d::kImageAtlas && v[i].uv[1] * draw2d::kAtlasHeight >= draw2d::kGlyphCellTop - 0.5f;
    };
    std::vector<TraceItem> out;
    std::size_t i = 0;
    while (i < v.size()) {
        // Both quads must be there and start with equal uv. A glyph quad without its twin falls
        // through to the plain quad branch.
        if (is_quad(i) && is_glyph(i) && is_quad(i + 6) && v[i + 6].uv == v[i].uv) {
            // Shadow then glyph.
            const auto r = rect_of(i + 6);
            const auto cx = static_cast<std::uint32_t>(std::lround(v[i + 6].uv[0] * draw2d::kAtlasWidth));
            const auto cy = static_cast<std::uint32_t>(std::lround(v[i + 6].uv[1] * draw2d::kAtlasHeight));
            // Cells are 16 × 16 texels, numbered along the rows: texel (32, kGlyphCellTop + 16) is
            // column 2 of row 1, so cell kGlyphCellsPerRow + 2.
            const std::uint32_t cell = (cy - draw2d::kGlyphCellTop) / 16 * draw2d::kGlyphCellsPerRow + cx / 16;
            const auto found = cell_to_cp.find(cell);
            const char32_t cp = found == cell_to_cp.end() ? U'?' : found->second;
            TraceItem* last = out.empty() ? nullptr : &out.back();
            // A glyph joins the last run only with the same colour, the same top and a start where
            // that run ends; the tolerance covers the summed widths. A gap or a colour change
            // starts a new item, and a space appears in the text only if it was drawn as a glyph.
            if (last && last->kind == TraceItem::Kind::Text && last->color == v[i + 6].color && last->rect[1] == r[1] &&
                std::abs(last->rect[0] + last->rect[2] - r[0]) < 1e-3f) {
                last->rect[2] += r[2];
            } else {
                out.push_back({TraceItem::Kind::Text, r, v[i + 6].color, {}});
                last = &out.back();
            }
            append_utf8(last->text, cp);
            i += 12;
        } else if (is_quad(i)) {
            out.push_back({v[i].image == draw2d::kImageOverview ? TraceItem::Kind::Image : TraceItem::Kind::Quad,
                           rect_of(i), v[i].color, {}});
            i += 6;
        } else {
            out.push_back({TraceItem::Kind::Triangle, {}, v[i].color, {}});
            i += 3;
        }
    }
    return out;
}

inline std::vector<TraceItem> texts(const draw2d::InterfaceGeometry& g) {
    std::vector<TraceItem> out;
    for (auto& item : trace(g))
        if (item.kind == TraceItem::Kind::Text) out.push_back(item);
    return out;
}

// The result points into items, so the vector must outlive its use; nullptr when no text matches
// in full.
inline const TraceItem* find_text(const std::vector<TraceItem>& items, std::string_view text) {
    for (const auto& item : items)
        if (item.kind == TraceItem::Kind::Text && item.text == text) return &item;
    return nullptr;
}

}  // namespace tovek::ui::testing
