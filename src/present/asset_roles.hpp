#pragma once
// Asset roles: the text keys by which the presentation names the models and
// sounds of a session's content, their resolution through the prepared
// key maps, and the texts a missing role ends the preparation with.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "defs/weapon.hpp"
#include "defs/weather.hpp"

namespace tovek::present {

using RoleIndexMap = std::map<std::string, std::size_t, std::less<>>;

// Prepared model and audio indices by artifact key. A key in one map never
// serves a role of the other kind.
struct RoleMaps {
    RoleIndexMap models;
    RoleIndexMap audio;
};

core::Result<std::size_t> require_model_role(const RoleMaps& maps, std::string_view key);
core::Result<std::size_t> require_audio_role(const RoleMaps& maps, std::string_view key);
// A role the composition declares must resolve; an undeclared one takes the fallback.
core::Result<std::size_t> resolve_declared_model_role(const RoleMaps& maps, std::string_view key,
                                                      const std::set<std::string, std::less<>>& declared,
                                                      std::size_t fallback);
// In list order; the first missing role ends it.
core::Result<std::vector<std::size_t>> resolve_model_roles(const RoleMaps& maps, std::span<const std::string> keys);
core::Result<std::vector<std::size_t>> resolve_audio_roles(const RoleMaps& maps, std::span<const std::string> keys);

// "weapon.{id}.{suffix}".
std::string weapon_role(std::string_view weapon_id, std::string_view suffix);
// "player.loadout.{id}.{part}.model".
std::string loadout_part_role(std::string_view loadout_id, std::string_view part);
// The loadout parts in their resolution order.
inline constexpr std::array<std::string_view, 6> kLoadoutParts{"head", "torso", "leg", "arms", "crouched_torso",
                                                               "crouched_leg"};

// The audio roles a weapon requires, in order: its shield's block sound, its
// placed equipment's place and break sounds, its emplacement gun's fire
// sound and its jetpack's thrust.
std::vector<std::string> weapon_audio_roles(const defs::WeaponDef& weapon);
// The model of the weapon's projectile: its surface charge's, else its
// launcher's, else the weapon's own.
std::string projectile_model_role(const defs::WeaponDef& weapon);
// The model a thrown item rests as once it has stuck to terrain, if any.
std::optional<std::string> thrown_model_role(const defs::WeaponDef& weapon);
// The model of the equipment the weapon places, if any.
std::optional<std::string> placed_model_role(const defs::WeaponDef& weapon);

// A team's id (viewed: the team definition outlives it) and colour.
struct TeamColour {
    std::string_view id;
    std::array<std::uint8_t, 3> colour{};
};
// The session's team colours by id, so that each damageable target finds
// its owner in one search however many teams there are; of teams sharing
// an id, the first tints.
class TeamTints {
public:
    explicit TeamTints(std::vector<TeamColour> teams);
    // What the table holds for this many teams.
    static std::uint64_t held_bytes(std::size_t teams) noexcept;
    // A target's tint: its owner team's colour over 255; "target owner has
    // no admitted team" unless the team is one of the session's.
    core::Result<std::array<float, 3>> of(std::string_view owner) const;

private:
    struct Entry {
        TeamColour team;
        std::size_t order = 0;  // among the teams given
    };
    std::vector<Entry> by_id_;
};

// The weather's resolved roles; each present when the weather has that block.
struct WeatherRoleIndices {
    std::optional<std::size_t> drop, splash, cloud, sun, moon;
    std::vector<std::pair<std::string, std::size_t>> rain_surface;  // material (then "" for water) to sound
    struct Tornado {
        std::size_t cloud = 0, dust = 0, supercell = 0, audio = 0;
    };
    std::map<std::string, Tornado> tornadoes;
    std::optional<std::size_t> wind, rain, lightning, thunder;
};
// In the fixed order: rain drop and splash, cloud, sun and moon, rain
// surface sounds, tornado models, tornado sounds, wind and rain, lightning
// and thunder; the first missing role is the failure.
core::Result<WeatherRoleIndices> resolve_weather_roles(const defs::Weather& weather, const RoleMaps& maps);

// "map.audio.{id}" for each ambience id in ascending order; an id that is
// not a content identifier fails with "invalid map ambience id".
core::Result<std::vector<std::size_t>> resolve_ambience_roles(std::span<const std::string> ids, const RoleMaps& maps);

}  // namespace tovek::present
