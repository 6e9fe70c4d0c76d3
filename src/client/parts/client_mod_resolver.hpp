#pragma once
// The client-mod side of a session's content resolution, answered from the
// player's client-mod policy: the selected local mods and the plan of the
// mods that will run. The server's offers are kept for the client-mods
// screen, which shows them and leaves their settings to the server.

#include <memory>
#include <vector>

#include "net/content/client_mod_resolver.hpp"
#include "settings/client_policy.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {

// The server's client mods as the session offered them, and their share of
// the loading ledger for as long as they are kept. The session host keeps
// them while the session is live; the session itself only writes to them.
struct ClientOffers {
    std::vector<defs::Component> components;
    world::LoadingReservation charge{world::loading_ledger()};
};

class PolicyClientMods final : public net::ClientModResolver {
public:
    explicit PolicyClientMods(settings::Policy policy, std::weak_ptr<ClientOffers> offers = {})
        : policy_(std::move(policy)), offers_(std::move(offers)) {}
    core::Result<net::LocalClientMods> load_local_client_mods(const std::vector<defs::Component>& session) override;
    core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                       const std::vector<defs::Component>& local) override;

private:
    settings::Policy policy_;
    // Where the session's offers are kept, while their keeper keeps them.
    std::weak_ptr<ClientOffers> offers_;
};

}  // namespace tovek::client
