#pragma once
// A coordinator's public server directory kept in step: `subscribe`, then a
// numbered stream of frames (a snapshot, then changes), each acknowledged.
// Frames are applied strictly in sequence, the stream must open with a
// snapshot, a public coordinator may not list private endpoints, no frame
// names a server twice, and the copy stays within a memory budget. Fifteen
// seconds without an applied frame end the subscription.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "coordinator/connection.hpp"
#include "coordinator/message.hpp"
#include "core/result.hpp"

namespace tovek::coordinator {

// What one entry costs against the budget: 336 bytes, the key twice (the
// listing's and the map's copy), name, map and 32 bytes per address.
std::uint64_t entry_charge(const Listing& listing) noexcept;

// Key text -> listing, the owner's copy of one coordinator's directory,
// with the sum of its entry charges kept as entries come and go, so that a
// change frame costs the entries it names, not a walk over the directory.
class DirectoryMap {
public:
    using Entries = std::map<std::string, Listing>;

    DirectoryMap() = default;
    DirectoryMap(std::initializer_list<Entries::value_type> entries);

    const Entries& entries() const noexcept { return entries_; }
    Entries::const_iterator begin() const noexcept { return entries_.begin(); }
    Entries::const_iterator end() const noexcept { return entries_.end(); }
    Entries::const_iterator find(const std::string& key) const { return entries_.find(key); }
    const Listing& at(const std::string& key) const { return entries_.at(key); }
    std::size_t count(const std::string& key) const { return entries_.count(key); }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // The sum of entry_charge over the entries.
    std::uint64_t charge() const noexcept { return charge_; }

    // False when the key held this very listing already.
    bool insert_or_assign(const Listing& listing);
    bool erase(const std::string& key);
    void clear() noexcept;

    friend bool operator==(const DirectoryMap& a, const DirectoryMap& b) { return a.entries_ == b.entries_; }

private:
    Entries entries_;
    std::uint64_t charge_ = 0;
};

// The budget each of n coordinators' directories gets: half of an even
// share of 1 MiB (524,288 bytes for one coordinator).
std::uint64_t directory_budget(std::uint64_t coordinators) noexcept;

// True when any entry's address or extra address is private.
bool has_private_endpoint(const std::vector<Listing>& entries) noexcept;

// Checks the whole frame against the target and the budget, then applies
// it; a refused frame leaves the target as it was. True when it changed.
core::Result<bool> apply_directory_changes(DirectoryMap& target, const DirectoryFrame& frame, std::uint64_t budget);

class DirectorySubscription {
public:
    // A fresh throwaway identity (its seed wiped) names the subscription:
    // the nonce is the first 8 bytes of its public key, little-endian.
    static core::Result<DirectorySubscription> start(const Endpoint& endpoint, std::uint64_t budget,
                                                     const os::Clock& clock = os::system_clock(),
                                                     crypto::RandomSource& random = crypto::system_random(),
                                                     CoordinatorResolver& resolver = CoordinatorResolver::process());

    DirectorySubscription(DirectorySubscription&&) noexcept;
    DirectorySubscription& operator=(DirectorySubscription&&) noexcept;
    // Sends `unsubscribe` once, best effort.
    ~DirectorySubscription();

    bool ready() const noexcept { return ready_; }
    os::MonotonicTime progress_at() const noexcept { return progress_at_; }
    std::uint64_t nonce() const noexcept { return nonce_; }
    std::uint64_t sequence() const noexcept { return sequence_; }
    const CoordinatorConnection& connection() const noexcept { return *connection_; }

private:
    DirectorySubscription() = default;
    friend core::Result<bool> poll_directory_subscription(DirectorySubscription& s, DirectoryMap& directory);
    core::Status<> acknowledge();
    core::Result<bool> handle_frame(const msg::Directory& frame, DirectoryMap& directory, os::MonotonicTime now);

    std::optional<CoordinatorConnection> connection_;
    os::MonotonicTime progress_at_{};
    std::optional<os::MonotonicTime> subscribe_sent_at_;
    std::uint64_t nonce_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t budget_ = 0;
    DirectoryMap staging_;
    bool ready_ = false;
    const os::Clock* clock_ = nullptr;
};

// One step. True when the owner should rebuild its rows (the snapshot was
// completed, or a live frame changed the map); an error ends the
// subscription.
core::Result<bool> poll_directory_subscription(DirectorySubscription& subscription, DirectoryMap& directory);

}  // namespace tovek::coordinator
