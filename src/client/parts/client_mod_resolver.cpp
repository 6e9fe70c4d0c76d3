/*
 * Answers a session's questions about client mods from the player's policy, which was copied in at
 * construction. Loading the local mods also records the server's offers, if their keeper still
 * exists; planning the panels depends only on its arguments and the policy.
 */
#include "client/parts/client_mod_resolver.hpp"

#include <memory>

#include "defs/client_held_bytes.hpp"
#include "modhost/local_mods.hpp"
#include "settings/client_policy_checks.hpp"

namespace tovek::client {

core::Result<net::LocalClientMods> PolicyClientMods::load_local_client_mods(const std::vector<defs::Component>& session) {
    if (const std::shared_ptr<ClientOffers> offers = offers_.lock()) {
        // The copy is reserved before it is made: the list is outside data.
        world::LoadingReservation charge(world::loading_ledger());
        // Any failure from here to the reservation returns before the kept offers are touched, so
        // the list and its charge are replaced together or not at all.
        if (auto refreshed = world::loading_ledger().refresh(); !refreshed.ok()) return core::fail(std::move(refreshed).error());
        TOVEK_TRY_STATUS(charge.grow_to(defs::held_bytes(session)));
        offers->components = session;
        offers->charge = std::move(charge);
    }
    auto local = modhost::load_local_client_mods(policy_, session);
    if (!local.ok()) return core::fail(std::move(local).error());
    net::LocalClientMods out;
    out.components = std::move(local->components);
    out.charge = std::move(local->charge);
    for (auto& [hash, bytes] : local->objects) {
        // Each object's bytes are moved, not copied, into shared read-only storage. A repeated
        // hash replaces the earlier entry.
        out.objects.insert_or_assign(hash, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    }
    return out;
}

core::Result<defs::ClientPlan> PolicyClientMods::assign_client_panels(const std::vector<defs::Component>& session,
                                                                     const std::vector<defs::Component>& local) {
    return settings::assign_client_panels(session, local, policy_);
}

}  // namespace tovek::client
