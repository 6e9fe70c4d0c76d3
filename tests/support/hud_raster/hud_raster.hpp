#pragma once
// A CPU rendering of interface vertices by the HUD pipeline's rules: the
// atlas is built from its full texel and the glyph uploads, vertex colours
// are sRGB-decoded, a fragment's alpha is the colour's alpha times the
// atlas coverage (nearest texel), and blending is "over" in linear light.
// Pixels whose centre lies inside a triangle are drawn, in list order.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "draw2d/interface_geometry.hpp"

namespace tovek::testing {

struct HudImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::array<float, 3>> linear;  // row-major, linear RGB

    // The pixel as 8-bit sRGB.
    std::array<std::uint8_t, 3> srgb(std::uint32_t x, std::uint32_t y) const;
};

class HudAtlas {
public:
    HudAtlas();
    // Writes and drains the geometry's pending uploads, as the renderer does.
    void upload(draw2d::InterfaceGeometry& geometry);
    std::uint8_t texel(std::uint32_t x, std::uint32_t y) const;

private:
    std::vector<std::uint8_t> texels_;
};

HudImage render_hud(const std::vector<draw2d::HudVertex>& vertices, const HudAtlas& atlas, std::uint32_t width,
                    std::uint32_t height, std::array<float, 3> background_srgb);
// The same over a picture: `background_rgba` holds width × height pixels of
// 8-bit sRGB red, green, blue and alpha (alpha unused), row-major from the top.
HudImage render_hud(const std::vector<draw2d::HudVertex>& vertices, const HudAtlas& atlas, std::uint32_t width,
                    std::uint32_t height, std::span<const std::uint8_t> background_rgba);

// Writes the image as an 8-bit RGB PNG under build/test-output/ui/ and
// returns the path (empty when it could not be written, or without libpng).
std::filesystem::path write_png(const HudImage& image, const std::string& test_name);

}  // namespace tovek::testing
