/*
 * Compares a replicated combat record with the session's definitions, which the record names by
 * position. check_combat_state leads: it settles the weapon count first, then the jetpack, the
 * record's own validity, cargo, both loadout choices, health, team and ammunition, and stops at
 * the first disagreement. The loadout it looks up is passed to the jetpack and ammunition checks,
 * where null means that no loadout narrows the weapons. check_stock answers the other way round,
 * true for an excess, so its result is negated at the end.
 */
#include "net/combat_check.hpp"

#include <algorithm>

namespace tovek::net {
namespace {

using Defs = const IndexedDefinitions&;

bool lists_weapon(const defs::LoadoutDef& loadout, const std::string& weapon) noexcept {
    return std::any_of(loadout.items.begin(), loadout.items.end(),
                       [&](const defs::LoadoutItem& item) { return item.weapon == weapon; });
}

// A weapon whose jetpack counts: it has one and, with a loadout, the loadout
// lists it.
bool jetpack_candidate(const defs::WeaponDef& w, const defs::LoadoutDef* loadout) noexcept {
    return w.jetpack.has_value() && (loadout == nullptr || lists_weapon(*loadout, w.id));
}

bool jetpack_consistent(const sim::CombatState& c, Defs definitions, const defs::LoadoutDef* loadout) noexcept {
    const std::optional<sim::JetpackState>& state = c.action;
    if (c.life == 0) return !state.has_value();

    const defs::WeaponDef* jetpack_weapon = nullptr;
    std::size_t index = 0;
    const std::size_t weapons = definitions.count<defs::WeaponDef>();
    for (std::size_t weapon_index = 0; weapon_index < weapons; ++weapon_index) {
        const defs::WeaponDef* w = definitions.nth<defs::WeaponDef>(weapon_index);
        if (jetpack_candidate(*w, loadout)) {
            if (jetpack_weapon != nullptr) return false;  // a second one: which would the body use?
            jetpack_weapon = w;
            // The position counts all weapon definitions, not only those with a jetpack, because
            // the state's `weapon` is compared with it below.
            index = weapon_index;
        }
    }
    if (jetpack_weapon == nullptr) return !state.has_value();
    if (!state.has_value()) return false;

    const defs::JetpackDef& def = *jetpack_weapon->jetpack;
    const sim::JetpackState& s = *state;
    if (s.weapon != index || !def.is_valid()) return false;
    if (s.fuel > def.fuel_ticks || s.ignition > def.ignition_ticks || s.recovery > def.recharge_delay_ticks) return false;
    // The remainder stays below a full step: with recharge_ticks 20 it may be 0 to 19. A step of 0
    // gets its own case, since `>=` would then refuse even 0.
    if (def.recharge_ticks == 0 ? s.recharge_remainder != 0 : s.recharge_remainder >= def.recharge_ticks) return false;
    // An active jetpack must have both counters at their full values; an idle one may hold
    // anything up to them.
    if (s.active && (s.ignition != def.ignition_ticks || s.recovery != def.recharge_delay_ticks)) return false;
    return true;
}

}  // namespace

bool check_loadout_slot(Defs definitions, std::uint16_t profile, std::uint8_t primary, bool check_team,
                        std::uint8_t team) noexcept {
    const defs::LoadoutDef* loadout = definitions.nth<defs::LoadoutDef>(profile);
    const defs::WeaponDef* weapon = definitions.nth<defs::WeaponDef>(primary);
    if (loadout == nullptr || weapon == nullptr) return false;
    if (weapon->loadout != defs::LoadoutSlot::Primary) return false;
    if (!lists_weapon(*loadout, weapon->id)) return false;
    // A loadout without a team list is open to every team, while a list that is present but empty
    // admits none.
    if (!check_team || !loadout->teams) return true;
    const defs::TeamDef* t = definitions.nth<defs::TeamDef>(team);
    return t != nullptr && std::find(loadout->teams->begin(), loadout->teams->end(), t->id) != loadout->teams->end();
}

bool check_stock(std::span<const std::uint8_t> stock, std::span<const std::uint16_t> reserve, Defs definitions,
                 const defs::LoadoutDef* loadout, const sim::CombatState& combat) noexcept {
    const std::size_t n = std::min({stock.size(), reserve.size(), definitions.count<defs::WeaponDef>()});
    for (std::size_t i = 0; i < n; ++i) {
        const defs::WeaponDef* w = definitions.nth<defs::WeaponDef>(i);
        // Limits of 0 remain for a weapon the loadout does not list and for a primary that was not
        // chosen, so a single round is already an excess.
        std::uint32_t stock_limit = 0, reserve_limit = 0;
        if (loadout != nullptr) {
            const bool primary_chosen = combat.loadout.has_value() && combat.loadout->item == i;
            const bool may_match = w->loadout != defs::LoadoutSlot::Primary || primary_chosen;
            const auto item = std::find_if(loadout->items.begin(), loadout->items.end(),
                                           [&](const defs::LoadoutItem& it) { return it.weapon == w->id; });
            if (may_match && item != loadout->items.end()) {
                stock_limit = item->stock.value_or(w->magazine);
                reserve_limit = item->reserve ? *item->reserve : w->reserve.value_or(0);
            }
        } else {
            const bool chamber = w->magazine_reload.has_value() && w->magazine_reload->chamber;
            // A chambered round adds one: a magazine of 30 allows 31. The cap matters at 255,
            // where the sum of 256 would exceed what a stock byte can hold.
            stock_limit = std::min<std::uint32_t>(255, std::uint32_t{w->magazine} + (chamber ? 1 : 0));
            reserve_limit = w->reserve.value_or(0);
        }
        if (stock[i] > stock_limit || reserve[i] > reserve_limit) return true;
    }
    return false;
}

bool check_combat_state(const sim::CombatState& c, Defs definitions) noexcept {
    const std::size_t teams = definitions.count<defs::TeamDef>();
    // An index that finds no definition leaves this null, just like an absent loadout;
    // check_loadout_slot below tells the two apart and refuses the former.
    const defs::LoadoutDef* loadout = c.loadout ? definitions.nth<defs::LoadoutDef>(c.loadout->index) : nullptr;
    // One magazine per weapon, first: the record holds at most 255, so the
    // checks per weapon below never go through more weapons than that.
    const std::size_t weapons = definitions.count<defs::WeaponDef>();
    if (definitions.empty() || c.weapon >= weapons || c.magazine.size() != weapons) return false;

    if (!jetpack_consistent(c, definitions, loadout)) return false;
    if (!sim::combat_state_valid(c)) return false;
    const defs::ResourceBankDef* bank = definitions.nth<defs::ResourceBankDef>(0);
    if (c.cargo > (bank ? bank->capacity : 0)) return false;
    // The team is compared only while the player has health, so a record with 0 health may pair a
    // loadout with a team it is closed to.
    if (c.loadout && !check_loadout_slot(definitions, c.loadout->index, c.loadout->item, c.health > 0, c.team))
        return false;
    // The next choice is always held to a team: the next one if set, otherwise the current one.
    if (c.next_loadout &&
        !check_loadout_slot(definitions, c.next_loadout->index, c.next_loadout->item, true, c.next_team.value_or(c.team)))
        return false;
    if (loadout != nullptr && c.max_health > loadout->health) return false;
    if (c.team >= teams || (c.next_team && *c.next_team >= teams)) return false;
    return !check_stock(c.magazine, c.reserve, definitions, loadout, c);
}

}  // namespace tovek::net
