#pragma once
// Connections to the configured coordinators for the session's content
// providers: one request per coordinator, all under one fresh identity;
// each request resolves and dials its coordinator and, once its transport
// connection exists, hands it to the provider pool and is done. Failed
// requests are dropped silently and never restarted; the idle step makes a
// new list when the provider key changes.

#include <optional>
#include <span>
#include <vector>

#include "coordinator/connection.hpp"
#include "core/result.hpp"
#include "net/content/provider_pool.hpp"

namespace tovek::coordinator {

using CoordinatorRequests = std::vector<CoordinatorConnection>;

// Checks the setting (validate_coordinator_endpoints) before anything is
// made; an empty setting gives an empty list without an identity and
// leaves the pool alone. Otherwise the pool waits 250 ms for providers.
core::Result<CoordinatorRequests> start_coordinator_requests(std::span<const Endpoint> coordinators,
                                                             net::ProviderPool& providers,
                                                             const os::Clock& clock = os::system_clock(),
                                                             crypto::RandomSource& random = crypto::system_random(),
                                                             CoordinatorResolver& resolver = CoordinatorResolver::process());

// Polls every request once, in order: a failed one is removed, one whose
// transport exists hands it to the pool (which keeps it only when it is
// established with a known peer) and is removed; the rest keep their order.
void poll_coordinator_requests(CoordinatorRequests& requests, net::ProviderPool& providers);

// The idle step's list: made anew whenever the session's provider key
// changes (a failed start leaves it empty, the error dropped), emptied when
// the key goes, polled every step.
class ProviderRequests {
public:
    explicit ProviderRequests(const os::Clock& clock = os::system_clock(),
                              crypto::RandomSource& random = crypto::system_random(),
                              CoordinatorResolver& resolver = CoordinatorResolver::process())
        : clock_(&clock), random_(&random), resolver_(&resolver) {}

    // `providers` null or no key: the session has no provider to serve.
    void step(const std::optional<Bytes32>& provider_key, std::span<const Endpoint> coordinators,
              net::ProviderPool* providers);
    // A new session: the requests and the remembered key go.
    void clear();

    std::size_t pending() const noexcept { return requests_.size(); }

private:
    std::optional<Bytes32> key_seen_;
    CoordinatorRequests requests_;
    const os::Clock* clock_;
    crypto::RandomSource* random_;
    CoordinatorResolver* resolver_;
};

}  // namespace tovek::coordinator
