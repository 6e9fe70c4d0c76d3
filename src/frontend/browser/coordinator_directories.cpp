#include "frontend/browser/coordinator_directories.hpp"

#include "coordinator/subscription.hpp"

namespace tovek::frontend {

namespace {

Listing browser_listing(const coordinator::Listing& l) {
    return Listing{l.address, l.addresses, l.key, l.instance, l.name, l.map, l.players, l.capacity, l.accepting};
}

class CoordinatorDirectory final : public DirectorySubscription {
public:
    explicit CoordinatorDirectory(coordinator::DirectorySubscription subscription)
        : subscription_(std::move(subscription)) {}

    core::Result<bool> poll(Directory& directory) override {
        TOVEK_TRY(bool changed, coordinator::poll_directory_subscription(subscription_, directory_));
        if (changed) {
            directory.clear();
            for (const auto& [key, listing] : directory_) directory.emplace(key, browser_listing(listing));
        }
        return changed;
    }
    bool ready() const override { return subscription_.ready(); }
    os::MonotonicTime progress_at() const override { return subscription_.progress_at(); }

private:
    coordinator::DirectorySubscription subscription_;
    coordinator::DirectoryMap directory_;
};

}  // namespace

DirectorySource coordinator_directory_source(const os::Clock& clock, crypto::RandomSource& random) {
    return [&clock, &random](const settings::Endpoint& endpoint,
                             std::uint64_t budget) -> core::Result<std::unique_ptr<DirectorySubscription>> {
        TOVEK_TRY(coordinator::DirectorySubscription subscription,
                  coordinator::DirectorySubscription::start(endpoint, budget, clock, random));
        return std::unique_ptr<DirectorySubscription>(std::make_unique<CoordinatorDirectory>(std::move(subscription)));
    };
}

}  // namespace tovek::frontend
