#pragma once
// The client-mod side of content resolution, reached through a small
// interface because the player's policy and the client-mod checks live
// above this library: the player's own local client mods for a session,
// and the plan of the client mods that will run.

#include <map>
#include <string>
#include <vector>

#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "defs/client_components.hpp"
#include "defs/client_metadata.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

struct LocalClientMods {
    std::vector<defs::Component> components;           // local mods the session does not provide
    std::map<assets::ContentHash, assets::SharedBytes> objects;  // their code, by hash
    world::LoadingReservation charge{world::loading_ledger()};  // their parsed declarations' share of the loading ledger
};

class ClientModResolver {
public:
    virtual ~ClientModResolver() = default;
    // The player's selected local client mods for these session components.
    virtual core::Result<LocalClientMods> load_local_client_mods(const std::vector<defs::Component>& session) = 0;
    // The client mods that will run, from the session's and the local ones.
    virtual core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                               const std::vector<defs::Component>& local) = 0;
};

// A player who approved no client mods: nothing local, and a plan of no
// mods unless the session requires one, which then has no grant: "client
// mod {} ({}) needs an independent code grant" (id, hash), the first needed
// one in dependency order.
class NoApprovedClientMods final : public ClientModResolver {
public:
    core::Result<LocalClientMods> load_local_client_mods(const std::vector<defs::Component>& session) override;
    core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                       const std::vector<defs::Component>& local) override;
};

}  // namespace tovek::net
