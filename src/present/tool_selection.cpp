/*
 * Answers which weapon index a tool key should lead to, working from the weapon table, the stock
 * and the remembered choices. There are two regimes: with no loadouts in the presentation, stock
 * and the mechanism rule decide; with loadouts, the own selection decides through carried, and a
 * missing or out-of-range selection mostly yields no change or no weapon. The helpers in the
 * unnamed namespace hold the shared tests, and the public queries combine them with a search
 * order. Results are 8-bit, so the table scans stop at 256 entries.
 */
#include "present/tool_selection.hpp"

#include <algorithm>
#include <variant>

#include "defs/presentation_templates.hpp"

namespace tovek::present {
namespace {

using defs::LoadoutSlot;
using defs::WeaponMechanism;

bool stocked(std::span<const std::uint8_t> stock, std::size_t i) { return i < stock.size() && stock[i] != 0; }

bool remote_charge(const defs::WeaponDef& w) {
    return w.surface_charge && std::holds_alternative<defs::RemoteActivation>(w.surface_charge->activation);
}

// A remotely activated charge counts as stocked even at zero stock, so it stays selectable after
// the last one is gone. The index must be inside the weapon table.
bool stocked_throwable(const PlayerPresentation& p, std::span<const std::uint8_t> stock, std::size_t i) {
    const defs::WeaponDef& w = p.weapons[i];
    return w.loadout == LoadoutSlot::Throwable && (stocked(stock, i) || remote_charge(w));
}

bool plain_selectable_primary(const defs::WeaponDef& w) {
    return w.loadout_selectable && w.loadout == LoadoutSlot::Primary && w.mechanism != WeaponMechanism::Utility;
}

LoadoutChoice loadout_choice(const PlayerPresentation& p, const ToolChoices& c) {
    LoadoutChoice choice{p.loadouts, std::nullopt, 0};
    if (c.selection) {
        choice.profile = c.selection->loadout;
        // Clamping alone would turn a primary of 300 into 255, a real index in a table of 256
        // weapons. The profile is therefore also moved one past the last loadout, where there is
        // no entry.
        choice.primary = static_cast<std::uint8_t>(std::min<std::uint16_t>(c.selection->primary, 255));
        // A chosen primary beyond 8 bits names no weapon of the table.
        if (c.selection->primary > 255) choice.profile = p.loadouts.size();
    }
    return choice;
}

bool carried(const PlayerPresentation& p, const ToolChoices& c, std::size_t i) {
    const LoadoutChoice choice = loadout_choice(p, c);
    // Without a selection the profile is unset, and nothing counts as carried.
    if (!choice.profile) return false;
    // Jetpacks never count: every caller leaves them out anyway.
    return weapon_allowed(choice, p.weapons[i], i);
}

// Checks the loadout index only; a caller that indexes the table by the selected primary has to
// check that itself.
bool valid_selection(const PlayerPresentation& p, const ToolChoices& c) {
    return c.selection && c.selection->loadout < p.loadouts.size();
}

// Null and an empty list mean the same to the callers here: every mechanism is allowed. The
// pointer refers into p and must not outlive it.
const std::vector<defs::WeaponMechanism>* primary_rule(const PlayerPresentation& p) {
    return p.ui.selection ? &p.ui.selection->weapon_choices : nullptr;
}

}  // namespace

bool is_selectable_primary(const PlayerPresentation& p, std::size_t w) {
    if (w >= p.weapons.size() || !plain_selectable_primary(p.weapons[w])) return false;
    const auto* rule = primary_rule(p);
    return rule == nullptr || rule->empty() ||
           std::find(rule->begin(), rule->end(), p.weapons[w].mechanism) != rule->end();
}

// Keeps the given choice while it still qualifies; it does not step past it. Otherwise the lowest
// qualifying index wins, so a choice of 4 that the rule forbids restarts the scan at 0.
std::optional<std::uint8_t> next_allowed_weapon(const PlayerPresentation& p, std::optional<std::uint8_t> choice) {
    const auto* rule = primary_rule(p);
    if (choice && *choice < p.weapons.size() && plain_selectable_primary(p.weapons[*choice])) {
        if (!p.ui.selection || defs::weapon_choice_allows(*p.ui.selection, p.weapons[*choice])) return choice;
    }
    for (std::size_t i = 0; i < p.weapons.size() && i < 256; ++i) {
        if (!plain_selectable_primary(p.weapons[i])) continue;
        if (rule == nullptr || rule->empty() ||
            std::find(rule->begin(), rule->end(), p.weapons[i].mechanism) != rule->end()) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> next_throwable(const PlayerPresentation& p, std::optional<std::uint8_t> choice,
                                           std::span<const std::uint8_t> stock) {
    // Four passes in falling preference: the stocked choice, the first stocked throwable, the
    // choice though empty, the first throwable though empty. With throwables 3 and 5 and choice 3,
    // stock only for 5 gives 5, while no stock at all gives 3.
    const std::size_t n = std::min<std::size_t>(p.weapons.size(), 256);
    if (choice && *choice < n && stocked_throwable(p, stock, *choice)) return choice;
    for (std::size_t i = 0; i < n; ++i)
        if (stocked_throwable(p, stock, i)) return static_cast<std::uint8_t>(i);
    if (choice && *choice < n && p.weapons[*choice].loadout == LoadoutSlot::Throwable) return choice;
    for (std::size_t i = 0; i < n; ++i)
        if (p.weapons[i].loadout == LoadoutSlot::Throwable) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

std::optional<std::uint8_t> loadout_item_or_next(const PlayerPresentation& p, const ToolChoices& c) {
    if (p.loadouts.empty()) return next_allowed_weapon(p, c.primary);
    // Once loadouts exist there is no fallback to another weapon: the selected primary is returned
    // if its loadout lists it with choice 1, and otherwise nothing is.
    if (!valid_selection(p, c) || c.selection->primary >= p.weapons.size()) return std::nullopt;
    const auto& items = p.loadouts[c.selection->loadout].items;
    const bool listed = std::any_of(items.begin(), items.end(), [&](const LoadoutChoiceItem& it) {
        return it.weapon == c.selection->primary && it.choice == 1;
    });
    if (!listed) return std::nullopt;
    return static_cast<std::uint8_t>(c.selection->primary);
}

std::optional<std::uint8_t> next_utility_tool(const PlayerPresentation& p, std::uint8_t current,
                                              const ToolChoices& c) {
    const std::size_t n = std::min<std::size_t>(p.weapons.size(), 256);
    if (n == 0) return std::nullopt;
    const bool loadouts = !p.loadouts.empty();
    if (loadouts && !valid_selection(p, c)) return std::nullopt;
    auto eligible = [&](std::size_t i) {
        const defs::WeaponDef& w = p.weapons[i];
        return w.mechanism == WeaponMechanism::Utility && !w.jetpack && (!loadouts || carried(p, c, i));
    };
    // Starting one past the current tool makes repeated presses walk through all eligible ones.
    // With 6 weapons, utilities 1 and 4 and current 4, the scan visits 5, 0 and 1 and returns 1.
    // The last step lands on the current tool again, so a sole utility returns itself.
    const std::size_t start = current < n && eligible(current) ? current + 1 : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        if (eligible(i)) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> next_grenade_tool(const PlayerPresentation& p, std::uint8_t current,
                                              const ToolChoices& c) {
    const std::size_t n = std::min<std::size_t>(p.weapons.size(), 256);
    if (n == 0) return std::nullopt;
    auto throwable = [&](std::size_t i) { return i < n && p.weapons[i].loadout == LoadoutSlot::Throwable; };
    if (p.loadouts.empty()) {
        if (throwable(current)) {
            // k runs up to n so that the held throwable is tested last. With 8 weapons, throwables
            // 2, 5 and 7, current 5 and stock only for 2, the scan passes 6, 7, 0 and 1 and
            // returns 2. If none is stocked, the held one stays.
            for (std::size_t k = 1; k <= n; ++k) {
                const std::size_t i = (current + k) % n;
                if (stocked_throwable(p, c.stock, i)) return static_cast<std::uint8_t>(i);
            }
            return current;
        }
        // The throwable test comes first because it also checks the range, which stocked_throwable
        // does not.
        if (c.throwable && throwable(*c.throwable) && stocked_throwable(p, c.stock, *c.throwable)) return c.throwable;
        for (std::size_t i = 0; i < n; ++i)
            if (stocked_throwable(p, c.stock, i)) return static_cast<std::uint8_t>(i);
        if (c.throwable && throwable(*c.throwable)) return c.throwable;
        for (std::size_t i = 0; i < n; ++i)
            if (throwable(i)) return static_cast<std::uint8_t>(i);
        return std::nullopt;
    }
    // With loadouts, stock is not consulted here; being carried is what counts. The remembered
    // throwable is preferred only when switching from something else, since otherwise it would
    // stop the cycle from advancing.
    const bool holding = throwable(current) && carried(p, c, current);
    const std::size_t start = holding ? current + 1 : 0;
    if (!holding && c.throwable && throwable(*c.throwable) && carried(p, c, *c.throwable)) return c.throwable;
    if (!valid_selection(p, c)) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        if (throwable(i) && carried(p, c, i)) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

std::uint8_t cycle_tool_by_rank(const PlayerPresentation& p, std::uint8_t current, const ToolChoices& c,
                                CycleDirection direction) {
    const std::size_t n = std::min<std::size_t>(p.weapons.size(), 256);
    // An index outside the table has no rank to start from, so it is handed back before the lookup
    // below.
    if (current >= n) return current;
    const std::span<const defs::WeaponDef> table(p.weapons.data(), n);
    // Pairing the rank with the index gives weapons of equal rank distinct keys.
    const ToolOrderKey key{tool_slot_rank(p.weapons[current]), current};
    const bool next = direction == CycleDirection::Next;
    std::optional<WeaponChoiceFold> chosen;
    if (!p.loadouts.empty()) {
        if (!valid_selection(p, c)) return current;
        const LoadoutChoice choice = loadout_choice(p, c);
        chosen = next ? next_weapon_choice(table, 0, std::nullopt, key, choice)
                      : previous_weapon_choice(table, 0, std::nullopt, key, choice);
    } else {
        static const std::vector<defs::WeaponMechanism> kEveryMechanism;
        const auto* rule = primary_rule(p);
        // The remembered throwable and primary are first resolved to ones that currently qualify,
        // so a stale choice does not enter the cycle while a better candidate exists.
        const PlainChoice choice{next_throwable(p, c.throwable, c.stock), next_allowed_weapon(p, c.primary), c.stock,
                                 rule != nullptr ? std::span<const defs::WeaponMechanism>(*rule)
                                                 : std::span<const defs::WeaponMechanism>(kEveryMechanism)};
        chosen = next ? next_plain_weapon_choice(table, 0, std::nullopt, key, choice)
                      : previous_plain_weapon_choice(table, 0, std::nullopt, key, choice);
    }
    return chosen ? chosen->weapon : current;
}

}  // namespace tovek::present
