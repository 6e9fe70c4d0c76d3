/*
 * Cross-checks over a whole definition list, for rules that one definition cannot settle by
 * itself. The check functions scan the span, keep no state between calls and report the first
 * violation they meet, so they can run in any order. build_control_point_table also translates:
 * one pass numbers the control points, a second turns their link names into those numbers through
 * resolve_control_point_link.
 */
#include "defs/map_object_links.hpp"

#include "defs/refusal.hpp"

#include <string>
#include <unordered_set>

namespace tovek::defs {

core::Status<> check_target_teams(std::span<const Definition> definitions) {
    // Team ids are gathered in a pass of their own so that a target may stand before its team in
    // the list. The set holds views into the definitions and copies no text.
    std::unordered_set<std::string_view> teams;
    for (const Definition& d : definitions) {
        if (const auto* team = std::get_if<TeamDef>(&d)) teams.insert(team->id);
    }
    for (const Definition& d : definitions) {
        const auto* target = std::get_if<DamageableTargetDef>(&d);
        if (target && !teams.contains(target->team)) {
            return refuse("damageable target " + target->id + " references unknown team " + target->team);
        }
    }
    return core::ok_unit;
}

core::Status<> check_resource_banks(std::span<const Definition> definitions) {
    std::size_t banks = 0;
    bool resource_supply = false;
    for (const Definition& d : definitions) {
        const auto* named = std::get_if<NamedDef>(&d);
        // A generic named definition for this system is refused even when a typed bank is also
        // present.
        if (named && named->system == "game.resources") {
            return refuse("resource policy requires a typed resource bank definition");
        }
        if (std::holds_alternative<ResourceBankDef>(d)) ++banks;
        if (const auto* supply = std::get_if<MapSupplyDef>(&d)) {
            resource_supply = resource_supply || std::holds_alternative<ResourcePayload>(supply->payload);
        }
    }
    if (banks >= 2) return refuse("multiple resource bank definitions");
    // No bank is fine until a supply carries a resource payload; a single bank without such
    // supplies passes too.
    if (banks == 0 && resource_supply) return refuse("resource map supplies require a resource bank definition");
    return core::ok_unit;
}

core::Status<> check_supply_loadouts(std::span<const Definition> definitions, std::size_t resolved_loadouts) {
    // One resolved loadout is enough to skip the scan. With none, health and resource supplies
    // still pass.
    if (resolved_loadouts > 0) return core::ok_unit;
    for (const Definition& d : definitions) {
        const auto* supply = std::get_if<MapSupplyDef>(&d);
        if (supply && (std::holds_alternative<AmmoPayload>(supply->payload) ||
                       std::holds_alternative<BlocksPayload>(supply->payload))) {
            return refuse("ammo and block map supplies require complete loadout profiles");
        }
    }
    return core::ok_unit;
}

core::Result<std::uint16_t> resolve_control_point_link(const ControlPointDef& point, std::string_view link,
                                                       const ControlPointIndex& index) {
    const auto found = index.find(link);
    if (found == index.end()) {
        return refuse("control point " + point.id + " links to unknown point " + std::string(link));
    }
    return found->second;
}

core::Result<std::vector<ControlPointEntry>> build_control_point_table(std::span<const Definition> definitions) {
    std::vector<ControlPointEntry> table;
    ControlPointIndex index;
    for (const Definition& d : definitions) {
        const auto* point = std::get_if<ControlPointDef>(&d);
        if (!point) continue;
        // Tested before the cast below, so the highest index handed out is 65534 and the narrowing
        // loses nothing.
        if (table.size() >= 65535) return refuse("control-point count exceeds wire representation");
        // The first point of an id keeps it; the composition refuses repeated
        // ids on its own.
        index.emplace(point->id, static_cast<std::uint16_t>(table.size()));
        // The entry points into the caller's definitions, which must outlive the table.
        table.push_back({point, {}});
    }
    // Links wait for the finished index because a point may link to a later one: with a at 0 and b
    // at 1, a link from a to b becomes 1.
    for (ControlPointEntry& entry : table) {
        entry.links.reserve(entry.point->links.size());
        for (const std::string& link : entry.point->links) {
            TOVEK_TRY(const std::uint16_t at, resolve_control_point_link(*entry.point, link, index));
            entry.links.push_back(at);
        }
    }
    return table;
}

}  // namespace tovek::defs
