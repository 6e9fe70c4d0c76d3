/*
 * Writes the player-body and match-rule records as JSON through Fields, where the order of the
 * chained calls is the order of the keys. The write functions open and close an object of their
 * own, while the write_fields functions add keys to an object that the caller has opened and must
 * close. Nested records come back here: a Movement or HitBox member reaches its write overload,
 * and an EnemyVisibility member reaches name for its text. No bounds are tested on the way;
 * is_valid is a separate call.
 */
#include "defs/body.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

std::string_view name(EnemyVisibility v) noexcept {
    switch (v) {
        case EnemyVisibility::Never: return "never";
        case EnemyVisibility::Spotted: return "spotted";
        case EnemyVisibility::Always: return "always";
    }
    // Reached by a value outside the enumerators, such as 3 cast to the type; the JSON writer is
    // then given empty text.
    return "";
}

void write(Writer& w, const Movement& r) {
    using M = Movement;
    // The count must equal the rows. With fewer rows the spare entries would hold a null member
    // pointer, which write_float_fields would read through.
    static constexpr std::array<FloatField<M>, 24> kFields{{
        {"walk_speed", &M::walk_speed},
        {"crouch_speed", &M::crouch_speed},
        {"sprint_speed", &M::sprint_speed},
        {"step_height", &M::step_height},
        {"step_smoothing", &M::step_smoothing},
        {"ground_acceleration", &M::ground_acceleration},
        {"ground_braking", &M::ground_braking},
        {"air_acceleration", &M::air_acceleration},
        {"gravity", &M::gravity},
        {"jump_speed", &M::jump_speed},
        {"terminal_speed", &M::terminal_speed},
        {"safe_fall_speed", &M::safe_fall_speed},
        {"fall_damage_scale", &M::fall_damage_scale},
        {"fall_damage_exponent", &M::fall_damage_exponent},
        {"wade_speed_scale", &M::wade_speed_scale},
        {"water_fall_drag", &M::water_fall_drag},
        {"swim_speed", &M::swim_speed},
        {"swim_acceleration", &M::swim_acceleration},
        {"water_buoyancy", &M::water_buoyancy},
        {"air_seconds", &M::air_seconds},
        {"air_recovery", &M::air_recovery},
        {"drowning_damage", &M::drowning_damage},
        {"air_drag", &M::air_drag},
        {"air_shelter", &M::air_shelter},
    }};
    Fields f(w);
    write_float_fields(f, r, kFields);
    f.end();
}

void write(Writer& w, const HitBox& r) {
    Fields f(w);
    f.field("min", r.min).field("max", r.max);
    f.end();
}

void write_fields(Fields& f, const MovementDef& r) {
    f.field("id", r.id).field("label", r.label).field("motion", r.motion);
}

// head is a single object; torso, arms and legs each become an array of two box objects in index
// order.
void write_fields(Fields& f, const HumanoidDef& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("head", r.head)
        .field("torso", r.torso)
        .field("arms", r.arms)
        .field("legs", r.legs)
        .field("foot_height", r.foot_height);
}

void write_fields(Fields& f, const TeamDef& r) { f.field("id", r.id).field("label", r.label).field("color", r.color); }

void write_fields(Fields& f, const TerrainDef& r) {
    f.field("id", r.id).field("label", r.label).field("collapse_unsupported", r.collapse_unsupported);
}

void write_fields(Fields& f, const DamagePolicy& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("teammate_damage", r.teammate_damage)
        .field("self_damage", r.self_damage);
}

// The tick counts go out as plain integers, not through seconds16: a hold_ticks of 90 is written
// as 90, not 1.5.
void write_fields(Fields& f, const Navigation& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("share_with_team", r.share_with_team)
        .field("range", r.range)
        .field("sight_angle", r.sight_angle)
        .field("hold_ticks", r.hold_ticks)
        .field("fade_ticks", r.fade_ticks)
        .field("enemy_players", r.enemy_players)
        .field("enemy_anchors", r.enemy_anchors)
        .field("enemy_markers", r.enemy_markers)
        .field("anchor_label", r.anchor_label)
        .field("marker_label", r.marker_label);
}

}  // namespace tovek::defs
