/*
 * Turns coordinator host names into filtered, ordered address lists on one worker thread, so that
 * the thread offering a request does not wait for the lookup. The first offer() starts the worker;
 * each offer then queues its request, learns that the queue is full, or gets an error. The worker
 * answers on the reply channel that came with the request.
 */
#include "coordinator/resolver.hpp"

#include <algorithm>
#include <atomic>

#include "coordinator/wire.hpp"
#include "core/detached_thread.hpp"
#include "transport/host_lookup.hpp"

namespace tovek::coordinator {

struct CoordinatorResolver::Shared {
    // Atomic because the worker adds to it while other threads may read it through lookups().
    std::atomic<std::uint64_t> lookups{0};
};

ResolvedAddresses usable_coordinator_addresses(const std::vector<transport::SocketAddress>& found) {
    std::vector<transport::SocketAddress> kept;
    for (const transport::SocketAddress& address : found) {
        if (!is_usable_endpoint_address(address)) continue;
        if (std::find(kept.begin(), kept.end(), address) != kept.end()) continue;
        // The limit is tested after unusable and repeated addresses are dropped: 200 records with
        // 128 distinct usable ones pass, while a 129th distinct one fails the whole answer instead
        // of being cut off.
        if (kept.size() == kMaxResolvedAddresses) {
            return core::fail(core::invalid_data("coordinator DNS results exceed 4 KiB"));
        }
        kept.push_back(address);
    }
    if (kept.empty()) return core::fail(core::invalid_data("coordinator hostname has no usable address"));
    // The stable form keeps the lookup's order inside each family: v4 A, v6 B, v4 C, v6 D becomes
    // B, D, A, C.
    std::stable_partition(kept.begin(), kept.end(), [](const transport::SocketAddress& a) {
        return a.ip.family == transport::IpAddress::Family::V6;
    });
    return kept;
}

CoordinatorResolver::CoordinatorResolver(HostLookup lookup)
    : spawn([](std::function<void()> body) { return core::spawn_detached("tovek-directory", std::move(body)); }),
      lookup_(std::move(lookup)), shared_(std::make_shared<Shared>()) {}

CoordinatorResolver::~CoordinatorResolver() = default;

CoordinatorResolver& CoordinatorResolver::process() {
    static CoordinatorResolver* resolver = new CoordinatorResolver(&transport::resolve_host_port);
    return *resolver;
}

std::uint64_t CoordinatorResolver::lookups() const { return shared_->lookups.load(); }

core::Result<CoordinatorResolver::Offer> CoordinatorResolver::offer(LookupRequest& request) {
    std::call_once(started_, [&] {
        auto queue = assets::make_bounded_queue<LookupRequest>(1);
        // The body captures copies and no `this`, because the detached thread may outlive the
        // resolver. std::function needs a copyable callable, hence the shared_ptr around the
        // receiver.
        auto started = spawn([receiver = std::make_shared<assets::QueueReceiver<LookupRequest>>(std::move(queue.second)),
                              lookup = lookup_, shared = shared_] {
            while (std::optional<LookupRequest> next = receiver->receive()) {
                ResolvedAddresses answer = core::fail(core::invalid_data("coordinator hostname has no usable address"));
                if (const auto split = transport::split_host_port(next->host_port)) {
                    ++shared->lookups;
                    auto found = lookup(split->first, split->second);
                    answer = found.ok() ? usable_coordinator_addresses(*found) : core::fail(std::move(found).error());
                }
                // A connection that is gone has closed its reply channel.
                (void)next->reply.try_send(answer);
            }
        });
        if (started.ok()) {
            requests_.emplace(std::move(queue.first));
        } else {
            // call_once does not run this again, so a failed start is final and its text answers
            // every later offer.
            start_failure_ = started.error().text();
        }
    });
    if (!requests_) return core::fail(core::other_error(start_failure_.value_or("coordinator resolver stopped")));
    switch (requests_->try_send(request)) {
    case assets::SendResult::Sent: return Offer::Queued;
    case assets::SendResult::Full: return Offer::Full;
    case assets::SendResult::Closed: break;
    }
    return core::fail(core::other_error("coordinator resolver stopped"));
}

}  // namespace tovek::coordinator
