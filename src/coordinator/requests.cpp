/*
 * Opens a connection to each configured coordinator and passes those that come up to the provider
 * pool. `ProviderRequests::step` decides when a list is started, replaced or dropped, and
 * `poll_coordinator_requests` shrinks it as requests finish or fail. The pool takes over each
 * finished transport, so clearing the list does not touch connections already handed over.
 */
#include "coordinator/requests.hpp"

#include "coordinator/endpoints.hpp"
#include "coordinator/randomness.hpp"

namespace tovek::coordinator {

core::Result<CoordinatorRequests> start_coordinator_requests(std::span<const Endpoint> coordinators,
                                                             net::ProviderPool& providers, const os::Clock& clock,
                                                             crypto::RandomSource& random,
                                                             CoordinatorResolver& resolver) {
    TOVEK_TRY_STATUS(validate_coordinator_endpoints(coordinators));
    CoordinatorRequests requests;
    if (coordinators.empty()) return requests;
    TOVEK_TRY(std::shared_ptr<const transport::LocalIdentity> identity, fresh_identity(random));
    requests.reserve(coordinators.size());
    for (const Endpoint& endpoint : coordinators) {
        TOVEK_TRY(CoordinatorConnection connection,
                  CoordinatorConnection::create(endpoint, identity, clock, random, resolver));
        requests.push_back(std::move(connection));
    }
    // Reached only when each connection was created; an earlier error returns without having
    // touched the pool.
    providers.wait_for_providers();
    return requests;
}

void poll_coordinator_requests(CoordinatorRequests& requests, net::ProviderPool& providers) {
    // The test does the work as well as the choosing: it polls each request once, and true removes
    // it, whether it failed or was handed over.
    std::erase_if(requests, [&](CoordinatorConnection& request) {
        if (!poll_coordinator_connection(request).ok()) return true;  // a failed request ends without a report
        std::optional<transport::TransportSocket> connection = request.take_transport();
        if (!connection) return false;
        providers.add_provider(std::move(*connection));
        return true;
    });
}

void ProviderRequests::step(const std::optional<Bytes32>& provider_key, std::span<const Endpoint> coordinators,
                            net::ProviderPool* providers) {
    if (!provider_key || providers == nullptr) {
        clear();
        return;
    }
    if (provider_key != key_seen_) {
        // Remembered before the start, so a failed start is not tried again at every step but only
        // when the key changes. A change of `coordinators` alone starts nothing.
        key_seen_ = provider_key;
        auto started = start_coordinator_requests(coordinators, *providers, *clock_, *random_, *resolver_);
        requests_ = started.ok() ? std::move(*started) : CoordinatorRequests{};
    }
    poll_coordinator_requests(requests_, *providers);
}

void ProviderRequests::clear() {
    // With the key forgotten, the same key coming back counts as a change and starts a new list.
    key_seen_.reset();
    requests_.clear();
}

}  // namespace tovek::coordinator
