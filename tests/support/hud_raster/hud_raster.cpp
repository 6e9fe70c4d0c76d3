/*
 * Draws HUD triangles in software into an image of linear-light pixels, so tests can look at the
 * result without a GPU. HudAtlas::upload() must first take the glyph cells out of the geometry;
 * render_hud() then fills the background and draw_vertices() blends the triangles over it in list
 * order. Colours come in as sRGB, are blended in linear light and return to sRGB bytes only in
 * HudImage::srgb(), which write_png() uses for each pixel.
 */
#include "support/hud_raster/hud_raster.hpp"

#ifdef TOVEK_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovek::testing {

namespace {

// sRGB to linear light, with the standard's straight segment near black; 0.5 becomes about 0.214.
float decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float encode(float c) {
    // Clamped first, so that the result times 255 fits a byte.
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Twice the signed area of the triangle a, b, p: zero on the line, and the sign tells the side.
// For (0,0), (4,0) and (0,4) it is 16; swapping a and b gives -16.
float edge(const std::array<float, 2>& a, const std::array<float, 2>& b, float px, float py) {
    return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
}

}  // namespace

// x and y must lie inside the image; they are not checked.
std::array<std::uint8_t, 3> HudImage::srgb(std::uint32_t x, std::uint32_t y) const {
    const auto& p = linear[static_cast<std::size_t>(y) * width + x];
    std::array<std::uint8_t, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(std::lround(encode(p[i]) * 255.0f));
    return out;
}

HudAtlas::HudAtlas() : texels_(static_cast<std::size_t>(draw2d::kAtlasWidth) * draw2d::kAtlasHeight, 0) {
    // The first texel is fully covered, so a triangle with all its uv at 0 is filled solid.
    texels_[0] = 255;
}

// Copies each 16 by 16 coverage cell to its place, which must lie inside the atlas, and empties
// the list so that the same uploads are not applied again.
void HudAtlas::upload(draw2d::InterfaceGeometry& geometry) {
    for (const draw2d::GlyphUpload& up : geometry.glyph_uploads) {
        for (std::uint32_t r = 0; r < 16; ++r) {
            for (std::uint32_t k = 0; k < 16; ++k) {
                texels_[static_cast<std::size_t>(up.y + r) * draw2d::kAtlasWidth + up.x + k] = up.coverage[r * 16 + k];
            }
        }
    }
    geometry.glyph_uploads.clear();
}

std::uint8_t HudAtlas::texel(std::uint32_t x, std::uint32_t y) const {
    // A uv of exactly 1 scales to one past the last texel; the clamp brings it back to the edge.
    x = std::min(x, draw2d::kAtlasWidth - 1);
    y = std::min(y, draw2d::kAtlasHeight - 1);
    return texels_[static_cast<std::size_t>(y) * draw2d::kAtlasWidth + x];
}

namespace {
void draw_vertices(HudImage& image, const std::vector<draw2d::HudVertex>& vertices, const HudAtlas& atlas);
}  // namespace

HudImage render_hud(const std::vector<draw2d::HudVertex>& vertices, const HudAtlas& atlas, std::uint32_t width,
                    std::uint32_t height, std::array<float, 3> background_srgb) {
    HudImage image{width, height, {}};
    image.linear.assign(static_cast<std::size_t>(width) * height,
                        {decode(background_srgb[0]), decode(background_srgb[1]), decode(background_srgb[2])});
    draw_vertices(image, vertices, atlas);
    return image;
}

HudImage render_hud(const std::vector<draw2d::HudVertex>& vertices, const HudAtlas& atlas, std::uint32_t width,
                    std::uint32_t height, std::span<const std::uint8_t> background_rgba) {
    HudImage image{width, height, {}};
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    image.linear.resize(pixels);
    // The bound makes sure a pixel's three colour bytes exist. Pixels past the end of a short
    // background stay black, and the fourth byte is ignored.
    for (std::size_t i = 0; i < pixels && 4 * i + 2 < background_rgba.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) image.linear[i][c] = decode(static_cast<float>(background_rgba[4 * i + c]) / 255.0f);
    }
    draw_vertices(image, vertices, atlas);
    return image;
}

namespace {

void draw_vertices(HudImage& image, const std::vector<draw2d::HudVertex>& vertices, const HudAtlas& atlas) {
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    // One or two vertices left over at the end are not drawn.
    for (std::size_t t = 0; t + 2 < vertices.size(); t += 3) {
        const draw2d::HudVertex& a = vertices[t];
        float area = edge(vertices[t].position, vertices[t + 1].position, vertices[t + 2].position[0],
                          vertices[t + 2].position[1]);
        // Triangles without area cover nothing and would divide by zero below.
        if (area == 0.0f) continue;
        // Wound one way, so that an edge shared by two triangles is walked in
        // opposite directions and belongs to exactly one of them.
        const bool flip = area < 0;
        const draw2d::HudVertex& b = vertices[flip ? t + 2 : t + 1];
        const draw2d::HudVertex& c = vertices[flip ? t + 1 : t + 2];
        // Comes out positive either way: -16 with flip gives 16, and 16 without flip gives 16. The
        // swap of b and c makes the edge values inside positive too.
        area = -area * (flip ? 1.0f : -1.0f);
        // Tells whether a pixel centre exactly on this edge belongs to the triangle. With the
        // winding fixed above, y pointing down, these are the right-hand and the level bottom
        // edges. The neighbour walks the shared edge the other way and gets the opposite answer,
        // so a translucent quad has no doubled or missing diagonal.
        const auto owns = [](const std::array<float, 2>& p, const std::array<float, 2>& q) {
            const float dx = q[0] - p[0];
            const float dy = q[1] - p[1];
            return dy > 0 || (dy == 0 && dx < 0);
        };
        const bool own_a = owns(b.position, c.position);
        const bool own_b = owns(c.position, a.position);
        const bool own_c = owns(a.position, b.position);
        const float x0 = std::min({a.position[0], b.position[0], c.position[0]});
        const float x1 = std::max({a.position[0], b.position[0], c.position[0]});
        const float y0 = std::min({a.position[1], b.position[1], c.position[1]});
        const float y1 = std::max({a.position[1], b.position[1], c.position[1]});
        // Signed bounds let a triangle wholly off the left or top give an empty loop: a right end
        // of -3 lies below the start of 0.
        const auto ix0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(x0)));
        const auto iy0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(y0)));
        const auto ix1 = std::min<std::int64_t>(width - 1, static_cast<std::int64_t>(std::ceil(x1)));
        const auto iy1 = std::min<std::int64_t>(height - 1, static_cast<std::int64_t>(std::ceil(y1)));
        for (std::int64_t y = iy0; y <= iy1; ++y) {
            for (std::int64_t x = ix0; x <= ix1; ++x) {
                // Coverage is tested at the pixel's centre.
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                // Each weight is measured against the edge opposite its vertex. For (0,0), (4,0),
                // (0,4) and the centre (0.5, 0.5) the weights are 12/16, 2/16 and 2/16, which add
                // up to 1.
                float wa = edge(b.position, c.position, px, py) / area;
                float wb = edge(c.position, a.position, px, py) / area;
                float wc = edge(a.position, b.position, px, py) / area;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                if ((wa == 0 && !own_a) || (wb == 0 && !own_b) || (wc == 0 && !own_c)) continue;
                const float u = wa * a.uv[0] + wb * b.uv[0] + wc * c.uv[0];
                const float v = wa * a.uv[1] + wb * b.uv[1] + wc * c.uv[1];
                std::array<float, 4> color{};
                for (int i = 0; i < 4; ++i) color[i] = wa * a.color[i] + wb * b.color[i] + wc * c.color[i];
                if (a.image != draw2d::kImageAtlas) continue;  // the overview is not modelled
                // Takes the nearest texel without filtering. Negative values are raised to 0
                // first, since converting them to unsigned is undefined.
                const auto tx = static_cast<std::uint32_t>(std::max(0.0f, u * draw2d::kAtlasWidth));
                const auto ty = static_cast<std::uint32_t>(std::max(0.0f, v * draw2d::kAtlasHeight));
                const float alpha = color[3] * static_cast<float>(atlas.texel(tx, ty)) / 255.0f;
                auto& dst = image.linear[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
                // The colour is interpolated as sRGB and decoded per pixel, then blended in linear
                // light: white at alpha 0.5 over black stores 0.5, which srgb() returns as 188,
                // not 128.
                for (int i = 0; i < 3; ++i) dst[i] = decode(color[i]) * alpha + dst[i] * (1.0f - alpha);
            }
        }
    }
}

}  // namespace

// Returns the path written, or an empty path when PNG support is not built in, the file cannot be
// opened or libpng reports an error. An existing file of the same name is overwritten.
std::filesystem::path write_png(const HudImage& image, const std::string& test_name) {
#ifndef TOVEK_HAVE_PNG
    (void)image;
    (void)test_name;
    return {};
#else
    const std::filesystem::path dir = std::filesystem::path(TOVEK_TEST_OUTPUT) / "ui";
    std::error_code ec;
    // The error code is not looked at; if the directory is missing, the open below fails and gives
    // the empty path.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path path = dir / (test_name + ".png");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero and enters
    // the cleanup. It is reached only when both structs exist.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes per pixel, to match the 8-bit RGB header above.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const auto p = image.srgb(x, y);
            std::copy(p.begin(), p.end(), row.begin() + static_cast<std::ptrdiff_t>(x) * 3);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return path;
#endif
}

}  // namespace tovek::testing
