/*
 * Builds the text keys for a weapon's, loadout's or weather's models and sounds, and turns keys
 * into indices through the two maps of RoleMaps. Lookups go through one helper that pairs a
 * missing key with a message prefix chosen by the caller, so the failure text tells which kind of
 * role was absent. Functions that resolve several roles stop at the first failure, which makes
 * their order of lookups part of the result a caller sees. Nothing here keeps state between calls
 * except TeamTints, a table sorted once at construction and then only searched.
 */
#include "present/asset_roles.hpp"

#include <algorithm>

#include "defs/hazards.hpp"
#include "defs/scene.hpp"
#include "defs/weapon_body.hpp"

namespace tovek::present {
namespace {

core::Error missing(std::string_view text, std::string_view key) {
    std::string out(text);
    out += key;
    return core::invalid_data(std::move(out));
}

std::optional<std::size_t> find(const RoleIndexMap& map, std::string_view key) {
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// The text is only a prefix: the key is appended to it, so a missing "map.weather.sun" under the
// weather model prefix reads "missing weather model map.weather.sun".
core::Result<std::size_t> lookup(const RoleIndexMap& map, std::string_view key, std::string_view text) {
    if (const auto i = find(map, key)) return *i;
    return core::fail(missing(text, key));
}

constexpr std::string_view kModelRole = "presentation requires model role ";
constexpr std::string_view kAudioRole = "presentation requires audio role ";
constexpr std::string_view kWeatherModel = "missing weather model ";
constexpr std::string_view kWeatherAudio = "missing weather audio ";
constexpr std::string_view kRainSurface = "missing rain surface audio ";

}  // namespace

core::Result<std::size_t> require_model_role(const RoleMaps& maps, std::string_view key) {
    return lookup(maps.models, key, kModelRole);
}

core::Result<std::size_t> require_audio_role(const RoleMaps& maps, std::string_view key) {
    return lookup(maps.audio, key, kAudioRole);
}

core::Result<std::size_t> resolve_declared_model_role(const RoleMaps& maps, std::string_view key,
                                                      const std::set<std::string, std::less<>>& declared,
                                                      std::size_t fallback) {
    // The fallback covers undeclared keys only. A declared key that is absent from the map is
    // still an error, so a gap in the content is not hidden behind the fallback model.
    if (declared.find(key) == declared.end()) return fallback;
    return require_model_role(maps, key);
}

core::Result<std::vector<std::size_t>> resolve_model_roles(const RoleMaps& maps, std::span<const std::string> keys) {
    std::vector<std::size_t> out;
    out.reserve(keys.size());
    for (const std::string& key : keys) {
        TOVEK_TRY(const std::size_t i, require_model_role(maps, key));
        out.push_back(i);
    }
    return out;
}

core::Result<std::vector<std::size_t>> resolve_audio_roles(const RoleMaps& maps, std::span<const std::string> keys) {
    std::vector<std::size_t> out;
    out.reserve(keys.size());
    for (const std::string& key : keys) {
        TOVEK_TRY(const std::size_t i, require_audio_role(maps, key));
        out.push_back(i);
    }
    return out;
}

// The suffix may itself contain dots: id "a" with "block.sound" gives "weapon.a.block.sound".
std::string weapon_role(std::string_view weapon_id, std::string_view suffix) {
    std::string out = "weapon.";
    out += weapon_id;
    out += '.';
    out += suffix;
    return out;
}

std::string loadout_part_role(std::string_view loadout_id, std::string_view part) {
    std::string out = "player.loadout.";
    out += loadout_id;
    out += '.';
    out += part;
    out += ".model";
    return out;
}

std::vector<std::string> weapon_audio_roles(const defs::WeaponDef& w) {
    std::vector<std::string> out;
    if (w.shield) out.push_back(weapon_role(w.id, "block.sound"));
    // One pair of place and break sounds serves all three kinds, so a weapon with both a mine and
    // an emplacement lists the pair once, followed by the fire sound.
    if (w.mine || w.emplacement || w.recon) {
        out.push_back(weapon_role(w.id, "place_sound"));
        out.push_back(weapon_role(w.id, "break_sound"));
    }
    if (w.emplacement) out.push_back(weapon_role(w.id, "fire_sound"));
    if (w.jetpack) out.push_back(weapon_role(w.id, "thrust_sound"));
    return out;
}

std::string projectile_model_role(const defs::WeaponDef& w) {
    if (w.surface_charge) return w.surface_charge->projectile_model;
    if (w.launcher) return w.launcher->projectile_model;
    return weapon_role(w.id, "model");
}

std::optional<std::string> thrown_model_role(const defs::WeaponDef& w) {
    if (w.throwing && w.throwing->terrain_adhesion) return w.throwing->terrain_adhesion->attached_model;
    return std::nullopt;
}

// The first matching block wins, so a weapon with both supply and recon yields the supply model. A
// mine counts only when the weapon also has a projectile; without one the emplacement is tried
// next.
std::optional<std::string> placed_model_role(const defs::WeaponDef& w) {
    if (w.supply) return w.supply->placed_model;
    if (w.recon) return w.recon->placed_model;
    if (w.projectile && w.mine) return w.mine->placed_model;
    if (w.emplacement) return w.emplacement->placed_model;
    return std::nullopt;
}

TeamTints::TeamTints(std::vector<TeamColour> teams) {
    by_id_.reserve(teams.size());
    for (std::size_t i = 0; i < teams.size(); ++i) by_id_.push_back({teams[i], i});
    std::sort(by_id_.begin(), by_id_.end(), [](const Entry& a, const Entry& b) {
        // std::sort is not stable, so the original position breaks ties between equal ids. This
        // puts the earliest given team first in its run, which the search in of() depends on.
        return a.team.id != b.team.id ? a.team.id < b.team.id : a.order < b.order;
    });
}

// Counts the entries alone, matching the exact reserve in the constructor; the id text is only
// viewed and is not included.
std::uint64_t TeamTints::held_bytes(std::size_t teams) noexcept {
    return static_cast<std::uint64_t>(teams) * sizeof(Entry);
}

core::Result<std::array<float, 3>> TeamTints::of(std::string_view owner) const {
    const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), owner,
                                     [](const Entry& e, std::string_view id) { return e.team.id < id; });
    // lower_bound gives the first entry not less than the owner, which may be a different, later
    // id, so equality has to be checked as well as the end.
    if (it == by_id_.end() || it->team.id != owner) {
        return core::fail(core::invalid_data("target owner has no admitted team"));
    }
    const auto& c = it->team.colour;
    // Maps each byte to the range 0 to 1: a colour of 255, 51, 0 becomes 1.0, 0.2, 0.0.
    return std::array<float, 3>{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

core::Result<WeatherRoleIndices> resolve_weather_roles(const defs::Weather& weather, const RoleMaps& maps) {
    WeatherRoleIndices out;
    const auto model = [&](std::string_view key) { return lookup(maps.models, key, kWeatherModel); };
    const auto audio = [&](std::string_view key) { return lookup(maps.audio, key, kWeatherAudio); };
    if (weather.rain) {
        TOVEK_TRY(out.drop, model("map.weather.drop"));
        TOVEK_TRY(out.splash, model("map.weather.splash"));
    }
    if (weather.clouds) {
        TOVEK_TRY(out.cloud, model("map.weather.cloud"));
    }
    if (weather.daylight) {
        TOVEK_TRY(out.sun, model("map.daylight.sun"));
        TOVEK_TRY(out.moon, model("map.daylight.moon"));
    }
    if (weather.rain_audio) {
        for (const auto& [material, role] : weather.rain_audio->materials) {
            TOVEK_TRY(const std::size_t i, lookup(maps.audio, role, kRainSurface));
            out.rain_surface.emplace_back(material, i);
        }
        if (weather.rain_audio->water) {
            // Water is stored under an empty material name and comes after all the listed
            // materials.
            TOVEK_TRY(const std::size_t i, lookup(maps.audio, *weather.rain_audio->water, kRainSurface));
            out.rain_surface.emplace_back(std::string(), i);
        }
    }
    for (const auto& [name, tornado] : weather.tornadoes) {
        WeatherRoleIndices::Tornado t;
        TOVEK_TRY(t.cloud, model(tornado.cloud_role));
        TOVEK_TRY(t.dust, model(tornado.dust_role));
        TOVEK_TRY(t.supercell, model(tornado.supercell_role));
        out.tornadoes.emplace(name, t);
    }
    // A second pass, so that a missing model of any tornado is reported before a missing sound of
    // an earlier one. The first pass has already added each name, so the subscript finds an
    // existing entry.
    for (const auto& [name, tornado] : weather.tornadoes) {
        TOVEK_TRY(out.tornadoes[name].audio, audio(tornado.audio_role));
    }
    if (weather.audio) {
        TOVEK_TRY(out.wind, audio("map.weather.wind"));
        TOVEK_TRY(out.rain, audio("map.weather.rain"));
    }
    if (weather.storm) {
        TOVEK_TRY(out.lightning, model("map.weather.lightning"));
        TOVEK_TRY(out.thunder, audio("map.weather.thunder"));
    }
    return out;
}

core::Result<std::vector<std::size_t>> resolve_ambience_roles(std::span<const std::string> ids, const RoleMaps& maps) {
    // Sorts a copy because the ids are a read-only view. The returned indices follow the sorted
    // ids, not the order given, and a repeated id yields its index again.
    std::vector<std::string> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> out;
    for (const std::string& id : sorted) {
        TOVEK_TRY(const std::string key, defs::map_audio_asset_id(id));
        TOVEK_TRY(const std::size_t i, require_audio_role(maps, key));
        out.push_back(i);
    }
    return out;
}

}  // namespace tovek::present
