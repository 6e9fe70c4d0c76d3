/*
 * These helpers answer small questions about one session record, so that prediction uses the same
 * rules wherever a request is built. They only read the record and its content, and keep no state.
 * Reach builds on the held weapon's definition, and the predicted reference combines the social
 * queue with a pending choice.
 */
#include "net/session/match_rules.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::net {

namespace {

bool is_choice(const protocol::Action& a) noexcept {
    return std::holds_alternative<protocol::action::SelectTool>(a) ||
           std::holds_alternative<protocol::action::ChooseWeapon>(a) ||
           std::holds_alternative<protocol::action::ChooseLoadout>(a);
}

const defs::ResolvedLoadoutItem* item_for(const defs::ResolvedLoadout& loadout, std::uint16_t weapon) noexcept {
    for (const auto& item : loadout.items) {
        if (item.weapon == weapon) return &item;
    }
    return nullptr;
}

}  // namespace

const defs::WeaponDef* held_weapon(const SessionRecord& r) noexcept {
    return r.content ? r.content->weapon(r.combat.weapon) : nullptr;
}

// Without content or a loadout table everything is allowed. Otherwise the chosen item must itself
// be a primary of the chosen loadout; then that item and the loadout's non-primary items pass,
// while its other primaries are refused.
bool loadout_allows(const SessionRecord& r, std::uint8_t w) noexcept {
    if (!r.content || r.content->loadout_table.empty()) return true;
    const auto& table = r.content->loadout_table;
    const auto& choice = r.combat.loadout;
    if (!choice || choice->index >= table.size()) return false;
    const defs::ResolvedLoadout& loadout = table[choice->index];
    const auto* primary = item_for(loadout, choice->item);
    if (primary == nullptr || primary->primary == 0) return false;
    const auto* item = item_for(loadout, w);
    if (item == nullptr) return false;
    return w == choice->item || item->primary == 0;
}

std::uint8_t stock_of(const SessionRecord& r, std::uint8_t w) noexcept {
    return w < r.combat.magazine.size() ? r.combat.magazine[w] : 0;
}

bool own_alive(const SessionRecord& r) noexcept { return r.combat.health > 0; }

std::uint64_t ticks_since_record(const SessionRecord& r) noexcept {
    return r.tick > r.own_player_tick ? r.tick - r.own_player_tick : 0;
}

float reach_of(const SessionRecord& r) noexcept {
    const defs::WeaponDef* w = held_weapon(r);
    return w == nullptr ? 6.0f : std::min(static_cast<float>(w->range), 6.0f);
}

bool accepts_point_target(const SessionContent& content, std::uint8_t index) noexcept {
    // Content staged without its composition keeps only the first 32.
    if (!content.composition) return index < 32 && (content.point_actions >> index & 1u) != 0;
    // The count runs on across modules and parts: if the first part declares two actions, index 2
    // is the first action of the next part.
    std::size_t number = 0;
    for (const auto& mod : content.composition->mods) {
        for (const auto& part : defs::active_parts(mod)) {
            for (const auto& action : part.presentation->actions) {
                if (number++ == index) return action.target == defs::ActionTarget::Point;
            }
        }
    }
    return false;
}

// A reach of 4.5 rounds up to 5 and gives 5 * 6 + 7 = 37 cells; the full reach of 6 gives 43.
std::uint64_t line_cell_limit(float reach) noexcept {
    return static_cast<std::uint64_t>(std::ceil(reach)) * 6 + 7;
}

// A pending team request wins outright and zeroes the second value, even when a choice is also
// pending.
std::array<std::uint32_t, 2> predicted_reference(const SessionRecord& r) noexcept {
    if (const auto last = last_team_request(r.social)) return {*last, 0};
    std::uint32_t second = r.action_reference[1];
    if (r.pending_action) {
        const auto* sent = std::get_if<protocol::ActionRequest>(&*r.pending_action);
        if (sent != nullptr && is_choice(sent->action)) second = sent->request;
    }
    return {r.action_reference[0], second};
}

}  // namespace tovek::net
