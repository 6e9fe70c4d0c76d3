#pragma once
// The per-frame list of interface vertices that every 2-D surface appends
// to, in drawing order, with the glyph cache and the atlas uploads it needs.
// Its storage is kept from frame to frame; growth is admitted by the loading
// ledger and bounded by the 32-bit draw count.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "draw2d/glyph_upload.hpp"
#include "draw2d/hud_vertex.hpp"
#include "draw2d/pixel_font.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::draw2d {

using Rgba = std::array<float, 4>;
using Point = std::array<float, 2>;

// Where a code point's glyph sits in the atlas and how far it advances.
struct GlyphSlot {
    std::uint32_t cell;
    std::uint32_t advance;  // 8 or 16 pixels at scale 1
    friend bool operator==(const GlyphSlot&, const GlyphSlot&) = default;
};

inline constexpr std::uint64_t kMaxInterfaceVertices = 0xFFFFFFFFull;
inline constexpr std::string_view kDrawRangeError = "Interface geometry exceeds the graphics draw range.";
inline constexpr std::string_view kInterfaceMemoryError = "Not enough memory for the interface.";

class InterfaceGeometry {
public:
    // Tests give their own ledger and font; the program uses the process
    // ledger and the built-in font.
    InterfaceGeometry();
    explicit InterfaceGeometry(world::LoadingLedger& ledger, PixelFontTable font = builtin_pixel_font());

    std::vector<HudVertex> vertices;
    std::vector<GlyphUpload> glyph_uploads;
    std::map<std::uint32_t, GlyphSlot> glyph_cache;
    // The first failure of the frame; nothing is appended while it is set.
    std::optional<std::string_view> error;

    // The start of a frame's 2-D pass: empties the list (keeping its
    // storage), clears the error, drops a cache that holds more than three
    // quarters of the cells (with its pending uploads) and seeds '?', so the
    // fallback glyph is always cached before any text is drawn.
    void begin_frame();

    const PixelFontTable& font() const noexcept { return font_; }
    world::LoadingLedger& ledger() noexcept { return *ledger_; }

private:
    world::LoadingLedger* ledger_;
    PixelFontTable font_;
};

// True when the caller may append n vertices; otherwise records the frame's
// error (once) and refuses.
bool reserve_interface_vertices(InterfaceGeometry& geometry, std::uint64_t n);

// A rectangle (x, y, w, h) with uv rectangle (uL, vT, uR, vB): two triangles
// TL, TR, BR and TL, BR, BL, all sampling the atlas.
void push_interface_quad(InterfaceGeometry& geometry, const std::array<float, 4>& rect,
                         const std::array<float, 4>& uv, const Rgba& color);
// A solid rectangle.
void push_solid_quad(InterfaceGeometry& geometry, const std::array<float, 4>& rect, const Rgba& color);
void push_interface_triangle(InterfaceGeometry& geometry, Point a, Point b, Point c, const Rgba& color);
void push_shaded_triangle(InterfaceGeometry& geometry, Point a, Point b, Point c, const Rgba& color_a,
                          const Rgba& color_b, const Rgba& color_c);

}  // namespace tovek::draw2d
