#pragma once
// How a weapon looks and moves in the hands: first-person view, model parts,
// sight, reticle, held pose, aimed pose, keyframed animations and the block
// stencil it places.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/values.hpp"

namespace tovek::defs {

enum class WeaponMechanism : std::uint8_t;

enum class ReticleShape : std::uint8_t { Cross, Ring, Dot };
enum class StencilRotation : std::uint8_t { Cardinal, Fixed };

std::string_view name(ReticleShape v) noexcept;
std::string_view name(StencilRotation v) noexcept;

struct ToolFrame {
    float at = 0;
    Vector offset{};
    Vector angles{};
    bool visible = false;
    friend bool operator==(const ToolFrame&, const ToolFrame&) = default;
};

struct ChargeDef {
    std::uint16_t ticks = 0;
    std::vector<ToolFrame> frames;  // always written
    // 1 to 3600 ticks; 2 to 8 frames from exactly 0 to exactly 1, strictly rising.
    bool is_valid() const noexcept;
    friend bool operator==(const ChargeDef&, const ChargeDef&) = default;
};

struct ViewPart {
    std::string model;
    bool world = false;
    bool player_color = false;
    Vector offset{};
    Vector angles{};
    Vector pivot{};
    std::optional<ChargeDef> fire;
    std::optional<ChargeDef> reload;
    friend bool operator==(const ViewPart&, const ViewPart&) = default;
};

struct ScopeDef {
    float radius = 0;
    friend bool operator==(const ScopeDef&, const ScopeDef&) = default;
};

struct ReticleDef {
    ReticleShape shape = ReticleShape::Cross;
    float size = 0;
    float thickness = 0;
    float gap = 0;
    ColourAlpha color{};
    float outline = 0;
    bool spread = false;
    bool is_valid() const noexcept;
    friend bool operator==(const ReticleDef&, const ReticleDef&) = default;
};

// Field order differs from ViewDef: reticle before scope, parts last.
struct SightDef {
    std::string model;
    std::optional<float> fov;
    std::optional<ReticleDef> reticle;
    std::optional<ScopeDef> scope;
    std::vector<ViewPart> parts;
    // A sight needs the weapon's aimed pose.
    bool is_valid(bool weapon_has_aim) const noexcept;
    friend bool operator==(const SightDef&, const SightDef&) = default;
};

struct ViewDef {
    Vector offset{};
    Vector angles{};
    Vector pivot{};
    float scale = 0;
    float flash_scale = 0;
    std::optional<float> fov;
    std::vector<ViewPart> parts;
    std::optional<SightDef> sight;
    std::optional<ReticleDef> reticle;
    // The first-person pose, its parts and its sight within their bounds.
    bool is_valid_pose(bool weapon_has_aim) const noexcept;
    friend bool operator==(const ViewDef&, const ViewDef&) = default;
};

struct HeldDef {
    Vector offset{};
    Vector pivot{};
    float scale = 0;
    bool is_valid() const noexcept;
    friend bool operator==(const HeldDef&, const HeldDef&) = default;
};

// The pose a weapon takes when its document gives none.
ViewDef default_weapon_view();
HeldDef default_held_pose();

struct AimDef {
    Vector offset{};
    Vector angles{};
    float fov_scale = 0;
    std::uint16_t transition_ms = 0;
    float move_speed_scale = 0;
    bool auto_step = false;
    bool is_valid() const noexcept;
    friend bool operator==(const AimDef&, const AimDef&) = default;
};

struct BuildStencilDef {
    std::vector<CellOffset> cells;  // always written
    StencilRotation rotation = StencilRotation::Cardinal;
    // A connected shape grown from the origin, within twice the range on
    // each axis, for a building weapon.
    bool is_valid(std::uint16_t weapon_range, WeaponMechanism mechanism) const noexcept;
    friend bool operator==(const BuildStencilDef&, const BuildStencilDef&) = default;
};

// Model a content id, offset and pivot within 2, angles within 2π and its
// animations valid.
bool view_part_within_bounds(const ViewPart& part) noexcept;

// Canonical writers.
void write(json::Writer& w, const ToolFrame& r);
void write(json::Writer& w, const ChargeDef& r);
void write(json::Writer& w, const ViewPart& r);
void write(json::Writer& w, const ScopeDef& r);
void write(json::Writer& w, const ReticleDef& r);
void write(json::Writer& w, const SightDef& r);
void write(json::Writer& w, const ViewDef& r);
void write(json::Writer& w, const HeldDef& r);
void write(json::Writer& w, const AimDef& r);
void write(json::Writer& w, const BuildStencilDef& r);

}  // namespace tovek::defs
