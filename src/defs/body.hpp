#pragma once
// Payloads of the definitions that describe players' bodies and the rules of
// the match: movement, hit boxes, teams, terrain, damage policy, navigation.

#include <cstdint>
#include <string>
#include <string_view>

#include "defs/values.hpp"

namespace tovek::defs {

// Twenty-four float fields, in their written order.
struct Movement {
    float walk_speed = 0;
    float crouch_speed = 0;
    float sprint_speed = 0;
    float step_height = 0;
    float step_smoothing = 0;
    float ground_acceleration = 0;
    float ground_braking = 0;
    float air_acceleration = 0;
    float gravity = 0;
    float jump_speed = 0;
    float terminal_speed = 0;
    float safe_fall_speed = 0;
    float fall_damage_scale = 0;
    float fall_damage_exponent = 1;
    float wade_speed_scale = 1;
    float water_fall_drag = 0;
    float swim_speed = 0;
    float swim_acceleration = 0;
    float water_buoyancy = 0;
    float air_seconds = 0;  // plain seconds
    float air_recovery = 0;
    float drowning_damage = 0;
    float air_drag = 0;
    float air_shelter = 0;
    bool is_valid() const noexcept;
    friend bool operator==(const Movement&, const Movement&) = default;
};

struct MovementDef {
    std::string id;
    std::string label;
    Movement motion;
    friend bool operator==(const MovementDef&, const MovementDef&) = default;
};

struct HitBox {
    Vector min{};
    Vector max{};
    friend bool operator==(const HitBox&, const HitBox&) = default;
};

using HitBoxPair = std::array<HitBox, 2>;

struct HumanoidDef {
    std::string id;
    std::string label;
    HitBox head;
    HitBoxPair torso{};  // standing, crouched
    HitBoxPair arms{};
    HitBoxPair legs{};   // standing, crouched
    Pair foot_height{};  // standing, crouched
    // Hit boxes within 2 of the origin, feet below their legs' height.
    bool is_valid() const noexcept;
    friend bool operator==(const HumanoidDef&, const HumanoidDef&) = default;
};

struct TeamDef {
    std::string id;
    std::string label;
    Colour color{};
    friend bool operator==(const TeamDef&, const TeamDef&) = default;
};

struct TerrainDef {
    std::string id;
    std::string label;
    bool collapse_unsupported = false;
    friend bool operator==(const TerrainDef&, const TerrainDef&) = default;
};

struct DamagePolicy {
    std::string id;
    std::string label;
    bool teammate_damage = false;
    bool self_damage = false;
    friend bool operator==(const DamagePolicy&, const DamagePolicy&) = default;
};

enum class EnemyVisibility : std::uint8_t { Never, Spotted, Always };
std::string_view name(EnemyVisibility v) noexcept;

struct Navigation {
    std::string id;
    std::string label;
    bool share_with_team = false;
    float range = 0;
    float sight_angle = 0;
    std::uint16_t hold_ticks = 0;
    std::uint16_t fade_ticks = 0;
    EnemyVisibility enemy_players = EnemyVisibility::Never;
    EnemyVisibility enemy_anchors = EnemyVisibility::Never;
    EnemyVisibility enemy_markers = EnemyVisibility::Never;
    std::string anchor_label;
    std::string marker_label;

    // Range, sight angle, timings and both labels within bounds; the id and
    // label are checked with every definition.
    bool is_valid() const noexcept;

    friend bool operator==(const Navigation&, const Navigation&) = default;
};

// Canonical writers.
void write(json::Writer& w, const Movement& r);
void write(json::Writer& w, const HitBox& r);

// Definition payloads: their fields after the "kind" tag.
void write_fields(Fields& f, const MovementDef& r);
void write_fields(Fields& f, const HumanoidDef& r);
void write_fields(Fields& f, const TeamDef& r);
void write_fields(Fields& f, const TerrainDef& r);
void write_fields(Fields& f, const DamagePolicy& r);
void write_fields(Fields& f, const Navigation& r);

}  // namespace tovek::defs
