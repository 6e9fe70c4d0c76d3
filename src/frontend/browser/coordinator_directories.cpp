/*
 * Keeps a browser directory equal to the one a coordinator subscription maintains, and tells which
 * keys moved. The source starts a subscription and wraps it; a poll first advances the private
 * coordinator directory and, when that reports a change, follow() walks both maps and copies the
 * differences into the caller's directory. The keys it touched stay in changed_ until the next
 * change, so they describe the last poll that returned true.
 */
#include "frontend/browser/coordinator_directories.hpp"

#include "coordinator/subscription.hpp"

namespace tovek::frontend {

namespace {

// The values go in by position, so this order must match the one Listing expects.
Listing browser_listing(const coordinator::Listing& l) {
    return Listing{l.address, l.addresses, l.key, l.instance, l.name, l.map, l.players, l.capacity, l.accepting};
}

// Compares the same nine fields browser_listing copies; a field copied there but missing here
// could change without the browser's copy following.
bool same_listing(const coordinator::Listing& l, const Listing& b) {
    return l.address == b.address && l.addresses == b.addresses && l.key == b.key && l.instance == b.instance &&
           l.name == b.name && l.map == b.map && l.players == b.players && l.capacity == b.capacity &&
           l.accepting == b.accepting;
}

class CoordinatorDirectory final : public DirectorySubscription {
public:
    explicit CoordinatorDirectory(coordinator::DirectorySubscription subscription)
        : subscription_(std::move(subscription)) {}

    core::Result<bool> poll(Directory& directory) override {
        // An error returns here, before follow(), so the caller's directory and changed_ keep
        // their last state.
        TOVEK_TRY(bool changed, coordinator::poll_directory_subscription(subscription_, directory_));
        if (changed) changed_ = follow(directory);
        return changed;
    }
    bool ready() const override { return subscription_.ready(); }
    os::MonotonicTime progress_at() const override { return subscription_.progress_at(); }
    std::optional<std::vector<std::string>> changed_keys() const override { return changed_; }

private:
    // Brings the browser's copy in line with the coordinator's directory,
    // both ordered by key, touching only the listings that differ.
    std::vector<std::string> follow(Directory& directory) {
        // With a, b, d in the browser and b, c, d at the coordinator, d having new players, a is
        // erased, b kept, c inserted before d and d rewritten; the result is a, c, d.
        std::vector<std::string> changed;
        auto out = directory.begin();
        for (const auto& [key, listing] : directory_) {
            while (out != directory.end() && out->first < key) {
                changed.push_back(out->first);
                out = directory.erase(out);
            }
            if (out != directory.end() && out->first == key) {
                if (!same_listing(listing, out->second)) {
                    out->second = browser_listing(listing);
                    changed.push_back(key);
                }
                ++out;
            } else {
                directory.emplace_hint(out, key, browser_listing(listing));
                changed.push_back(key);
            }
        }
        while (out != directory.end()) {
            changed.push_back(out->first);
            out = directory.erase(out);
        }
        return changed;
    }

    coordinator::DirectorySubscription subscription_;
    coordinator::DirectoryMap directory_;
    std::vector<std::string> changed_;
};

}  // namespace

DirectorySource coordinator_directory_source(const os::Clock& clock, crypto::RandomSource& random) {
    // The closure keeps both references, so the clock and the random source must outlive the
    // returned source.
    return [&clock, &random](const settings::Endpoint& endpoint,
                             std::uint64_t budget) -> core::Result<std::unique_ptr<DirectorySubscription>> {
        TOVEK_TRY(coordinator::DirectorySubscription subscription,
                  coordinator::DirectorySubscription::start(endpoint, budget, clock, random));
        return std::unique_ptr<DirectorySubscription>(std::make_unique<CoordinatorDirectory>(std::move(subscription)));
    };
}

}  // namespace tovek::frontend
