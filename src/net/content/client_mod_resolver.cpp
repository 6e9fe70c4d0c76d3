/*
 * Builds a plan for a player without approved client mods by collecting the required components
 * and everything they depend on, and fails if that set holds any registered component.
 */
#include "net/content/client_mod_resolver.hpp"

#include <set>

namespace tovek::net {

core::Result<LocalClientMods> NoApprovedClientMods::load_local_client_mods(const std::vector<defs::Component>&) {
    return LocalClientMods{};
}

core::Result<defs::ClientPlan> NoApprovedClientMods::assign_client_panels(const std::vector<defs::Component>& session,
                                                                         const std::vector<defs::Component>& local) {
    // Both lists are read in place: the session's is outside data.
    auto all = [&](std::size_t i) -> const defs::Component& {
        // One index runs over both lists: with 3 session components, index 3 is the first local
        // one.
        return i < session.size() ? session[i] : local[i - session.size()];
    };
    TOVEK_TRY(const std::vector<std::size_t> order, defs::register_client_components(session, local));
    defs::ClientPlan plan;
    std::set<std::string> needed;
    for (std::size_t i = 0; i < session.size() + local.size(); ++i) {
        if (all(i).required) plan.roots.insert(all(i).metadata.id);  // nothing is selected
    }
    needed = plan.roots;
    // Walking backwards lets one pass reach indirect dependencies, provided that `order` lists a
    // dependency before the components that need it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!needed.contains(all(*it).metadata.id)) continue;
        needed.insert(all(*it).metadata.dependencies.begin(), all(*it).metadata.dependencies.end());
    }
    for (const std::size_t i : order) {
        if (!needed.contains(all(i).metadata.id)) continue;
        return core::fail(core::invalid_data("client mod " + all(i).metadata.id + " (" + all(i).hash +
                                             ") needs an independent code grant"));
    }
    // Reached only when no component in `order` is needed.
    return plan;
}

}  // namespace tovek::net
