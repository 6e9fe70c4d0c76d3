/*
 * Steps the coordinator requests with the session's content identity, creating them on the first
 * call. The key stays empty during a replay, without a provider pool or without an identity, and
 * the step still runs then.
 */
#include "client/app.hpp"
#include "client/screen_host.hpp"
#include "client/session_host.hpp"
#include "client/shell_host.hpp"
#include "coordinator/requests.hpp"

namespace tovek::client {

void App::poll_provider_requests() {
    net::SessionRecord& r = sessions_->session.record();
    net::ProviderPool* providers = r.content_providers ? &*r.content_providers : nullptr;
    std::optional<coordinator::Bytes32> key;
    if (!replay_playing() && providers != nullptr && r.content_identity) key = *r.content_identity;
    if (!sessions_->provider_requests) sessions_->provider_requests = std::make_unique<coordinator::ProviderRequests>(*shell_->services.clock);
    sessions_->provider_requests->step(key, screens_->settings.coordinators, providers);
}

}  // namespace tovek::client
