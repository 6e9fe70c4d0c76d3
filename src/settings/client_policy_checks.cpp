/*
 * Decides which client mods run and refuses the whole plan at the first fault.
 * assign_client_panels validates the policy, orders the session and local components, marks the
 * required and selected ones as roots, and spreads that mark to their dependencies. It then walks
 * the marked ones in order, demanding a covering grant and sole ownership of each panel slot
 * before a component joins the plan.
 */
#include "settings/client_policy_checks.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "defs/client_mod_checks.hpp"
#include "defs/identifiers.hpp"
#include "defs/mod_identity.hpp"
#include "defs/json/bounded_json.hpp"

namespace tovek::settings {
namespace {

core::Error refused(std::string text) { return core::Error(core::ErrorKind::InvalidData, std::move(text)); }

// A present but empty text is refused; a grant without one leaves `local` unset. The limit counts
// bytes, not characters.
bool plain_local(const std::string& local) {
    return !local.empty() && local.size() <= 1024 && defs::is_plain_text(local);
}

bool is_hash_text(const std::string& hash) { return defs::parse_sha256_identity(hash).ok(); }

}  // namespace

core::Status<> validate_client_policy(const Policy& policy) {
    if (!defs::canonical_text_within(policy, defs::kClientTextByteBudget)) {
        return core::fail(refused("client policy byte budget exceeded"));
    }
    // The views point into the policy's own strings, which outlive this set.
    std::set<std::string_view> hashes;
    for (const Grant& g : policy.grants) {
        // Collapses repeats, so a size difference from the list reveals a duplicate: two equal
        // entries give 1 against 2.
        const std::set<defs::ClientPermission> permissions(g.permissions.begin(), g.permissions.end());
        if (!defs::is_valid_versioned_identity(g.id) || !defs::is_valid_versioned_identity(g.contract) ||
            !is_hash_text(g.hash) || !hashes.insert(g.hash).second || permissions.size() != g.permissions.size() ||
            (g.local && !plain_local(*g.local))) {
            return core::fail(refused("invalid independent client-code grant"));
        }
    }
    for (const std::string& selected : policy.selected) {
        if (!hashes.contains(selected)) return core::fail(refused("selected client mod has no independent grant"));
    }
    return core::ok_unit;
}

core::Status<> grant_covers(std::span<const Grant> grants, const defs::Component& c) {
    for (const Grant& g : grants) {
        if (g.id != c.metadata.id || g.hash != c.hash || g.contract != c.metadata.contract) continue;
        const bool allowed = std::all_of(c.metadata.permissions.begin(), c.metadata.permissions.end(), [&](auto p) {
            return std::find(g.permissions.begin(), g.permissions.end(), p) != g.permissions.end();
        });
        // A matching grant with too few permissions does not end the search; a later one may still
        // cover the component.
        if (allowed) return core::ok_unit;
    }
    return core::fail(refused("client mod " + c.metadata.id + " (" + c.hash + ") needs an independent code grant"));
}

core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                    const std::vector<defs::Component>& local, const Policy& policy) {
    TOVEK_TRY_STATUS(validate_client_policy(policy));
    // The session's list and the local one are read in place, one after
    // the other: a session's list is outside data, not copied to be checked.
    const std::size_t count = session.size() + local.size();
    // One index space over both lists: with three session components, index 3 is local[0].
    auto all = [&](std::size_t i) -> const defs::Component& {
        return i < session.size() ? session[i] : local[i - session.size()];
    };
    // Each component is checked as it is ordered, in list order.
    auto order = defs::register_client_components(session, local);
    if (!order.ok()) return core::fail(std::move(order).error());
    defs::ClientPlan plan;
    for (std::size_t i = 0; i < count; ++i) {
        const defs::Component& c = all(i);
        if (c.required || policy.selected.contains(c.hash)) plan.roots.insert(c.metadata.id);
    }
    std::set<std::string> needed = plan.roots;
    // Dependencies come before their dependents in the order, so one backward pass is enough: with
    // a, b, c, where c needs b and b needs a, root c adds b, and then b adds a.
    for (auto it = order->rbegin(); it != order->rend(); ++it) {
        const defs::Component& c = all(*it);
        if (needed.contains(c.metadata.id)) needed.insert(c.metadata.dependencies.begin(), c.metadata.dependencies.end());
    }
    std::map<defs::PanelSlot, std::string> owners;
    for (const std::size_t i : *order) {
        const defs::Component& c = all(i);
        // A component outside the needed set is skipped before the grant check, so it neither
        // needs consent nor claims a panel.
        if (!needed.contains(c.metadata.id)) continue;
        TOVEK_TRY_STATUS(grant_covers(policy.grants, c));
        for (const defs::PanelSlot slot : c.metadata.slots) {
            // emplace leaves an existing entry alone, so on a clash `it` still names the earlier
            // owner.
            const auto [it, claimed] = owners.emplace(slot, c.metadata.id);
            if (!claimed) {
                return core::fail(refused(std::string("client panel ") +
                                          (slot == defs::PanelSlot::UpperCenter ? "UpperCenter" : "LowerCenter") +
                                          " already belongs to " + it->second + "; conflicts with " + c.metadata.id));
            }
        }
        plan.components.push_back(c);
    }
    TOVEK_TRY_STATUS(defs::propagate_required(plan.components));
    return plan;
}

}  // namespace tovek::settings
