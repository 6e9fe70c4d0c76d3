#pragma once
// The centre of the HUD: the held weapon's reticle widened by its current
// spread, the black mask outside a scope's circle, and the anti-aliased
// pieces both are made of (a rectangle split along pixel edges, a ring of
// shaded triangles, a soft-edged ring or disc). Every piece is a solid fill.

#include <array>
#include <cstdint>
#include <optional>

#include "defs/weapon_combat.hpp"
#include "defs/weapon_view.hpp"
#include "draw2d/interface_geometry.hpp"

namespace tovek::ui {

using draw2d::InterfaceGeometry;
using draw2d::Point;
using draw2d::Rgba;

// Segments of a ring of outer radius r whose chords stay within a quarter
// pixel of the circle, rounded up to a multiple of 4.
std::uint32_t ring_segments(float outer_radius) noexcept;

// A rectangle cut along pixel boundaries into at most nine whole-pixel
// quads, each carrying its share of the covered area in its alpha.
void push_pixel_rect(InterfaceGeometry& geometry, const std::array<float, 4>& rect, const Rgba& color);
// An annulus from `inner` to `outer`, shaded from `inner_color` to
// `outer_color`, in n segments.
void push_ring(InterfaceGeometry& geometry, Point centre, float inner, float outer, const Rgba& inner_color,
               const Rgba& outer_color, std::uint32_t n);
// An annulus with half-pixel feathered edges, or a disc when inner is 0.
// A ring thinner than a pixel fades by its thickness.
void draw_soft_ring(InterfaceGeometry& geometry, Point centre, float inner, float outer, const Rgba& color);

// The reticle at `centre`, its sizes in units of s, opened to at least
// `spread_px` when the reticle follows the spread.
void draw_reticle(InterfaceGeometry& geometry, Point centre, float s, float spread_px, const defs::ReticleDef& reticle);
// Black outside a circle of radius min(w, h) × fraction at the window centre.
void draw_scope_mask(InterfaceGeometry& geometry, float width, float height, float radius_fraction);

// What the spread of the held weapon depends on.
struct SpreadInputs {
    std::optional<defs::Ballistics> ballistics;
    std::optional<float> crouched_spread;  // the weapon's handling, when it has one
    bool on_ground = false;
    bool crouched = false;
    float velocity_x = 0;
    float velocity_z = 0;
    std::optional<float> walk_speed;  // the session's movement definition, when declared
    float aim = 0;                    // 0 hip .. 1 aimed
    float bloom = 0;
};
// The spread angle in radians; none for a weapon without ballistics.
std::optional<float> weapon_spread(const SpreadInputs& in) noexcept;
// The spread as pixels from the window centre, for a window h pixels high,
// a vertical field of view in degrees and the view zoom.
float spread_pixels(float spread, float height, float fov_degrees, float zoom) noexcept;

}  // namespace tovek::ui
