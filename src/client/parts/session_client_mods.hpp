#pragma once
// The player's client-mod policy as a joined session uses it: it plans the
// session's client mods during content resolution (the player's local mods
// and grants) and, once the content is verified, loads the planned mods
// into the client-mod host that the session gives one event per tick.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/parts/client_mod_resolver.hpp"
#include "defs/client_metadata.hpp"
#include "net/session/session_record.hpp"
#include "net/session/session_seams.hpp"
#include "settings/client_policy.hpp"

namespace tovek::client {

class SessionClientMods final : public net::ClientModPolicy {
public:
    // `offers`, while its keeper keeps it, receives the server's client mods
    // as the session's content resolution meets them.
    explicit SessionClientMods(settings::Policy policy, std::weak_ptr<ClientOffers> offers = {})
        : policy_(std::move(policy)), offers_(std::move(offers)) {}
    std::optional<std::string> validate() const override;
    std::shared_ptr<net::ClientModResolver> client_mods() const override;
    core::Result<std::unique_ptr<net::ClientModHost>> load(net::ResolvedContent& resolved) override;

private:
    settings::Policy policy_;
    std::weak_ptr<ClientOffers> offers_;
};

// How many client mods run in a session's host (none without one).
std::size_t running_client_mods(const net::ClientModHost* host);

// Takes the session's client-mod notices ("Client mod {} disabled: {}") for
// the event feed's notice lines. They carry a mod's id and what its code
// did, so they come out inert.
std::vector<std::string> take_client_mod_notices(net::SessionRecord& record);

}  // namespace tovek::client
