#pragma once
// The 2-D drawing calls the frame's own panels make, behind one small
// interface: the program paints into the frame's interface geometry, tests
// record the calls and read them back as a trace.

#include <array>
#include <string_view>

#include "draw2d/interface_geometry.hpp"

namespace tovek::client {

using Rgba = draw2d::Rgba;
using Rect = std::array<float, 4>;  // x, y, width, height

class InterfacePainter {
public:
    virtual ~InterfacePainter() = default;
    // A solid rectangle (the atlas's solid texel).
    virtual void quad(const Rect& rect, const Rgba& color) = 0;
    virtual void text(float x, float y, float s, std::string_view text, const Rgba& color) = 0;
    // The text fitted to anchor[2] so that the fraction a of it lies left of anchor[0].
    virtual void text_aligned(const std::array<float, 3>& anchor, float s, std::string_view text, const Rgba& color,
                              float a) = 0;
    // Measuring and fitting in the built-in font.
    virtual float measure(std::string_view text, float s) const;
    virtual std::string_view fit(std::string_view text, float max_width, float s) const;
};

class GeometryPainter final : public InterfacePainter {
public:
    explicit GeometryPainter(draw2d::InterfaceGeometry& geometry) : geometry_(geometry) {}
    void quad(const Rect& rect, const Rgba& color) override;
    void text(float x, float y, float s, std::string_view text, const Rgba& color) override;
    void text_aligned(const std::array<float, 3>& anchor, float s, std::string_view text, const Rgba& color,
                      float a) override;
    float measure(std::string_view text, float s) const override;
    std::string_view fit(std::string_view text, float max_width, float s) const override;

private:
    draw2d::InterfaceGeometry& geometry_;
};

}  // namespace tovek::client
