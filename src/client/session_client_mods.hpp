#pragma once
// The player's client-mod policy as a joined session uses it: it plans the
// session's client mods during content resolution (the player's local mods
// and grants) and, once the content is verified, loads the planned mods
// into the client-mod host that the session gives one event per tick.

#include <memory>
#include <optional>
#include <string>

#include "net/session/session_record.hpp"
#include "net/session/session_seams.hpp"
#include "platform/os/clock.hpp"
#include "settings/client_policy.hpp"
#include "ui/message_ring.hpp"

namespace tovek::client {

class SessionClientMods final : public net::ClientModPolicy {
public:
    explicit SessionClientMods(settings::Policy policy) : policy_(std::move(policy)) {}
    std::optional<std::string> validate() const override;
    std::shared_ptr<net::ClientModResolver> client_mods() const override;
    core::Result<std::unique_ptr<net::ClientModHost>> load(const net::ResolvedContent& resolved) override;

private:
    settings::Policy policy_;
};

// Moves the session's client-mod notices ("Client mod {} disabled: {}")
// into the interface's message feed as status lines. They carry a mod's id
// and what its code did, so they are made inert first.
void post_client_mod_notices(net::SessionRecord& record, ui::InterfaceMessages& messages, os::MonotonicTime now);

}  // namespace tovek::client
