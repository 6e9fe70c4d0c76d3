#pragma once
// The client-mod side of a session's content resolution, answered from the
// player's client-mod policy: the selected local mods and the plan of the
// mods that will run.

#include <vector>

#include "net/content/client_mod_resolver.hpp"
#include "settings/client_policy.hpp"

namespace tovek::client {

class PolicyClientMods final : public net::ClientModResolver {
public:
    explicit PolicyClientMods(settings::Policy policy) : policy_(std::move(policy)) {}
    core::Result<net::LocalClientMods> load_local_client_mods(const std::vector<defs::Component>& session) override;
    core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                       const std::vector<defs::Component>& local) override;

private:
    settings::Policy policy_;
};

}  // namespace tovek::client
