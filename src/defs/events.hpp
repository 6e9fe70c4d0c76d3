/*
 * Defines plain value records for presentation, the enums they select from, and the functions that
 * name and write them. An EventDef owns its bursts in particles and TerrainEffects owns four lists
 * of the same Burst type, so copying either copies the bursts. Equality compares member by member.
 */
#pragma once
// Presentation events (feed line, notice, sound, local cue, camera kick,
// flash and particle bursts), the bursts themselves and the bursts played
// when terrain changes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defs/values.hpp"
#include "defs/weapon.hpp"

namespace tovek::defs {

// Values count from 0 in this order and events.cpp lists the names in the same order. Inserting an
// enumerator before Impact without touching the table would make Impact read as "bounce".
enum class SoundKind : std::uint8_t { Other, Movement, Gunfire, Impact, Bounce, Explosion, NearPass };
enum class MarkerEvent : std::uint8_t { Taken, Dropped, Returned, Captured, Reset };
enum class Audience : std::uint8_t { All, Actor, Target, Team };
enum class FeedKind : std::uint8_t { None, Combat, Game };
enum class LocalCue : std::uint8_t {
    Fire, Secondary, Prime, Reload, ReloadCancel, Empty, Equip, Chat, Confirm, Cancel,
};
enum class BurstAnchor : std::uint8_t { Event, Muzzle, Grip };

std::string_view name(SoundKind v) noexcept;
std::string_view name(MarkerEvent v) noexcept;
std::string_view name(Audience v) noexcept;
std::string_view name(FeedKind v) noexcept;
std::string_view name(LocalCue v) noexcept;
std::string_view name(BurstAnchor v) noexcept;

// Equality compares floats exactly, so a burst holding NaN is not even equal to itself.
struct Burst {
    std::string model;
    BurstAnchor anchor = BurstAnchor::Event;
    std::uint16_t count = 0;
    // Sixteen bits of milliseconds reach 65535, a little over 65 seconds.
    std::uint16_t lifetime_ms = 0;
    Pair size{};
    float speed = 0;
    float lift = 0;
    float gravity = 0;
    float drag = 0;
    float bounce = 0;
    float spread = 0;
    Vector offset{};
    Vector velocity{};
    bool voxel_color = false;
    bool settle = false;
    friend bool operator==(const Burst&, const Burst&) = default;
};

struct EventDef {
    std::string id;
    std::string text;
    // Absent and empty text are different states here and compare as unequal.
    std::optional<std::string> sound;
    std::optional<WeaponClass> weapons;
    std::optional<std::string> water_variant;
    // Written through unless_zero, so a stated 0 and the default cannot be told apart in the
    // output.
    float water_min_depth = 0;
    // An ordered map iterates by key, whatever the order of insertion, so equal maps are walked
    // alike.
    std::map<std::string, std::string> ground_variants;
    std::map<std::string, std::string> impact_variants;
    SoundKind sound_kind = SoundKind::Other;
    std::optional<MarkerEvent> marker_notice;
    bool spatial = false;
    Audience audience = Audience::All;
    FeedKind feed = FeedKind::None;
    // Unlike audience, which starts as All, this can be unset, and unset is not the same as All.
    std::optional<Audience> notice;
    std::optional<LocalCue> local;
    float camera_kick = 0;
    std::uint16_t flash_ms = 0;
    std::vector<Burst> particles;
    friend bool operator==(const EventDef&, const EventDef&) = default;
};

struct TerrainEffects {
    std::vector<Burst> remove;
    std::vector<Burst> collapse;
    std::vector<Burst> damage;
    std::vector<Burst> place;
    friend bool operator==(const TerrainEffects&, const TerrainEffects&) = default;
};

void write(json::Writer& w, const Burst& r);
void write(json::Writer& w, const EventDef& r);
void write(json::Writer& w, const TerrainEffects& r);

}  // namespace tovek::defs
