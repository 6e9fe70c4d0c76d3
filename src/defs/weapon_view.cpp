/*
 * Supplies the names, default poses and canonical JSON of the records that describe how a weapon
 * looks in the hands. The name functions map enum values to lower-case words, and the two default
 * functions build complete poses. The write overloads share one pattern: open a Fields on the
 * writer, add members in a fixed order that shapes the output, then call end. Optional members are
 * left out when absent and part lists when empty.
 */
#include "defs/weapon_view.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

std::string_view name(ReticleShape v) noexcept {
    switch (v) {
        case ReticleShape::Cross: return "cross";
        case ReticleShape::Ring: return "ring";
        case ReticleShape::Dot: return "dot";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; a new
    // shape needs its own case above.
    return "";
}

std::string_view name(StencilRotation v) noexcept {
    switch (v) {
        case StencilRotation::Cardinal: return "cardinal";
        case StencilRotation::Fixed: return "fixed";
    }
    return "";
}

ViewDef default_weapon_view() {
    ViewDef v;
    v.offset = {0.28f, -0.27f, 0.82f};
    // Both scales start at 0 in ViewDef, so they have to be set here; angles and pivot stay zero
    // and the optional members stay absent.
    v.scale = 1.0f;
    v.flash_scale = 1.0f;
    return v;
}

HeldDef default_held_pose() {
    HeldDef h;
    h.offset = {0.35f, 0.0f, 1.0f};
    h.scale = 1.0f;
    return h;
}

void write(Writer& w, const ToolFrame& r) {
    Fields f(w);
    f.field("at", r.at).field("offset", r.offset).field("angles", r.angles).field("visible", r.visible);
    f.end();
}

void write(Writer& w, const ChargeDef& r) {
    Fields f(w);
    // An empty frame list still gets its key, unlike the part lists of a view or sight.
    f.field("ticks", r.ticks).field("frames", r.frames);
    f.end();
}

void write(Writer& w, const ViewPart& r) {
    Fields f(w);
    f.field("model", r.model)
        .field("world", r.world)
        .field("player_color", r.player_color)
        .field("offset", r.offset)
        .field("angles", r.angles)
        .field("pivot", r.pivot)
        .unless_absent("fire", r.fire)
        .unless_absent("reload", r.reload);
    f.end();
}

void write(Writer& w, const ScopeDef& r) {
    Fields f(w);
    f.field("radius", r.radius);
    f.end();
}

void write(Writer& w, const ReticleDef& r) {
    Fields f(w);
    f.field("shape", r.shape)
        .field("size", r.size)
        .field("thickness", r.thickness)
        .field("gap", r.gap)
        .field("color", r.color)
        .field("outline", r.outline)
        .field("spread", r.spread);
    f.end();
}

void write(Writer& w, const SightDef& r) {
    Fields f(w);
    // Presence decides, not value: an fov holding 0 would still be written.
    f.field("model", r.model)
        .unless_absent("fov", r.fov)
        .unless_absent("reticle", r.reticle)
        .unless_absent("scope", r.scope)
        .unless_empty("parts", r.parts);
    f.end();
}

void write(Writer& w, const ViewDef& r) {
    Fields f(w);
    // The default view writes just the first five keys, since it has no fov, parts, sight or
    // reticle.
    f.field("offset", r.offset)
        .field("angles", r.angles)
        .field("pivot", r.pivot)
        .field("scale", r.scale)
        .field("flash_scale", r.flash_scale)
        .unless_absent("fov", r.fov)
        .unless_empty("parts", r.parts)
        .unless_absent("sight", r.sight)
        .unless_absent("reticle", r.reticle);
    f.end();
}

void write(Writer& w, const HeldDef& r) {
    Fields f(w);
    f.field("offset", r.offset).field("pivot", r.pivot).field("scale", r.scale);
    f.end();
}

void write(Writer& w, const AimDef& r) {
    Fields f(w);
    f.field("offset", r.offset)
        .field("angles", r.angles)
        .field("fov_scale", r.fov_scale)
        .field("transition_ms", r.transition_ms)
        .field("move_speed_scale", r.move_speed_scale)
        .field("auto_step", r.auto_step);
    f.end();
}

void write(Writer& w, const BuildStencilDef& r) {
    Fields f(w);
    // The rotation is written even when it is the default Cardinal.
    f.field("cells", r.cells).field("rotation", r.rotation);
    f.end();
}

}  // namespace tovek::defs
