/*
 * Collects the triangles of a frame's interface into one vertex list. Every push function first
 * asks reserve_interface_vertices for its whole shape, so a shape is appended completely or not at
 * all. A refusal sets the error, which blocks all later pushes until begin_frame clears it.
 */
#include "draw2d/interface_geometry.hpp"

#include <new>
#include <stdexcept>

#include "draw2d/interface_text.hpp"

namespace tovek::draw2d {

namespace {

// Three quarters of 2048 cells is 1536, and this is one more.
constexpr std::size_t kCacheResetEntries = 1537;  // more than three quarters of the cells

// Grows the storage to exactly `count` vertices; false when the allocator refuses.
bool grow_storage(std::vector<HudVertex>& list, std::uint64_t count) noexcept {
    try {
        // A failed reserve leaves the vector as it was, so the caller can retry with a smaller
        // count.
        list.reserve(static_cast<std::size_t>(count));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

HudVertex vertex(Point p, std::array<float, 2> uv, const Rgba& color) {
    return HudVertex{p, uv, color, kImageAtlas};
}

}  // namespace

InterfaceGeometry::InterfaceGeometry() : InterfaceGeometry(world::loading_ledger()) {}

// The ledger is kept by pointer and must outlive this object.
InterfaceGeometry::InterfaceGeometry(world::LoadingLedger& ledger, PixelFontTable font)
    : ledger_(&ledger), font_(font) {}

void InterfaceGeometry::begin_frame() {
    vertices.clear();
    error.reset();
    if (glyph_cache.size() >= kCacheResetEntries) {
        // Cells are numbered by cache size, so clearing hands them out again from 0. Pending
        // uploads must go too, or they would write old glyphs into reassigned cells. This is done
        // only between frames because vertices already pushed point at their cells.
        glyph_cache.clear();
        glyph_uploads.clear();
    }
    glyph_for(*this, kFallbackCodePoint);
}

bool reserve_interface_vertices(InterfaceGeometry& geometry, std::uint64_t n) {
    if (geometry.error) return false;
    const std::uint64_t count = geometry.vertices.size();
    // Subtracting avoids the overflow that count + n could have. With 4294967290 vertices present,
    // 5 more fit and 6 are refused.
    if (n > kMaxInterfaceVertices - count) {
        geometry.error = kDrawRangeError;
        return false;
    }
    const std::uint64_t total = count + n;
    const std::uint64_t capacity = geometry.vertices.capacity();
    if (total <= capacity) return true;

    // Doubling keeps growth rare: a capacity of 12 that needs 18 asks for 24. The exact total is
    // the fallback when the ledger or the allocator refuses the larger size.
    std::uint64_t target = std::min(std::max(2 * capacity, total), kMaxInterfaceVertices);
    if (!geometry.ledger().refresh().ok()) {
        geometry.error = kInterfaceMemoryError;
        return false;
    }
    world::LoadingReservation reservation(geometry.ledger(), target * sizeof(HudVertex));
    if (!reservation.grow_to(target * sizeof(HudVertex)).ok()) {
        if (!reservation.grow_to(total * sizeof(HudVertex)).ok()) {
            geometry.error = kInterfaceMemoryError;
            reservation.release();
            return false;
        }
        target = total;
    }
    if (!grow_storage(geometry.vertices, target) && !grow_storage(geometry.vertices, total)) {
        // There is no early return here, so the reservation is released on this path as well.
        geometry.error = kInterfaceMemoryError;
    }
    // The released bytes count as in use until the ledger's next refresh.
    reservation.release();
    return !geometry.error;
}

void push_interface_quad(InterfaceGeometry& geometry, const std::array<float, 4>& rect,
                         const std::array<float, 4>& uv, const Rgba& color) {
    if (!reserve_interface_vertices(geometry, 6)) return;
    const auto [x, y, w, h] = rect;
    const auto [ul, vt, ur, vb] = uv;
    auto& v = geometry.vertices;
    v.push_back(vertex({x, y}, {ul, vt}, color));
    v.push_back(vertex({x + w, y}, {ur, vt}, color));
    v.push_back(vertex({x + w, y + h}, {ur, vb}, color));
    v.push_back(vertex({x, y}, {ul, vt}, color));
    v.push_back(vertex({x + w, y + h}, {ur, vb}, color));
    v.push_back(vertex({x, y + h}, {ul, vb}, color));
}

void push_solid_quad(InterfaceGeometry& geometry, const std::array<float, 4>& rect, const Rgba& color) {
    push_interface_quad(geometry, rect, kSolidUvRect, color);
}

void push_interface_triangle(InterfaceGeometry& geometry, Point a, Point b, Point c, const Rgba& color) {
    push_shaded_triangle(geometry, a, b, c, color, color, color);
}

void push_shaded_triangle(InterfaceGeometry& geometry, Point a, Point b, Point c, const Rgba& color_a,
                          const Rgba& color_b, const Rgba& color_c) {
    if (!reserve_interface_vertices(geometry, 3)) return;
    auto& v = geometry.vertices;
    // All three corners share one uv point, so interpolation cannot move the sample off the solid
    // texel.
    v.push_back(vertex(a, kSolidUv, color_a));
    v.push_back(vertex(b, kSolidUv, color_b));
    v.push_back(vertex(c, kSolidUv, color_c));
}

}  // namespace tovek::draw2d
