#include "net/content/client_mod_resolver.hpp"

#include <set>

namespace tovek::net {

core::Result<LocalClientMods> NoApprovedClientMods::load_local_client_mods(const std::vector<defs::Component>&) {
    return LocalClientMods{};
}

core::Result<defs::ClientPlan> NoApprovedClientMods::assign_client_panels(const std::vector<defs::Component>& session,
                                                                         const std::vector<defs::Component>& local) {
    std::vector<defs::Component> all = session;
    all.insert(all.end(), local.begin(), local.end());
    TOVEK_TRY(const std::vector<std::size_t> order, defs::register_client_components(all));
    defs::ClientPlan plan;
    std::set<std::string> needed;
    for (const defs::Component& c : all) {
        if (c.required) plan.roots.insert(c.metadata.id);  // nothing is selected
    }
    needed = plan.roots;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!needed.contains(all[*it].metadata.id)) continue;
        needed.insert(all[*it].metadata.dependencies.begin(), all[*it].metadata.dependencies.end());
    }
    for (const std::size_t i : order) {
        if (!needed.contains(all[i].metadata.id)) continue;
        return core::fail(core::invalid_data("client mod " + all[i].metadata.id + " (" + all[i].hash +
                                             ") needs an independent code grant"));
    }
    return plan;
}

}  // namespace tovek::net
