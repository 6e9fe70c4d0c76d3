/*
 * Turns UTF-8 text into atlas quads, and measures or shortens it beforehand. Drawing decodes one
 * code point at a time, gets its atlas cell from glyph_for and pushes a shadow and a face quad.
 * Measuring and fitting use only the font's advances, so they change neither the glyph cache nor
 * the vertex list. Call begin_frame before drawing, because a full cache falls back on the '?' it
 * seeds.
 */
#include "draw2d/interface_text.hpp"

#include <cstring>

#include "defs/utf8.hpp"

namespace tovek::draw2d {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point; a byte that starts no well-formed character reads as
// U+FFFD and is skipped on its own.
char32_t next_code_point(std::string_view text, std::size_t& at) noexcept {
    const defs::utf8::Decoded d = defs::utf8::decode(text, at);
    at += d.size;
    return d.valid ? d.cp : kReplacement;
}

// Cell 65 is column 1 of row 1, at (16, 272). The last cell, 2047, starts at (1008, 752) and ends
// exactly at the atlas's right and bottom edges.
std::array<std::uint32_t, 2> cell_origin(std::uint32_t cell) noexcept {
    return {(cell % kGlyphCellsPerRow) * kGlyphCellSize, (cell / kGlyphCellsPerRow) * kGlyphCellSize + kGlyphCellTop};
}

}  // namespace

std::string_view cut_at_boundary(std::string_view text, std::size_t limit) noexcept {
    if (text.size() <= limit) return text;
    // Steps back until no character is split: a one-byte letter followed by a two-byte one, cut at
    // 2, leaves just the first. The result may be empty.
    std::size_t end = limit;
    while (end > 0 && !defs::utf8::is_boundary(text, end)) --end;
    return text.substr(0, end);
}

// Text that does not fit is cut without notice. The size never exceeds the capacity, which keeps
// the subtraction from wrapping.
void InterfaceTextBuffer::write_str(std::string_view text) noexcept {
    const std::string_view fits = cut_at_boundary(text, bytes_.size() - size_);
    std::memcpy(bytes_.data() + size_, fits.data(), fits.size());
    size_ += fits.size();
}

void InterfaceTextBuffer::write_char(char32_t c) noexcept {
    // Surrogates and values above U+10FFFF have no UTF-8 form and are dropped.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return;
    std::array<char, 4> bytes{};
    std::size_t n = 0;
    if (c < 0x80) {
        bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
        bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // A character is stored whole or not at all, so the buffer never ends in a partial sequence.
    if (n > bytes_.size() - size_) return;
    std::memcpy(bytes_.data() + size_, bytes.data(), n);
    size_ += n;
}

GlyphSlot glyph_for(InterfaceGeometry& geometry, char32_t cp) {
    const auto key = static_cast<std::uint32_t>(cp);
    if (const auto it = geometry.glyph_cache.find(key); it != geometry.glyph_cache.end()) return it->second;
    // With every cell taken, a new code point shows as '?' and is not cached. The lookup with at()
    // throws if '?' is absent, hence the seeding in begin_frame.
    if (geometry.glyph_cache.size() >= kGlyphCellCount) {
        return geometry.glyph_cache.at(static_cast<std::uint32_t>(kFallbackCodePoint));
    }
    // Entries are never removed singly, so the cache size is the next free cell.
    const auto cell = static_cast<std::uint32_t>(geometry.glyph_cache.size());
    const PixelFontEntry& entry = geometry.font().find_or_fallback(cp);
    GlyphUpload upload{};
    for (unsigned r = 0; r < 16; ++r) {
        // All 256 texels are filled, blank ones included, so a reused cell keeps nothing of its
        // earlier glyph.
        for (unsigned k = 0; k < 16; ++k) upload.coverage[r * 16 + k] = entry_ink(entry, k, r) ? 255 : 0;
    }
    const auto [x, y] = cell_origin(cell);
    upload.x = x;
    upload.y = y;
    geometry.glyph_uploads.push_back(upload);
    const GlyphSlot slot{cell, entry_is_narrow(entry) ? 8u : 16u};
    geometry.glyph_cache.emplace(key, slot);
    return slot;
}

void draw_interface_text(InterfaceGeometry& geometry, float x, float y, float s, std::string_view text,
                         const Rgba& color) {
    // The shadow fades with the text: a colour alpha of 0.5 gives it 0.4.
    const Rgba shadow = {0.0f, 0.0f, 0.0f, 0.8f * color[3]};
    std::size_t at = 0;
    for (std::size_t drawn = 0; at < text.size() && drawn < kMaxDrawnCodePoints; ++drawn) {
        const char32_t cp = next_code_point(text, at);
        const GlyphSlot slot = glyph_for(geometry, cp);
        const float w = static_cast<float>(slot.advance) * s;
        const auto [cx, cy] = cell_origin(slot.cell);
        // Only the advance width of the cell is sampled, so a narrow glyph in cell 65 spans u from
        // 16/1024 to 24/1024.
        const std::array<float, 4> uv = {static_cast<float>(cx) / kAtlasWidth, static_cast<float>(cy) / kAtlasHeight,
                                         static_cast<float>(cx + slot.advance) / kAtlasWidth,
                                         static_cast<float>(cy + kGlyphCellSize) / kAtlasHeight};
        // The shadow goes in first because the list is in drawing order; it is offset by one font
        // pixel, which is s on screen.
        push_interface_quad(geometry, {x + s, y + s, w, 16.0f * s}, uv, shadow);
        push_interface_quad(geometry, {x, y, w, 16.0f * s}, uv, color);
        x += w;
    }
}

void draw_interface_text_clipped(InterfaceGeometry& geometry, float x, float y, float s, std::string_view text,
                                 float max_width, const Rgba& color) {
    draw_interface_text(geometry, x, y, s, fit_interface_text(text, max_width, s, geometry.font()), color);
}

float draw_interface_text_aligned(InterfaceGeometry& geometry, const std::array<float, 3>& anchor, float s,
                                  std::string_view text, const Rgba& color, float a) {
    const auto [x, y, max_width] = anchor;
    // The byte cut comes first and limits how much text is fitted, whatever the caller passes.
    const std::string_view fitted = fit_interface_text(cut_at_boundary(text, kTextBufferBytes), max_width, s,
                                                       geometry.font());
    // The factor a is the share of the width left of the anchor: 0 starts the text at x, 0.5
    // centres it, 1 ends it there. With x 100, width 40 and a 0.5, the text starts at 80.
    const float left = x - measure_interface_text(fitted, s, geometry.font()) * a;
    draw_interface_text(geometry, left, y, s, fitted, color);
    return left;
}

float draw_interface_text_aligned(InterfaceGeometry& geometry, const std::array<float, 3>& anchor, float s,
                                  const InterfaceTextBuffer& text, const Rgba& color, float a) {
    return draw_interface_text_aligned(geometry, anchor, s, text.view(), color, a);
}

float measure_interface_text(std::string_view text, float s, const PixelFontTable& font) {
    // Advances are summed as integers and scaled once, so rounding does not build up along the
    // text.
    std::uint64_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // An ASCII byte is its own code point and skips the decoder.
        if (byte < 0x80) {
            width += font.advance(byte);
            ++at;
            continue;
        }
        width += font.advance(next_code_point(text, at));
    }
    return static_cast<float>(width) * s;
}

std::string_view fit_interface_text(std::string_view text, float max_width, float s, const PixelFontTable& font) {
    float width = 0.0f;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        const char32_t cp = next_code_point(text, next);
        width += static_cast<float>(font.advance(cp)) * s;
        // A width equal to the limit still fits. With advances of 8, scale 2 and a limit of 40,
        // the sums are 16, 32 and 48, so two characters stay. The result views the caller's bytes
        // and must not outlive them.
        if (width > max_width) return text.substr(0, at);
        at = next;
    }
    return text;
}

}  // namespace tovek::draw2d
