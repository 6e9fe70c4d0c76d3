#pragma once
// The numbers of shooting: spread and falloff, body-part damage, recoil and
// bloom, the firearm's muzzle, rest and sway, bullet flight and penetration,
// magazine rules, the shot of a placed gun and blast cover.

#include <cstdint>
#include <optional>

#include "defs/values.hpp"

namespace tovek::defs {

enum class WeaponMechanism : std::uint8_t;
struct WeaponDef;

struct Ballistics {
    float spread = 0;
    float hip_spread = 0;
    float moving_spread = 0;
    float airborne_spread = 0;
    float aimed_spread = 0;
    float falloff_start = 0;
    float minimum_damage = 0;
    std::uint8_t rewind_ticks = 0;
    bool is_valid(std::uint16_t range, bool ballistic_mechanism) const noexcept;
    friend bool operator==(const Ballistics&, const Ballistics&) = default;
};

struct HitDamage {
    float head = 0;
    float arms = 0;
    float legs = 0;
    float feet = 0;
    bool is_valid(WeaponMechanism mechanism) const noexcept;
    friend bool operator==(const HitDamage&, const HitDamage&) = default;
};

// recovery_ms stands between retained and moving_scale.
struct Recoil {
    float pitch = 0;
    float yaw = 0;
    float retained = 0;
    std::uint16_t recovery_ms = 0;
    float moving_scale = 0;
    float airborne_scale = 0;
    float aimed_scale = 0;
    float crouched_scale = 0;
    friend bool operator==(const Recoil&, const Recoil&) = default;
};

struct Bloom {
    float per_shot = 0;
    float maximum = 0;
    float recovery_per_second = 0;
    std::uint16_t delay_ticks = 0;
    friend bool operator==(const Bloom&, const Bloom&) = default;
};

struct WeaponHandling {
    Recoil recoil;
    Bloom bloom;
    float crouched_spread = 0;
    bool is_valid(const WeaponDef& weapon) const noexcept;
    friend bool operator==(const WeaponHandling&, const WeaponHandling&) = default;
};

struct SwayDef {
    Pair angle{};
    float exertion_scale = 0;
    float recovery_seconds = 0;  // plain seconds
    float crouched_scale = 0;
    float rested_scale = 0;
    friend bool operator==(const SwayDef&, const SwayDef&) = default;
};

struct FirearmDef {
    Vector muzzle{};
    Vector aimed_muzzle{};
    float support_depth = 0;
    float rested_spread = 0;
    float rested_recoil = 0;
    SwayDef sway;
    bool is_valid(WeaponMechanism mechanism) const noexcept;
    friend bool operator==(const FirearmDef&, const FirearmDef&) = default;
};

struct BulletPenetration {
    float depth = 0;
    float stop_speed = 0;
    friend bool operator==(const BulletPenetration&, const BulletPenetration&) = default;
};

struct BulletFlight {
    float zero_range = 0;
    float speed = 0;
    float gravity = 0;
    float air_drag = 0;
    float water_drag = 0;
    float near_pass = 0;
    std::optional<BulletPenetration> penetration;
    // Bounded, and a flight over `range` that fits a 16-bit tick count.
    bool is_valid(std::uint16_t range) const noexcept;
    friend bool operator==(const BulletFlight&, const BulletFlight&) = default;
};

struct MagazineReload {
    bool chamber = false;
    std::uint16_t empty_extra_ticks = 0;
    friend bool operator==(const MagazineReload&, const MagazineReload&) = default;
};

struct BallisticShotDef {
    std::uint16_t damage = 0;
    std::uint16_t range = 0;
    std::uint8_t pellets = 0;
    BulletFlight flight;
    std::optional<Ballistics> ballistics;
    std::optional<HitDamage> hit_damage;
    std::uint8_t terrain_damage = 0;
    std::uint16_t terrain_recovery_ticks = 0;
    bool is_valid() const noexcept;
    friend bool operator==(const BallisticShotDef&, const BallisticShotDef&) = default;
};

struct BlastCover {
    float depth = 0;
    friend bool operator==(const BlastCover&, const BlastCover&) = default;
};

// A flat flight under drag, the slowness (time per unit of distance)
// growing as e^(drag * distance): the slowness, the elapsed time, the
// integral of the squared slowness and its double integral (the drop per
// unit of gravity).
struct DragFlight {
    double slowness = 0;
    double elapsed_time = 0;
    double slowness_squared = 0;
    double drop_integral = 0;

    // Moves the flight over `distance` in closed form; false (and the flight
    // unchanged) on a negative or non-finite input or a non-finite result.
    bool advance(double distance, double drag) noexcept;

    friend bool operator==(const DragFlight&, const DragFlight&) = default;
};

// Canonical writers.
void write(json::Writer& w, const Ballistics& r);
void write(json::Writer& w, const HitDamage& r);
void write(json::Writer& w, const Recoil& r);
void write(json::Writer& w, const Bloom& r);
void write(json::Writer& w, const WeaponHandling& r);
void write(json::Writer& w, const SwayDef& r);
void write(json::Writer& w, const FirearmDef& r);
void write(json::Writer& w, const BulletPenetration& r);
void write(json::Writer& w, const BulletFlight& r);
void write(json::Writer& w, const MagazineReload& r);
void write(json::Writer& w, const BallisticShotDef& r);
void write(json::Writer& w, const BlastCover& r);

}  // namespace tovek::defs
