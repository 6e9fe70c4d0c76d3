// Record checks of the things a map author places.

#include <algorithm>
#include <string_view>

#include "defs/bounds_rules.hpp"
#include "defs/identifiers.hpp"
#include "defs/map_objects.hpp"

namespace tovek::defs {

using namespace bounds;

namespace {

bool identity_ok(const std::string& id, const std::string& label) noexcept {
    return is_valid_content_id(id) && is_valid_label(label);
}

// Ammunition counts rounds and every other payload must have an amount, so a new payload type
// without that member does not compile.
std::uint32_t payload_quantity(const MapSupplyPayload& p) noexcept {
    return std::visit(
        [](const auto& v) -> std::uint32_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, AmmoPayload>) {
                return v.rounds;
            } else {
                return v.amount;
            }
        },
        p);
}

}  // namespace

bool ControlPointDef::is_valid() const noexcept {
    if (!identity_ok(id, label)) return false;
    if (const auto* relative = std::get_if<RelativeSite>(&site)) {
        // Only a relative site has fractions to check; both must lie between 0 and 1.
        if (!in(relative->fraction[0], 0, 1) || !in(relative->fraction[1], 0, 1)) return false;
    }
    if (!in(search_radius, 0, 65535) || !in_open_low(radius, 0, 65535) || !in_open_low(height, 0, 65535)) {
        return false;
    }
    for (const std::string& link : links) {
        // A control point may not link to itself. Whether the linked point exists is not looked up
        // here.
        if (!is_valid_content_id(link) || link == id) return false;
    }
    // The links come from a server: sorting keeps a long list linear-log.
    std::vector<std::string_view> sorted(links.begin(), links.end());
    // Equal links end up side by side, so one pass finds them: b, a, b becomes a, b, b and is
    // refused. Only the views are sorted; links keeps its order.
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// An empty payload or a replenish time of zero ticks is refused.
bool MapSupplyDef::is_valid() const noexcept {
    return identity_ok(id, label) && is_valid_content_id(model) && positive_finite(collection_radius) &&
           payload_quantity(payload) >= 1 && replenish_ticks >= 1;
}

// The finite test is needed as well, since infinity is also greater than 0.
bool ResourceBankDef::is_valid() const noexcept {
    return identity_ok(id, label) && capacity >= 1 && finite(deposit_radius) && deposit_radius > 0;
}

bool DamageableTargetDef::is_valid() const noexcept {
    return identity_ok(id, label) && is_valid_content_id(team) && is_valid_content_id(model) && max_health >= 1;
}

}  // namespace tovek::defs
