#include "client/app.hpp"
#include "coordinator/requests.hpp"

namespace tovek::client {

void App::poll_provider_requests() {
    net::SessionRecord& r = session_.record();
    net::ProviderPool* providers = r.content_providers ? &*r.content_providers : nullptr;
    std::optional<coordinator::Bytes32> key;
    if (!replay_playing() && providers != nullptr && r.content_identity) key = *r.content_identity;
    if (!provider_requests_) provider_requests_ = std::make_unique<coordinator::ProviderRequests>(*services_.clock);
    provider_requests_->step(key, settings_.coordinators, providers);
}

}  // namespace tovek::client
