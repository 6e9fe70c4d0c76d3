/*
 * Checks loadouts and turns their team and weapon names into indices. One pass numbers the teams,
 * a second the weapons, and a third checks and resolves each loadout, so a loadout may stand
 * before the things it names. The first failure ends the work with a refusal and no partial list.
 * The choice rule at the end works on the resolved indices alone.
 */
#include "defs/loadout_resolution.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "defs/identifiers.hpp"
#include "defs/refusal.hpp"

namespace tovek::defs {

namespace {

// "loadout <id> <middle><name><tail>" and its relatives.
std::string loadout_message(std::string_view id, std::string_view middle, std::string_view name = {},
                            std::string_view tail = {}) {
    // The middle part brings its own trailing space when a name follows: "loadout scout references
    // missing team red".
    std::string m = "loadout ";
    m.append(id).append(" ").append(middle).append(name).append(tail);
    return m;
}

bool unique_names(const std::vector<std::string_view>& names) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (std::string_view n : names) {
        if (!seen.insert(n).second) return false;
    }
    return true;
}

}  // namespace

core::Status<> LoadoutDef::is_valid() const {
    if (teams) {
        // An absent team list is accepted, but a list that is present and empty is refused.
        bool ok = !teams->empty();
        for (const std::string& t : *teams) ok = ok && is_valid_content_id(t);
        if (!ok || !unique_names(std::vector<std::string_view>(teams->begin(), teams->end()))) {
            return refuse("invalid loadout teams");
        }
    }
    // A speed of 0 passes, while NaN and infinity do not. The limit of 255 items stands beside the
    // rule that no weapon appears twice.
    bool ok = is_valid_content_id(id) && is_valid_label(label) && health >= 1 && std::isfinite(speed_multiplier) &&
              speed_multiplier >= 0 && !items.empty() && items.size() <= 255;
    if (ok) {
        std::vector<std::string_view> weapons;
        weapons.reserve(items.size());
        for (const LoadoutItem& item : items) {
            ok = ok && is_valid_content_id(item.weapon);
            weapons.push_back(item.weapon);
        }
        ok = ok && unique_names(weapons);
    }
    if (!ok) return refuse("invalid loadout identity, health, speed or equipment");
    return core::ok_unit;
}

core::Result<std::vector<ResolvedLoadout>> validate_loadouts(std::span<const Definition> definitions) {
    std::unordered_map<std::string_view, std::uint16_t> teams;
    for (const Definition& d : definitions) {
        const auto* team = std::get_if<TeamDef>(&d);
        if (!team) continue;
        // Tested before the insert, so indices 0 to 65535 all fit the 16-bit type. A repeated team
        // id is refused below.
        if (teams.size() > 65535) return refuse("loadout team count exceeds representation");
        if (!teams.emplace(team->id, static_cast<std::uint16_t>(teams.size())).second) {
            return refuse("invalid loadout team registry");
        }
    }
    std::unordered_map<std::string_view, std::uint16_t> weapon_index;
    std::vector<const WeaponDef*> weapons;
    for (const Definition& d : definitions) {
        const WeaponDef* weapon = payload_if<WeaponDef>(d);
        if (!weapon) continue;
        // At most 255 weapons are accepted, numbered 0 to 254. The index is also the position in
        // the weapons vector, so the map and the vector must grow together.
        if (weapons.size() > 254 || !weapon_index.emplace(weapon->id, static_cast<std::uint16_t>(weapons.size())).second) {
            return refuse("invalid loadout weapon registry");
        }
        weapons.push_back(weapon);
    }

    std::vector<ResolvedLoadout> resolved;
    std::unordered_set<std::string_view> loadout_ids;
    for (const Definition& d : definitions) {
        const auto* loadout = std::get_if<LoadoutDef>(&d);
        if (!loadout) continue;
        TOVEK_TRY_STATUS(loadout->is_valid());
        if (resolved.size() >= 65535 || !loadout_ids.insert(loadout->id).second) {
            return refuse("duplicate loadout or profile count exceeds representation");
        }
        ResolvedLoadout out;
        out.id = loadout->id;
        out.label = loadout->label;
        out.speed_multiplier = loadout->speed_multiplier;
        out.health = loadout->health;
        out.blocks = loadout->blocks;
        if (loadout->teams) {
            std::vector<std::uint16_t> indices;
            indices.reserve(loadout->teams->size());
            for (const std::string& name : *loadout->teams) {
                const auto found = teams.find(name);
                if (found == teams.end()) return refuse(loadout_message(loadout->id, "references missing team ", name));
                indices.push_back(found->second);
            }
            // Gives ascending indices whatever order the author used: red (1), blue (0) becomes 0,
            // 1. Repeats were already refused by is_valid.
            std::sort(indices.begin(), indices.end());
            out.teams = std::move(indices);
        }
        bool has_primary = false;
        for (const LoadoutItem& item : loadout->items) {
            const auto found = weapon_index.find(item.weapon);
            if (found == weapon_index.end()) {
                return refuse(loadout_message(loadout->id, "references missing weapon ", item.weapon));
            }
            const WeaponDef& weapon = *weapons[found->second];
            if (weapon.jetpack) {
                if (out.jetpack) return refuse(loadout_message(loadout->id, "carries multiple jetpacks"));
                out.jetpack = found->second;
            }
            unsigned capacity = weapon.magazine;
            // A chambered round allows one more than the magazine, capped at 255 because rounds is
            // 8 bits wide. A magazine of 30 then accepts a stock of 31 and refuses 32; without a
            // stock the weapon starts with 30.
            if (weapon.magazine_reload && weapon.magazine_reload->chamber) capacity = std::min(capacity + 1, 255u);
            const std::uint8_t rounds = item.stock.value_or(weapon.magazine);
            if (rounds > capacity) {
                return refuse(loadout_message(loadout->id, "stock exceeds weapon ", item.weapon, " capacity"));
            }
            ResolvedLoadoutItem r;
            // This flag follows the weapon, not the item, so an item cannot make a reserve finite.
            r.reserve_given = weapon.reserve ? 1 : 0;
            r.reserve = weapon.reserve.value_or(0);
            if (item.reserve) {
                // An item may lower a finite reserve but not raise it, and may not name one for a
                // weapon that has none.
                if (!weapon.reserve || *item.reserve > *weapon.reserve) {
                    return refuse(
                        loadout_message(loadout->id, "reserve exceeds finite weapon ", item.weapon, " capacity"));
                }
                r.reserve = *item.reserve;
            }
            r.weapon = found->second;
            r.primary = weapon.loadout == LoadoutSlot::Primary ? 1 : 0;
            r.rounds = rounds;
            has_primary = has_primary || r.primary == 1;
            out.items.push_back(r);
        }
        // One primary is the minimum; several are allowed.
        if (!has_primary) return refuse(loadout_message(loadout->id, "requires a primary weapon"));
        resolved.push_back(std::move(out));
    }
    return resolved;
}

// With primaries 3 and 5 and a secondary 7 carried, holding 3 allows 3 and 7 but not 5. Holding 7
// allows nothing, and a weapon that is not carried is refused on either side.
bool loadout_allows_choice(const ResolvedLoadout& loadout, std::uint16_t candidate, std::uint16_t selected) noexcept {
    const auto find = [&](std::uint16_t weapon) {
        return std::find_if(loadout.items.begin(), loadout.items.end(),
                            [weapon](const ResolvedLoadoutItem& i) { return i.weapon == weapon; });
    };
    const auto held = find(selected);
    if (held == loadout.items.end() || held->primary != 1) return false;
    const auto chosen = find(candidate);
    if (chosen == loadout.items.end()) return false;
    return candidate == selected || chosen->primary != 1;
}

}  // namespace tovek::defs
